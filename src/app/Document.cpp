/*
 * Runs one document window from opening to deletion. The constructor creates or adopts the
 * controllers, builds the views into the shared outlets table and hands them out;
 * windowControllerDidLoadNib() then sets the window up as untitled, as a movie or as a project.
 * Projects and first clips wait for their medium away from the main thread, and m_setupInFlight
 * keeps the document alive until that has reported back. Edits, undo and saving move one change
 * count, which decides whether closing asks first. Closing ends in closeDocument(), where
 * m_closing stops a second run and m_closed allows the deletion.
 */
#include "app/Document.h"
#include "model/WindowActivity.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QCoreApplication>
#include <QDebug>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMimeDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QProxyStyle>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

#include "controls/Alert.h"
#include "controls/BackgroundView.h"
#include "controls/ElidingLabel.h"
#include "controls/FieldShortcuts.h"
#include "app/AppDelegate.h"
#include "audio/AudioMeterLink.h"
#include "controls/AudioMeteringView.h"
#include "controls/ColoredButton.h"
#include "controls/CustomScroller.h"
#include "controls/CustomTransparentScroller.h"
#include "controls/RightSquareScrollView.h"
#include "controls/TimelineBackgroundView.h"
#include "controls/HighlightButton.h"
#include "composition/CutCompositionController.h"
#include "app/DocumentController.h"
#include "app/DocumentLayout.h"
#include "app/EffectsBarLayout.h"
#include "playback/MediumOpening.h"
#include "playback/PlaybackEngine.h"
#include "controls/ExpandCollapseButton.h"
#include "timeline/FilterTimesView.h"
#include "app/GLVideoController.h"
#include "chain/ProjectState.h"
#include "timeline/TimelineThumbnails.h"
#include "app/WindowAnimations.h"
#include "app/WindowDrawing.h"
#include "app/WindowVoiceOver.h"
#include "audio/VoiceOverRecorder.h"
#include "overlay/RecordView.h"
#include "app/WindowExport.h"
#include "chain/ChainEditor.h"
#include "panels/FilterPopUps.h"
#include "panels/PreviewComparisonControls.h"
#include "panels/TimeControls.h"
#include "playback/ProjectSettingsSheet.h"
#include "app/BottomAreaLayout.h"
#include "composition/ImageBrowserView.h"
#include "export/VideoExporter.h"
#include "platform/foundation/FileViewer.h"
#include "platform/foundation/RegularFile.h"
#include "timeline/ImageBrowserController.h"
#include "platform/imagebrowser/ImageBrowser.h"
#include "store/LibraryBrowserController.h"
#include "store/VideoViewDrops.h"
#include "store/PresetsController.h"
#include "store/ProjectFile.h"
#include "overlay/MouseEventsView.h"
#include "controls/PlayPauseButton.h"
#include "app/PreferencesWindow.h"
#include "app/PreviewPanel.h"
#include "app/TimelineAssembly.h"
#include "controls/TextFieldNumberFormatter.h"
#include "timeline/TimelineView.h"
#include "composition/VideoCompositionBrowserView.h"
#include "composition/VideoCompositionController.h"
#include "composition/VideoImage.h"
#include "app/WindowCompositionHost.h"
#include "platform/foundation/AppFolders.h"
#include "platform/foundation/AppSandboxFileAccess.h"
#include "platform/foundation/BookmarkData.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileTypes.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UndoManager.h"
#include "controls/SliderDoubleValue.h"

namespace {

// The style of the position and volume sliders: a left click in the groove puts the knob at
// the point clicked and goes on as a drag from there, where Qt's own styles move it a page
// towards the click.
class ClickToPointSliderStyle : public QProxyStyle
{
public:
    int styleHint(StyleHint hint, const QStyleOption *option = nullptr, const QWidget *widget = nullptr,
                  QStyleHintReturn *returnData = nullptr) const override
    {
        // Qt reads this hint as a mask of the mouse buttons that set a slider absolutely. The
        // other hints go on to the proxied style, so the click differs and the look does not.
        if (hint == SH_Slider_AbsoluteSetButtons)
            return Qt::LeftButton;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// On the application's style, which it does not own; it goes with the slider.
void setClickToPointStyle(QSlider *slider)
{
    auto *style = new ClickToPointSliderStyle;
    // QWidget::setStyle() takes no ownership, so without a parent nothing would delete the style.
    style->setParent(slider);
    slider->setStyle(style);
}

// One of the window's two volume sliders (the controls bar's and the timeline's): 0 to 1,
// at full volume as the window opens. A click puts the knob where it lands; an arrow key
// moves it a twentieth and a notch of the wheel a tenth (three lines, at most a page).
QSlider *volumeSlider(Qt::Orientation orientation, QWidget *parent, const char *name, const QRect &geometry)
{
    auto *slider = new QSlider(orientation, parent);
    slider->setObjectName(QLatin1String(name));
    slider->setToolTip(QCoreApplication::translate("Document", "Volume"));
    slider->setGeometry(geometry);
    setSliderDoubleRange(slider, 0.0, 1.0);
    setSliderDoubleValue(slider, 1.0);
    // The slider counts in thousandths of its range from 0 to 1, so 50 steps are 0.05. A wheel
    // notch of three such steps would be 150, which Qt holds to the page of 100, or 0.1.
    slider->setSingleStep(50);
    slider->setPageStep(100);
    setClickToPointStyle(slider);
    return slider;
}

// The window's content: the dark ground the bars' translucent fill lies on. Painted here
// rather than by its palette, which its controls would inherit.
class ContentView : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), DocumentLayout::backdropColor()); }
};

// The names under which windowControllerDidLoadNib() listens. The posting side has to use the same
// text; a differing letter gives no error, the observer is just not called.
const QString kSetupNotCompleted = QStringLiteral("videoControllerSetupNotCompleted");
const QString kQuickLookRequest = QStringLiteral("quickLookRequestFromLibrary");

// A static inside the function is made at the first call, so it does not depend on the order in
// which globals are set up. The reference lets setControllersMaker() replace the content. While it
// is empty, documents get their default controllers.
Document::ControllersMaker &controllersMaker()
{
    static Document::ControllersMaker maker;
    return maker;
}

// Counts from 1 and hands out no number twice while the program runs. The number becomes part of
// m_documentId, which picks the document's folder for temporary files, so a repeat would make two
// windows share one folder. The counter has no lock: documents are made on the main thread.
int nextDocumentNumber()
{
    static int number = 0;
    return ++number;
}

QString canonicalPath(const QUrl &url)
{
    const QString path = url.toLocalFile();
    // canonicalFilePath() resolves links and is empty for a file that does not exist. Two links to
    // one movie therefore compare equal, while a missing "/a/../b/x.mov" still becomes "/b/x.mov"
    // through cleanPath().
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
}

// The file system's type of a path: the project type for projects, else its MIME type.
QString typeOfPath(const QString &path)
{
    // Asked before the MIME database, which need not know the project's type and would then name a
    // more general one.
    if (FileTypes::isProjectFile(path))
        return FileTypes::projectMimeType();
    return QMimeDatabase().mimeTypeForFile(path).name();
}

// Why the project file at `path` was refused: that it is damaged or cannot be read, and what
// was wrong.
QString unreadableProject(const QString &path, const QString &reason)
{
    // Document::tr() is spelled out because this is a free function; it keeps the text in the
    // class's translation context. Just the file's name is shown, not its folder.
    const QString damaged = Document::tr("“%1” is damaged or cannot be read.").arg(QFileInfo(path).fileName());
    return reason.isEmpty() ? damaged : damaged + QLatin1Char(' ') + reason;
}

