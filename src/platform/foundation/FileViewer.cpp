/*
 * Turns an existing item's path into file URLs and tries two injected functions in turn: one asks
 * for the item to be shown, the other opens its folder when the first is missing or reports
 * failure. The first answers through a callback, so reveal may return before the outcome is known.
 * desktop() supplies the D-Bus call and QDesktopServices as the pair.
 */
#include "platform/foundation/FileViewer.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>

namespace fileviewer {

// A file manager started by the bus to answer may take a few seconds to come up; past this
// the folder is opened instead.
constexpr int kShowItemsTimeoutMs = 10000;

void showItemsOverDBus(const QString &uri, std::function<void(bool)> done)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        done(false);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{uri} << QString();
    // Asynchronous: the window stays responsive while the file manager starts.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kShowItemsTimeoutMs), QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [done = std::move(done)](QDBusPendingCallWatcher *finished) {
                         done(!finished->isError());
                         // Deleted later because the watcher is still emitting the signal that
                         // runs this handler.
                         finished->deleteLater();
                     });
}

} // namespace fileviewer

FileViewer::FileViewer(ShowItems showItems, OpenFolder openFolder)
    : m_showItems(std::move(showItems)), m_openFolder(std::move(openFolder))
{
}

FileViewer FileViewer::desktop()
{
    return FileViewer(fileviewer::showItemsOverDBus, [](const QUrl &folder) { return QDesktopServices::openUrl(folder); });
}

bool FileViewer::reveal(const QString &path) const
{
    const QFileInfo item(path);
    // exists() follows links, so a broken link needs the second test to count as an item.
    if (path.isEmpty() || (!item.exists() && !item.isSymLink()))
        return false;
    // Cleaning drops a trailing slash: "/a/b/" becomes "/a/b", whose folder is then "/a" and not
    // "/a/b".
    const QString absolute = QDir::cleanPath(item.absoluteFilePath());
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(absolute).absolutePath());
    // The callback holds its own copy, since the answer may come after this object is gone, as
    // with the temporary in revealInFileManager.
    const OpenFolder openFolder = m_openFolder;
    if (!m_showItems) {
        if (openFolder)
            openFolder(folder);
        return true;
    }
    m_showItems(QUrl::fromLocalFile(absolute).toString(QUrl::FullyEncoded), [openFolder, folder](bool shown) {
        if (!shown && openFolder)
            openFolder(folder);
    });
    return true;
}

bool revealInFileManager(const QString &path)
{
    return FileViewer::desktop().reveal(path);
}
