/*
 * Runs the program from start-up to quit: it prepares the per-user folders, reads the preferences
 * into memory and into the preferences window, opens handed-over files and shows the Open panel
 * when there is nothing else to show. A preference travels from a control through
 * updatePreferencesFrom to a setter, which updates the member and writes the settings key; at quit
 * writeAllDefaults writes the members once more. The launch order matters, since the defaults must
 * be read before a file opens. The checks for an idle program are put off to a later pass of the
 * event loop and rest on the document list, the refusal counter and the visible windows.
 */
#include "app/AppDelegate.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QSettings>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <climits>
#include <cmath>

#include "controls/Alert.h"
#include "app/Document.h"
#include "app/DocumentController.h"
#include "app/PreferencesWindow.h"
#include "platform/foundation/AppFolders.h"
#include "platform/foundation/AppIdentity.h"
#include "platform/foundation/FileTypes.h"
#include "platform/foundation/RegularFile.h"

namespace {

// User-defaults keys.
const QString kOutputVideoFormat = QStringLiteral("outputVideoFormat");
// These strings are the names under which users' values are already saved. Changing one makes the
// saved value read as absent, so the preference falls back to its default.
const QString kOutputVideoSize = QStringLiteral("outputVideoSize");
const QString kOutputVideoQuality = QStringLiteral("outputVideoQuality");
const QString kOutputAudioQuality = QStringLiteral("outputAudioQuality");
const QString kOutputColorSpace = QStringLiteral("outputColorSpace");
const QString kWantsCustomSettings = QStringLiteral("wantsCustomSettings");
const QString kCustomFPS = QStringLiteral("customFPS");
const QString kCustomWidth = QStringLiteral("customWidth");
const QString kCustomHeight = QStringLiteral("customHeight");
// The custom colour is spread over three keys, one per component, and setupDefaultValues ignores
// it unless the three can be read together.
const QString kCustomColorRed = QStringLiteral("customColorRed");
const QString kCustomColorGreen = QStringLiteral("customColorGreen");
const QString kCustomColorBlue = QStringLiteral("customColorBlue");
const QString kCustomColorSpace = QStringLiteral("customColorSpace");
const QString kPreviewMaxSize = QStringLiteral("preferencesPreviewMaxSize");
const QString kTimelineMouseMoved = QStringLiteral("timelineMouseMoved");
// No member mirrors this key: lastExportFolder reads it from the settings at the time of the call,
// and writeAllDefaults leaves it alone.
const QString kLastExportFolder = QStringLiteral("lastExportFolder");

// The resource movies kept in "Other Files".
const QStringList kResourceMovies = {QStringLiteral("Black Frames.mov"), QStringLiteral("EmptyTrack.mov")};

// A QPointer turns null by itself when the delegate is destroyed, so applicationDelegate returns
// null afterwards instead of a dangling pointer.
QPointer<AppDelegate> runningDelegate;

// Values come back from the settings file as text; anything that does not read as what
// the key holds counts as absent.
std::optional<double> storedNumber(const QSettings &defaults, const QString &key)
{
    if (!defaults.contains(key))
        return std::nullopt;
    const QString text = defaults.value(key).toString().trimmed();
    if (text == QLatin1String("true"))
        return 1.0;
    if (text == QLatin1String("false"))
        return 0.0;
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Reads an index or a size. The fraction is cut off, so "2.9" gives 2, while a negative or too
// large number counts as absent.
std::optional<unsigned> storedUnsigned(const QSettings &defaults, const QString &key)
{
    const std::optional<double> value = storedNumber(defaults, key);
    // The range is checked before the cast, because converting a double outside the range of
    // unsigned is undefined behaviour in C++.
    if (!value || *value < 0.0 || *value > double(UINT_MAX))
        return std::nullopt;
    return unsigned(*value);
}

// A number other than 0 reads as true, so "true", "1" and "0.5" give true, "0" gives false and
// "abc" gives no value.
std::optional<bool> storedBool(const QSettings &defaults, const QString &key)
{
    const std::optional<double> value = storedNumber(defaults, key);
    if (!value)
        return std::nullopt;
    return *value != 0.0;
}

// A non-negative whole number of pixels as the width and height fields give it.
std::optional<unsigned> pixelsForText(const QString &text)
{
    const std::optional<double> value = PreferencesWindow::numberForText(text);
    if (!value || *value < 0.0 || *value > double(UINT_MAX))
        return std::nullopt;
    // Typed sizes are rounded, unlike stored ones, which are cut off: 719.6 becomes 720 and 0.4
    // becomes 0, which the caller then treats as no custom size.
    return unsigned(std::lround(*value));
}

// Turns an empty optional into an invalid QVariant, which is the form storeDefault and
// writeAllDefaults take as the order to remove the key.
template <typename T>
QVariant variantFor(const std::optional<T> &value)
{
    return value ? QVariant::fromValue(*value) : QVariant();
}

// Stores one key at once; an invalid value removes it.
void storeDefault(const QString &key, const QVariant &value)
{
    // A default-constructed QSettings uses the organisation and application names set on
    // QCoreApplication, so they must be in place before the first preference is read or written.
    QSettings defaults;
    if (value.isValid())
        defaults.setValue(key, value);
    else
        defaults.remove(key);
    // Without sync the change could wait in memory until QSettings flushes it later, and an
    // abnormal end could lose it.
    defaults.sync();
}

// Writes the three components together with a single sync. They are fractions from 0 to 1, so pure
// red is stored as 1, 0, 0; the alpha is not kept.
void storeColor(const QColor &color)
{
    const QColor rgb = color.toRgb();
    QSettings defaults;
    defaults.setValue(kCustomColorRed, rgb.redF());
    defaults.setValue(kCustomColorGreen, rgb.greenF());
    defaults.setValue(kCustomColorBlue, rgb.blueF());
    defaults.sync();
}

// An index past the end of the list clears the selection instead of picking another entry: with 3
// entries, index 2 selects the last and index 5 gives -1. The caller's member still holds the 5.
void selectIndex(QComboBox *popUp, unsigned index)
{
    popUp->setCurrentIndex(index < unsigned(popUp->count()) ? int(index) : -1);
}

} // namespace

// The order of construction counts: the controller must exist before its signals are connected,
// and the preferences window before buildMenus, which adds the quit action to it.
AppDelegate::AppDelegate(QObject *parent)
    : QObject(parent)
{
    if (!runningDelegate)
        runningDelegate = this;
    // The first controller made becomes the shared one. It is parented here only so that
    // it ends with the delegate; the delegate reaches it as everyone else does.
    new DocumentController(this);
    m_openFile = false;
    m_libraryZoom = 2;

    m_preferencesWindow = std::make_unique<PreferencesWindow>();
    connect(m_preferencesWindow.get(), &PreferencesWindow::controlChanged, this,
            &AppDelegate::updatePreferencesFrom);
    // The filter is how the delegate learns that the preferences window was hidden; see
    // eventFilter.
    m_preferencesWindow->installEventFilter(this);
    DocumentController *controller = DocumentController::sharedDocumentController();
    connect(controller, &DocumentController::openPanelCancelled, this, &AppDelegate::endSoonIfNothingIsOpen);
    connect(controller, &DocumentController::documentRemoved, this, &AppDelegate::endSoonIfNothingIsOpen);
    buildMenus();
}

// Defaulted here and not in the header, because the unique_ptr members need the complete
// PreferencesWindow and QMenuBar types to delete them, and the header only declares those forward.
AppDelegate::~AppDelegate() = default;

AppDelegate *AppDelegate::applicationDelegate()
{
    return runningDelegate;
}

void AppDelegate::buildMenus()
{
    // The bar has no parent widget, so the unique_ptr is its owner. The menus and actions added
    // below belong to it and are kept as plain pointers.
    m_menuBar = std::make_unique<QMenuBar>();
    m_fileMenu = m_menuBar->addMenu(tr("&File"));
    QAction *open = m_fileMenu->addAction(tr("&Open…"));
    open->setShortcut(QKeySequence::Open);
    connect(open, &QAction::triggered, this, [] { DocumentController::sharedDocumentController()->openDocument(); });
    QAction *preferences = m_fileMenu->addAction(tr("&Preferences…"));
    preferences->setShortcut(QKeySequence(tr("Ctrl+,")));
    preferences->setMenuRole(QAction::PreferencesRole);
    connect(preferences, &QAction::triggered, this, [this, preferences] { openPreferencesWindowFrom(preferences); });
    m_fileMenu->addSeparator();
    QAction *quit = m_fileMenu->addAction(tr("&Quit"));
    quit->setShortcut(QKeySequence::Quit);
    quit->setMenuRole(QAction::QuitRole);
    // Quitting is handed to closeAllDocuments as a callback instead of following it directly, so
    // the documents are dealt with first. The queued connection lets the triggering menu or key
    // event finish before that begins.
    connect(
        quit, &QAction::triggered, this,
        [] { DocumentController::sharedDocumentController()->closeAllDocuments([] { QCoreApplication::quit(); }); },
        Qt::QueuedConnection);
    // The menu bar is nobody's window here: the preferences window, which has no menus,
    // takes the quit key itself, or it would go nowhere while that window has the focus.
    m_preferencesWindow->addAction(quit);

    m_compositionMenu = m_menuBar->addMenu(tr("&Composition"));
    m_markersAppMenuItem = m_compositionMenu->addAction(tr("Markers"));
    // The markers submenu is rebuilt whenever the menu is about to show, so it follows whichever
    // document is current at that moment.
    connect(m_compositionMenu, &QMenu::aboutToShow, this, [this] { menuWillOpen(m_compositionMenu); });
}

// Start-up.

void AppDelegate::launch(const QStringList &files)
{
    // The unique connection keeps a second launch call from having the defaults written twice at
    // quit.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &AppDelegate::applicationWillTerminate,
            Qt::UniqueConnection);
    // Qt's own quitting on the last closed window is switched off. The end comes from the Quit
    // action or from whoever listens to nothingLeftOpen.
    QApplication::setQuitOnLastWindowClosed(applicationShouldTerminateAfterLastWindowClosed());
    awakeFromNib();
    applicationWillFinishLaunching();
    // Files of the command line arrive as the shell's open requests do, after the defaults
    // are read and before the Open panel is considered.
    if (!files.isEmpty())
        applicationOpenFiles(files);
    applicationDidFinishLaunching();
}