// Project values are type-checked: a value of the wrong type reads as absent.
std::optional<double> projectNumber(const QVariantMap &project, const QString &key)
{
    const QVariant value = project.value(key);
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double: {
        const double number = value.toDouble();
        if (std::isfinite(number))
            return number;
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

std::optional<unsigned> projectUnsigned(const QVariantMap &project, const QString &key)
{
    const std::optional<double> number = projectNumber(project, key);
    // Out of range means absent, not clamped: -1 and 2000000000 both give no value, so the
    // caller's own default applies. The upper bound also keeps the rounded number within what
    // unsigned can hold. 1919.6 comes out as 1920.
    if (!number || *number < 0.0 || *number > 1e9)
        return std::nullopt;
    return unsigned(std::lround(*number));
}

std::optional<bool> projectBool(const QVariantMap &project, const QString &key)
{
    const QVariant value = project.value(key);
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    // Whole numbers are accepted for a truth value, 0 being false and anything else true. A
    // floating-point number or a text is not, and reads as absent.
    if (value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong)
        return value.toLongLong() != 0;
    return std::nullopt;
}

QColor projectColor(const QVariantMap &project)
{
    const QVariant value = project.value(QStringLiteral("preferencesColor"));
    // An invalid colour is the answer for anything but a list of exactly three numbers; one bad
    // component discards the whole colour rather than being replaced by 0.
    if (value.typeId() != QMetaType::QVariantList)
        return {};
    const QVariantList components = value.toList();
    if (components.size() != 3)
        return {};
    float rgb[3];
    for (int i = 0; i < 3; ++i) {
        const QVariant c = components.at(i);
        if (c.typeId() != QMetaType::Double && c.typeId() != QMetaType::Int && c.typeId() != QMetaType::LongLong)
            return {};
        const double number = c.toDouble();
        // Checked before the clamp, because a NaN compares false with both bounds and would pass
        // through it. Finite numbers are pulled into range: 1.2, 0.5 and -0.1 become 1.0, 0.5 and
        // 0.0.
        if (!std::isfinite(number))
            return {};
        rgb[i] = float(std::clamp(number, 0.0, 1.0));
    }
    return QColor::fromRgbF(rgb[0], rgb[1], rgb[2], 1.0f);
}

// A project is only ever written under the project's extension: a name typed with another
// one (say the movie's own "clip.mov") gets the project's added. The save panel makes the
// change before it accepts, so its overwrite question is about the file that will be written.
QString documentProjectPathForChosenPath(const QString &path)
{
    // The extension is added after the name, not put in place of another: "clip.mov" keeps its
    // ".mov" in the middle. Ignoring case keeps an extension typed in capitals from being doubled,
    // and an empty path goes back as it is, or it would turn into a bare extension.
    if (path.isEmpty()
        || QFileInfo(path).suffix().compare(FileTypes::projectFileExtension(), Qt::CaseInsensitive) == 0)
        return path;
    return path + '.' + FileTypes::projectFileExtension();
}

class DocumentProjectSavePanel : public QFileDialog
{
public:
    using QFileDialog::QFileDialog;

    void accept() override
    {
        const QStringList chosen = selectedFiles();
        if (!chosen.isEmpty()) {
            const QString path = documentProjectPathForChosenPath(chosen.first());
            // The name in the panel changes only if it has to. saveDocumentAs() sends the accepted
            // path through the same function once more, which leaves a corrected path unchanged.
            if (path != chosen.first())
                selectFile(path);
        }
        QFileDialog::accept();
    }
};

// After the message about a file that did not open: without any window left the user
// would face nothing, so the Open panel offers the next try. The failed window closes
// right after its message is put up; the check waits for that.
void openPanelWhenNoWindowRemains()
{
    QTimer::singleShot(0, DocumentController::sharedDocumentController(), [] {
        DocumentController *controller = DocumentController::sharedDocumentController();
        // A closing document leaves the list in closeDocument(), and one whose file could not be
        // read was not registered, so by this turn of the event loop the failed window no longer
        // counts. With other documents open nothing more happens.
        if (controller->documents().isEmpty())
            controller->openDocument();
    });
}

// The position in this list is the stored value of a colour space: setupUntitled() uses the
// preference directly as the index of the pop-up. A new entry therefore belongs at the end; one
// put in between would shift the meaning of the numbers after it.
const QStringList kColorSpaceNames = {
    QStringLiteral("None"),         QStringLiteral("Rec. 709"),        QStringLiteral("Rec. 2020"),
    QStringLiteral("Rec. 2020 HLG (HDR)"), QStringLiteral("Rec. 2020 PQ (HDR)"), QStringLiteral("P3D65"),
    QStringLiteral("P3D65 HLG (HDR)"), QStringLiteral("P3D65 PQ (HDR)"),
};

} // namespace

// ---- Creation --------------------------------------------------------------------------

Document::Document(const QUrl &url)
    : Document(url, Controllers())
{
}

// Builds the whole window in a fixed order: controllers, their links to one another, views, and
// then the calls that hand the views out. No medium is opened here; that waits for
// windowControllerDidLoadNib(), once the window is shown. A controller left null in `controllers`
// is replaced by the default one, and those passed in are taken over.
Document::Document(const QUrl &url, Controllers controllers)
    : QMainWindow(nullptr)
{
    // Keeps this window out of Qt's count of windows whose closing ends the application.
    setAttribute(Qt::WA_QuitOnClose, false);
    m_documentId = QStringLiteral("document-%1").arg(nextDocumentNumber());
    m_videoController = controllers.videoController ? controllers.videoController : new GLVideoController;
    // The document undoes and redoes the steps of its window's edits. The window's shortcuts
    // reach its commands from its fields and popovers, the keys a field edits with aside.
    m_undoManager = &m_videoController->assembly().undoManager();
    FieldShortcuts::install();
    // One count follows the edits: a closed or redone step adds one, an undone step takes one
    // away. After a save it is 0; an edit makes it 1 and undoing that edit brings it back to 0.
    // Undoing a step from before the save takes it to -1, which is why this is a signed count and
    // not a flag.
    connect(m_undoManager, &UndoManager::stepClosed, this, [this] { updateChangeCount(true); });
    connect(m_undoManager, &UndoManager::stepRedone, this, [this] { updateChangeCount(true); });
    connect(m_undoManager, &UndoManager::stepUndone, this, [this] {
        --m_changeCount;
        setWindowModified(isDocumentEdited());
    });
    // An opener passed in is owned here; otherwise m_opener points at the assembly's own, which is
    // borrowed. The clock below is a plain pointer in both cases and is not deleted by the
    // document.
    m_ownOpener.reset(controllers.opener);
    m_opener = m_ownOpener ? m_ownOpener.get() : &m_videoController->assembly().opening();
    m_clock = controllers.clock ? controllers.clock : &m_videoController->playback();
    m_videoCompositionController = controllers.videoCompositionController ? controllers.videoCompositionController
                                                                          : new VideoCompositionController;
    m_cutCompositionController = controllers.cutCompositionController ? controllers.cutCompositionController
                                                                      : new CutCompositionController;
    m_libraryController = controllers.libraryController ? controllers.libraryController : new LibraryBrowserController;
    m_imagesBrowserController = controllers.imagesBrowserController ? controllers.imagesBrowserController
                                                                    : new ImageBrowserController(m_videoController->playback(), m_videoController->playback(),
                                                                                                 m_videoController->assembly().timeDisplayMode(),
                                                                                                 m_videoController->assembly().activity());
    // Parenting makes the document the owner of the five controllers, including those passed in.
    // Qt deletes children after the destructor's body and after the members, so ~Document() and
    // the members that refer to a controller can still use it.
    for (QObject *controller : {static_cast<QObject *>(m_videoController),
                                static_cast<QObject *>(m_videoCompositionController),
                                static_cast<QObject *>(m_cutCompositionController),
                                static_cast<QObject *>(m_libraryController),
                                static_cast<QObject *>(m_imagesBrowserController)})
        controller->setParent(this);
    // The outlets are the window's shared table: controllers and views find one another through it
    // instead of being passed around, so an entry has to be filled before the code that reads it
    // runs.
    m_videoController->outlets().videoCompositionController = m_videoCompositionController;
    m_videoController->outlets().cutCompositionController = m_cutCompositionController;
    m_videoController->outlets().libraryController = m_libraryController;
    m_libraryController->setWindow(this);
    m_videoController->outlets().imagesBrowserController = m_imagesBrowserController;
    // The clip controller gets its host and its neighbours before awakeFromNib() below starts it.
    // What is passed by address stays the property of the video controller or of the document.
    m_videoCompositionController->setHost(std::make_unique<WindowCompositionHost>(m_videoController),
                                         {&m_videoController->playback(), m_undoManager,
                                          &m_videoController->assembly().projectSettings(),
                                          &m_videoController->assembly().timeDisplayMode(), m_libraryController,
                                          m_imagesBrowserController, &m_videoController->assembly().activity(),
                                          &m_videoController->playback(), &m_videoController->assembly().compositionPlayer()});
    m_imagesBrowserController->setThumbnails(&m_videoController->assembly().timelineThumbnails());
    m_imagesBrowserController->setUndoManager(m_undoManager);
    m_videoCompositionController->awakeFromNib();
    // WindowExport is a member and refers to the controller, a child object. Members go before
    // children, so the reference holds for as long as the export object exists. The folder is
    // passed as a function and is worked out when it is called for.
    m_export = std::make_unique<WindowExport>(*m_videoController, [this] { return getAppSupportTempFilesPath(); },
                                              [](const QString &path) { revealInFileManager(path); });

    // The build functions fill the outlets, and the set-up calls after them read those entries. A
    // new view belongs in this group, ahead of handOutViews(), or the parts that receive their
    // views there get a null one.
    buildWindow();
    buildProjectSettingsSheet();
    buildImportingSheet();
    buildMenus();
    // The split, original and parade controls and the parade panel.
    m_videoController->assembly().setUpPreviewComparisonControls();
    // Every outlet is connected now: the subsystems take their views and the controller
    // starts up once.
    m_videoController->assembly().handOutViews();
    // The time, rate, volume and go-to-time controls act once the time controls have them.
    m_videoController->assembly().timeControls().connectTransportControls();
    {
        // These objects receive plain views from the table, so this has to stay behind the build
        // functions; buildRightColumn(), for one, makes the scroll view and the rate slider passed
        // here.
        const WindowOutlets &o = m_videoController->outlets();
        m_export->exporter().setViews({o.videoView, o.scrollView, o.animateRightViewsButton});
        m_videoController->projectState().setViews({o.videoCompositionController, o.imagesBrowserController, o.timelineView,
                                                    o.videoRateSlider, o.audioSlider, o.globalVolumeTimelineSlider,
                                                    o.videoView});
    }
    m_videoController->awakeFromNib();
    // The window opens on the clip strip; the editor button swaps the frames strip in.
    m_videoController->outlets().videoFramesScrollView = m_framesScrollView;
    // BottomAreaLayout tells which strip is installed by comparing scrollViewInWindow with the
    // outlets of the two strips, so both are set before its buttons are connected.
    buildBottomAreaLayout();
    m_videoController->assembly().filterPopUps().setupFilterPopUpButtons();
    // With a URL the title comes from setFileURL(). The type is worked out from the path once,
    // here, and is changed afterwards wherever the document takes on another file.
    if (!url.isEmpty()) {
        setFileURL(url);
        m_fileType = typeOfPath(url.toLocalFile());
    } else {
        // Qt shows its mark for unsaved changes in place of "[*]"; setWindowModified() has nowhere
        // to put it in a title without one.
        setWindowTitle(tr("Untitled") + QStringLiteral("[*]"));
    }
}

// Undoes the links that would outlive the object. It has to work for a document that was closed
// normally and also for one that is deleted without ever having been shown, as when its file
// cannot be read.
Document::~Document()
{
    NotificationCenter::defaultCenter().removeObserver(this);
    // The view is a child and is deleted after the members, while m_videoDrops is a member.
    // Without this line the view would be left for a moment with a pointer to a destroyed drop
    // destination.
    if (auto *view = qobject_cast<MouseEventsView *>(m_videoController->outlets().videoView.data()))
        view->setDropDestination(nullptr);
    // closeDocument() has already done this for a closed document; the call here is for one
    // deleted without closing. The pointer is null for a document that was not registered.
    if (m_documentController)
        m_documentController->removeDocument(this);
    // The panel is shared by the windows, so it is put away just when this document is the one in
    // control of it.
    if (m_controlsPreviewPanel && PreviewPanel::sharedPreviewPanelIsVisible())
        PreviewPanel::sharedPreviewPanel()->orderOut();
}

void Document::registerWithDocumentController()
{
    // Kept apart from the constructor so that a document enters the list after its file has passed
    // readFromURL(). m_documentController stays null until then, and the code that leaves the list
    // tests it.
    m_documentController = DocumentController::sharedDocumentController();
    m_documentController->addDocument(this);
}

void Document::setControllersMaker(ControllersMaker maker)
{
    // Applies to documents opened from now on through completeOpeningOfDocumentURL() and
    // openUntitledDocument(). The constructor that takes just a URL does not ask the maker.
    controllersMaker() = std::move(maker);
}

void Document::setFileURL(const QUrl &url)
{
    // Changes the file, the window's path and the title, nothing else. Callers that take on
    // another file set m_fileType themselves and, where the content now matches the file, clear
    // the change count.
    m_fileURL = url;
    const QString path = url.toLocalFile();
    setWindowFilePath(path);
    setWindowTitle(QFileInfo(path).fileName() + QStringLiteral("[*]"));
}

// The drawing runs at the first call and later calls return the same icon. A QPixmap needs the GUI
// application to exist, so the first call must not come before that.
QIcon Document::applicationIcon()
{
    // Drawn once: a film frame with a play mark, in the program's colours.
    static const QIcon icon = [] {
        QPixmap pixmap(256, 256);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        QLinearGradient gradient(0, 0, 0, 256);
        gradient.setColorAt(0, QColor(72, 86, 140));
        gradient.setColorAt(1, QColor(28, 30, 52));
        painter.setBrush(gradient);
        painter.setPen(Qt::NoPen);
        painter.drawRoundedRect(QRectF(16, 16, 224, 224), 44, 44);
        painter.setBrush(QColor(255, 255, 255, 60));
        // Five holes stand on each side, 38 points apart: the first begins at 40 and the last at
        // 192, ending at 214 inside the frame, which spans 16 to 240. The columns at 36 and 202
        // are 18 wide and leave 20 points to either edge.
        for (int i = 0; i < 5; ++i) {
            painter.drawRect(QRectF(36, 40 + i * 38, 18, 22));
            painter.drawRect(QRectF(202, 40 + i * 38, 18, 22));
        }
        QPainterPath play;
        // The play mark's three corners; its left side runs from 82 to 174, so its tip at 128 is
        // level with the middle of the 256-point picture.
        play.moveTo(100, 82);
        play.lineTo(176, 128);
        play.lineTo(100, 174);
        play.closeSubpath();
        painter.setBrush(QColor(246, 196, 84));
        painter.drawPath(play);
        painter.end();
        return QIcon(pixmap);
    }();
    return icon;
}

// ---- Opening ---------------------------------------------------------------------------

Document *Document::documentForURL(const QUrl &url)
{
    // Finds the open document that shows a file. An empty URL matches nothing, since an untitled
    // document has no file to be recognised by.
    if (url.isEmpty())
        return nullptr;
    const QString wanted = canonicalPath(url);
    for (Document *document : DocumentController::sharedDocumentController()->documents()) {
        // A closing document is passed over although it may still exist until its deletion, so
        // opening its file again makes a new window instead of raising one that is going away.
        if (!document->m_closing && !document->fileURL().isEmpty()
            && canonicalPath(document->fileURL()) == wanted)
            return document;
    }
    return nullptr;
}

// Opens a file or brings its window forward. The order for a new one is: test the file, register,
// show, set up. The result is null when the file was refused or when the set-up already closed the
// document again.
Document *Document::completeOpeningOfDocumentURL(const QUrl &url)
{
    if (Document *open = documentForURL(url)) {
        open->show();
        open->raise();
        open->activateWindow();
        return open;
    }
    auto *document = new Document(url, controllersMaker() ? controllersMaker()() : Controllers());
    QString reason;
    // The file is tested before the document is registered or shown. On failure it can therefore
    // be deleted at once, with no window to take down and no entry to remove.
    if (!document->readFromURL(url, &reason)) {
        Alert::runAlert(nullptr, tr("The video could not be opened."),
                        tr("“%1” could not be read. %2").arg(QFileInfo(url.toLocalFile()).fileName(), reason),
                        openPanelWhenNoWindowRemains);
        delete document;
        return nullptr;
    }
    document->registerWithDocumentController();
    // The set-up can fail and end in closeDocument(), which hides the window and schedules its
    // deletion. The guard notices a document already deleted, and m_closing one that still exists
    // but is on its way out.
    QPointer<Document> guard(document);
    document->show();
    document->windowControllerDidLoadNib();
    // A project wears the application's icon; for other files an empty icon is set, which leaves
    // the window without one of its own.
    if (guard && !guard->m_closing)
        guard->setWindowIcon(FileTypes::isProjectFile(url.toLocalFile()) ? applicationIcon() : QIcon());
    return guard && !guard->m_closing ? guard.data() : nullptr;
}

Document *Document::openUntitledDocument()
{
    // There is no file to test and so no way to fail here. Registering, showing and setting up
    // follow the same order as for a document with a file.
    auto *document = new Document(QUrl(), controllersMaker() ? controllersMaker()() : Controllers());
    document->registerWithDocumentController();
    document->show();
    document->windowControllerDidLoadNib();
    return document;
}

void Document::installAsDocumentOpener()
{
    // The opener's result is dropped: the controller asks for a file to be opened, and a failure
    // is told to the user by the opening itself.
    DocumentController::sharedDocumentController()->setDocumentOpener(
        [](const QUrl &url) { completeOpeningOfDocumentURL(url); });
}

bool Document::readFromURL(const QUrl &url, QString *reason) const
{
    // Only whether the file can be read decides: one byte, not the whole movie, and only of
    // a regular file (a pipe would wait for a writer).
    RegularFile file(url.toLocalFile());
    char byte = 0;
    // An empty file opens but yields no byte, so it fails here and gets the first of the two
    // reasons below; a file that did not open brings its own through refusal(). The content is not
    // looked at, so a file that passes may still be refused in the set-up.
    if (file.isOpen() && file.read(&byte, 1) == 1)
        return true;
    if (reason)
        *reason = file.isOpen() ? tr("It is empty or cannot be read.") : file.refusal();
    return false;
}

// ---- The window ------------------------------------------------------------------------

void Document::buildWindow()
{
    // The builders depend on their order. Later ones parent their views to bars made by earlier
    // ones, the drawing tools go into the bar that buildEffectsStrip() makes, and the layout of
    // that bar follows them because it measures the buttons present at that moment.
    buildContentView();
    buildTitleBar();
    buildVideoView();
    buildControlsBar();
    buildEffectsStrip();
    // The drawing tools beside the effects' buttons.
    m_drawing = std::make_unique<WindowDrawing>(*m_videoController, m_undoManager,
                                                m_videoController->outlets().filtersTitleView, 0);
    layOutEffectsBar();
    buildTimelineArea();
    buildRightColumn();
    buildGotoTimePopover();
    // The views stand in rectangles meant for this size of the content. Other sizes reach them
    // through eventFilter(), which moves them by the difference.
    resize(DocumentLayout::contentWidth, DocumentLayout::contentHeight);
}

void Document::buildContentView()
{
    setObjectName(QStringLiteral("window"));
    m_contentView = new ContentView(this);
    m_contentView->setObjectName(QStringLiteral("contentView"));
    // The content gets its design size before any view is placed in it, and m_laidOutContentSize
    // records that size as the starting point. The first real resize is measured from it; a wrong
    // start would shift the views for good, as later steps build on one another.
    m_contentView->resize(DocumentLayout::contentWidth, DocumentLayout::contentHeight);
    m_laidOutContentSize = m_contentView->size();
    m_layout = std::make_unique<DocumentLayout>(m_contentView);
    setCentralWidget(m_contentView);
    // The document watches its content view instead of overriding a resize handler there;
    // eventFilter() does the layout.
    m_contentView->installEventFilter(this);
}

void Document::buildTitleBar()
{
    GLVideoController *c = m_videoController;
    const int title = DocumentLayout::titleBarHeight;
    c->outlets().videoTitleView = m_layout->addBar("videoTitleView",
                                             DocumentLayout::videoTitleRect(), DocumentLayout::StretchWidth);
    auto *titleLabel = new QLabel(c->outlets().videoTitleView);
    titleLabel->setObjectName(QStringLiteral("videoTitleLabel"));
    titleLabel->setGeometry(10, 0, 230, title);
    titleLabel->setStyleSheet(QStringLiteral("color: #ddd"));
    // The time and information labels of the title bar, from the left: position, selected
    // range and length, end; size, rates, colour space.
    // A text wider than its label is cut at its end, the whole text in the tooltip.
    const auto infoLabel = [&](const char *name, int x, int width, Qt::Alignment alignment) {
        auto *label = new ElidingLabel(c->outlets().videoTitleView);
        label->setObjectName(QString::fromLatin1(name));
        label->setGeometry(x, 0, width, title);
        label->setAlignment(alignment | Qt::AlignVCenter);
        label->setStyleSheet(QStringLiteral("color: #ddd; font-size: 11px"));
        return label;
    };
    // Each label starts two points after the one before it ends: 240 and 70 make 310, and the next
    // begins at 312. The row ends at 898. Making one wider means moving those to its right.
    c->outlets().labelStart = infoLabel("labelStart", 240, 70, Qt::AlignRight);
    c->outlets().infoTimeTextField = infoLabel("infoTimeTextField", 312, 140, Qt::AlignHCenter);
    c->outlets().labelEnd = infoLabel("labelEnd", 454, 74, Qt::AlignLeft);
    c->outlets().videoInfoTextField = infoLabel("videoInfoTextField", 530, 120, Qt::AlignHCenter);
    c->outlets().additionalVideoInfoTextField = infoLabel("additionalVideoInfoTextField", 652, 140, Qt::AlignHCenter);
    c->outlets().colorSpaceTextField = infoLabel("colorSpaceTextField", 794, 104, Qt::AlignHCenter);
}

void Document::buildVideoView()
{
    // The video view, over which the preview's surface and the drawing overlay lie.
    auto *videoView = new MouseEventsView(m_contentView);
    videoView->setObjectName(QStringLiteral("videoView"));
    // The palette is changed for this view so that black is drawn wherever no picture covers it.
    videoView->setAutoFillBackground(true);
    QPalette videoPalette = videoView->palette();
    videoPalette.setColor(QPalette::Window, Qt::black);
    videoView->setPalette(videoPalette);
    videoView->setGeometry(DocumentLayout::videoRect());
    m_layout->follow(videoView, DocumentLayout::StretchWidth | DocumentLayout::StretchHeight);
    m_videoController->outlets().videoView = videoView;
    // The document owns the drop handler, and the view keeps just a pointer to it, which
    // ~Document() takes back.
    m_videoDrops = std::make_unique<VideoViewDrops>(m_videoController->assembly().documentWindow(),
                                                    m_videoCompositionController, m_libraryController);
    videoView->setDropDestination(m_videoDrops.get());
    // The voice-over's count-down over the video's top left; hidden while no recording starts.
    auto *recordLabel = new QLabel(QStringLiteral("Record Audio"), videoView);
    recordLabel->setObjectName(QStringLiteral("recordLabel"));
    recordLabel->setGeometry(5, 42, 160, 28);
    recordLabel->setStyleSheet(QStringLiteral("color: white; font-size: 20px; font-weight: bold"));
    // Hidden explicitly, so that showing the video view does not show the label with it.
    recordLabel->hide();
    m_videoController->outlets().recordLabel = recordLabel;
}

void Document::buildControlsBar()
{
    GLVideoController *c = m_videoController;
    c->outlets().videoControlsView = m_layout->addBar("videoControlsView",
                                                DocumentLayout::videoControlsRect(),
                                                DocumentLayout::StretchWidth | DocumentLayout::FollowBottom);
    auto makeTransport = [&](const char *name, int x) {
        auto *button = new PlayPauseButton(c->outlets().videoControlsView);
        button->setObjectName(QString::fromLatin1(name));
        button->setGeometry(x, 2, 40, 40);
        return button;
    };
    // The three buttons stand 44 points apart, 40 for the button and 4 between. Their faces are
    // chosen later through flags: setupUntitled() sets them for a window that has no medium.
    c->outlets().rewindButton = makeTransport("rewindButton", 10);
    c->outlets().playPauseButton = makeTransport("playPauseButton", 54);
    c->outlets().fastForwardButton = makeTransport("fastForwardButton", 98);
    auto *positionSlider = new QSlider(Qt::Horizontal, c->outlets().videoControlsView);
    positionSlider->setObjectName(QStringLiteral("positionSlider"));
    positionSlider->setGeometry(146, 12, 204, 20);
    // Replaces the page step of the usual style, so a click in the groove seeks to the point
    // clicked.
    setClickToPointStyle(positionSlider);
    c->outlets().videoSlider = positionSlider;
    auto *muteCheck = new QCheckBox(tr("Mute"), c->outlets().videoControlsView);
    muteCheck->setObjectName(QStringLiteral("muteAudioCheck"));
    muteCheck->setToolTip(tr("Mute"));
    muteCheck->setStyleSheet(QStringLiteral("color: #ddd"));
    muteCheck->setGeometry(356, 8, 60, 28);
    c->outlets().muteAudioCheck = muteCheck;
    c->outlets().audioSlider = volumeSlider(Qt::Horizontal, c->outlets().videoControlsView, "audioSlider", QRect(418, 12, 68, 20));
    // Time display: on, the labels and strips show hours, minutes and seconds.
    auto *minutesCheck = new QCheckBox(tr("h:m:s"), c->outlets().videoControlsView);
    minutesCheck->setObjectName(QStringLiteral("timeMinutesCheck"));
    minutesCheck->setToolTip(tr("Show times as hours, minutes and seconds"));
    minutesCheck->setStyleSheet(QStringLiteral("color: #ddd"));
    minutesCheck->setGeometry(490, 8, 62, 28);
    c->outlets().timeMinutesCheck = minutesCheck;
    auto *timelineButton = new QPushButton(tr("Timeline"), c->outlets().videoControlsView);
    timelineButton->setObjectName(QStringLiteral("timelineButton"));
    // The check is more than a look: timelineShown(), windowDidResize() and BottomAreaLayout read
    // it to learn whether the window is in timeline mode.
    timelineButton->setCheckable(true);
    timelineButton->setGeometry(554, 8, 70, 28);
    c->outlets().timelineButton = timelineButton;
    // The right column's toggle; the bottom area's takes the place before it while the
    // timeline is shown (it is the effects' bar's otherwise).
    auto *rightButton = new ColoredButton(c->outlets().videoControlsView);
    rightButton->setObjectName(QStringLiteral("rightViewsButton"));
    // The timeline button ends at 624, which leaves 44 points before this one. BottomAreaLayout
    // moves the bottom area's toggle into that room and places it 2 points short of this button.
    rightButton->setGeometry(668, 2, 40, 40);
    rightButton->setToolTip(tr("Show or hide the effects column"));
    // Shown as the window opens.
    rightButton->setButtonState(3);
    connect(rightButton, &QAbstractButton::clicked, c, [c, rightButton] { WindowAnimations(*c).animateRightViewsFrom(rightButton); });
    c->outlets().animateRightViewsButton = rightButton;
    // With the controller as the context these connections end when it is deleted. It and the
    // buttons are both children of the window, and this way it does not matter which of them goes
    // first.
    connect(c->outlets().playPauseButton, &QAbstractButton::clicked, c, [c] { c->playback().playPauseToggle(); });
    connect(c->outlets().fastForwardButton, &QAbstractButton::clicked, c, [c] { c->playback().fastForward(); });
    connect(c->outlets().rewindButton, &QAbstractButton::clicked, c, [c] { c->playback().rewind(); });
}

void Document::buildEffectsStrip()
{
    // The bottom area outside timeline mode: the effects' title bar with their times, and the
    // strip of effects.
    GLVideoController *c = m_videoController;
    c->outlets().filtersTitleView = m_layout->addBar("filtersTitleView",
                                               DocumentLayout::filtersTitleRect(),
                                               DocumentLayout::StretchWidth | DocumentLayout::FollowBottom);
    // Made without a parent; the scroll area takes it over with setWidget() further down.
    auto *filterTimesView = new FilterTimesView;
    filterTimesView->setObjectName(QStringLiteral("filterTimesView"));
    filterTimesView->videoController = c;
    c->outlets().filterTimesView = filterTimesView;
    // The voice-over record button, after the drawing tools' buttons; its recording is the
    // window's.
    auto *recordView = new RecordView(c->outlets().filtersTitleView);
    recordView->setObjectName(QStringLiteral("recordView"));
    recordView->setFixedSize(20, 20);
    // Captured by reference below. It comes from the controller's assembly, and both connections
    // have the controller as their context, so they do not outlast it.
    WindowVoiceOver &voiceOver = c->assembly().voiceOver();
    connect(recordView, &RecordView::captureSessionStartAsked, c,
            [&voiceOver, recordView] { voiceOver.recorder().startCaptureSessionFrom(recordView); });
    connect(recordView, &RecordView::captureSessionEndAsked, c,
            [&voiceOver, recordView] { voiceOver.recorder().endCaptureSessionFrom(recordView); });
    c->outlets().recordView = recordView;
    auto *expandCollapse = new ExpandCollapseButton(c->outlets().filtersTitleView);
    expandCollapse->setObjectName(QStringLiteral("expandCollapseButton"));
    // BottomAreaLayout reads state 0 as folded and any other as open, so the strip counts as shown
    // from the start.
    expandCollapse->setButtonState(1);
    filterTimesView->expandCollapseButton = expandCollapse;
    connect(expandCollapse, &QAbstractButton::clicked, filterTimesView,
            [filterTimesView, expandCollapse] { filterTimesView->expandCollapseScrollViewFrom(expandCollapse); });
    QWidget *bar = c->outlets().filtersTitleView;
    // The text is the button's state: it names the strip the next click brings, and the clip strip
    // is the one installed first. BottomAreaLayout compares it with "Frames" and "Editor".
    auto *editorButton = new QPushButton(tr("Frames"), bar);
    editorButton->setObjectName(QStringLiteral("editorButton"));
    c->outlets().editorCompositionButton = editorButton;
    // The clip strip's mode button: on while the strip arranges clips.
    auto *cutButton = new QPushButton(tr("Cut/Split"), bar);
    cutButton->setObjectName(QStringLiteral("cutButton"));
    cutButton->setCheckable(true);
    // Checked goes with arranging, the mode the strip starts in. setChecked() does not send
    // clicked(), so nothing is switched by this line, and none of the layout's handlers is
    // connected yet.
    cutButton->setChecked(true);
    m_videoCompositionController->setEditorButton(editorButton);
    m_videoCompositionController->setCutButton(cutButton);
    // What the clip strip does with the mouse, beside its mode button; shown with the strip.
    auto *modeLabel = new QLabel(tr("Arrange"), bar);
    modeLabel->setObjectName(QStringLiteral("editorTextField"));
    modeLabel->setStyleSheet(QStringLiteral("color: #ddd"));
    c->outlets().editorTextField = modeLabel;
    buildClipButtons();
    // Clears the whole chain (each removal can be undone); the controller ignores it while busy.
    auto *resetButton = new QPushButton(tr("Reset"), bar);
    resetButton->setObjectName(QStringLiteral("resetFiltersButton"));
    resetButton->setToolTip(tr("Remove every effect"));
    connect(resetButton, &QAbstractButton::clicked, c, [c, resetButton] { c->projectState().resetDocumentFilterStateFrom(resetButton); });
    c->outlets().resetButton = resetButton;
    // On, a drag of an effect's row puts the effect elsewhere in the chain instead of moving
    // its time; enabled while there is an effect.
    auto *reorderButton = new QPushButton(tr("Reorder"), bar);
    reorderButton->setObjectName(QStringLiteral("reorderButton"));
    reorderButton->setCheckable(true);
    reorderButton->setToolTip(tr("Drag the effects' rows to change their order"));
    connect(reorderButton, &QAbstractButton::clicked, c, [c, reorderButton] { c->chainEditor().activeReorderingFiltersFrom(reorderButton); });
    c->outlets().reorderButton = reorderButton;
    // Opens the presets window (enabled with the window's other controls).
    auto *presetsButton = new QPushButton(tr("Presets"), bar);
    presetsButton->setObjectName(QStringLiteral("presetsButton"));
    c->outlets().presetsButton = presetsButton;
    // The presets need the window before the button can ask for theirs.
    c->assembly().presets().setWindow(this);
    connect(presetsButton, &QAbstractButton::clicked, c, [c] { c->assembly().presets().showPresetsWindowFrom(); });
    // The bottom area's toggle stands at the bar's end while the timeline is hidden.
    auto *bottomButton = new ColoredButton(bar);
    bottomButton->setObjectName(QStringLiteral("bottomViewsButton"));
    bottomButton->setToolTip(tr("Show or hide the bottom area"));
    // Shown as the window opens.
    bottomButton->setButtonState(1);
    connect(bottomButton, &QAbstractButton::clicked, c, [c, bottomButton] { WindowAnimations(*c).animateBottomViewsFrom(bottomButton); });
    c->outlets().animateBottomViewsButton = bottomButton;
    c->outlets().filterTimesScrollView = m_layout->addScrollArea("filterTimesScrollView", m_contentView,
                                                        DocumentLayout::filterTimesRect(),
                                                        DocumentLayout::StretchWidth | DocumentLayout::FollowBottom);
    // The rows are the scroll view's document, as wide as it and as high as the chain makes them.
    c->outlets().filterTimesScrollView->setWidget(filterTimesView);
    c->outlets().filterTimesScrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Only the knob of its scroller shows over the rows' backdrop.
    c->outlets().filterTimesScrollView->setVerticalScrollBar(new CustomTransparentScroller(Qt::Vertical));
    // Borrowed pointers to what the rows talk to. windowWillClose() hands over an empty set in
    // their place, so that the rows let go of them before the controllers are deleted.
    FilterTimesView::Neighbours rows;
    rows.chain = &c->chain();
    rows.rowCommands = &c->chainEditor();
    rows.clock = &c->playback();
    rows.transport = &c->playback();
    rows.timeDisplay = &c->assembly().timeDisplayMode();
    // The strip the rows share the area with is the window's current one; the timeline's
    // views join once the timeline is made.
    rows.scrollViewInWindow = [c] { return c->outlets().scrollViewInWindow.data(); };
    rows.undo = m_undoManager;
    // The frames strip's controller fills two of the roles, once as the strip and once as the
    // source of markers.
    rows.framesStrip = m_imagesBrowserController;
    rows.markers = m_imagesBrowserController;
    rows.clips = m_videoCompositionController;
    rows.scrollView = c->outlets().filterTimesScrollView;
    filterTimesView->setNeighbours(rows);
    // A first height until the rows are known; the width is left for the scroll area's side to
    // decide.
    filterTimesView->resize(filterTimesView->width(), 100);
    filterTimesView->buildPopover(m_contentView->window());
    c->outlets().scrollViewInWindow = m_layout->addScrollArea("scrollViewInWindow", m_contentView,
                                                     DocumentLayout::filterStripRect(),
                                                     DocumentLayout::StretchWidth | DocumentLayout::FollowBottom);
    // The clip strip fills the bottom area and scrolls by itself; its popovers open over the window.
    auto *clipStrip = new VideoCompositionBrowserView;
    clipStrip->setObjectName(QStringLiteral("videoCompositionBrowserView"));
    // With this on, the area keeps its widget as large as the viewport, so the clip strip sees its
    // full size and does its own scrolling.
    c->outlets().scrollViewInWindow->setWidgetResizable(true);
    c->outlets().scrollViewInWindow->setWidget(clipStrip);
    // Two outlets now name one area. videoCompositionScrollView goes on meaning the clip strip,
    // while scrollViewInWindow means whichever strip is installed and changes with installStrip().
    c->outlets().videoCompositionScrollView = c->outlets().scrollViewInWindow;
    m_videoCompositionController->setUpClipStrip(clipStrip);
    buildFramesStrip();
    m_videoCompositionController->popovers().buildEditPopovers(m_contentView->window());
    // The precision editor's popover, before the playback controller starts listening to its row.
    m_cutCompositionController->setVideoCompositionController(m_videoCompositionController);
    m_cutCompositionController->buildPopover(m_contentView->window());
}

void Document::buildClipButtons()
{
    // The clip strip's buttons, each the command of the strip's menu of the same name for the
    // selected clip (the first, when none is); shown with the clip strip, cut and split only
    // while it cuts and splits.
    GLVideoController *c = m_videoController;
    VideoCompositionController *clips = m_videoCompositionController;
    // The helper makes a button in the effects' bar whose click runs `act` with the button itself
    // as the argument, which the clip commands take as their sender. The connection holds the
    // function and goes with the button.
    const auto button = [c](const char *name, const QString &title, const QString &tip, std::function<void(QObject *)> act) {
        auto *b = new HighlightButton(title, c->outlets().filtersTitleView);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(tip);
        connect(b, &QAbstractButton::clicked, b, [b, act = std::move(act)] { act(b); });
        return b;
    };
    WindowOutlets &o = c->outlets();
    // The first two buttons differ in what they copy: this one the whole clip, the next one just
    // the part its trim leaves.
    o.duplicateIconButton = button("duplicateIconButton", tr("Duplicate"), tr("Duplicate the selected clip, whole"),
                                   [clips](QObject *b) { clips->duplicateVideoButtonFrom(b); });
    o.duplicateTimeIconButton = button("duplicateTimeIconButton", tr("Dup. Trim"), tr("Duplicate the selected clip as it is trimmed"),
                                       [clips](QObject *b) { clips->duplicateVideoWithCurrentTrimButtonFrom(b); });
    o.trimIconButton = button("trimIconButton", tr("Trim"), tr("Trim the selected clip"),
                              [clips](QObject *b) { clips->trimVideoButtonFrom(b); });
    o.speedIconButton = button("speedIconButton", tr("Speed"), tr("Change the selected clip's speed"),
                               [clips](QObject *b) { clips->scaleVideoButtonFrom(b); });
    // Cut and split are enabled and disabled by BottomAreaLayout as the strip changes its mode.
    // The commands sit in cuts() and not in the clip controller itself.
    o.cutIconButton = button("cutIconButton", tr("Cut"), tr("Cut the selected range out of its clip"),
                             [clips](QObject *b) { clips->cuts().simpleCutVideoButtonFrom(b); });
    o.splitIconButton = button("splitIconButton", tr("Split"), tr("Split the clip at the selected range"),
                               [clips](QObject *b) { clips->cuts().simpleSlpitVideoButtonFrom(b); });
}

void Document::layOutEffectsBar()
{
    // Every control of the bar in one row, each as wide as its longest title in the bar's
    // small type; the window is never narrower than the row with the right column beside it.
    GLVideoController *c = m_videoController;
    const WindowOutlets &o = c->outlets();
    QWidget *bar = o.filtersTitleView;
    QFont small = bar->font();
    small.setPixelSize(10);
    // Fixes a button at the width of the widest text it will carry, plus 10 for its edges, so the
    // row does not move when the text changes. `titles` holds the other texts and the current one
    // is added here: with "Editor" at 32 and "Frames" at 36 points the button is 46 wide for both.
    // A null button is skipped.
    const auto compact = [&small](QAbstractButton *button, QStringList titles) {
        if (!button)
            return;
        button->setFont(small);
        titles << button->text();
        const QFontMetrics metrics(small);
        int width = 0;
        for (const QString &title : std::as_const(titles))
            width = std::max(width, metrics.horizontalAdvance(title));
        button->setFixedSize(width + 10, 24);
    };
    VideoCompositionController *clips = m_videoCompositionController;
    compact(clips->editorButton(), {QStringLiteral("Editor")});
    compact(clips->cutButton(), {QStringLiteral("Arrange")});
    // data() turns the guarded pointers of the outlets into plain ones so that one list can hold
    // them; entries that were not made are null and compact() passes over them.
    for (QAbstractButton *button : {o.duplicateIconButton.data(), o.duplicateTimeIconButton.data(), o.trimIconButton.data(),
                                    o.speedIconButton.data(), o.cutIconButton.data(), o.splitIconButton.data(),
                                    o.resetButton.data(), o.presetsButton.data(), o.pathOptionsButton.data(),
                                    o.maskOptionsButton.data(), o.trackingOptionsButton.data()})
        compact(button, {});
    compact(o.reorderButton, {QStringLiteral("Move")});
    if (o.trackingHowToUseButton) {
        o.trackingHowToUseButton->setFont(small);
        o.trackingHowToUseButton->setFixedSize(24, 24);
    }
    if (QLabel *mode = o.editorTextField) {
        mode->setFont(small);
        const QFontMetrics metrics(small);
        // The label changes between these two texts with the strip's mode, so it gets the wider
        // one and 4 points more, for the same reason as the buttons.
        mode->setFixedWidth(std::max(metrics.horizontalAdvance(QStringLiteral("Cut/Split")),
                                     metrics.horizontalAdvance(QStringLiteral("Arrange"))) + 4);
    }
    for (QWidget *record : {o.pathRecordView.data(), o.maskRecordView.data(), o.trackingRecordView.data()})
        if (record)
            record->setFixedSize(20, 20);
    if (o.animateBottomViewsButton)
        o.animateBottomViewsButton->setFixedSize(DocumentLayout::filtersTitleHeight, DocumentLayout::filtersTitleHeight);
    QWidget *expandCollapse = o.filterTimesView ? o.filterTimesView->expandCollapseButton.data() : nullptr;
    if (expandCollapse)
        expandCollapse->setFixedSize(20, 20);
    // The list gives the order of the row from the left; the bottom area's toggle is passed on its
    // own because it stands at the bar's end. The widths fixed above have to be set first, as
    // leastWidth() is asked for right after.
    auto *layout = new EffectsBarLayout(
        bar,
        {expandCollapse, clips->editorButton(), clips->cutButton(), o.editorTextField, o.duplicateIconButton,
         o.duplicateTimeIconButton, o.trimIconButton, o.speedIconButton, o.cutIconButton, o.splitIconButton,
         o.resetButton, o.reorderButton, o.presetsButton, o.pathRecordView, o.pathOptionsButton, o.maskRecordView,
         o.maskOptionsButton, o.trackingRecordView, o.trackingOptionsButton, o.trackingHowToUseButton, o.recordView},
        o.animateBottomViewsButton);
    // Narrower than this, the row would run under the right column, which stands beside it.
    m_contentView->setMinimumWidth(layout->leastWidth() + DocumentLayout::rightColumnWidth);
}

void Document::buildFramesStrip()
{
    // The frames strip: one row of the composition's thumbnails with the selected range's
    // handles and the markers over them. It waits out of sight until the bottom area's
    // strip is swapped to it.
    GLVideoController *c = m_videoController;
    auto *frames = new QScrollArea(m_contentView);
    frames->setObjectName(QStringLiteral("videoFramesScrollView"));
    frames->setFrameShape(QFrame::NoFrame);
    frames->setWidgetResizable(true);
    // The strip scrolls by itself.
    frames->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    frames->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The rectangle is the clip strip's own, so the two can take each other's place.
    // installStrip() copies the geometry again at a swap, since the window may have been resized.
    frames->setGeometry(DocumentLayout::filterStripRect());
    m_layout->follow(frames, DocumentLayout::StretchWidth | DocumentLayout::FollowBottom);
    auto *strip = new ImageBrowserView;
    strip->setObjectName(QStringLiteral("imagesView"));
    frames->setWidget(strip);
    // Hidden until installStrip() shows it. The strip is kept in m_framesScrollView for now; the
    // constructor puts it into the outlets after awakeFromNib().
    frames->hide();
    m_framesScrollView = frames;
    c->outlets().imagesView = strip;
    m_imagesBrowserController->setImageBrowserView(strip, m_videoCompositionController);
    // The centre holds a block, not an object it could watch. The guard makes a notice that
    // arrives after the strip's controller has gone do nothing.
    QPointer<ImageBrowserController> framesStrip(m_imagesBrowserController);
    NotificationCenter::defaultCenter().addObserver(m_imagesBrowserController, QStringLiteral("updateImageBrowserView"), c,
                                                    [framesStrip, c](const Notification &) {
                                                        if (framesStrip)
                                                            framesStrip->updateDataSourceWithArray(c->assembly().timelineThumbnails().table().imagesArray,
                                                                                                   c->assembly().timelineThumbnails().table().timesArray);
                                                    });
}

void Document::buildBottomAreaLayout()
{
    // The timeline button, the vertical size slider, the editor and cut/split buttons.
    GLVideoController *c = m_videoController;
    // A child of the document, which deletes it. It may find the controller already gone by then,
    // a case it handles through the controller's destroyed() signal.
    auto *layout = new BottomAreaLayout(*c, m_contentView, this);
    // The timeline area opens one unit (325 points) high.
    BottomAreaLayout::setTimelineVerticalZoomValue(c->outlets().timelineVerticalZoomSlider, 1.0);
    if (QAbstractButton *button = c->outlets().timelineButton)
        connect(button, &QAbstractButton::clicked, layout, [layout, button] { layout->addTimelineBackgroundViewFrom(button); });
    if (QSlider *slider = c->outlets().timelineVerticalZoomSlider) {
        // The slider keeps hundredths; what the user chose becomes its exact value first.
        const auto follow = [c, layout, slider](int position) {
            BottomAreaLayout::setTimelineVerticalZoomValue(slider, position / 100.0);
            layout->updateTimelineViewVerticalSizeFrom(slider);
        };
        // sliderMoved() is sent for a drag by the user. valueChanged() would also answer the
        // setValue() calls of the layout and replace an exact value such as 1.9446 by 1.94.
        connect(slider, &QAbstractSlider::sliderMoved, layout, follow);
        // A step or a page of the slider has set its value once the action's turn is over.
        connect(slider, &QAbstractSlider::actionTriggered, layout, [layout, slider, follow](int action) {
            // A drag triggers SliderMove too, which the connection above has already dealt with.
            if (action != QAbstractSlider::SliderMove)
                QTimer::singleShot(0, layout, [slider, follow] { follow(slider->value()); });
        });
    }
    if (QAbstractButton *editor = m_videoCompositionController->editorButton())
        connect(editor, &QAbstractButton::clicked, layout, [layout, editor] { layout->changeCompositionScrollViewFrom(editor); });
    if (QAbstractButton *cut = m_videoCompositionController->cutButton())
        connect(cut, &QAbstractButton::clicked, layout, [layout, cut] { layout->changeCompositionScrollViewCutAndSplitFrom(cut); });
    // Guarded like the frames strip's observer: the layout takes itself off the centre when it or
    // the controller is destroyed, and the guard covers a notice already on its way.
    QPointer<BottomAreaLayout> guarded(layout);
    NotificationCenter::defaultCenter().addObserver(layout, QStringLiteral("timelineViewShouldNeedsDisplay"), nullptr,
                                                    [guarded](const Notification &) {
                                                        if (guarded)
                                                            guarded->timelineViewShouldNeedsDisplay();
                                                    });
}

void Document::buildTimelineArea()
{
    // Timeline mode's bottom area waits below the window until the timeline is chosen.
    GLVideoController *c = m_videoController;
    // Its drawn backdrop frames the timeline up to the scroll view's scrollers.
    auto *area = new TimelineBackgroundView(m_contentView);
    area->setObjectName(QStringLiteral("timelineBackgroundView"));
    area->setGeometry(DocumentLayout::timelineAreaRect());
    m_layout->follow(area, DocumentLayout::StretchWidth | DocumentLayout::FollowBottom);
    // The area keeps its place and follows the window's size while hidden; the timeline button
    // shows it through BottomAreaLayout.
    area->hide();
    c->outlets().timelineBackgroundView = area;
    c->outlets().timelineBackgroundLeftView = new QWidget(c->outlets().timelineBackgroundView);
    c->outlets().timelineBackgroundLeftView->setObjectName(QStringLiteral("timelineBackgroundLeftView"));
    c->outlets().timelineBackgroundLeftView->setGeometry(DocumentLayout::timelineLeftRect());
    c->outlets().audioMeteringBackgroundView = new QWidget(c->outlets().timelineBackgroundLeftView);
    c->outlets().audioMeteringBackgroundView->setObjectName(QStringLiteral("audioMeteringBackgroundView"));
    c->outlets().audioMeteringBackgroundView->setGeometry(10, 10, 100, 160);
    // Fills the background view made just above, so it cannot be called before it.
    buildAudioMeter();
    // The timeline scrolls both ways: dark scrollers and the corner between them painted.
    auto *timelineScroll = new RightSquareScrollView;
    // A scroll area takes over the scroll bars given to it and deletes the ones it had, so these
    // need no parent.
    timelineScroll->setHorizontalScrollBar(new CustomScroller(Qt::Horizontal));
    timelineScroll->setVerticalScrollBar(new CustomScroller(Qt::Vertical));
    c->outlets().timelineScrollView = m_layout->addScrollArea("timelineScrollView", area, DocumentLayout::timelineScrollRect(),
                                                              DocumentLayout::Fixed, timelineScroll);
    area->setTimelineScrollView(timelineScroll);
    auto *timeline = new TimelineView;
    timeline->setObjectName(QStringLiteral("timelineView"));
    // A first size; BottomAreaLayout and windowDidResize() set the height later from the rows and
    // the visible part.
    timeline->resize(DocumentLayout::timelineScrollRect().size());
    c->outlets().timelineScrollView->setWidget(timeline);
    c->outlets().timelineView = timeline;
    // The slider's position is in hundredths of a unit. Its exact value is kept beside it in a
    // property, which buildBottomAreaLayout() sets for the first time.
    auto *zoom = new QSlider(Qt::Vertical, c->outlets().timelineBackgroundLeftView);
    zoom->setObjectName(QStringLiteral("timelineVerticalZoomSlider"));
    // One to four units of 325 points: the area never goes under its floor.
    zoom->setRange(100, 400);
    zoom->setGeometry(50, 200, 20, 160);
    c->outlets().timelineVerticalZoomSlider = zoom;
    // The piece's volume beside the height slider: the same volume as the controls bar's.
    c->outlets().globalVolumeTimelineSlider = volumeSlider(Qt::Vertical, c->outlets().timelineBackgroundLeftView,
                                                           "globalVolumeTimelineSlider", QRect(86, 175, 20, 150));
    // Comes last, when the timeline and the sliders beside it are in the outlets. BottomAreaLayout
    // later looks for a TimelineAssembly among the direct children of this timeline.
    TimelineAssembly::assemble(*c, timeline);
}

void Document::buildAudioMeter()
{
    // The level meter in its background view, its scale beside it and its channels below;
    // the bottom-area layout attaches and detaches the whole.
    GLVideoController *c = m_videoController;
    QWidget *ground = c->outlets().audioMeteringBackgroundView;
    auto *grid = new QGridLayout(ground);
    grid->setContentsMargins(4, 4, 4, 2);
    grid->setHorizontalSpacing(2);
    grid->setVerticalSpacing(2);
    const auto label = [ground](const QString &text, const char *name) {
        auto *l = new QLabel(text, ground);
        l->setObjectName(QLatin1String(name));
        l->setStyleSheet(QStringLiteral("color: #bbb; font-size: 9px"));
        return l;
    };
    auto *meter = new AudioMeteringView(ground);
    meter->setObjectName(QStringLiteral("audioMeteringView"));
    meter->setFixedWidth(24);
    c->outlets().audioMeteringView = meter;
    c->outlets().audioMeteringPercentOne = label(tr("0 dB"), "audioMeteringPercentOne");
    c->outlets().audioMeteringPercentZero = label(tr("-50"), "audioMeteringPercentZero");
    c->outlets().audioMeteringLabelLeft = label(tr("L"), "audioMeteringLabelLeft");
    c->outlets().audioMeteringLabelRight = label(tr("R"), "audioMeteringLabelRight");
    grid->addWidget(c->outlets().audioMeteringPercentOne, 0, 0, Qt::AlignRight | Qt::AlignTop);
    grid->addWidget(c->outlets().audioMeteringPercentZero, 1, 0, Qt::AlignRight | Qt::AlignBottom);
    // The meter spans the two rows of the scale and the columns of both channel labels, so "0 dB"
    // lines up with its top, "-50" with its bottom, and L and R stand under its two halves.
    grid->addWidget(meter, 0, 1, 2, 2, Qt::AlignHCenter);
    grid->addWidget(c->outlets().audioMeteringLabelLeft, 2, 1, Qt::AlignHCenter);
    grid->addWidget(c->outlets().audioMeteringLabelRight, 2, 2, Qt::AlignHCenter);
    // The outer columns share the spare width equally, which keeps the meter in the middle as far
    // as the scale's text in column 0 allows.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(3, 1);
    // The taps' levels reach the meter about 30 times a second.
    AudioMeterLink::attach(c->playerTapFeed(), meter);
}

void Document::buildRightColumn()
{
    // The right column, from the top, right-aligned.
    GLVideoController *c = m_videoController;
    const int right = DocumentLayout::rightColumnWidth;
    c->outlets().filtersPopUpView = m_layout->addBar("filtersPopUpView",
                                               DocumentLayout::filtersPopUpRect(), DocumentLayout::FollowRight);
    // The add-effect pop-ups; the controller gives them their items once it has started.
    const auto addEffectPopUp = [c](int i) {
        auto *popUp = new QComboBox(c->outlets().filtersPopUpView);
        popUp->setObjectName(QStringLiteral("addEffectPopUp%1").arg(i));
        // The three pop-ups start at 6, 104 and 202; each is 92 wide, which leaves 6 points
        // between them.
        popUp->setGeometry(6 + i * 98, 6, 92, 28);
        return popUp;
    };
    c->outlets().adjustmentsPopUp = addEffectPopUp(0);
    c->outlets().colorsAndFiltersPopUp = addEffectPopUp(1);
    c->outlets().postProductionPopUp = addEffectPopUp(2);
    c->outlets().filtersArrayView = m_layout->addRegion("filtersArrayView", DocumentLayout::panelsColor(),
                                               DocumentLayout::filtersArrayRect(),
                                               DocumentLayout::FollowRight | DocumentLayout::StretchHeight);
    c->outlets().scrollView = m_layout->addScrollArea("scrollView", c->outlets().filtersArrayView, DocumentLayout::panelsScrollRect(),
                                             DocumentLayout::Fixed);
    // The panels stack from the top of the column's document view; they take the column's
    // width beside its vertical scroll bar and never scroll sideways.
    auto *panels = new BackgroundView;
    // The old document view is asked for its size before setWidget() replaces it, because the
    // scroll area deletes the widget it had.
    panels->resize(c->outlets().scrollView->widget()->size());
    c->outlets().scrollView->setWidget(panels);
    c->outlets().scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The room of the scroll bar is taken off the width at once, whether the bar is visible or
    // not: a column of 300 and a bar of 15 would give 285. Panels then do not change their width
    // when the bar appears.
    c->outlets().scrollView->widget()->resize(right - c->outlets().scrollView->style()->pixelMetric(QStyle::PM_ScrollBarExtent),
                                    c->outlets().scrollView->widget()->height());
    c->outlets().videoFrameRateView = m_layout->addBar("videoFrameRateView",
                                                 DocumentLayout::videoFrameRateRect(),
                                                 DocumentLayout::FollowRight | DocumentLayout::FollowBottom);
    auto *rateSlider = new QSlider(Qt::Horizontal, c->outlets().videoFrameRateView);
    rateSlider->setObjectName(QStringLiteral("rateSlider"));
    rateSlider->setGeometry(10, 10, right - 20, 20);
    // Eleven stops, 0.1 to 32 times normal speed; normal speed in the middle.
    setSliderDoubleRange(rateSlider, 0.0, 10.0);
    setSliderDoubleValue(rateSlider, 5.0);
    // The slider counts in thousandths of a stop, so a step and a page both move it by one whole
    // stop.
    rateSlider->setSingleStep(1000);
    rateSlider->setPageStep(1000);
    rateSlider->setTickInterval(1000);
    rateSlider->setTickPosition(QSlider::TicksBelow);
    c->outlets().videoRateSlider = rateSlider;
    c->outlets().libraryTitleView = m_layout->addBar("libraryTitleView",
                                               DocumentLayout::libraryTitleRect(),
                                               DocumentLayout::FollowRight | DocumentLayout::FollowBottom);
    auto *libraryButton = new ColoredButton(c->outlets().libraryTitleView);
    libraryButton->setObjectName(QStringLiteral("libraryButton"));
    // Its arrow is drawn for a button 40 points square: centred on the bar, the bar cuts
    // only the empty margin.
    libraryButton->setGeometry(right - 42, (DocumentLayout::libraryTitleHeight - 40) / 2, 40, 40);
    libraryButton->setToolTip(tr("Show or hide the media library"));
    // Shown as the window opens.
    libraryButton->setButtonState(1);
    connect(libraryButton, &QAbstractButton::clicked, c,
            [c, libraryButton] { WindowAnimations(*c).animateLibraryFrom(libraryButton); });
    c->outlets().animateLibraryButton = libraryButton;
    c->outlets().libraryView = m_layout->addRegion("libraryView", DocumentLayout::backdropColor(), DocumentLayout::libraryRect(),
                                          DocumentLayout::FollowRight | DocumentLayout::FollowBottom);
    c->outlets().libraryScrollView = m_layout->addScrollArea("libraryScrollView", c->outlets().libraryView,
                                                    DocumentLayout::libraryScrollRect(), DocumentLayout::Fixed);
    // The library's grid fills its scroll view, which it scrolls itself; its menus open
    // while the window is idle.
    auto *libraryBrowser = new ImageBrowser;
    libraryBrowser->setObjectName(QStringLiteral("libraryBrowserView"));
    c->outlets().libraryScrollView->setWidgetResizable(true);
    c->outlets().libraryScrollView->setWidget(libraryBrowser);
    m_libraryController->setImageBrowserView(libraryBrowser);
    // Passed as a function so that the library asks at the moment a menu opens; whether the window
    // is idle changes all the time.
    m_libraryController->setIdleTest([this] { return isIdle(); });
}

void Document::buildGotoTimePopover()
{
    // The go-to-time popover: the composition's length and a time to go to.
    GLVideoController *c = m_videoController;
    // A window of the popup kind closes by itself at a click outside it. Being a child of the
    // document it goes with it, and windowWillClose() closes it if it is still open.
    auto *gotoPopover = new QFrame(this, Qt::Popup);
    gotoPopover->setObjectName(QStringLiteral("gotoTimePopover"));
    gotoPopover->setFrameShape(QFrame::StyledPanel);
    auto *gotoLayout = new QVBoxLayout(gotoPopover);
    c->outlets().gotoTimeLabel = new QLabel(gotoPopover);
    c->outlets().gotoTimeLabel->setObjectName(QStringLiteral("gotoTimeLabel"));
    gotoLayout->addWidget(c->outlets().gotoTimeLabel);
    c->outlets().gotoTimeTextField = new QLineEdit(gotoPopover);
    c->outlets().gotoTimeTextField->setObjectName(QStringLiteral("gotoTimeTextField"));
    gotoLayout->addWidget(c->outlets().gotoTimeTextField);
    c->outlets().gotoTimePopover = gotoPopover;
}

void Document::buildProjectSettingsSheet()
{
    GLVideoController *c = m_videoController;
    auto *sheet = new QDialog(this, Qt::Sheet);
    sheet->setObjectName(QStringLiteral("projectSettingsWindow"));
    sheet->setWindowTitle(tr("Project Settings"));
    // Blocks this window and leaves the other documents usable while the sheet is open.
    sheet->setWindowModality(Qt::WindowModal);
    auto *form = new QFormLayout(sheet);
    c->outlets().projectSettingsWantsCustomSettingsCheck = new QCheckBox(tr("Use the settings of the first video"), sheet);
    c->outlets().projectSettingsWantsCustomSettingsCheck->setObjectName(QStringLiteral("projectSettingsWantsCustomSettingsCheck"));
    form->addRow(c->outlets().projectSettingsWantsCustomSettingsCheck);
    auto field = [sheet, form](const char *name, const QString &label) {
        auto *edit = new QLineEdit(sheet);
        edit->setObjectName(QString::fromLatin1(name));
        // Each field reads its number through its own formatter (no negative numbers).
        edit->setValidator(new TextFieldNumberFormatter(edit));
        form->addRow(label, edit);
        return edit;
    };
    c->outlets().projectsSettingsFPSTextField = field("projectsSettingsFPSTextField", tr("Frame rate"));
    c->outlets().projectsSettingsWidthTextField = field("projectsSettingsWidthTextField", tr("Width"));
    c->outlets().projectsSettingsHeightTextField = field("projectsSettingsHeightTextField", tr("Height"));
    auto *colorWell = new QPushButton(sheet);
    colorWell->setObjectName(QStringLiteral("projectsSettingsColorWell"));
    colorWell->setFixedSize(44, 22);
    form->addRow(tr("Background"), colorWell);
    c->outlets().projectsSettingsColorWell = colorWell;
    // The well's colour is its "color" property, shown as its background.
    connect(colorWell, &QPushButton::clicked, sheet, [colorWell] {
        const QColor chosen = QColorDialog::getColor(colorWell->property("color").value<QColor>(), colorWell);
        // A cancelled colour dialog returns an invalid colour, and the well keeps the one it had.
        if (!chosen.isValid())
            return;
        // The property is the value that counts and the style sheet merely shows it, so the two
        // are set together; setupUntitled() does the same.
        colorWell->setProperty("color", chosen);
        colorWell->setStyleSheet(QStringLiteral("background-color: %1").arg(chosen.name()));
    });
    c->outlets().projectSettingsColorSpacePopUpButton = new QComboBox(sheet);
    c->outlets().projectSettingsColorSpacePopUpButton->setObjectName(QStringLiteral("projectSettingsColorSpacePopUpButton"));
    // The entries go in unsorted, because their positions are the stored numbers.
    c->outlets().projectSettingsColorSpacePopUpButton->addItems(kColorSpaceNames);
    form->addRow(tr("Colour space"), c->outlets().projectSettingsColorSpacePopUpButton);
    c->outlets().projectSettingsAsPreferencesCheck = new QCheckBox(tr("Use the application's preferences for this project"), sheet);
    c->outlets().projectSettingsAsPreferencesCheck->setObjectName(QStringLiteral("projectSettingsAsPreferencesCheck"));
    form->addRow(c->outlets().projectSettingsAsPreferencesCheck);
    // OK is the one button of the sheet, so the settings are completed through accepted().
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, sheet);
    form->addRow(buttons);
    // The check boxes only enable and disable; OK stores the settings and ends the sheet.
    QCheckBox *asPreferences = c->outlets().projectSettingsAsPreferencesCheck;
    QCheckBox *mediumSettings = c->outlets().projectSettingsWantsCustomSettingsCheck;
    // toggled() is also sent when code changes the check, so the handler can run while
    // setupUntitled() fills the sheet and not just for a click by the user.
    connect(asPreferences, &QCheckBox::toggled, c, [c] { c->assembly().projectSettingsSheet().updateProjectSettingsCheck(); });
    connect(mediumSettings, &QCheckBox::toggled, c,
            [c] { c->assembly().projectSettingsSheet().updateProjectSettingsCustomSettingsCheck(); });
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("projectSettingsOkButton"));
    connect(buttons, &QDialogButtonBox::accepted, c, [c] { c->assembly().projectSettingsSheet().completeProjectSettingsSetup(); });
    c->outlets().projectSettingsWindow = sheet;
}

