#pragma once

#include <QColor>
#include <QObject>
#include <QStringList>

#include <memory>
#include <optional>

class QAction;
class QMenu;
class QMenuBar;
class PreferencesWindow;

// The application's delegate: the start-up sequence, the per-user folders, the
// preferences (kept in the user defaults, QSettings), the preferences window, the
// application menus and the markers submenu of the composition menu. It holds no
// document state.
//
// Preferences are stored as soon as they change, not only when the program ends, so that
// a program that does not end normally loses none of them.
class AppDelegate : public QObject
{
    Q_OBJECT

public:
    // Makes the shared document controller, the preferences window and the menus.
    explicit AppDelegate(QObject *parent = nullptr);
    ~AppDelegate() override;

    // The delegate of the running application: the first one made that still exists.
    static AppDelegate *applicationDelegate();

    // The whole start-up in order, as the event loop would run it: awakeFromNib,
    // applicationWillFinishLaunching, the files handed over on the command line, then
    // applicationDidFinishLaunching (which queues openNewDocumentIfNeeded).
    void launch(const QStringList &files = {});

    // Start-up steps.
    void awakeFromNib();
    void applicationWillFinishLaunching();
    void applicationDidFinishLaunching();
    void applicationWillTerminate();
    bool applicationShouldTerminateAfterLastWindowClosed() const { return false; }
    // A launch without files while the program runs.
    bool applicationShouldHandleReopen(bool hasVisibleWindows);
    // Whether any window of the program is on screen.
    static bool hasVisibleWindows();
    // Whether the user still has something of the program before them: a document, the
    // Open panel, a message or the preferences window.
    bool somethingIsOpen() const;

    // Files the shell asks the program to open. Only the first of several is opened; a
    // file that is neither media nor a project opens nothing, is reported to the user with
    // the reason and counts as not handled (false); once the user has read the message the
    // Open panel follows when no window is open.
    bool applicationOpenFile(const QString &path);
    // Why `path` cannot be opened, for the user ("“name” was not found." …).
    static QString reasonFileCannotBeOpened(const QString &path);
    bool applicationOpenFiles(const QStringList &paths);

    void setAppSupportDir();
    void setupDefaultValues();
    // Shows the Open panel when no document is open and no file was handed over; while the
    // user still reads why a handed-over file was refused, the panel waits for that.
    void openNewDocumentIfNeeded();

    void openPreferencesWindowFrom(QObject *sender);
    // The action of every control of the preferences window.
    void updatePreferencesFrom(QObject *sender);
    // Fills the markers submenu when the composition menu opens.
    void menuWillOpen(QMenu *menu);

    // Properties. Setters of the stored ones write their user-defaults key at once;
    // an empty optional removes the key, which then reads back as its default.
    bool openFile() const { return m_openFile; }
    unsigned libraryZoom() const { return m_libraryZoom; }
    void setLibraryZoom(unsigned zoom) { m_libraryZoom = zoom; }

    unsigned outputVideoFormat() const { return m_outputVideoFormat; }
    unsigned outputVideoSize() const { return m_outputVideoSize; }
    unsigned videoQuality() const { return m_videoQuality; }
    unsigned audioQuality() const { return m_audioQuality; }
    unsigned outputColorSpace() const { return m_outputColorSpace; }
    void setOutputVideoFormat(unsigned index);
    void setOutputVideoSize(unsigned index);
    void setVideoQuality(unsigned index);
    void setAudioQuality(unsigned index);
    void setOutputColorSpace(unsigned index);
    // The folder the export panel showed when it last closed: the next one opens there
    // (empty: none yet). Kept across launches.
    QString lastExportFolder() const;
    void setLastExportFolder(const QString &folder);

    std::optional<bool> preferencesWantsCustomSettings() const { return m_preferencesWantsCustomSettings; }
    std::optional<double> preferencesFPS() const { return m_preferencesFPS; }
    std::optional<unsigned> preferencesWidth() const { return m_preferencesWidth; }
    std::optional<unsigned> preferencesHeight() const { return m_preferencesHeight; }
    QColor preferencesColor() const { return m_preferencesColor; }
    std::optional<unsigned> preferencesColorSpace() const { return m_preferencesColorSpace; }
    std::optional<unsigned> preferencesPreviewMaxSize() const { return m_preferencesPreviewMaxSize; }
    std::optional<bool> preferencesTimelineMouseMoved() const { return m_preferencesTimelineMouseMoved; }
    void setPreferencesWantsCustomSettings(std::optional<bool> value);
    void setPreferencesFPS(std::optional<double> value);
    void setPreferencesWidth(std::optional<unsigned> value);
    void setPreferencesHeight(std::optional<unsigned> value);
    void setPreferencesColor(const QColor &color);
    void setPreferencesColorSpace(std::optional<unsigned> value);
    void setPreferencesPreviewMaxSize(std::optional<unsigned> value);
    void setPreferencesTimelineMouseMoved(std::optional<bool> value);

    // Outlets.
    PreferencesWindow *preferencesWindow() const { return m_preferencesWindow.get(); }
    QMenuBar *menuBar() const { return m_menuBar.get(); }
    QMenu *fileMenu() const { return m_fileMenu; }
    QMenu *compositionMenu() const { return m_compositionMenu; }
    QAction *markersAppMenuItem() const { return m_markersAppMenuItem; }

signals:
    // Nothing is left open (somethingIsOpen()) once the Open panel was cancelled, the last
    // document closed or the preferences window closed. A program without a window shows
    // nowhere on this desktop (no dock, no menu bar of its own), so it ends then: the
    // program's main() quits on this.
    void nothingLeftOpen();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildMenus();
    // Looks after the current pass of the event loop, so that a panel or a message that
    // follows at once still counts.
    void endSoonIfNothingIsOpen();
    void writeAllDefaults();

    bool m_openFile = false;
    // Messages about refused files still on screen.
    int m_refusalsShown = 0;
    unsigned m_libraryZoom = 2;
    unsigned m_outputVideoFormat = 0;
    unsigned m_outputVideoSize = 0;
    unsigned m_videoQuality = 1;
    unsigned m_audioQuality = 2;
    unsigned m_outputColorSpace = 0;
    std::optional<bool> m_preferencesWantsCustomSettings;
    std::optional<double> m_preferencesFPS;
    std::optional<unsigned> m_preferencesWidth;
    std::optional<unsigned> m_preferencesHeight;
    QColor m_preferencesColor = Qt::black;
    std::optional<unsigned> m_preferencesColorSpace;
    std::optional<unsigned> m_preferencesPreviewMaxSize;
    std::optional<bool> m_preferencesTimelineMouseMoved;

    std::unique_ptr<PreferencesWindow> m_preferencesWindow;
    std::unique_ptr<QMenuBar> m_menuBar;
    QMenu *m_fileMenu = nullptr;
    QMenu *m_compositionMenu = nullptr;
    QAction *m_markersAppMenuItem = nullptr;
};
