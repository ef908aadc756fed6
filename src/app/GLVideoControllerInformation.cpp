// Video and colour-space information and the time labels: their values and texts are
// playback/PlayerInformation's, and these forward to it and write the window's labels
// (PlayerInformationHost). The project-settings sheet, the orientation transform and the
// sliders' set-up stay the window's.

#include "app/GLVideoController.h"

#include "controls/TextFieldNumberFormatter.h"
#include "model/ClockText.h"
#include "model/OrientationTransform.h"
#include "platform/foundation/SinglePrecision.h"
#include "playback/PlaybackEngine.h"
#include "playback/PlayerColourSetup.h"
#include "playback/PlayerInformation.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QRegularExpression>
#include <QSlider>

#include <cmath>

namespace {

// A number as the sheet's number fields read it; absent when the text is not a number.
std::optional<double> numberFromText(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    bool ok = false;
    double value = QLocale().toDouble(trimmed, &ok);
    if (!ok)
        value = trimmed.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// The number a sheet field reads: through the field's own formatter when it has one.
std::optional<double> numberOfField(const QLineEdit *field)
{
    if (!field)
        return std::nullopt;
    if (const auto *formatter = dynamic_cast<const TextFieldNumberFormatter *>(field->validator())) {
        const std::optional<double> value = formatter->numberFromString(field->text().trimmed());
        return value && std::isfinite(*value) ? value : std::nullopt;
    }
    return numberFromText(field->text());
}

std::optional<unsigned> unsignedOfField(const QLineEdit *field)
{
    const std::optional<double> value = numberOfField(field);
    if (!value || *value < 0 || *value > 4294967295.0)
        return std::nullopt;
    return unsigned(std::llround(*value));
}

QColor colorOfWell(const QWidget *well)
{
    if (!well)
        return {};
    const QVariant property = well->property("color");
    if (property.canConvert<QColor>() && property.value<QColor>().isValid())
        return property.value<QColor>();
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("background-color:\\s*([#\\w]+)")).match(well->styleSheet());
    return match.hasMatch() ? QColor(match.captured(1)) : QColor();
}

void setText(QLabel *label, const QString &text)
{
    if (label)
        label->setText(text);
}

} // namespace

// ---- Colour names -------------------------------------------------------------------------

bool GLVideoController::verifyColorPrimaries(const QString &name)
{
    return PlayerColourSetup::verifyColorPrimaries(name);
}

bool GLVideoController::verifyTransferFunction(const QString &name)
{
    return PlayerColourSetup::verifyTransferFunction(name);
}

bool GLVideoController::verifyYCbCrMatrix(const QString &name)
{
    return PlayerColourSetup::verifyYCbCrMatrix(name);
}

QString GLVideoController::colorSpaceNameForIndex(qint64 index)
{
    return PlayerInformation::colorSpaceNameForIndex(index);
}

QString GLVideoController::getColorSpaceInfoName() const
{
    return PlayerInformation::getColorSpaceInfoName(playback());
}

QString GLVideoController::getColorSpaceInfoNameForUntitledDocument() const
{
    return PlayerInformation::getColorSpaceInfoNameForUntitledDocument(projectSettings());
}

void GLVideoController::setupInfoTextFieldForUntitledDocument()
{
    PlayerInformation(playback(), projectSettings(), *this).setupInfoTextFieldForUntitledDocument();
}

void GLVideoController::setVideoInfoText(const QString &text) { setText(videoInfoTextField(), text); }

void GLVideoController::setAdditionalVideoInfoText(const QString &text)
{
    setText(additionalVideoInfoTextField(), text);
}

void GLVideoController::setColorSpaceText(const QString &text) { setText(colorSpaceTextField(), text); }

// ---- The project-settings sheet ------------------------------------------------------------

namespace {

void setEnabledAll(const QList<QWidget *> &controls, bool enabled)
{
    for (QWidget *control : controls) {
        if (control)
            control->setEnabled(enabled);
    }
}

} // namespace

void GLVideoController::updateProjectSettingsCheckFrom(QObject *)
{
    const QList<QWidget *> inputs{projectsSettingsWidthTextField(), projectsSettingsHeightTextField(),
                                  projectsSettingsFPSTextField(), projectsSettingsColorWell(),
                                  projectSettingsColorSpacePopUpButton()};
    const bool asPreferences = projectSettingsAsPreferencesCheck() && projectSettingsAsPreferencesCheck()->isChecked();
    if (asPreferences) {
        if (projectSettingsWantsCustomSettingsCheck())
            projectSettingsWantsCustomSettingsCheck()->setEnabled(false);
        setEnabledAll(inputs, false);
        return;
    }
    if (projectSettingsWantsCustomSettingsCheck())
        projectSettingsWantsCustomSettingsCheck()->setEnabled(true);
    const bool mediumSettings =
        projectSettingsWantsCustomSettingsCheck() && projectSettingsWantsCustomSettingsCheck()->isChecked();
    setEnabledAll(inputs, !mediumSettings);
}

void GLVideoController::updateProjectSettingsCustomSettingsCheckFrom(QObject *)
{
    const bool mediumSettings =
        projectSettingsWantsCustomSettingsCheck() && projectSettingsWantsCustomSettingsCheck()->isChecked();
    setEnabledAll({projectsSettingsWidthTextField(), projectsSettingsHeightTextField(), projectsSettingsFPSTextField(),
                   projectsSettingsColorWell(), projectSettingsColorSpacePopUpButton()},
                  !mediumSettings);
}