void Document::buildImportingSheet()
{
    auto *sheet = new QDialog(this, Qt::Sheet);
    sheet->setObjectName(QStringLiteral("importingVideoWindow"));
    sheet->setWindowTitle(tr("Importing"));
    sheet->setWindowModality(Qt::WindowModal);
    auto *layout = new QVBoxLayout(sheet);
    layout->addWidget(new QLabel(tr("Importing the video…"), sheet));
    auto *progress = new QProgressBar(sheet);
    // Qt draws a bar whose minimum and maximum are both 0 as busy, without a percentage.
    progress->setRange(0, 0);
    layout->addWidget(progress);
    // The sheet has no button. Whoever opens it has to end it with done() on every path, as
    // restoreAfterDroppedProject(), finishProjectSetup() and addVideoToCompositionWithURL() do.
    m_videoController->outlets().importingVideoWindow = sheet;
}

bool Document::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_contentView && event->type() == QEvent::Resize) {
        const QSize size = static_cast<QResizeEvent *>(event)->size();
        // The views are moved by the change from the last size laid out to the new one, so that
        // size is recorded right after. windowDidResize() then corrects the result for timeline
        // mode, where the stretching alone could leave the video too low.
        m_layout->autoresize(m_laidOutContentSize, size);
        m_laidOutContentSize = size;
        windowDidResize();
    }
    // The event is passed on, so the content view still gets its own resize.
    return QMainWindow::eventFilter(watched, event);
}

