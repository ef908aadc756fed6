#pragma once

#include <QHash>
#include <QKeySequence>
#include <QList>
#include <QFileDialog>
#include <QMainWindow>
#include <QPointer>
#include <QSize>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

#include "app/QuickLookItem.h"

class QScrollArea;
class CutCompositionController;
class DocumentController;
class DocumentLayout;
class MediumOpener;
class PlaybackClock;
class GLVideoController;
class WindowDrawing;
class ImageBrowserController;
class LibraryBrowserController;
class VideoViewDrops;
class QAction;

class QMenu;
class QWidget;
class UndoManager;
class VideoCompositionController;
class WindowExport;

// One open document and its window: an untitled project, a movie or audio file, or a
// saved project. The document keeps no media, composition or effect state of its own;
// it sets its window up, hands the medium to the window's playback controller, saves the
// project through it, forwards the document menus to the controllers that own the work
// and enables them by the window's state.
//
// The window is built in code; its views carry the outlet names as object names, and
// DocumentLayout says where its regions stand. The document's commands are one table
// (DocumentCommands.cpp) that builds the menus, enables their items and runs them.
class Document : public QMainWindow
{
    Q_OBJECT

public:
    // The neighbours a window is made with; any left empty gets its default.
    struct Controllers
    {
        GLVideoController *videoController = nullptr;
        VideoCompositionController *videoCompositionController = nullptr;
        CutCompositionController *cutCompositionController = nullptr;
        LibraryBrowserController *libraryController = nullptr;
        ImageBrowserController *imagesBrowserController = nullptr;
        // The opening of the window's medium; empty: the video controller's own.
        MediumOpener *opener = nullptr;
        // The clock and transport of the window's player (not owned); empty: the video
        // controller's playback engine.
        PlaybackClock *clock = nullptr;
    };
    using ControllersMaker = std::function<Controllers()>;

    // A document for `url` (empty: untitled). The document owns the given controllers.
    explicit Document(const QUrl &url = QUrl());
    Document(const QUrl &url, Controllers controllers);
    ~Document() override;

    // How new documents get their controllers (tests install fakes); empty: the defaults.
    static void setControllersMaker(ControllersMaker maker);

    // ---- Opening --------------------------------------------------------------------------

    // Opens `url` as a document and sets its window up, or brings the window of the
    // already open document for the same file to the front. Null when nothing opened.
    static Document *completeOpeningOfDocumentURL(const QUrl &url);
    // Makes completeOpeningOfDocumentURL the shared document controller's opener.
    static void installAsDocumentOpener();
    // A new untitled project window.
    static Document *openUntitledDocument();
    // The open document whose file is `url` (same canonical path), or null.
    static Document *documentForURL(const QUrl &url);
    // The application's icon, also the project windows' icon.
    static QIcon applicationIcon();

    // ---- What the application shell asks (AppDelegate, DocumentController) ---------------

    // The project file; empty for an untitled window.
    QUrl fileURL() const { return m_fileURL; }
    // Gives `item` a fresh submenu listing the document's markers, parented to the item's
    // menu; the submenu it replaces is deleted.
    void updateAppMarkersMenuFrom(QAction *item);
    // Closes the document once the user has had a say about its unsaved changes; `done`
    // runs once, with true when it has closed. An edited document asks whether to save its
    // changes first: Save closes once the project is written (through the save panel when it
    // has no project file yet), Don't Save closes at once, Cancel keeps it open.
    void reviewChangesThenClose(std::function<void(bool closed)> done);

    // Joins the shared document controller's list until the document closes.
    void registerWithDocumentController();
    void setFileURL(const QUrl &url);
    QString fileType() const { return m_fileType; }
    // Whether the window's work differs from what was last saved (or opened): each undo
    // step made or redone counts one change, each undone counts one back.
    bool isDocumentEdited() const { return m_changeCount != 0; }
    // true: one more change; false: the work is what was saved.
    void updateChangeCount(bool edited);
    UndoManager *undoManager() const { return m_undoManager; }

    GLVideoController *videoController() const { return m_videoController; }
    // The opening of the window's medium: the video controller's unless the document was
    // given one of its own.
    MediumOpener *mediumOpener() const { return m_opener; }
    VideoCompositionController *videoCompositionController() const { return m_videoCompositionController; }
    LibraryBrowserController *libraryController() const { return m_libraryController; }
    // The window's movie exports and stills.
    WindowExport *windowExport() const { return m_export.get(); }

    // ---- Set-up and close ----------------------------------------------------------------

    void windowControllerDidLoadNib();
    static void modifySliderSizeOfView(QWidget *view);
    static void disableViewsOfView(QWidget *view);
    void videoSetupNotCompleted();
    // Closes the document and its window without asking (a failed set-up, the window's
    // own close once allowed).
    void closeDocument();
    bool isClosing() const { return m_closing; }