void AppDelegate::awakeFromNib()
{
    setAppSupportDir();
}

void AppDelegate::applicationWillFinishLaunching()
{
    setupDefaultValues();
}

void AppDelegate::applicationDidFinishLaunching()
{
    // After the current pass of the event loop, so that open requests already queued
    // are handled first.
    QTimer::singleShot(0, this, &AppDelegate::openNewDocumentIfNeeded);
}

void AppDelegate::openNewDocumentIfNeeded()
{
    DocumentController *controller = DocumentController::sharedDocumentController();
    // m_openFile covers a file whose opening has begun but whose document is not in the list yet.
    // It is not reset afterwards, so one accepted file keeps this panel away for the rest of the
    // run.
    if (controller->documents().isEmpty() && !m_openFile && m_refusalsShown == 0)
        controller->openDocument();
}

void AppDelegate::applicationWillTerminate()
{
    writeAllDefaults();
}

// False means a window is already showing and nothing was done. True is returned for a program
// without visible windows, even when documents exist and no panel is opened.
bool AppDelegate::applicationShouldHandleReopen(bool hasVisibleWindows)
{
    if (hasVisibleWindows)
        return false;
    DocumentController *controller = DocumentController::sharedDocumentController();
    if (controller->documents().isEmpty())
        controller->openDocument();
    return true;
}

