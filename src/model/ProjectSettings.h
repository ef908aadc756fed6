#pragma once

#include <QColor>

#include <optional>

// A window's project settings. The values in force come from the preferences or the
// project file (empty: the medium's own); the sheet's values are those the project-settings
// sheet is editing until it completes. Written in the project file under the keys of the
// same names. Main thread only.
struct ProjectSettings
{
    bool preferencesWantsCustomSettings = false;
    std::optional<double> preferencesFPS;
    std::optional<unsigned> preferencesWidth;
    std::optional<unsigned> preferencesHeight;
    QColor preferencesColor; // invalid: none
    std::optional<unsigned> preferencesColorSpace;
    bool preferencesTimelineMouseMoved = false;
    // The preview-size cap index in force (0, 1, 2).
    std::optional<unsigned> previewMaxSizeIndex;

    // The values of the project-settings sheet.
    std::optional<double> projectSettingsFPS;
    std::optional<unsigned> projectSettingsWidth;
    std::optional<unsigned> projectSettingsHeight;
    QColor projectSettingsColor;
    std::optional<unsigned> projectSettingsColorSpace;
    // The sheet's "use the medium's settings" result (absent until the sheet completes).
    std::optional<bool> projectSettingsWantsCustomSettings;
};