    void windowDidResize();
    void windowDidBecomeKey();
    void windowDidBecomeMain() { windowDidBecomeKey(); }
    bool windowShouldClose() const;
    void windowWillClose();

    QString getAppSupportTempFilesPath() const;
    void clearTempFilesPath();

    bool documentNeedsUpdateMediaLibrary() const { return m_documentNeedsUpdateMediaLibrary; }
    QList<QUrl> tempMediaArray() const { return m_tempMediaArray; }
    // Whether the window is idle: controls enabled, nothing working.
    bool isIdle() const;
    bool timelineShown() const;

    // ---- Reading and saving --------------------------------------------------------------

    // Whether the file can be opened at all: a regular file with a first byte; otherwise
    // false, with `reason` saying why (a folder, a pipe, a device, missing, empty).
    bool readFromURL(const QUrl &url, QString *reason = nullptr) const;
    // Saves as `type`: a project is written; any other type is handed to saveDocument()
    // and the save counts as cancelled (false).
    bool saveToURL(const QUrl &url, const QString &type);
    void saveDocument();
    void saveDocumentAs();
    // The project writer reports a successful save.
    void didSaveToURL(const QUrl &url);
    // Whether there is a saved project to go back to, and changes made since.
    bool canRevertDocumentToSaved() const;
    // Asks, then reads the saved project back into the window: the changes since are lost,
    // undo history and all. Nothing when the window is busy or there is nothing to go back to.
    void revertDocumentToSaved();
    // Runs the project write of `arguments` ([URL, tags]) and tells the user when it fails.
    void writeProject(const QVariantList &arguments);

    // ---- Menus ----------------------------------------------------------------------------

    // The document's menu items, by their action name ("saveDocument", "copyVideoFrom" …).
    QAction *menuItem(const QString &action) const { return m_menuItems.value(action); }
    bool validateMenuItem(const QAction *item) const;
    // Whether the command is enabled in the window's state; a name that is not one of the
    // document's commands is not the document's to refuse.
    bool validateAction(const QString &action) const;
    // Runs a menu item's command after checking it as its menu would.
    void performMenuItem(QAction *item);

    // The commands (their effects are the controllers').
    void undoWithValidation();
    void redoWithValidation();
    void addBlackFramesToStartCompositionFrom();
    void addBlackFramesToEndCompositionFrom();
    void addBlackFramesToCurrentTimelineTimeFrom();
    void updateLibraryZoom(QAction *item);
    void writeFrameToURLFrom();
    // The export save panel (DocumentExport.cpp): for the whole composition, or for the range
    // selected on the frames strip. Nothing without a player.
    void exportDocumentAs();
    void saveDocumentWithCurrentTimeRange();
    // Makes the chosen movie the window's medium, or appends it as a clip; `bookmark`, when
    // not empty, becomes the first clip's (a library item's source).
    void addVideoToCompositionWithURL(const QUrl &url, const QByteArray &bookmark = QByteArray());
    // A project file dropped onto a window without clips: the window becomes that project
    // (its file URL and type set before its medium opens); when it cannot, the window says
    // why and stays as it was.
    void openDroppedProjectWithURL(const QUrl &url);
    // The import command with its chooser; `chosen` stands in for the panel in tests.
    void runImportCommand(const QString &action, const std::optional<QList<QUrl>> &chosen = std::nullopt);

    // The panels, made for their command (shown by it; tests fill them in).
    QFileDialog *makeSavePanel();
    QFileDialog *makeFramePanel();
    static QFileDialog *makeImportPanel(const QString &action, QWidget *parent = nullptr);
    // The panel shown last by Save As or the frame command.
    QFileDialog *currentSavePanel() const { return m_currentSavePanel; }

    struct ChooserSpec
    {
        QString title;
        QString message;
        enum Types { Audiovisual, Cube, Images } types;
        bool multiple;
    };
    // The chooser of an importing command; none for other commands.
    static std::optional<ChooserSpec> chooserSpec(const QString &action);

    // ---- Library preview -----------------------------------------------------------------

    void quickLookWithNotification(const QObject *object);
    void endPreviewPanelControl();
    QList<QuickLookItem> quickLookItems() const { return m_quickLookItems; }
    QUrl quickLookURL() const { return m_quickLookURL; }

