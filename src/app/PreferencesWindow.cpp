/*
 * Builds the preferences form and reports the user's edits through one signal, controlChanged,
 * which carries the edited control. The constructor makes the controls, groups them in three boxes
 * and wires them; the colour button goes through chooseColor, which stores the colour before it
 * reports. No setting is read or saved here: the listener fills the controls and reads them back.
 * The two static functions convert between a field's text and a number with at most two decimals.
 */
#include "app/PreferencesWindow.h"

#include "app/ExportChoiceTitles.h"
#include "playback/PlayerInformation.h"

#include <QAction>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPixmap>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// An item's index is its place in titles, and other panels share these indexes, so reordering or
// inserting a title changes what an index means.
QComboBox *popUp(const QStringList &titles, QWidget *parent)
{
    auto *box = new QComboBox(parent);
    box->addItems(titles);
    return box;
}

// Leaves grouping out of what is written, so a width of 1920 appears as 1920 and not as 1,920.
QLocale fieldLocale()
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale;
}

} // namespace

PreferencesWindow::PreferencesWindow(QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setWindowTitle(tr("Preferences"));

    // The export's choices under the names the export panel gives them. The panel's seventh
    // size, a typed custom size, needs its width and height fields and is chosen there only.
    m_outputFormatPopUp = popUp(ExportChoiceTitles::containers(), this);
    m_outputSizePopUp = popUp(ExportChoiceTitles::sizes(), this);
    m_outputVideoQualityPopUp = popUp(ExportChoiceTitles::qualities(), this);
    m_outputAudioQualityPopUp = popUp(ExportChoiceTitles::audioQualities(), this);
    m_outputColorSpacePopUp = popUp(ExportChoiceTitles::colourSpaces(), this);
    m_previewMaxSizePopUp = popUp({QStringLiteral("1920 x 1080"), QStringLiteral("3840 x 2160"),
                                   QStringLiteral("7680 x 4320")},
                                  this);

    m_wantsCustomSettingsCheck = new QCheckBox(tr("Take the project settings from the first video"), this);
    m_customFPSTextField = new QLineEdit(this);
    m_customWidthTextField = new QLineEdit(this);
    m_customHeightTextField = new QLineEdit(this);
    m_customColor = new QToolButton(this);
    m_customColor->setIconSize(QSize(40, 16));
    // A new project's colour space, as the project settings name it: item 0 is none.
    QStringList projectColourSpaces{tr("None")};
    // Appending in index order after None keeps item number and colour-space index equal: index 1
    // lands at item 1, index 7 at item 7.
    for (qint64 index = 1; index <= 7; ++index)
        projectColourSpaces << PlayerInformation::colorSpaceNameForIndex(index);
    m_customColorSpacePopUpButton = popUp(projectColourSpaces, this);
    m_timelineMouseMovedCheck = new QCheckBox(tr("Show the frame under the mouse in the timeline"), this);

    auto *exportBox = new QGroupBox(tr("Export"), this);
    auto *exportForm = new QFormLayout(exportBox);
    exportForm->addRow(tr("Format:"), m_outputFormatPopUp);
    exportForm->addRow(tr("Size:"), m_outputSizePopUp);
    exportForm->addRow(tr("Video quality:"), m_outputVideoQualityPopUp);
    exportForm->addRow(tr("Audio quality:"), m_outputAudioQualityPopUp);
    exportForm->addRow(tr("Colour space:"), m_outputColorSpacePopUp);

    auto *projectBox = new QGroupBox(tr("New projects"), this);
    auto *projectForm = new QFormLayout(projectBox);
    projectForm->addRow(m_wantsCustomSettingsCheck);
    projectForm->addRow(tr("Frame rate:"), m_customFPSTextField);
    auto *sizeRow = new QHBoxLayout;
    sizeRow->addWidget(m_customWidthTextField);
    sizeRow->addWidget(new QLabel(QStringLiteral("x"), this));
    sizeRow->addWidget(m_customHeightTextField);
    projectForm->addRow(tr("Size:"), sizeRow);
    projectForm->addRow(tr("Background:"), m_customColor);
    projectForm->addRow(tr("Colour space:"), m_customColorSpacePopUpButton);

    auto *viewBox = new QGroupBox(tr("Preview and timeline"), this);
    auto *viewForm = new QFormLayout(viewBox);
    viewForm->addRow(tr("Preview size at most:"), m_previewMaxSizePopUp);
    viewForm->addRow(m_timelineMouseMovedCheck);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(exportBox);
    layout->addWidget(projectBox);
    layout->addWidget(viewBox);
    layout->addStretch();

    // Pop-ups and check boxes report the user's choice only, not the delegate's own
    // settings of them, as the platform's control actions do.
    for (QComboBox *box : {m_outputFormatPopUp, m_outputSizePopUp, m_outputVideoQualityPopUp,
                           m_outputAudioQualityPopUp, m_outputColorSpacePopUp, m_previewMaxSizePopUp,
                           m_customColorSpacePopUpButton})
        connect(box, &QComboBox::activated, this, [this, box] { emit controlChanged(box); });
    for (QCheckBox *check : {m_wantsCustomSettingsCheck, m_timelineMouseMovedCheck})
        connect(check, &QCheckBox::clicked, this, [this, check] { emit controlChanged(check); });
    for (QLineEdit *field : {m_customFPSTextField, m_customWidthTextField, m_customHeightTextField})
        connect(field, &QLineEdit::editingFinished, this, [this, field] {
            // editingFinished comes on Return and again when the focus leaves. Typing sets the
            // modified flag and setText clears it, so a field merely passed through reports
            // nothing. The flag is cleared before the signal, so a listener that takes the focus
            // away does not cause a second report.
            if (field->isModified()) {
                field->setModified(false);
                emit controlChanged(field);
            }
        });
    connect(m_customColor, &QToolButton::clicked, this, &PreferencesWindow::chooseColor);

    // A window of its own, not a dialog: Escape and the close key leave it as they leave the
    // program's other auxiliary windows; every choice has already been reported.
    auto *close = new QAction(tr("Close"), this);
    close->setShortcuts({QKeySequence(Qt::Key_Escape), QKeySequence::Close});
    connect(close, &QAction::triggered, this, &QWidget::close);
    // A shortcut works only once its action belongs to a widget, and no menu holds this one.
    addAction(close);

    // Paints the button's first swatch; the member's initial black alone would leave it without an
    // icon.
    setCustomColorValue(Qt::black);
}