bool AppDelegate::hasVisibleWindows()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (const QWidget *window : windows) {
        // Popups, tool tips and the desktop are top-level widgets too, but they do not amount to a
        // window the user can work in.
        const Qt::WindowType type = window->windowType();
        if (window->isVisible() && type != Qt::Popup && type != Qt::ToolTip && type != Qt::Desktop)
            return true;
    }
    return false;
}

bool AppDelegate::somethingIsOpen() const
{
    if (!DocumentController::sharedDocumentController()->documents().isEmpty() || m_refusalsShown > 0
        || m_preferencesWindow->isVisible())
        return true;
    // The Open panel and the messages are dialogs; a document's own panels go with it.
    const QWidgetList windows = QApplication::topLevelWidgets();
    // QFileDialog and QMessageBox both derive from QDialog, so one cast finds the panels and the
    // messages alike.
    return std::any_of(windows.begin(), windows.end(),
                       [](const QWidget *window) { return window->isVisible() && qobject_cast<const QDialog *>(window); });
}

void AppDelegate::endSoonIfNothingIsOpen()
{
    // The state is looked at when the timer fires, not when this is called. Passing this as the
    // context drops the check if the delegate is destroyed in between.
    QTimer::singleShot(0, this, [this] {
        if (!somethingIsOpen())
            emit nothingLeftOpen();
    });
}

