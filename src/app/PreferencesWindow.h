#pragma once

#include <QColor>
#include <QWidget>

#include <optional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QToolButton;

// The preferences window: the controls only. What they mean and what they change is the
// application delegate's business (AppDelegate::updatePreferencesFrom), which every
// control reports to through `controlChanged`.
//
// Item indexes are shared with the export panel, the project-settings sheet and the
// preview: container 0 mov, 1 mp4, 2 m4v; size 0 the source's, 1 854x480 … 5 3840x2160;
// quality 0 the source's data rate, 1 the encoder's default, 2 and 3 lower budgets;
// audio 128, 160, 192, 320 kbit/s AAC; colour space 0 the source's (the export) or none
// (a new project), 1 Rec. 709 … 7 P3D65 PQ; the export's items are named as in its panel;
// preview cap 0 1920x1080, 1 3840x2160, 2 7680x4320 pixels of area.
class PreferencesWindow : public QWidget
{
    Q_OBJECT

public:
    explicit PreferencesWindow(QWidget *parent = nullptr);
    ~PreferencesWindow() override;

    QComboBox *outputFormatPopUp() const { return m_outputFormatPopUp; }
    QComboBox *outputSizePopUp() const { return m_outputSizePopUp; }
    QComboBox *outputVideoQualityPopUp() const { return m_outputVideoQualityPopUp; }
    QComboBox *outputAudioQualityPopUp() const { return m_outputAudioQualityPopUp; }
    QComboBox *outputColorSpacePopUp() const { return m_outputColorSpacePopUp; }
    QComboBox *preferencesPreviewMaxSizePopUp() const { return m_previewMaxSizePopUp; }
    // On means: no custom project settings.
    QCheckBox *wantsCustomSettingsCheck() const { return m_wantsCustomSettingsCheck; }
    QLineEdit *customFPSTextField() const { return m_customFPSTextField; }
    QLineEdit *customWidthTextField() const { return m_customWidthTextField; }
    QLineEdit *customHeightTextField() const { return m_customHeightTextField; }
    // The colour well: a button showing the colour that opens a colour chooser.
    QToolButton *customColor() const { return m_customColor; }
    QComboBox *customColorSpacePopUpButton() const { return m_customColorSpacePopUpButton; }
    QCheckBox *timelineMouseMovedCheck() const { return m_timelineMouseMovedCheck; }

    // The colour the well shows.
    QColor customColorValue() const { return m_customColorValue; }
    void setCustomColorValue(const QColor &color);

    // The custom fields' formatter: decimal, at most two fraction digits, no grouping, in
    // the user's locale. No number for text that does not read as one (the empty text too).
    static std::optional<double> numberForText(const QString &text);
    static QString textForNumber(double value);

signals:
    // A control was edited by the user; `sender` is the control.
    void controlChanged(QObject *sender);

private:
    void chooseColor();

    QComboBox *m_outputFormatPopUp = nullptr;
    QComboBox *m_outputSizePopUp = nullptr;
    QComboBox *m_outputVideoQualityPopUp = nullptr;
    QComboBox *m_outputAudioQualityPopUp = nullptr;
    QComboBox *m_outputColorSpacePopUp = nullptr;
    QComboBox *m_previewMaxSizePopUp = nullptr;
    QCheckBox *m_wantsCustomSettingsCheck = nullptr;
    QLineEdit *m_customFPSTextField = nullptr;
    QLineEdit *m_customWidthTextField = nullptr;
    QLineEdit *m_customHeightTextField = nullptr;
    QToolButton *m_customColor = nullptr;
    QComboBox *m_customColorSpacePopUpButton = nullptr;
    QCheckBox *m_timelineMouseMovedCheck = nullptr;
    QColor m_customColorValue = Qt::black;
};
