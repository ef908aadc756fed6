#pragma once

// Shows a file in the desktop's file manager ("Show in File Manager…"): the file manager is
// asked over D-Bus to open the file's folder with the file selected
// (org.freedesktop.FileManager1.ShowItems, with the file's URI); when no file manager
// answers that, the file's folder is opened by the desktop (QDesktopServices). The path is
// only ever handed on as a URI: it never goes into a command line.
//
// The two ways are functions, so that tests can stand in for the desktop.

#include <QString>
#include <QUrl>

#include <functional>

class FileViewer
{
public:
    // Asks the file manager to show the item at `uri`; calls `done` exactly once with
    // whether it did, now or later (on the thread's event loop).
    using ShowItems = std::function<void(const QString &uri, std::function<void(bool shown)> done)>;
    // Opens `folder` in whatever the desktop opens folders with; false when nothing could.
    using OpenFolder = std::function<bool(const QUrl &folder)>;

    FileViewer(ShowItems showItems, OpenFolder openFolder);
    // The desktop's: the session bus's org.freedesktop.FileManager1 and QDesktopServices.
    static FileViewer desktop();

    // Shows the file or folder at `path` (made absolute). False, and nothing asked, when
    // nothing is there; true once the file manager has been asked, the folder being opened
    // instead if it then says no.
    bool reveal(const QString &path) const;

private:
    ShowItems m_showItems;
    OpenFolder m_openFolder;
};

// FileViewer::desktop().reveal(path).
bool revealInFileManager(const QString &path);