bool AppDelegate::eventFilter(QObject *watched, QEvent *event)
{
    // Hide is watched rather than Close, so hiding the window by other means counts too. A
    // minimised window still reports isVisible(), so somethingIsOpen keeps the program running in
    // that case.
    if (watched == m_preferencesWindow.get() && event->type() == QEvent::Hide)
        endSoonIfNothingIsOpen();
    // The event is only observed: the base class returns false, and the window goes on to handle
    // it as usual.
    return QObject::eventFilter(watched, event);
}

// An accepted file is passed to the shared controller, and true means it was handed over, not that
// its document has finished opening. A refused one raises the counter until its message is
// dismissed.
bool AppDelegate::applicationOpenFile(const QString &path)
{
    if (FileTypes::isAudiovisualFile(path) || FileTypes::isProjectFile(path)) {
        // Set before the controller is called, so that a queued openNewDocumentIfNeeded sees it
        // even if the document appears later.
        m_openFile = true;
        DocumentController::sharedDocumentController()->openDocumentWithContentsOfURL(QUrl::fromLocalFile(path));
        return true;
    }
    // Saying nothing would leave the user wondering what happened to the file. The Open
    // panel follows once the message has been read, so that it never hides the message.
    ++m_refusalsShown;
    // The message may outlive the delegate, so its callback holds a guarded pointer and does
    // nothing once the delegate is gone.
    QPointer<AppDelegate> self(this);
    Alert::runAlert(nullptr, tr("This file cannot be opened."), reasonFileCannotBeOpened(path), [self] {
        if (!self)
            return;
        --self->m_refusalsShown;
        DocumentController *controller = DocumentController::sharedDocumentController();
        // With two refusals on screen the counter is 2: dismissing the first leaves 1 and opens
        // nothing, dismissing the second gives 0 and brings up the panel, provided no document has
        // opened meanwhile.
        if (self->m_refusalsShown == 0 && controller->documents().isEmpty())
            controller->openDocument();
    });
    return false;
}

// The first check that matches gives the reason, so they run from the name, over existence and the
// kind of file, to the content. The general reason at the end is for files that passed the others.
QString AppDelegate::reasonFileCannotBeOpened(const QString &path)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    if (FileTypes::hasUndecodableName(path))
        return FileTypes::undecodableNameReason(path);
    if (!info.exists())
        return tr("“%1” was not found.").arg(name);
    // A pipe or a device is said to be one, not taken for a damaged movie.
    if (!info.isDir() && !RegularFile::isRegularFile(path))
        return RegularFile::namedRefusalOf(path);
    if (FileTypes::isDamagedMedium(path))
        return tr("“%1” is damaged or cannot be read.").arg(name);
    return tr("“%1” is not a movie, an audio file or an Ombrel project.").arg(name);
}

bool AppDelegate::applicationOpenFiles(const QStringList &paths)
{
    // An empty request counts as handled, since there is nothing to refuse or report.
    if (paths.isEmpty())
        return true;
    return applicationOpenFile(paths.first());
}

// Per-user folders.