PreferencesWindow::~PreferencesWindow() = default;

// Changes the stored colour and the swatch together and emits nothing, so settings can be loaded
// through it without coming back as an edit. An invalid colour becomes black.
void PreferencesWindow::setCustomColorValue(const QColor &color)
{
    m_customColorValue = color.isValid() ? color.toRgb() : QColor(Qt::black);
    QPixmap swatch(m_customColor->iconSize());
    swatch.fill(m_customColorValue);
    m_customColor->setIcon(QIcon(swatch));
}

// open() returns at once and the choice arrives later in the lambda, which stores it first so that
// a listener reading customColorValue() gets the new colour. Cancelling sends no colorSelected and
// changes nothing.
void PreferencesWindow::chooseColor()
{
    auto *dialog = new QColorDialog(m_customColorValue, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(tr("Background"));
    connect(dialog, &QColorDialog::colorSelected, this, [this](const QColor &color) {
        setCustomColorValue(color);
        emit controlChanged(m_customColor);
    });
    dialog->open();
}

// Tries the user's locale, then C notation. With German settings 29,97 is read at once, while
// 29.97 fails there, its point being a misplaced group sign, and is read by the second attempt.
std::optional<double> PreferencesWindow::numberForText(const QString &text)
{
    const QString trimmed = text.trimmed();
    bool ok = false;
    double value = QLocale().toDouble(trimmed, &ok);
    if (!ok)
        value = QLocale::c().toDouble(trimmed, &ok);
    // Qt also reads inf and nan as numbers, so a successful conversion may still not be finite.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    // 23.976 becomes 2397.6, rounds to 2398 and is returned as 23.98.
    return std::round(value * 100.0) / 100.0;
}

// Writes two decimals, then strips what is not needed: 30.00 loses its zeros and then its point to
// give 30, and 29.50 gives 29.5.
QString PreferencesWindow::textForNumber(double value)
{
    const QLocale locale = fieldLocale();
    QString text = locale.toString(value, 'f', 2);
    const QString point = locale.decimalPoint();
    if (text.contains(point)) {
        while (text.endsWith(locale.zeroDigit()))
            text.chop(1);
        if (text.endsWith(point))
            text.chop(point.size());
    }
    // A small negative such as -0.001 is written as -0.00 and stripped to -0, so the sign is
    // dropped.
    if (text == locale.negativeSign() + locale.zeroDigit())
        text = locale.zeroDigit();
    return text;
}