void Document::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // The same event comes when the window loses the focus; isActiveWindow() picks the gain.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        windowDidBecomeKey();
}

// ---- Set-up ----------------------------------------------------------------------------

void Document::modifySliderSizeOfView(QWidget *view)
{
    if (!view)
        return;
    for (QObject *child : view->children()) {
        // children() also lists layouts and other objects that are no widgets; the cast leaves
        // them out.
        auto *widget = qobject_cast<QWidget *>(child);
        if (!widget)
            continue;
        if (auto *slider = qobject_cast<QSlider *>(widget)) {
            // Linear sliders only; a dial keeps its size. Their own parts are left alone.
            slider->setAttribute(Qt::WA_MacSmallSize);
            slider->setProperty("controlSize", QStringLiteral("small"));
            continue;
        }
        modifySliderSizeOfView(widget);
    }
}

void Document::disableViewsOfView(QWidget *view)
{
    if (!view)
        return;
    for (QObject *child : view->children()) {
        auto *widget = qobject_cast<QWidget *>(child);
        if (!widget)
            continue;
        // Disables the controls one by one and not the whole view, so labels and pictures keep
        // their usual look. Scroll bars are sliders to Qt and are disabled with them. The search
        // does not go into a control it has disabled.
        if (qobject_cast<QAbstractButton *>(widget) || qobject_cast<QComboBox *>(widget)
            || qobject_cast<QAbstractSlider *>(widget)) {
            widget->setEnabled(false);
            continue;
        }
        // The record button is told through a property instead of being disabled, and is
        // recognised by its class name.
        if (widget->inherits("RecordView")) {
            widget->setProperty("recordViewIsDisabled", true);
            continue;
        }
        // Containers are searched in turn, so nesting does not matter.
        disableViewsOfView(widget);
    }
}