void AppDelegate::setAppSupportDir()
{
    // The movies are copied only when the folders could be made, but the clean-up of old temporary
    // folders runs either way.
    if (AppFolders::createAll()) {
        // exists() follows links and is false for one whose target is gone, so the loop also tests
        // isSymLink to leave such a link in place.
        const QString otherFiles = AppFolders::otherFilesPath();
        for (const QString &name : kResourceMovies) {
            const QString target = otherFiles + '/' + name;
            // A file already there is the user's: it is never replaced.
            if (QFileInfo::exists(target) || QFileInfo(target).isSymLink())
                continue;
            // An empty path means the resource was not found; that movie is skipped and the loop
            // goes on with the next.
            const QString source = AppIdentity::pathForResource(name);
            if (!source.isEmpty())
                QFile::copy(source, target);
        }
    }
    AppFolders::removeStaleProcessTempFolders();
}

// Preferences.

void AppDelegate::setupDefaultValues()
{
    const QSettings defaults;
    PreferencesWindow *window = m_preferencesWindow.get();

    // These fallbacks equal the initial values of the members in the header, and the two must be
    // kept the same. The member takes the stored number even when the pop-up has no such entry and
    // shows no selection.
    m_outputVideoFormat = storedUnsigned(defaults, kOutputVideoFormat).value_or(0);
    m_outputVideoSize = storedUnsigned(defaults, kOutputVideoSize).value_or(0);
    m_videoQuality = storedUnsigned(defaults, kOutputVideoQuality).value_or(1);
    m_audioQuality = storedUnsigned(defaults, kOutputAudioQuality).value_or(2);
    m_outputColorSpace = storedUnsigned(defaults, kOutputColorSpace).value_or(0);
    selectIndex(window->outputFormatPopUp(), m_outputVideoFormat);
    selectIndex(window->outputSizePopUp(), m_outputVideoSize);
    selectIndex(window->outputVideoQualityPopUp(), m_videoQuality);
    selectIndex(window->outputAudioQualityPopUp(), m_audioQuality);
    selectIndex(window->outputColorSpacePopUp(), m_outputColorSpace);

    if (const std::optional<double> fps = storedNumber(defaults, kCustomFPS)) {
        m_preferencesFPS = *fps;
        window->customFPSTextField()->setText(PreferencesWindow::textForNumber(*fps));
    } else {
        // A missing value becomes 0 here and not an empty optional, so after this method the
        // custom numbers hold a value.
        m_preferencesFPS = 0.0;
        window->customFPSTextField()->setText(QStringLiteral("0"));
    }
    const std::optional<unsigned> width = storedUnsigned(defaults, kCustomWidth);
    m_preferencesWidth = width.value_or(0);
    window->customWidthTextField()->setText(width ? PreferencesWindow::textForNumber(*width) : QStringLiteral("0"));
    const std::optional<unsigned> height = storedUnsigned(defaults, kCustomHeight);
    m_preferencesHeight = height.value_or(0);
    window->customHeightTextField()->setText(height ? PreferencesWindow::textForNumber(*height)
                                                    : QStringLiteral("0"));

    // The colour counts only when all three components are there.
    const std::optional<double> red = storedNumber(defaults, kCustomColorRed);
    const std::optional<double> green = storedNumber(defaults, kCustomColorGreen);
    const std::optional<double> blue = storedNumber(defaults, kCustomColorBlue);
    // Components outside the range are pulled back into it, so a stored 1.2 counts as 1. One
    // missing or unreadable component makes the whole colour black.
    if (red && green && blue)
        m_preferencesColor = QColor::fromRgbF(float(std::clamp(*red, 0.0, 1.0)), float(std::clamp(*green, 0.0, 1.0)),
                                              float(std::clamp(*blue, 0.0, 1.0)), 1.0f);
    else
        m_preferencesColor = QColor(Qt::black).toRgb();
    window->setCustomColorValue(m_preferencesColor);

    m_preferencesColorSpace = storedUnsigned(defaults, kCustomColorSpace).value_or(0);
    // The dereference relies on value_or above having filled the optional; the same holds for the
    // preview size below.
    selectIndex(window->customColorSpacePopUpButton(), *m_preferencesColorSpace);

    // The check box reads the other way round: on means no custom settings.
    const bool wantsCustom = storedBool(defaults, kWantsCustomSettings).value_or(false);
    m_preferencesWantsCustomSettings = wantsCustom;
    window->wantsCustomSettingsCheck()->setChecked(!wantsCustom);
    for (QWidget *control : {static_cast<QWidget *>(window->customFPSTextField()),
                             static_cast<QWidget *>(window->customWidthTextField()),
                             static_cast<QWidget *>(window->customHeightTextField()),
                             static_cast<QWidget *>(window->customColor()),
                             static_cast<QWidget *>(window->customColorSpacePopUpButton())})
        control->setEnabled(wantsCustom);

    m_preferencesPreviewMaxSize = storedUnsigned(defaults, kPreviewMaxSize).value_or(0);
    selectIndex(window->preferencesPreviewMaxSizePopUp(), *m_preferencesPreviewMaxSize);

    const bool mouseMoved = storedBool(defaults, kTimelineMouseMoved).value_or(false);
    m_preferencesTimelineMouseMoved = mouseMoved;
    window->timelineMouseMovedCheck()->setChecked(mouseMoved);
}