void GLVideoController::completeProjectSettingsSetup(QObject *)
{
    const bool asPreferences = projectSettingsAsPreferencesCheck() && projectSettingsAsPreferencesCheck()->isChecked();
    const bool mediumSettings =
        projectSettingsWantsCustomSettingsCheck() && projectSettingsWantsCustomSettingsCheck()->isChecked();
    if (asPreferences) {
        // The preferences already hold the application's defaults.
        setupInfoTextFieldForUntitledDocument();
    } else if (mediumSettings) {
        projectSettings().projectSettingsWantsCustomSettings = false;
        projectSettings().projectSettingsFPS.reset();
        projectSettings().projectSettingsWidth.reset();
        projectSettings().projectSettingsHeight.reset();
        projectSettings().projectSettingsColor = QColor();
        projectSettings().projectSettingsColorSpace.reset();
        projectSettings().preferencesWantsCustomSettings = false;
        projectSettings().preferencesWidth.reset();
        projectSettings().preferencesHeight.reset();
        projectSettings().preferencesFPS.reset();
        projectSettings().preferencesColor = QColor();
        projectSettings().preferencesColorSpace.reset();
        PlayerInformation(playback(), projectSettings(), *this).clearInfoTextFields();
    } else {
        projectSettings().projectSettingsWantsCustomSettings = true;
        projectSettings().projectSettingsFPS = numberOfField(projectsSettingsFPSTextField());
        projectSettings().projectSettingsWidth = unsignedOfField(projectsSettingsWidthTextField());
        projectSettings().projectSettingsHeight = unsignedOfField(projectsSettingsHeightTextField());
        const QColor color = colorOfWell(projectsSettingsColorWell());
        projectSettings().projectSettingsColor = color.isValid() ? color.toRgb() : QColor();
        const int selected = projectSettingsColorSpacePopUpButton() ? projectSettingsColorSpacePopUpButton()->currentIndex()
                                                                  : -1;
        projectSettings().projectSettingsColorSpace = unsigned(std::max(selected, 0));
        projectSettings().preferencesWantsCustomSettings = true;
        projectSettings().preferencesWidth = projectSettings().projectSettingsWidth;
        projectSettings().preferencesHeight = projectSettings().projectSettingsHeight;
        projectSettings().preferencesFPS = projectSettings().projectSettingsFPS;
        projectSettings().preferencesColor = projectSettings().projectSettingsColor;
        projectSettings().preferencesColorSpace = projectSettings().projectSettingsColorSpace;
        setupInfoTextFieldForUntitledDocument();
    }
    if (projectSettingsWindow())
        projectSettingsWindow()->done(QDialog::Accepted);
}

// ---- Orientation --------------------------------------------------------------------------

AffineTransform GLVideoController::affineTransformForOrientation(const AffineTransform &transform,
                                                                 const Size &naturalSize)
{
    return orientationTransform(transform, naturalSize);
}

// ---- Time labels --------------------------------------------------------------------------

QString GLVideoController::timeTextForSeconds(double seconds)
{
    return clockTextForSeconds(seconds);
}

void GLVideoController::setSliderTime(double value)
{
    m_sliderTime = value;
    emit sliderTimeChanged(value);
}

double GLVideoController::duration() const { return m_playback->duration(); }

void GLVideoController::updateLabelsTimeWithCurrentTime(const MediaTime &time)
{
    PlayerInformation(playback(), projectSettings(), *this).updateLabelsTimeWithCurrentTime(time);
}

void GLVideoController::updateInfoTimeTextField()
{
    PlayerInformation(playback(), projectSettings(), *this).updateInfoTimeTextField();
}

void GLVideoController::setupLabelsWithStartTime(double startTime, bool update)
{
    PlayerInformation(playback(), projectSettings(), *this).setupLabelsWithStartTime(startTime, update);
}

void GLVideoController::setStartTimeText(const QString &text) { setText(labelStart(), text); }

void GLVideoController::setEndTimeText(const QString &text) { setText(labelEnd(), text); }

void GLVideoController::setInfoTimeText(const QString &text) { setText(infoTimeTextField(), text); }

double GLVideoController::videoSliderValue() const { return sliderDoubleValue(videoSlider()); }

void GLVideoController::setupVideoSliderWithTotalTime(const MediaTime &total)
{
    setupVideoSliderWithTotalTime(total, MediaTime::zero());
}

void GLVideoController::setupVideoSliderWithTotalTime(const MediaTime &total, const MediaTime &current)
{
    if (!videoSlider())
        return;
    setSliderDoubleRange(videoSlider(), 0.0, total.isNumeric() ? total.seconds() : 0.0);
    setSliderDoubleValue(videoSlider(), roundedToSingle(current.isNumeric() ? current.seconds() : 0.0));
}

void GLVideoController::setupAudioSlider()
{
    for (QSlider *slider : {audioSlider(), globalVolumeTimelineSlider()}) {
        setSliderDoubleRange(slider, 0.0, 1.0);
        setSliderDoubleValue(slider, 1.0);
    }
}
