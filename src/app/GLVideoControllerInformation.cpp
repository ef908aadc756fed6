// Video and colour-space information, the project-settings sheet, the orientation
// transform and the time labels.

#include "app/GLVideoController.h"

#include "controls/TextFieldNumberFormatter.h"
#include "model/ClockText.h"
#include "model/OrientationTransform.h"
#include "platform/foundation/SinglePrecision.h"
#include "platform/media/AVSettings.h"
#include "platform/media/MutableComposition.h"
#include "platform/media/Player.h"
#include "playback/PlaybackEngine.h"
#include "playback/PlayerColourSetup.h"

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

const QString k709 = QString::fromLatin1(kCVImageBufferColorPrimaries_ITU_R_709_2); // same text for all three
const QString kP2020 = QString::fromLatin1(kCVImageBufferColorPrimaries_ITU_R_2020);
const QString kP3 = QString::fromLatin1(kCVImageBufferColorPrimaries_P3_D65);
const QString kSmpteC = QString::fromLatin1(kCVImageBufferColorPrimaries_SMPTE_C);
const QString kEbu = QString::fromLatin1(kCVImageBufferColorPrimaries_EBU_3213);
const QString kHLG = QString::fromLatin1(kCVImageBufferTransferFunction_ITU_R_2100_HLG);
const QString kPQ = QString::fromLatin1(kCVImageBufferTransferFunction_SMPTE_ST_2084_PQ);
const QString k240 = QString::fromLatin1(kCVImageBufferTransferFunction_SMPTE_240M_1995);
const QString kM2020 = QString::fromLatin1(kCVImageBufferYCbCrMatrix_ITU_R_2020);
const QString k601 = QString::fromLatin1(kCVImageBufferYCbCrMatrix_ITU_R_601_4);

// A rule's name matches an entry equal to it ignoring case; a missing entry matches any
// name; an empty name is "any".
bool matches(const QString &entry, const QString &name)
{
    return name.isEmpty() || entry.isEmpty() || entry.compare(name, Qt::CaseInsensitive) == 0;
}

bool isPresentAndNot709(const QString &entry)
{
    return !entry.isEmpty() && entry.compare(k709, Qt::CaseInsensitive) != 0;
}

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

double compositionSeconds(const std::shared_ptr<MutableComposition> &composition)
{
    if (!composition)
        return 0.0;
    const MediaTime d = composition->duration();
    return d.isNumeric() ? d.seconds() : 0.0;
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
    static const char *names[] = {"Rec. 709",        "Rec. 2020", "Rec. 2020 HLG (HDR)", "Rec. 2020 PQ (HDR)",
                                  "P3D65",           "P3D65 HLG (HDR)", "P3D65 PQ (HDR)"};
    if (index < 1 || index > 7)
        return QStringLiteral("--");
    return QString::fromLatin1(names[index - 1]);
}

QString GLVideoController::getColorSpaceInfoName() const
{
    QString p, t, m;
    if (playback().colorProperties) {
        p = playback().colorProperties->value(VideoColorPrimariesKey).toString();
        t = playback().colorProperties->value(VideoTransferFunctionKey).toString();
        m = playback().colorProperties->value(VideoYCbCrMatrixKey).toString();
    }
    struct Rule
    {
        QString p, t, m;
        const char *label;
    };
    // Tried in order; the first that matches names the space. An empty name is "any".
    const Rule rules[] = {
        {k709, k709, k709, "Rec. 709"},
        {kP3, k709, k709, "P3D65"},
        {k709, k709, k601, "Rec. 601"},
        {kSmpteC, k709, k601, "Rec. 601"},
        {kP2020, k709, kM2020, "Rec. 2020"},
        {kP2020, kHLG, kM2020, "Rec. 2020 HLG (HDR)"},
        {kP2020, kPQ, kM2020, "Rec. 2020 PQ (HDR)"},
        {kP3, kHLG, k709, "P3D65 HLG (HDR)"},
        {kP3, kPQ, k709, "P3D65 PQ (HDR)"},
        {kP2020, kHLG, {}, "Rec. 2020 HLG (HDR)"},
        {kP2020, kPQ, {}, "Rec. 2020 PQ (HDR)"},
        {kP3, kHLG, {}, "P3D65 HLG (HDR)"},
        {kP3, kPQ, {}, "P3D65 PQ (HDR)"},
        {kP3, {}, {}, "P3D65"},
        {{}, {}, k601, "Rec. 601"},
    };
    for (const Rule &rule : rules) {
        if (matches(p, rule.p) && matches(t, rule.t) && matches(m, rule.m))
            return QString::fromLatin1(rule.label);
    }
    if (isPresentAndNot709(p) && isPresentAndNot709(t) && isPresentAndNot709(m))
        return QStringLiteral("Generic RGB");
    return QStringLiteral("Rec. 709");
}