void AppDelegate::openPreferencesWindowFrom(QObject *)
{
    QWidget *window = m_preferencesWindow.get();
    // When the window already has the focus there is nothing to do. If it is open behind others,
    // show() changes nothing, and raise() and activateWindow() bring it forward.
    if (window->isVisible() && window->isActiveWindow())
        return;
    window->show();
    window->raise();
    window->activateWindow();
}

// Finds the preference by comparing the sender with the window's controls, then calls the matching
// setter, which also stores the value. A new control needs its own branch here, or its changes are
// dropped silently.
void AppDelegate::updatePreferencesFrom(QObject *sender)
{
    PreferencesWindow *window = m_preferencesWindow.get();
    if (!sender)
        return;
    // A pop-up without a selection has index -1, which selected() would turn into 4294967295 and
    // store. Returning here keeps the earlier value.
    if (auto *popUp = qobject_cast<QComboBox *>(sender); popUp && popUp->currentIndex() < 0)
        return;

    // The cast is unchecked, so this may be called only in branches where the sender is known to
    // be a pop-up.
    auto selected = [sender] { return unsigned(static_cast<QComboBox *>(sender)->currentIndex()); };

    if (sender == window->outputFormatPopUp()) {
        setOutputVideoFormat(selected());
    } else if (sender == window->outputSizePopUp()) {
        setOutputVideoSize(selected());
    } else if (sender == window->outputVideoQualityPopUp()) {
        setVideoQuality(selected());
    } else if (sender == window->outputAudioQualityPopUp()) {
        setAudioQuality(selected());
    } else if (sender == window->outputColorSpacePopUp()) {
        setOutputColorSpace(selected());
    } else if (sender == window->wantsCustomSettingsCheck()) {
        const bool on = window->wantsCustomSettingsCheck()->isChecked();
        const QList<QWidget *> customControls = {window->customFPSTextField(), window->customWidthTextField(),
                                                 window->customHeightTextField(), window->customColor(),
                                                 window->customColorSpacePopUpButton()};
        if (on) {
            // No custom settings: every custom value goes back to none.
            setPreferencesWantsCustomSettings(false);
            // Field, member and stored key are reset side by side, so the disabled controls show
            // the same zeros and black that the getters return.
            for (QWidget *control : customControls)
                control->setEnabled(false);
            window->customFPSTextField()->setText(QStringLiteral("0"));
            setPreferencesFPS(0.0);
            window->customWidthTextField()->setText(QStringLiteral("0"));
            setPreferencesWidth(0u);
            window->customHeightTextField()->setText(QStringLiteral("0"));
            setPreferencesHeight(0u);
            window->setCustomColorValue(QColor(Qt::black).toRgb());
            setPreferencesColor(QColor(Qt::black).toRgb());
            window->customColorSpacePopUpButton()->setCurrentIndex(0);
            setPreferencesColorSpace(0u);
        } else {
            // Switching custom settings on changes no values: the fields become editable with
            // whatever they hold, which is zeros and black after an earlier reset.
            setPreferencesWantsCustomSettings(true);
            for (QWidget *control : customControls)
                control->setEnabled(true);
        }
    } else if (sender == window->customFPSTextField()) {
        std::optional<double> fps = PreferencesWindow::numberForText(window->customFPSTextField()->text());
        // A negative frame rate would reach every new project's timing: it reads as none.
        if (fps && *fps < 0.0)
            fps.reset();
        // An empty optional removes the key, so the frame rate reads as 0 at the next launch.
        setPreferencesFPS(fps);
        if (fps)
            window->customFPSTextField()->setText(PreferencesWindow::textForNumber(*fps));
    } else if (sender == window->customWidthTextField() || sender == window->customHeightTextField()) {
        // A custom size is two non-zero values or none: clearing one side clears the other.
        const bool isWidth = sender == window->customWidthTextField();
        QLineEdit *field = static_cast<QLineEdit *>(sender);
        QLineEdit *other = isWidth ? window->customHeightTextField() : window->customWidthTextField();
        // The number is written back to the field after rounding, so the user sees the value that
        // is in use: 719.6 turns into 720.
        const std::optional<unsigned> pixels = pixelsForText(field->text());
        if (isWidth)
            setPreferencesWidth(pixels);
        else
            setPreferencesHeight(pixels);
        if (pixels)
            field->setText(PreferencesWindow::textForNumber(*pixels));
        // With 1920 by 1080 set, typing 0 as the height also sets the width to 0. Unreadable text
        // does the same to the other side, while its own key is removed.
        if (!pixels || *pixels == 0) {
            other->setText(QStringLiteral("0"));
            if (isWidth)
                setPreferencesHeight(0u);
            else
                setPreferencesWidth(0u);
        }
    } else if (sender == window->customColor()) {
        setPreferencesColor(window->customColorValue().toRgb());
    } else if (sender == window->customColorSpacePopUpButton()) {
        setPreferencesColorSpace(selected());
    } else if (sender == window->preferencesPreviewMaxSizePopUp()) {
        setPreferencesPreviewMaxSize(selected());
    } else if (sender == window->timelineMouseMovedCheck()) {
        setPreferencesTimelineMouseMoved(window->timelineMouseMovedCheck()->isChecked());
    }
}

