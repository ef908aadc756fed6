#pragma once

#include "playback/PlayerInformation.h"

class QCheckBox;
class QComboBox;
class QDialog;
class QLineEdit;
class QWidget;
struct ProjectSettings;

// The project-settings sheet's controls as the window has them (any may be absent: null).
struct ProjectSettingsSheetViews
{
    QDialog *window = nullptr;
    QCheckBox *asPreferencesCheck = nullptr;
    QCheckBox *wantsCustomSettingsCheck = nullptr;
    QLineEdit *fpsField = nullptr;
    QLineEdit *widthField = nullptr;
    QLineEdit *heightField = nullptr;
    QWidget *colorWell = nullptr;
    QComboBox *colorSpacePopUp = nullptr;
};

// The project-settings sheet of an untitled window: its check boxes enable its inputs, and
// its confirming button writes the window's project settings and the preferences from them
// (or clears both for the medium's own settings), updates the information labels (see
// PlayerInformation) and ends the sheet. Made for the call; main thread only.
class ProjectSettingsSheet
{
public:
    // `labels`: the window's information labels.
    ProjectSettingsSheet(const ProjectSettingsSheetViews &sheet, ProjectSettings &settings, const PlayerInformationViews &labels);

    // "Use as preferences" on: every input off, the medium's settings too; off: the
    // medium's settings on and the inputs on unless it is checked.
    void updateProjectSettingsCheck();
    // The medium's settings checked: the inputs off; unchecked: on.
    void updateProjectSettingsCustomSettingsCheck();
    // The confirming button.
    void completeProjectSettingsSetup();

private:
    const ProjectSettingsSheetViews m_sheet;
    ProjectSettings &m_settings;
    const PlayerInformationViews m_labels;
};