void Document::windowControllerDidLoadNib()
{
    // Setting up twice would register the observers again and open the medium a second time.
    if (m_setUp)
        return;
    m_setUp = true;
    GLVideoController *c = m_videoController;
    modifySliderSizeOfView(m_contentView);
    NotificationCenter &center = NotificationCenter::defaultCenter();
    // Both observers name their sender, the window's own controller, so another window's failure
    // or preview request is not taken for this one's. ~Document() removes them.
    center.addObserver(this, kSetupNotCompleted, c, [this](const Notification &) { videoSetupNotCompleted(); });
    center.addObserver(this, kQuickLookRequest, m_libraryController,
                       [this](const Notification &notification) { quickLookWithNotification(notification.object); });
    // Assumes a plain movie or nothing; setupProject() sets it to true once the project has been
    // read.
    c->setVideoURLIsFromDocument(false);
    c->setDocument(this);
    m_documentNeedsUpdateMediaLibrary = false;
    m_tempMediaArray.clear();

    // The URL picks the way: none gives an untitled window with its settings sheet, a file that is
    // no project is opened as a movie, and a project is read first and then opens the medium it
    // names.
    if (m_fileURL.isEmpty())
        setupUntitled();
    else if (!FileTypes::isProjectFile(m_fileURL.toLocalFile()))
        setupMovie();
    else
        setupProject();
}