// The index setters share one pattern: update the member, then write the key. They do not touch
// the pop-up, so a caller other than the window has to update the control itself.
void AppDelegate::setOutputVideoFormat(unsigned index)
{
    m_outputVideoFormat = index;
    storeDefault(kOutputVideoFormat, index);
}

void AppDelegate::setOutputVideoSize(unsigned index)
{
    m_outputVideoSize = index;
    storeDefault(kOutputVideoSize, index);
}

void AppDelegate::setVideoQuality(unsigned index)
{
    m_videoQuality = index;
    storeDefault(kOutputVideoQuality, index);
}

void AppDelegate::setAudioQuality(unsigned index)
{
    m_audioQuality = index;
    storeDefault(kOutputAudioQuality, index);
}

void AppDelegate::setOutputColorSpace(unsigned index)
{
    m_outputColorSpace = index;
    storeDefault(kOutputColorSpace, index);
}

QString AppDelegate::lastExportFolder() const
{
    return QSettings().value(kLastExportFolder).toString();
}

void AppDelegate::setLastExportFolder(const QString &folder)
{
    // An empty folder becomes an invalid QVariant, which removes the key, and lastExportFolder
    // then returns an empty string.
    storeDefault(kLastExportFolder, folder.isEmpty() ? QVariant() : QVariant(folder));
}

void AppDelegate::setPreferencesWantsCustomSettings(std::optional<bool> value)
{
    m_preferencesWantsCustomSettings = value;
    storeDefault(kWantsCustomSettings, variantFor(value));
}

void AppDelegate::setPreferencesFPS(std::optional<double> value)
{
    m_preferencesFPS = value;
    storeDefault(kCustomFPS, variantFor(value));
}

void AppDelegate::setPreferencesWidth(std::optional<unsigned> value)
{
    m_preferencesWidth = value;
    storeDefault(kCustomWidth, variantFor(value));
}

