// The project-settings sheet: the check boxes that enable its inputs and the confirming
// button that stores the settings.

#include "playback/ProjectSettingsSheet.h"

#include "controls/TextFieldNumberFormatter.h"
#include "model/ProjectSettings.h"
#include "playback/PlayerInformation.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// A number as the sheet's number fields read it; absent when the text is not a number.
std::optional<double> numberFromText(const QString &text)
{
    // Blank text counts as no value, so a cleared field leaves its setting unset instead of
    // storing 0.
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    bool ok = false;
    // The user's locale is tried first and the plain C notation second. Under a German locale
    // "23,976" is read here, and "29.97", whose point is no valid thousands separator there, by
    // the second attempt; "1.920" is already taken here as 1920.
    double value = QLocale().toDouble(trimmed, &ok);
    if (!ok)
        value = trimmed.toDouble(&ok);
    // Both conversions accept words such as "inf" and "nan", which must not reach the settings as
    // a rate or a size.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// The number a sheet field reads: through the field's own formatter when it has one.
std::optional<double> numberOfField(const QLineEdit *field)
{
    if (!field)
        return std::nullopt;
    // The cast gives null for a field with no validator as well as for one of another class; both
    // are then read as plain text.
    if (const auto *formatter = dynamic_cast<const TextFieldNumberFormatter *>(field->validator())) {
        const std::optional<double> value = formatter->numberFromString(field->text().trimmed());
        return value && std::isfinite(*value) ? value : std::nullopt;
    }
    return numberFromText(field->text());
}

// The range is tested before rounding, so the conversion always fits: 1919.5 becomes 1920, while
// -0.4 is refused although it would round to 0. Zero passes.
std::optional<unsigned> unsignedOfField(const QLineEdit *field)
{
    const std::optional<double> value = numberOfField(field);
    if (!value || *value < 0 || *value > 4294967295.0)
        return std::nullopt;
    return unsigned(std::llround(*value));
}

// A valid "color" property wins; otherwise the colour is taken from the well's style sheet, where
// "background-color: #ff8000" yields "#ff8000". With neither, the result is an invalid QColor,
// which callers take as no colour.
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

// Null entries are skipped because a window may lack some of the controls.
void setEnabledAll(const QList<QWidget *> &controls, bool enabled)
{
    for (QWidget *control : controls) {
        if (control)
            control->setEnabled(enabled);
    }
}

} // namespace

// The view structs are copied but their widgets are only pointed at, and the settings are held by
// reference, so all of these must outlive this object.
ProjectSettingsSheet::ProjectSettingsSheet(const ProjectSettingsSheetViews &sheet, ProjectSettings &settings,
                                           const PlayerInformationViews &labels)
    : m_sheet(sheet), m_settings(settings), m_labels(labels)
{
}

void ProjectSettingsSheet::updateProjectSettingsCheck()
{
    const QList<QWidget *> inputs{m_sheet.widthField, m_sheet.heightField, m_sheet.fpsField, m_sheet.colorWell,
                                  m_sheet.colorSpacePopUp};
    const bool asPreferences = m_sheet.asPreferencesCheck && m_sheet.asPreferencesCheck->isChecked();
    if (asPreferences) {
        if (m_sheet.wantsCustomSettingsCheck)
            m_sheet.wantsCustomSettingsCheck->setEnabled(false);
        setEnabledAll(inputs, false);
        // The custom-settings box keeps its tick while disabled, so switching the preferences off
        // again brings back the state it implied.
        return;
    }
    if (m_sheet.wantsCustomSettingsCheck)
        m_sheet.wantsCustomSettingsCheck->setEnabled(true);
    // A tick here means the medium's own settings, the opposite of what
    // projectSettingsWantsCustomSettings stores: ticked ends up as false there.
    const bool mediumSettings = m_sheet.wantsCustomSettingsCheck && m_sheet.wantsCustomSettingsCheck->isChecked();
    setEnabledAll(inputs, !mediumSettings);
}

// The preferences box is not consulted, since updateProjectSettingsCheck() keeps this box disabled
// while that one is ticked.
void ProjectSettingsSheet::updateProjectSettingsCustomSettingsCheck()
{
    const bool mediumSettings = m_sheet.wantsCustomSettingsCheck && m_sheet.wantsCustomSettingsCheck->isChecked();
    setEnabledAll({m_sheet.widthField, m_sheet.heightField, m_sheet.fpsField, m_sheet.colorWell, m_sheet.colorSpacePopUp},
                  !mediumSettings);
}

void ProjectSettingsSheet::completeProjectSettingsSetup()
{
    const bool asPreferences = m_sheet.asPreferencesCheck && m_sheet.asPreferencesCheck->isChecked();
    const bool mediumSettings = m_sheet.wantsCustomSettingsCheck && m_sheet.wantsCustomSettingsCheck->isChecked();
    // The preferences box takes precedence even when the other is ticked as well. Nothing is
    // written to the settings in this case.
    if (asPreferences) {
        // The preferences already hold the application's defaults.
        PlayerInformation::setupInfoTextFieldForUntitledDocument(m_settings, m_labels);
    } else if (mediumSettings) {
        m_settings.projectSettingsWantsCustomSettings = false;
        m_settings.projectSettingsFPS.reset();
        m_settings.projectSettingsWidth.reset();
        m_settings.projectSettingsHeight.reset();
        m_settings.projectSettingsColor = QColor();
        m_settings.projectSettingsColorSpace.reset();
        m_settings.preferencesWantsCustomSettings = false;
        m_settings.preferencesWidth.reset();
        m_settings.preferencesHeight.reset();
        m_settings.preferencesFPS.reset();
        m_settings.preferencesColor = QColor();
        m_settings.preferencesColorSpace.reset();
        PlayerInformation::clearInfoTextFields(m_labels);
    } else {
        m_settings.projectSettingsWantsCustomSettings = true;
        // A field that can't be read empties its setting; the earlier value is not kept.
        m_settings.projectSettingsFPS = numberOfField(m_sheet.fpsField);
        m_settings.projectSettingsWidth = unsignedOfField(m_sheet.widthField);
        m_settings.projectSettingsHeight = unsignedOfField(m_sheet.heightField);
        const QColor color = colorOfWell(m_sheet.colorWell);
        // Colours picked in another model, such as HSV, are stored as RGB.
        m_settings.projectSettingsColor = color.isValid() ? color.toRgb() : QColor();
        const int selected = m_sheet.colorSpacePopUp ? m_sheet.colorSpacePopUp->currentIndex() : -1;
        // With no selection the index is -1, which is stored as 0, the first entry; a missing
        // pop-up stores 0 too.
        m_settings.projectSettingsColorSpace = unsigned(std::max(selected, 0));
        m_settings.preferencesWantsCustomSettings = true;
        m_settings.preferencesWidth = m_settings.projectSettingsWidth;
        m_settings.preferencesHeight = m_settings.projectSettingsHeight;
        m_settings.preferencesFPS = m_settings.projectSettingsFPS;
        m_settings.preferencesColor = m_settings.projectSettingsColor;
        m_settings.preferencesColorSpace = m_settings.projectSettingsColorSpace;
        PlayerInformation::setupInfoTextFieldForUntitledDocument(m_settings, m_labels);
    }
    // Closing comes last, so that whoever waits for the dialog's result finds the settings and
    // labels already updated.
    if (m_sheet.window)
        m_sheet.window->done(QDialog::Accepted);
}