    // Window parts tests and the layout read.
    QWidget *contentView() const { return m_contentView; }

signals:
    // After the window has gone (its document is closed).
    void documentClosed();

protected:
    // The file's access scope while the preview shows it (nothing to open on Linux
    // beyond checking the file can be read).
    virtual bool startAccessingSecurityScopedResource(const QUrl &url);
    virtual void stopAccessingSecurityScopedResource(const QUrl &url);

    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // One row of the command table: the command's menu and place in it, its identifier (the
    // menu item's object name), title and shortcut, when it is enabled and what it runs.
    struct Command
    {
        enum Menu { File, Edit, Composition, Effects, Library };
        Menu menu;
        // A separator goes before the item.
        bool startsGroup = false;
        QString identifier;
        QString title;
        QKeySequence shortcut = {};
        // Empty: always enabled.
        bool (*enabledWhen)(const Document &document) = nullptr;
        // Empty: the item does nothing yet (its work has not landed) or holds a submenu.
        void (*run)(Document &document, QAction *item) = nullptr;
        // Brings the item up to date each time its menu opens.
        void (*refresh)(Document &document, QAction *item) = nullptr;
        // A command that imports: the chooser it shows and what it does with the files chosen
        // (`identifier` names any work it leaves for later).
        std::optional<ChooserSpec> chooser = {};
        void (*import)(Document &document, const QString &identifier, const QList<QUrl> &chosen) = nullptr;
    };
    // The document's commands in menu order, and one of them by identifier (null: none).
    static const QList<Command> &commands();
    static const Command *commandNamed(const QString &identifier);

    // The window, built in steps from the top left; the sheets and the menus.
    void buildWindow();
    void buildContentView();
    void buildTitleBar();
    void buildVideoView();
    void buildControlsBar();
    void buildEffectsStrip();
    void buildClipButtons();
    void layOutEffectsBar();
    void buildFramesStrip();
    void buildBottomAreaLayout();
    void buildTimelineArea();
    void buildAudioMeter();
    void buildRightColumn();
    void buildGotoTimePopover();
    void buildProjectSettingsSheet();
    void buildImportingSheet();
    void buildMenus();
    void addCommandItems(QMenu *menu, Command::Menu which);
    void enableItemsWhenShown(QMenu *menu);

    void runCommand(const Command &command, QAction *item);
    // Runs `work` on a later turn of the event loop, as the command `item` asked for.
    void performLater(const QAction *item, std::function<void()> work);
    void setupUntitled();
    void setupMovie();
    void setupProject();
    void updateMediaLibrary(bool keepParkedWhenEmpty);
    void finishProjectSetup();
    // A dropped project failed: the window goes back to what it was and says why.
    void restoreAfterDroppedProject(const QString &reason);
    void failSetup(const QString &reason);
    // The black frames as a new clip at `index`, once they have loaded; `placing` makes room
    // for them in that turn (see ClipLoading::blackFramesPlacing).
    void addBlackFramesAtIndex(qsizetype index, std::function<void()> placing = {});
    static QStringList tagsOfPanel(const QFileDialog *panel);
    // The close a review's Save waits for: it goes on (or not) once the save is done.
    void finishCloseAfterSave(bool saved);

    QUrl m_fileURL;
    QString m_fileType;
    QString m_documentId;
    UndoManager *m_undoManager = nullptr;
    GLVideoController *m_videoController = nullptr;
    VideoCompositionController *m_videoCompositionController = nullptr;
    CutCompositionController *m_cutCompositionController = nullptr;
    LibraryBrowserController *m_libraryController = nullptr;
    ImageBrowserController *m_imagesBrowserController = nullptr;
    MediumOpener *m_opener = nullptr;
    std::unique_ptr<MediumOpener> m_ownOpener;
    PlaybackClock *m_clock = nullptr;
    std::unique_ptr<WindowExport> m_export;
    std::unique_ptr<WindowDrawing> m_drawing;

    QWidget *m_contentView = nullptr;
    std::unique_ptr<DocumentLayout> m_layout;
    QPointer<QScrollArea> m_framesScrollView;
    // Files dropped onto the video view (store/VideoViewDrops).
    std::unique_ptr<VideoViewDrops> m_videoDrops;
    // While a dropped project opens: the file URL and type to put back when it fails.
    std::optional<std::pair<QUrl, QString>> m_droppedProjectFallback;
    // The content size the regions were last laid out for. A hidden widget's first resize
    // event comes without its old size, so the menu bar's share of the window would otherwise
    // never reach the regions and the bottom area would run below the window.
    QSize m_laidOutContentSize;
    QHash<QString, QAction *> m_menuItems;

    bool m_documentNeedsUpdateMediaLibrary = false;
    QList<QUrl> m_tempMediaArray;
    bool m_windowIsKey = false;
    bool m_setUp = false;
    bool m_closing = false;
    bool m_closed = false;
    bool m_setupInFlight = false;
    bool m_failureShown = false;
    int m_changeCount = 0;
    // While the save question is up or its save runs: what to do once it is done.
    bool m_reviewingChanges = false;
    std::function<void(bool saved)> m_closeAfterSave;

    QList<QuickLookItem> m_quickLookItems;
    QUrl m_quickLookURL;
    bool m_quickLookPanelNeedsStopAccessingResource = false;
    bool m_controlsPreviewPanel = false;
    QPointer<QFileDialog> m_currentSavePanel;
    QPointer<DocumentController> m_documentController;
};