void Document::setupUntitled()
{
    GLVideoController *c = m_videoController;
    AppDelegate *delegate = AppDelegate::applicationDelegate();
    // The preferences are copied twice, first as the application's values and then as the
    // project's own settings, which the sheet starts from. Without a delegate both keep what they
    // had.
    if (delegate) {
        c->projectSettings().preferencesWantsCustomSettings = delegate->preferencesWantsCustomSettings().value_or(false);
        c->projectSettings().preferencesWidth = delegate->preferencesWidth();
        c->projectSettings().preferencesHeight = delegate->preferencesHeight();
        c->projectSettings().preferencesFPS = delegate->preferencesFPS();
        c->projectSettings().preferencesColor = delegate->preferencesColor();
        c->projectSettings().preferencesColorSpace = delegate->preferencesColorSpace();

        c->outlets().projectSettingsAsPreferencesCheck->setChecked(true);
        // On means the project takes the video's own settings.
        c->outlets().projectSettingsWantsCustomSettingsCheck->setChecked(!delegate->preferencesWantsCustomSettings().value_or(false));
        c->projectSettings().projectSettingsFPS = delegate->preferencesFPS();
        c->projectSettings().projectSettingsWidth = delegate->preferencesWidth();
        c->projectSettings().projectSettingsHeight = delegate->preferencesHeight();
        c->projectSettings().projectSettingsColor = delegate->preferencesColor();
        c->projectSettings().projectSettingsColorSpace = delegate->preferencesColorSpace();
        // A preference that was not set shows as the text for 0, while the setting copied above
        // stays unset; the two are not the same.
        c->outlets().projectsSettingsFPSTextField->setText(PreferencesWindow::textForNumber(delegate->preferencesFPS().value_or(0.0)));
        c->outlets().projectsSettingsWidthTextField->setText(PreferencesWindow::textForNumber(delegate->preferencesWidth().value_or(0)));
        c->outlets().projectsSettingsHeightTextField->setText(
            PreferencesWindow::textForNumber(delegate->preferencesHeight().value_or(0)));
        c->outlets().projectsSettingsColorWell->setProperty("color", delegate->preferencesColor());
        c->outlets().projectsSettingsColorWell->setStyleSheet(
            QStringLiteral("background-color: %1").arg(delegate->preferencesColor().name()));
        // The preference is an index into the list of colour spaces, which has eight entries. 3
        // selects the fourth; an unset one, or a number of 8 or more, selects the first, "None".
        const unsigned space = delegate->preferencesColorSpace().value_or(0);
        c->outlets().projectSettingsColorSpacePopUpButton->setCurrentIndex(
            space < unsigned(kColorSpaceNames.size()) ? int(space) : 0);
        // Applied when the preference exists, so the present value is not replaced by a made-up
        // default.
        if (const auto size = delegate->preferencesPreviewMaxSize())
            c->assembly().updatePreviewMaxSizeForIndex(*size);
        if (const auto moved = delegate->preferencesTimelineMouseMoved())
            c->projectSettings().preferencesTimelineMouseMoved = *moved;
    }
    // The sheet opens with the check for the application's preferences on, so the fields it
    // overrules start disabled. This follows the setChecked() calls because their toggled()
    // handlers also change what is enabled.
    for (QWidget *control : {static_cast<QWidget *>(c->outlets().projectSettingsWantsCustomSettingsCheck),
                             static_cast<QWidget *>(c->outlets().projectsSettingsFPSTextField),
                             static_cast<QWidget *>(c->outlets().projectsSettingsWidthTextField),
                             static_cast<QWidget *>(c->outlets().projectsSettingsHeightTextField),
                             c->outlets().projectsSettingsColorWell.data(),
                             static_cast<QWidget *>(c->outlets().projectSettingsColorSpacePopUpButton)})
        control->setEnabled(false);
    updateMediaLibrary(false);
    // The flags choose the faces of the transport buttons, which are drawn although there is
    // nothing to play; the update() calls below repaint them.
    c->outlets().playPauseButton->setIsPause(true);
    c->outlets().playPauseButton->setIsPlay(false);
    c->outlets().fastForwardButton->setIsFastForward(true);
    c->outlets().rewindButton->setIsRewind(true);
    for (QWidget *button : {static_cast<QWidget *>(c->outlets().playPauseButton),
                            static_cast<QWidget *>(c->outlets().fastForwardButton),
                            static_cast<QWidget *>(c->outlets().rewindButton)})
        button->update();
    // Goes through the content view alone. The settings sheet is a child of the document and not
    // of that view, so it stays usable while the window's controls are off.
    disableViewsOfView(m_contentView);
    m_videoController->updatePlaceholderImageForUntitledDocument();
    if (QScreen *screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    // The sheet is opened in a later turn of the main queue, when the set-up has returned. By then
    // the window may have been closed or deleted, so both are tested.
    QPointer<Document> self(this);
    dispatchAsyncMain([self] {
        if (self && !self->m_closing && self->m_videoController->outlets().projectSettingsWindow)
            self->m_videoController->outlets().projectSettingsWindow->open();
    });
}

void Document::setupMovie()
{
    GLVideoController *c = m_videoController;
    // Takes the preferences as they stand without asking, unlike an untitled document: no settings
    // sheet is opened, and the project's own settings are not filled in here.
    if (AppDelegate *delegate = AppDelegate::applicationDelegate()) {
        c->projectSettings().preferencesWantsCustomSettings = delegate->preferencesWantsCustomSettings().value_or(false);
        c->projectSettings().preferencesWidth = delegate->preferencesWidth();
        c->projectSettings().preferencesHeight = delegate->preferencesHeight();
        c->projectSettings().preferencesFPS = delegate->preferencesFPS();
        c->projectSettings().preferencesColor = delegate->preferencesColor();
        c->projectSettings().preferencesColorSpace = delegate->preferencesColorSpace();
        if (const auto size = delegate->preferencesPreviewMaxSize())
            c->assembly().updatePreviewMaxSizeForIndex(*size);
        if (const auto moved = delegate->preferencesTimelineMouseMoved())
            c->projectSettings().preferencesTimelineMouseMoved = *moved;
    }
    // Without a semaphore nobody waits here for the medium to become ready. A refusal is known at
    // once from the result; a later failure arrives as the notification that
    // videoSetupNotCompleted() answers.
    if (!m_opener->setupVideoPlayerWithURL(m_fileURL, nullptr)) {
        failSetup(m_videoController->playback().setupFailureReason());
        return;
    }
    updateMediaLibrary(false);
}

// Reads the project, puts its settings in place and starts opening its medium. The function
// returns before the medium is open; finishProjectSetup() takes over on the main thread. It serves
// both a document opened as a project and a project dropped on an existing window, which differ in
// what a failure does.
void Document::setupProject()
{
    GLVideoController *c = m_videoController;
    const QString path = m_fileURL.toLocalFile();
    QString reason;
    const std::optional<QVariantMap> read = ProjectFile::readProject(path, &reason);
    // A project dropped on a window that already had a content must not close that window when it
    // cannot be read, so this case is tested first and the old file is put back.
    if (!read && m_droppedProjectFallback) {
        restoreAfterDroppedProject(unreadableProject(path, reason));
        return;
    }
    if (!read) {
        Alert::runAlert(nullptr, tr("The video could not be opened."), unreadableProject(path, reason),
                        openPanelWhenNoWindowRemains);
        // Set before closing, so that a failure reported later does not put up a second message.
        m_failureShown = true;
        closeDocument();
        return;
    }
    const QVariantMap &project = *read;
    const QVariant bookmark = project.value(QStringLiteral("fileURL"));
    // A value of another type counts as an empty bookmark; the attempt to resolve it then decides.
    const QByteArray bookmarkData = bookmark.typeId() == QMetaType::QByteArray ? bookmark.toByteArray() : QByteArray();
    c->setVideoURLIsFromDocument(true);
    // From here until its clips are in, the window is opening this project.
    c->projectState().projectWillOpen(project, m_fileURL);

    // The presence of this one key decides for the whole group. Without it the settings are
    // cleared one by one, because the window may still hold those of the document it showed
    // before.
    if (const std::optional<bool> wantsCustom = projectBool(project, QStringLiteral("preferencesWantsCustomSettings"))) {
        c->projectSettings().preferencesWantsCustomSettings = *wantsCustom;
        c->projectSettings().preferencesFPS = projectNumber(project, QStringLiteral("preferencesFPS"));
        c->projectSettings().preferencesWidth = projectUnsigned(project, QStringLiteral("preferencesWidth"));
        // The key's spelling is that of every project file written so far.
        c->projectSettings().preferencesHeight = projectUnsigned(project, QStringLiteral("preferecensHeight"));
        c->projectSettings().preferencesColorSpace = projectUnsigned(project, QStringLiteral("preferencesColorSpace"));
        c->projectSettings().preferencesColor = projectColor(project);
    } else {
        c->projectSettings().preferencesWantsCustomSettings = false;
        c->projectSettings().preferencesFPS.reset();
        c->projectSettings().preferencesWidth.reset();
        c->projectSettings().preferencesHeight.reset();
        c->projectSettings().preferencesColor = QColor();
        c->projectSettings().preferencesColorSpace.reset();
    }
    AppDelegate *delegate = AppDelegate::applicationDelegate();
    // The project's own value goes before the application's preference, and with neither the
    // present one stays. The mouse setting below follows the same order.
    if (const auto size = projectUnsigned(project, QStringLiteral("preferencesPreviewMaxSize")))
        c->assembly().updatePreviewMaxSizeForIndex(*size);
    else if (delegate && delegate->preferencesPreviewMaxSize())
        c->assembly().updatePreviewMaxSizeForIndex(*delegate->preferencesPreviewMaxSize());
    if (const auto moved = projectBool(project, QStringLiteral("timelineMouseMoved")))
        c->projectSettings().preferencesTimelineMouseMoved = *moved;
    else if (delegate && delegate->preferencesTimelineMouseMoved())
        c->projectSettings().preferencesTimelineMouseMoved = *delegate->preferencesTimelineMouseMoved();

    // The medium opens on the bookmark's own queue; the document stays alive (even when
    // its window closes meanwhile) until the group has been left.
    m_setupInFlight = true;
    const DispatchGroupRef group = DispatchGroup::create();
    // Entered before the work starts and left once on each path of the block below. A path that
    // forgot to leave would keep finishProjectSetup() from running, and with it the deletion of a
    // closed document.
    group->enter();
    // The guarded pointer is for the blocks that come back to the main thread. The controller and
    // the opener are captured as plain pointers, which hold because the deletion waits for
    // m_setupInFlight.
    QPointer<Document> self(this);
    auto access = AppSandboxFileAccess::fileAccess();
    MediumOpener *opener = m_opener;
    access->accessBookmarkData(bookmarkData, [c, opener, group, project, path, bookmarkData,
                                              self](const QUrl &url, bool stale) {
        // Nothing is opened, and finishProjectSetup() finds no asset: it reports the missing
        // video, or deletes the document if it has been closed.
        if (url.isEmpty() || c->assembly().activity().windowIsClosing()) {
            group->leave();
            return;
        }
        QByteArray data = bookmarkData;
        // A stale bookmark still led to the file but describes its old place. A fresh one is made,
        // and the project file is written again with just that entry replaced. The opening goes on
        // with the old reference if no fresh one could be made.
        if (stale) {
            const QByteArray fresh = BookmarkData::bookmarkDataWithURL(url);
            QVariantMap rewritten = project;
            rewritten.insert(QStringLiteral("fileURL"), fresh);
            if (!fresh.isEmpty() && KeyedArchiver::archiveRootObjectToFile(rewritten, path)) {
                data = fresh;
            } else {
                // The old file stays; the user can save the repaired reference.
                if (!fresh.isEmpty())
                    data = fresh;
                // The window may be touched on the main thread alone. Counting a change marks the
                // document as edited, so the user is offered the save that failed here.
                dispatchAsyncMain([self, path] {
                    qWarning("Could not rewrite the moved medium's reference in %s", qPrintable(path));
                    if (self)
                        self->updateChangeCount(true);
                });
            }
        }
        // Stored before the medium opens, so the reference is there when the opening asks for it.
        c->projectState().setPlayerBookmarkData(data);
        // Starts at 0, so wait() holds this queue until the opener signals that the medium is
        // ready. The wait depends on the opener's result: after a refusal there may be no signal,
        // and waiting would not end.
        const DispatchSemaphoreRef semaphore = DispatchSemaphore::create(0);
        if (opener->setupVideoPlayerWithURL(url, semaphore))
            semaphore->wait();
        group->leave();
    });
    // Runs on the main thread after the group has been left, whatever the outcome.
    group->notify(DispatchQueue::main(), [self] {
        if (self)
            self->finishProjectSetup();
    });
}

void Document::openDroppedProjectWithURL(const QUrl &url)
{
    // One opening at a time. m_droppedProjectFallback doubles as the sign that a dropped project
    // is on its way, so a second drop is ignored until the first has succeeded or been undone.
    if (m_closing || m_setupInFlight || m_droppedProjectFallback)
        return;
    // The project's state is loaded from the document's file once its medium is ready, so
    // the document is the project from the start; it is put back if the project fails.
    m_droppedProjectFallback = std::make_pair(m_fileURL, m_fileType);
    setFileURL(url);
    m_fileType = FileTypes::projectMimeType();
    if (m_videoController->outlets().importingVideoWindow)
        m_videoController->outlets().importingVideoWindow->open();
    // From here the outcome is decided by the fallback: restoreAfterDroppedProject() on failure,
    // the matching branch of finishProjectSetup() on success. Both end the importing sheet opened
    // above.
    setupProject();
}

void Document::restoreAfterDroppedProject(const QString &reason)
{
    // A copy, because the next line empties the member the values come from. The member is cleared
    // before the message is shown, so another project can be dropped from then on.
    const auto fallback = *m_droppedProjectFallback;
    m_droppedProjectFallback.reset();
    m_videoController->setVideoURLIsFromDocument(false);
    setFileURL(fallback.first);
    m_fileType = fallback.second;
    if (m_videoController->outlets().importingVideoWindow)
        m_videoController->outlets().importingVideoWindow->done(QDialog::Rejected);
    Alert::runAlert(this, tr("The video could not be opened."), reason);
}

void Document::finishProjectSetup()
{
    // Cleared before anything else: the failure path below closes the document, and
    // closeDocument() schedules the deletion just when this flag is off.
    m_setupInFlight = false;
    // The window was closed while its medium was opening. closeDocument() left the deletion to
    // this place; without it the hidden document would stay in memory.
    if (m_closing) {
        if (m_closed)
            deleteLater();
        return;
    }
    // No asset means the opening failed, whether the file was not found or was refused. The
    // playback's reason is preferred, and the general one is for a file that was not found, where
    // playback had nothing to report.
    if (!m_videoController->playerAsset()) {
        QString reason = m_videoController->playback().setupFailureReason();
        if (reason.isEmpty())
            reason = tr("The project's video was not found.");
        if (m_droppedProjectFallback) {
            restoreAfterDroppedProject(reason);
            return;
        }
        failSetup(reason);
        return;
    }
    // The dropped project has become the document. The change count is cleared because the window
    // now matches its file, and the library is not read again, as the window was already running.
    if (m_droppedProjectFallback) {
        m_droppedProjectFallback.reset();
        updateChangeCount(false);
        if (m_videoController->outlets().importingVideoWindow)
            m_videoController->outlets().importingVideoWindow->done(QDialog::Accepted);
        return;
    }
    updateMediaLibrary(true);
}

// Ends a document whose medium did not open. The log gets each report, the user sees one message,
// and the window closes. The same failure can come both as a result and as a notification, which
// is what m_failureShown is for.
void Document::failSetup(const QString &reason)
{
    qWarning("The video %s could not be opened: %s", qPrintable(m_fileURL.toLocalFile()), qPrintable(reason));
    if (!m_failureShown) {
        m_failureShown = true;
        // Has no parent window, because the window it is about closes right after.
        Alert::runAlert(nullptr, tr("The video could not be opened."), reason, openPanelWhenNoWindowRemains);
    }
    closeDocument();
}

void Document::videoSetupNotCompleted()
{
    // The notification carries no reason of its own, so playback is asked, with a general sentence
    // in case it has none.
    failSetup(m_videoController->playback().setupFailureReason().isEmpty() ? tr("The video could not be read.")
                                                                 : m_videoController->playback().setupFailureReason());
}

// Collects the files of the media library's folder and passes them to the library now, or parks
// them until the window is first active. `keepParkedWhenEmpty` says whether a list parked earlier
// survives when there is too little to show.
void Document::updateMediaLibrary(bool keepParkedWhenEmpty)
{
    const QString folder = m_libraryController->getAppSupportMediaLibraryPath();
    QList<QUrl> files;
    if (!folder.isEmpty()) {
        // One level of the folder is read. Hidden entries are left out, since they are not asked
        // for, and folders and bundles are skipped below.
        QDirIterator entries(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
        while (entries.hasNext()) {
            const QFileInfo entry = entries.nextFileInfo();
            if (!entry.isDir() && !entry.isBundle())
                files << QUrl::fromLocalFile(entry.absoluteFilePath());
        }
    }
    // None or a single file does not update the library. Two are enough.
    if (files.size() < 2) {
        if (!keepParkedWhenEmpty) {
            m_tempMediaArray.clear();
            m_documentNeedsUpdateMediaLibrary = false;
        }
        return;
    }
    if (m_windowIsKey) {
        m_libraryController->updateDataSourceWithURLsArray(files);
        return;
    }
    // Read again by windowDidBecomeKey(). A later call replaces the parked list; it does not add
    // to it.
    m_tempMediaArray = files;
    m_documentNeedsUpdateMediaLibrary = true;
}

void Document::windowDidBecomeKey()
{
    // Losing the focus does not take this back, as changeEvent() answers just the gain. After the
    // first activation new lists therefore go to the library at once.
    m_windowIsKey = true;
    if (m_documentNeedsUpdateMediaLibrary) {
        // The list is copied and the members are cleared before the library is called, so a second
        // activation during that call finds nothing left to do.
        const QList<QUrl> files = m_tempMediaArray;
        m_tempMediaArray.clear();
        m_documentNeedsUpdateMediaLibrary = false;
        m_libraryController->updateDataSourceWithURLsArray(files);
    }
}

void Document::windowDidResize()
{
    GLVideoController *c = m_videoController;
    // Outside timeline mode the stretching done in eventFilter() is enough. In timeline mode it is
    // enough too while the video keeps its least height; just when the window became too low for
    // that is the area laid out anew.
    if (!c->outlets().timelineButton || !c->outlets().timelineButton->isChecked())
        return;
    if (c->outlets().videoView && c->outlets().videoView->height() >= DocumentLayout::videoLeastHeight)
        return;
    const double titleH = c->outlets().videoTitleView ? c->outlets().videoTitleView->height() : 0.0;
    const double controlsH = c->outlets().videoControlsView ? c->outlets().videoControlsView->height() : 0.0;
    const double T = DocumentLayout::timelineModeHeight(m_contentView->height(), titleH, controlsH);
    c->detachAudioMeteringView(T);
    m_layout->placeTimelineMode(T, titleH, c->outlets().timelineBackgroundView, c->outlets().videoControlsView, c->outlets().videoView);
    if (c->outlets().timelineView) {
        double visible = 0.0;
        if (c->outlets().timelineScrollView) {
            visible = c->outlets().timelineScrollView->height();
            if (QScrollBar *bar = c->outlets().timelineScrollView->horizontalScrollBar(); bar && bar->isVisible())
                visible -= bar->height();
        }
        // The same rule as in BottomAreaLayout: the height of the rows, or the visible part of the
        // scroll view if that is larger, so a short timeline still fills its view.
        const double height = std::max(c->outlets().timelineView->calculateTotalHeight() + c->outlets().timelineView->frameHeight()
                                           + c->outlets().timelineView->frameHoffset(),
                                       visible);
        c->outlets().timelineView->resize(c->outlets().timelineView->width(), int(height));
    }
    // The slider follows the height chosen here. Left at its old value, it would make the area
    // jump at the next drag. A height of one and a half times the floor stands for 1.5.
    BottomAreaLayout::setTimelineVerticalZoomValue(c->outlets().timelineVerticalZoomSlider, T / DocumentLayout::timelineFloorHeight);
}

// ---- Closing ---------------------------------------------------------------------------

bool Document::isIdle() const
{
    return m_videoController->assembly().activity().isIdle();
}

bool Document::timelineShown() const
{
    return m_videoController->outlets().timelineButton && m_videoController->outlets().timelineButton->isChecked();
}

bool Document::windowShouldClose() const
{
    // A project still opening may close: its opening stops with the window.
    if (isIdle() || m_videoController->assembly().activity().projectIsOpening())
        return true;
    // A window that is busy with something else may close just while it holds no clips.
    return m_videoCompositionController->videoImages().isEmpty();
}

// Decides between refusing, asking and closing. The closing itself is done by closeDocument(),
// which hides the window instead of calling close(), so it does not lead back here.
void Document::closeEvent(QCloseEvent *event)
{
    if (m_closed) {
        event->accept();
        return;
    }
    // Refused while the window is busy, and while the question about unsaved changes is already on
    // the screen, so that a second click does not ask twice.
    if (!m_closing && (!windowShouldClose() || m_reviewingChanges)) {
        event->ignore();
        return;
    }
    // The event is refused for now and the question put up. If the answer allows it,
    // closeDocument() is called later from there, without another close event.
    if (!m_closing && isDocumentEdited()) {
        event->ignore();
        reviewChangesThenClose(nullptr);
        return;
    }
    event->accept();
    closeDocument();
}

bool Document::canRevertDocumentToSaved() const
{
    // There must be something to lose and a saved project to go back to; a movie opened directly
    // has no saved state and cannot be reverted.
    return isDocumentEdited() && m_fileURL.isLocalFile() && FileTypes::isProjectFile(m_fileURL.toLocalFile());
}

void Document::revertDocumentToSaved()
{
    if (!isIdle() || !canRevertDocumentToSaved())
        return;
    const QString name = QFileInfo(m_fileURL.toLocalFile()).fileName();
    QPointer<Document> self(this);
    Alert::runQuestion(this, tr("Do you want to revert to the most recently saved version of the document “%1”?").arg(name),
                       tr("Your current changes will be lost."), [self](bool revert) {
                           // The window may have started work or been saved while the question was up.
                           if (!self || !revert || self->m_closing || !self->isIdle() || !self->canRevertDocumentToSaved())
                               return;
                           QString reason;
                           const QString path = self->m_fileURL.toLocalFile();
                           const std::optional<QVariantMap> project = ProjectFile::readProject(path, &reason);
                           // The state is loaded only when the file could be read, so an
                           // unreadable file leaves the window with its edits. `reason` is filled
                           // by the reading alone and may be empty when the loading failed.
                           if (!project
                               || !self->m_videoController->projectState().loadDocumentStateFromDictionary(*project, self->m_fileURL)) {
                               Alert::runAlert(self, tr("The project could not be read."),
                                               unreadableProject(path, reason));
                               return;
                           }
                           // Zero, because the window now shows what the file holds.
                           self->updateChangeCount(false);
                       });
}

void Document::updateChangeCount(bool edited)
{
    // True adds one change; false means the document matches its file and starts again from 0.
    // Undo does not come through here: the constructor's handler takes one away itself.
    m_changeCount = edited ? m_changeCount + 1 : 0;
    setWindowModified(isDocumentEdited());
}

void Document::reviewChangesThenClose(std::function<void(bool closed)> done)
{
    // A running export keeps its window (and so the application) open.
    if (m_export && m_export->exporter().isExporting() && !m_closing) {
        Alert::runAlert(this, tr("A movie is being exported."),
                        tr("Stop the export or wait until it has finished, then try again."));
        if (done)
            done(false);
        return;
    }
    // A clean document closes at once without a question. One already closing is reported as
    // closed, and closeDocument() returns without doing anything for it.
    if (m_closing || !isDocumentEdited()) {
        closeDocument();
        if (done)
            done(true);
        return;
    }
    // A second request while the question is up is answered with false right away. The first
    // caller still gets its answer from the question.
    if (m_reviewingChanges) {
        if (done)
            done(false);
        return;
    }
    m_reviewingChanges = true;
    raise();
    activateWindow();
    const QString name = m_fileURL.isEmpty() ? tr("Untitled") : QFileInfo(m_fileURL.toLocalFile()).fileName();
    QPointer<Document> self(this);
    // The call returns while the question is up, and the rest happens in the block. `done` is held
    // by it and runs once on each of its paths, so a caller that waits for the answer, such as a
    // quitting application, is not left hanging.
    Alert::runSaveQuestion(this, tr("Do you want to save the changes made to the document “%1”?").arg(name),
                           tr("Your changes will be lost if you don't save them."),
                           [self, done](Alert::SaveAnswer answer) {
                               // A document deleted while the question was up counts as closed.
                               if (!self) {
                                   if (done)
                                       done(true);
                                   return;
                               }
                               // Saving needs a project that can be saved at this moment. If it
                               // cannot, the answer falls through to the lines below, where
                               // anything but "don't save" leaves the window open, as if the user
                               // had cancelled.
                               if (answer == Alert::SaveAnswer::Save && self->m_videoController->projectState().canSaveProject()) {
                                   // Stored before the save is started, since the save may pass
                                   // through a panel and ends in finishCloseAfterSave().
                                   // m_reviewingChanges stays set until then, so no second
                                   // question comes up during the save.
                                   self->m_closeAfterSave = [self, done](bool saved) {
                                       if (saved && self)
                                           self->closeDocument();
                                       if (done)
                                           done(saved);
                                   };
                                   self->saveDocument();
                                   return;
                               }
                               self->m_reviewingChanges = false;
                               const bool close = answer == Alert::SaveAnswer::DontSave;
                               if (close)
                                   self->closeDocument();
                               if (done)
                                   done(close);
                           });
}

// Called at the end of a save, written or failed, and when the save panel is cancelled. An
// ordinary save has no stored continuation, so just the flag is cleared.
void Document::finishCloseAfterSave(bool saved)
{
    m_reviewingChanges = false;
    // The continuation is taken out before it runs, so it cannot run twice, and one stored while
    // it runs is not lost.
    if (auto next = std::exchange(m_closeAfterSave, nullptr))
        next(saved);
}

// Takes the window down once. m_closing goes first, because closing popovers and clearing the
// player can lead back here. windowWillClose() needs the controllers, so it runs before any
// deletion is scheduled, and m_closed then tells unfinished work that it may delete the document.
void Document::closeDocument()
{
    if (m_closing)
        return;
    m_closing = true;
    windowWillClose();
    hide();
    m_closed = true;
    if (m_documentController)
        m_documentController->removeDocument(this);
    // Sent while the object still exists; the deletion comes in a later turn of the event loop.
    emit documentClosed();
    // Work still running for this window finishes first; its completion deletes the document.
    if (!m_setupInFlight)
        deleteLater();
}

void Document::windowWillClose()
{
    GLVideoController *c = m_videoController;
    // Set before the rest: work on other queues, such as the opening of a project's medium, asks
    // for this flag and stops.
    c->setWindowIsClosing(true);
    if (m_videoController->player())
        m_clock->pausePlayer();
    if (c->outlets().presetsWindow)
        c->outlets().presetsWindow->close();
    c->removeAllObservers();
    VideoCompositionController *v = m_videoCompositionController;
    v->popovers().closeVideoPopovers();
    // The rows' popover is reached through their view, which may be missing. Guarded pointers keep
    // the loop right if closing one popover deletes another.
    const QList<QPointer<QWidget>> popovers = {
        c->outlets().filterTimesView ? c->outlets().filterTimesView->popover : QPointer<QWidget>(), c->outlets().gotoTimePopover};
    for (const QPointer<QWidget> &popover : popovers)
        if (popover && popover->isVisible())
            popover->close();
    // Playback was paused above, and the player is cleared here ahead of the temporary folder, so
    // the files go after the player that may have used them.
    c->clearPlayer();
    clearTempFilesPath();
    // The rows still exist until the window is deleted. Without the controller and with empty
    // neighbours they have nothing left to call.
    if (c->outlets().filterTimesView)
        c->outlets().filterTimesView->videoController = nullptr;
    if (c->outlets().filterTimesView)
        c->outlets().filterTimesView->setNeighbours({});
    m_cutCompositionController->clearForegroundLayerOwner();
    v->clearForegroundLayerOwner();
    if (c->outlets().rgbParadePanel && c->outlets().rgbParadePanel->isVisible())
        c->outlets().rgbParadePanel->close();
    if (m_controlsPreviewPanel && PreviewPanel::sharedPreviewPanelIsVisible())
        PreviewPanel::sharedPreviewPanel()->orderOut();
}

QString Document::getAppSupportTempFilesPath() const
{
    // The path depends on the document's number, so emptying one window's folder leaves the files
    // of the others alone.
    return AppFolders::documentTempFilesPath(m_documentId);
}

void Document::clearTempFilesPath()
{
    AppFolders::emptyDocumentTempFiles(m_documentId);
}

// ---- Saving ----------------------------------------------------------------------------

bool Document::saveToURL(const QUrl &url, const QString &type)
{
    // The type may be given as the MIME type or as the bare extension. Such a save is written at
    // once, and the result says whether it worked.
    if (type == FileTypes::projectMimeType() || type == FileTypes::projectFileExtension()) {
        const bool written = m_videoController->projectState().saveDocumentStateToURL({url});
        if (!written)
            Alert::runAlert(this, tr("The project could not be saved."), url.toLocalFile());
        return written;
    }
    saveDocument();
    // False here means that nothing has been written to `url` yet: for another type the usual save
    // takes over, which may ask for a name and writes later.
    return false;
}

void Document::writeProject(const QVariantList &arguments)
{
    // The write was put off to a later turn, and the window may have closed since.
    if (m_closing || arguments.isEmpty())
        return;
    // The first argument is the file's URL, and a list of tags may follow it.
    const bool written = m_videoController->projectState().saveDocumentStateToURL(arguments);
    if (!written)
        Alert::runAlert(this, tr("The project could not be saved."), arguments.first().toUrl().toLocalFile());
    // Reported for a failure as well, so that a close waiting for this save is called off and the
    // window stays with its changes.
    finishCloseAfterSave(written);
}

void Document::didSaveToURL(const QUrl &url)
{
    // The document is the saved project from now on, even if it was opened as a movie or was
    // untitled; the next save goes to this file without asking.
    setFileURL(url);
    m_fileType = FileTypes::projectMimeType();
    updateChangeCount(false);
    setWindowIcon(applicationIcon());
}

void Document::saveDocument()
{
    // An untitled document has no place to write to, so it goes straight to the panel, and
    // saveDocumentAs() makes the tests that follow here.
    if (m_fileURL.isEmpty()) {
        saveDocumentAs();
        return;
    }
    if (!m_videoController->projectState().canSaveProject())
        return;
    if (m_clock->playerRate() != 0.0)
        m_clock->pausePlayer();
    if (FileTypes::isProjectFile(m_fileURL.toLocalFile())) {
        const QVariantList arguments{m_fileURL};
        // A delay of 0 lets the current event finish before the file is written. The URL is copied
        // into the arguments, so a change of the document's file in between does not redirect the
        // write.
        RunLoop::performAfterDelay(this, QStringLiteral("saveDocumentStateToURL"),
                                   [this, arguments] { writeProject(arguments); }, 0.0);
        return;
    }
    // The document is a movie. It is not written over; the user picks a project file for it.
    saveDocumentAs();
}

QFileDialog *Document::makeSavePanel()
{
    auto *panel = new DocumentProjectSavePanel(this, tr("Save Project"));
    panel->setObjectName(QStringLiteral("savePanel"));
    // The tags field below is put into the dialog's own grid, which the system's native panel does
    // not offer.
    panel->setOption(QFileDialog::DontUseNativeDialog);
    panel->setAcceptMode(QFileDialog::AcceptSave);
    panel->setNameFilters({tr("Ombrel project (*.%1)").arg(FileTypes::projectFileExtension())});
    // Qt adds this to a name without any suffix; a name that has another one is handled in the
    // panel's accept().
    panel->setDefaultSuffix(FileTypes::projectFileExtension());
    panel->setWindowModality(Qt::WindowModal);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    // Proposes the movie's name without its last suffix: "my.clip.mov" gives "my.clip".
    panel->selectFile(QFileInfo(m_videoController->assetURL().toLocalFile()).completeBaseName());
    // If the dialog is laid out differently there is no tags field, and tagsOfPanel() then returns
    // an empty list. The field spans the columns after its label.
    if (auto *grid = qobject_cast<QGridLayout *>(panel->layout())) {
        const int row = grid->rowCount();
        grid->addWidget(new QLabel(tr("Tags:"), panel), row, 0);
        auto *tags = new QLineEdit(panel);
        tags->setObjectName(QStringLiteral("tagsField"));
        tags->setPlaceholderText(tr("Comma-separated"));
        grid->addWidget(tags, row, 1, 1, grid->columnCount() - 1);
    }
    return panel;
}

QStringList Document::tagsOfPanel(const QFileDialog *panel)
{
    const auto *field = panel->findChild<QLineEdit *>(QStringLiteral("tagsField"));
    QStringList tags;
    // Spaces around a tag are dropped, and so are empty ones: "red, ,blue," gives "red" and
    // "blue".
    if (field)
        for (const QString &tag : field->text().split(',', Qt::SkipEmptyParts))
            if (!tag.trimmed().isEmpty())
                tags << tag.trimmed();
    return tags;
}

void Document::saveDocumentAs()
{
    if (!m_videoController->projectState().canSaveProject())
        return;
    if (m_clock->playerRate() != 0.0)
        m_clock->pausePlayer();
    QFileDialog *panel = makeSavePanel();
    m_currentSavePanel = panel;
    // Name and tags are read here, while the panel still exists; it is deleted when it closes. The
    // write then works on copies.
    connect(panel, &QFileDialog::accepted, this, [this, panel] {
        const QStringList chosen = panel->selectedFiles();
        // Counts as a cancelled save, so a close that waits for it is called off.
        if (chosen.isEmpty()) {
            finishCloseAfterSave(false);
            return;
        }
        const QString path = documentProjectPathForChosenPath(chosen.first());
        QVariantList arguments{QUrl::fromLocalFile(path)};
        const QStringList tags = tagsOfPanel(panel);
        if (!tags.isEmpty())
            arguments << tags;
        RunLoop::performAfterDelay(this, QStringLiteral("saveDocumentStateToURL"),
                                   [this, arguments] { writeProject(arguments); }, 0.0);
    });
    // Without this, cancelling the panel would leave m_reviewingChanges set, and the window could
    // no longer be closed.
    connect(panel, &QFileDialog::rejected, this, [this] { finishCloseAfterSave(false); });
    // open() returns at once; the answer comes through the two connections above, which therefore
    // have to be made first.
    panel->open();
}

// ---- Adding a movie ------------------------------------------------------------------------

void Document::addVideoToCompositionWithURL(const QUrl &url, const QByteArray &bookmark)
{
    VideoCompositionController *v = m_videoCompositionController;
    // With clips present the movie becomes one more of them, and the document keeps its file. An
    // empty composition takes the longer way below, where the movie is opened as the window's
    // medium and the document takes its name.
    if (!v->videoImages().isEmpty()) {
        const QVariantList arguments{url, false, false};
        RunLoop::performAfterDelay(this, QStringLiteral("addVideo"), [v, arguments] { v->addVideo(arguments); }, 0.0);
        return;
    }
    QPointer<Document> self(this);
    dispatchAsyncMain([self, url, bookmark] {
        if (!self || self->m_closing)
            return;
        GLVideoController *c = self->m_videoController;
        MediumOpener *opener = self->m_opener;
        const DispatchSemaphoreRef semaphore = DispatchSemaphore::create(0);
        // Refused at once: neither the sheet nor m_setupInFlight has been touched yet, so there is
        // nothing to undo.
        if (!opener->setupVideoPlayerWithURL(url, semaphore)) {
            // The window stays as it was; the user learns why the movie was refused.
            Alert::runAlert(self, tr("The video could not be opened."), c->playback().setupFailureReason());
            return;
        }
        if (c->outlets().importingVideoWindow)
            c->outlets().importingVideoWindow->open();
        // Keeps a window closed during the import from being deleted until the block at the end
        // has run.
        self->m_setupInFlight = true;
        // The waiting is done on a queue of its own, because the main thread has to go on drawing
        // the window and its sheet. The result is brought back to the main thread before any view
        // is touched.
        const DispatchQueueRef queue = DispatchQueue::create(QStringLiteral("Importing queue"));
        queue->async([semaphore, self, url, bookmark] {
            semaphore->wait();
            dispatchAsyncMain([self, url, bookmark] {
                if (!self)
                    return;
                // Cleared first, as in finishProjectSetup(), and a document closed in the meantime
                // is deleted here for the same reason.
                self->m_setupInFlight = false;
                if (self->m_closing) {
                    if (self->m_closed)
                        self->deleteLater();
                    return;
                }
                GLVideoController *controller = self->m_videoController;
                // Without a player the import failed, and the document keeps its old file and
                // title. With one, it takes the movie's file and counts as unedited. The bookmark
                // goes to the first clip, if one was given and the clip exists.
                if (self->m_videoController->player()) {
                    const QList<VideoImageRef> &clips = self->m_videoCompositionController->videoImages();
                    if (!bookmark.isEmpty() && !clips.isEmpty() && clips.first())
                        clips.first()->bookmarkData = bookmark;
                    self->setFileURL(url);
                    self->m_fileType = typeOfPath(url.toLocalFile());
                    self->updateChangeCount(false);
                }
                // The sheet is ended after a failure as well, or it would go on blocking the
                // window.
                if (controller->outlets().importingVideoWindow)
                    controller->outlets().importingVideoWindow->done(QDialog::Accepted);
            });
        });
    });
}

// ---- Library preview ---------------------------------------------------------------------

bool Document::startAccessingSecurityScopedResource(const QUrl &url)
{
    // There is nothing to acquire here: the answer is whether the path names a readable regular
    // file. stopAccessingSecurityScopedResource() accordingly has nothing to give back, but the
    // calls are kept in pairs.
    const QFileInfo file(url.toLocalFile());
    return file.isFile() && file.isReadable();
}

void Document::stopAccessingSecurityScopedResource(const QUrl &)
{
}

void Document::quickLookWithNotification(const QObject *object)
{
    // The request itself lies in the library controller's quickLookURL; the notification merely
    // says that there is one. An empty URL means there is nothing to show.
    if (!object || object != m_libraryController || m_libraryController->quickLookURL.isEmpty())
        return;
    // A request while the panel is visible closes it, so the same command shows and hides the
    // preview. The URL is cleared in both cases, so that a request is used once.
    if (PreviewPanel::sharedPreviewPanelIsVisible()) {
        PreviewPanel::sharedPreviewPanel()->orderOut();
        m_libraryController->quickLookURL.clear();
        return;
    }
    const QUrl url = m_libraryController->quickLookURL;
    m_quickLookItems.clear();
    m_quickLookItems << QuickLookItem(url);
    m_quickLookPanelNeedsStopAccessingResource = false;
    m_quickLookURL = url;
    m_libraryController->quickLookURL.clear();
    if (!startAccessingSecurityScopedResource(url)) {
        m_quickLookURL.clear();
        return;
    }
    // The flags are set before the panel is shown, because endPreviewPanelControl() relies on them
    // when the panel reports its end.
    m_quickLookPanelNeedsStopAccessingResource = true;
    m_controlsPreviewPanel = true;
    QPointer<Document> self(this);
    // The panel is shared and can outlive this document, hence the guarded pointer.
    PreviewPanel::sharedPreviewPanel()->showURL(url, [self] {
        if (self)
            self->endPreviewPanelControl();
    });
}

void Document::endPreviewPanelControl()
{
    m_controlsPreviewPanel = false;
    // The flag pairs one stop with one start, so a second call of this function does nothing to
    // the resource.
    if (m_quickLookPanelNeedsStopAccessingResource)
        stopAccessingSecurityScopedResource(m_quickLookURL);
    m_quickLookURL.clear();
    m_quickLookPanelNeedsStopAccessingResource = false;
}