void AppDelegate::setPreferencesHeight(std::optional<unsigned> value)
{
    m_preferencesHeight = value;
    storeDefault(kCustomHeight, variantFor(value));
}

void AppDelegate::setPreferencesColor(const QColor &color)
{
    // An invalid colour is replaced by black, so the member and the three stored components
    // describe a real colour.
    m_preferencesColor = color.isValid() ? color.toRgb() : QColor(Qt::black).toRgb();
    storeColor(m_preferencesColor);
}

void AppDelegate::setPreferencesColorSpace(std::optional<unsigned> value)
{
    m_preferencesColorSpace = value;
    storeDefault(kCustomColorSpace, variantFor(value));
}

void AppDelegate::setPreferencesPreviewMaxSize(std::optional<unsigned> value)
{
    m_preferencesPreviewMaxSize = value;
    storeDefault(kPreviewMaxSize, variantFor(value));
}

void AppDelegate::setPreferencesTimelineMouseMoved(std::optional<bool> value)
{
    m_preferencesTimelineMouseMoved = value;
    storeDefault(kTimelineMouseMoved, variantFor(value));
}

// Writes the members out in one go at quit, including defaults the user never changed. A
// preference with a new member and key belongs here as well as in its setter and in
// setupDefaultValues.
void AppDelegate::writeAllDefaults()
{
    QSettings defaults;
    defaults.setValue(kOutputVideoFormat, m_outputVideoFormat);
    defaults.setValue(kOutputVideoSize, m_outputVideoSize);
    defaults.setValue(kOutputVideoQuality, m_videoQuality);
    defaults.setValue(kOutputAudioQuality, m_audioQuality);
    defaults.setValue(kOutputColorSpace, m_outputColorSpace);
    const std::pair<QString, QVariant> numbers[] = {
        {kWantsCustomSettings, variantFor(m_preferencesWantsCustomSettings)},
        {kCustomFPS, variantFor(m_preferencesFPS)},
        {kCustomWidth, variantFor(m_preferencesWidth)},
        {kCustomHeight, variantFor(m_preferencesHeight)},
        {kCustomColorSpace, variantFor(m_preferencesColorSpace)},
        {kPreviewMaxSize, variantFor(m_preferencesPreviewMaxSize)},
        {kTimelineMouseMoved, variantFor(m_preferencesTimelineMouseMoved)},
    };
    // Empty values remove their key, as in storeDefault, but with one QSettings object and a
    // single sync at the end for the whole set.
    for (const auto &[key, value] : numbers) {
        if (value.isValid())
            defaults.setValue(key, value);
        else
            defaults.remove(key);
    }
    const QColor rgb = m_preferencesColor.toRgb();
    defaults.setValue(kCustomColorRed, rgb.redF());
    defaults.setValue(kCustomColorGreen, rgb.greenF());
    defaults.setValue(kCustomColorBlue, rgb.blueF());
    defaults.sync();
}

// Menus.

void AppDelegate::menuWillOpen(QMenu *menu)
{
    if (!menu || menu != m_compositionMenu)
        return;
    // The old submenu is remembered before it is replaced, because setMenu does not take ownership
    // and would not delete it.
    QMenu *previous = m_markersAppMenuItem->menu();
    if (Document *document = DocumentController::sharedDocumentController()->currentDocument()) {
        document->updateAppMarkersMenuFrom(m_markersAppMenuItem);
    } else {
        // The composition menu is the parent, so the placeholder is freed with it at the latest,
        // if no later opening replaces it first.
        auto *noMarkers = new QMenu(QStringLiteral("No markers"), m_compositionMenu);
        QAction *item = noMarkers->addAction(QStringLiteral("No markers"));
        item->setShortcut(QKeySequence());
        // No action behind it: shown, but not choosable.
        item->setEnabled(false);
        m_markersAppMenuItem->setMenu(noMarkers);
    }
    // If the document kept the same menu object, it must stay. Otherwise deletion waits for the
    // event loop, as this runs while the composition menu is about to show.
    if (previous && previous != m_markersAppMenuItem->menu())
        previous->deleteLater();
}