QString GLVideoController::getColorSpaceInfoNameForUntitledDocument() const
{
    if (!projectSettings().preferencesWantsCustomSettings || !projectSettings().preferencesColorSpace)
        return QStringLiteral("--");
    return colorSpaceNameForIndex(qint64(*projectSettings().preferencesColorSpace));
}

void GLVideoController::setupInfoTextFieldForUntitledDocument()
{
    const bool custom = projectSettings().preferencesWantsCustomSettings;
    if (custom && projectSettings().preferencesWidth && projectSettings().preferencesHeight && *projectSettings().preferencesWidth != 0 && *projectSettings().preferencesHeight != 0)
        setText(videoInfoTextField(), QString::asprintf("%ld x %ld", long(*projectSettings().preferencesWidth), long(*projectSettings().preferencesHeight)));
    else
        setText(videoInfoTextField(), QStringLiteral("-- x --"));
    if (custom && projectSettings().preferencesFPS && float(*projectSettings().preferencesFPS) > 0)
        setText(additionalVideoInfoTextField(), QString::asprintf("%.2f fps", *projectSettings().preferencesFPS));
    else
        setText(additionalVideoInfoTextField(), QStringLiteral("-- fps"));
    if (custom && projectSettings().preferencesColorSpace)
        setText(colorSpaceTextField(), getColorSpaceInfoNameForUntitledDocument());
}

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
        setText(videoInfoTextField(), QStringLiteral("-- x --"));
        setText(additionalVideoInfoTextField(), QStringLiteral("-- fps"));
        setText(colorSpaceTextField(), QStringLiteral("--"));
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
    const double D = duration();
    if (D == 0)
        return;
    const double s = time.isNumeric() ? time.seconds() : 0.0;
    if (globalTimeIsInMinutes()) {
        setText(labelStart(), timeTextForSeconds(s + playback().compositionStartTime));
        setText(labelEnd(), QStringLiteral("-") + timeTextForSeconds(D - s));
    } else {
        setText(labelStart(), QString::asprintf("%.2f s", s + playback().compositionStartTime));
        setText(labelEnd(), QString::asprintf("-%.2f s", D - s));
    }
    setSliderTime(roundedToSingle(sliderDoubleValue(videoSlider())));
    updateInfoTimeTextField();
}

void GLVideoController::updateInfoTimeTextField()
{
    const TimeRange range = currentSelectedTimeRange();
    const double selected = range.duration.isNumeric() ? range.duration.seconds() : 0.0;
    const double C = compositionSeconds(playback().currentComposition);
    const double left = selected > 0 ? selected : C;
    if (globalTimeIsInMinutes())
        setText(infoTimeTextField(), QStringLiteral(" %1 / %2").arg(timeTextForSeconds(left), timeTextForSeconds(C)));
    else
        setText(infoTimeTextField(), QString::asprintf(" %.2f / %.2f s ", left, C));
}

void GLVideoController::setupLabelsWithStartTime(double startTime, bool update)
{
    playback().compositionStartTime = startTime;
    if (!update)
        return;
    const double D = compositionSeconds(playback().currentComposition);
    if (globalTimeIsInMinutes()) {
        setText(infoTimeTextField(), QStringLiteral(" %1 / %1").arg(timeTextForSeconds(D)));
        setText(labelStart(), timeTextForSeconds(startTime));
        setText(labelEnd(), QStringLiteral("-") + timeTextForSeconds(D));
    } else {
        setText(infoTimeTextField(), QString::asprintf(" %.2f / %.2f s ", D, D));
        setText(labelStart(), QString::asprintf("%.2f s", startTime));
        setText(labelEnd(), QString::asprintf("-%.2f s", D));
    }
}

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
