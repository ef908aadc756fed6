// The media library's store: the folder, its file names and its index, the import, the
// rebuild from the folder, renewed bookmarks, removals and the other windows kept in step.

#include "store/LibraryBrowserController.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeDatabase>
#include <QSaveFile>
#include <QThread>

#include <algorithm>
#include <set>

#include "composition/ReversedFileIndex.h"
#include "controls/Alert.h"
#include "platform/foundation/AppFolders.h"
#include "platform/foundation/BookmarkData.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/FileTypes.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RegularFile.h"
#include "platform/image/TiffEncoder.h"
#include "platform/media/URLAsset.h"
#ifdef OMBREL_HAVE_SCENE
#include "platform/scene/Scene.h"
#endif

namespace librarystore {

const QString kSynchronizeLibrary = QStringLiteral("synchronizeDocumentLibrary");
const QString kIndexName = QStringLiteral("paths");
const QString kDamagedIndexName = QStringLiteral("paths.damaged");
// The index can hold two entries for one library file: "mLibrary_3.tiff" maps to the bookmark
// bytes of the source, and "mLibrary_3.tiff.type" to the number of its kind.
const QString kTypeSuffix = QStringLiteral(".type");

QString kindKey(const QString &name)
{
    return name + kTypeSuffix;
}

// The library file an index key belongs to: the name itself, or a kind key without ".type".
QString fileNameOfKey(const QString &key)
{
    return key.endsWith(kTypeSuffix) ? key.chopped(kTypeSuffix.size()) : key;
}

// Whatever exists and is not a folder passes, a pipe or a device included. A dangling link does
// not, because QFileInfo follows links.
bool isPlainFile(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}

// Two paths name the same file: compared as canonical paths when both exist.
bool sameFile(const QString &a, const QString &b)
{
    // A bookmark that cannot be resolved comes in here as an empty path. Two empty paths would
    // compare equal below, so unrelated items with lost sources would count as one file.
    if (a.isEmpty() || b.isEmpty())
        return false;
    const QString ca = QFileInfo(a).canonicalFilePath();
    const QString cb = QFileInfo(b).canonicalFilePath();
    // canonicalFilePath is empty for a file that does not exist, so links are seen through when
    // both files are there. Otherwise just the absolute spellings are compared.
    if (!ca.isEmpty() && !cb.isEmpty())
        return ca == cb;
    return QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
}

// Pictures decodable by the image reader, as their MIME types.
bool isReadableImage(const QString &path)
{
    static const QList<QByteArray> types = QImageReader::supportedMimeTypes();
    const QByteArray type = QMimeDatabase().mimeTypeForFile(path).name().toLatin1();
    return types.contains(type);
}

bool isSceneFile(const QString &path)
{
#ifdef OMBREL_HAVE_SCENE
    return Scene::isSceneFile(path);
#else
    (void)path;
    return false;
#endif
}

bool isAudioFile(const QString &path)
{
    return QMimeDatabase().mimeTypeForFile(path).name().startsWith(QLatin1String("audio/"));
}

// The rest of `from` written to `target`, atomically.
bool copyFile(RegularFile &from, const QString &target)
{
    QFile in;
    QSaveFile out(target);
    if (!from.handTo(in) || !out.open(QIODevice::WriteOnly))
        return false;
    char piece[64 * 1024];
    // QSaveFile writes beside the target and puts the result in place in commit(). Each early
    // return therefore drops what was written so far and leaves the target as it was.
    for (;;) {
        const qint64 n = in.read(piece, sizeof piece);
        if (n < 0)
            return false;
        if (n == 0)
            return out.commit();
        if (out.write(piece, n) != n)
            return false;
    }
}

// A file the program made itself (a reversed copy, a recording) goes to the trash; where
// there is none it stays and says so.
void trashOwnCopy(const QString &path)
{
    if (!FileManager::trashItemAtPath(path))
        qWarning() << "The library's copy" << path << "could not be moved to the trash; it is left in place.";
}

} // namespace librarystore

using namespace librarystore;

LibraryBrowserController::LibraryBrowserController(QObject *parent) : QObject(parent)
{
    // The observer block holds a QPointer and not `this`, so a notification delivered after the
    // controller is gone does nothing. A post by this very controller is dropped in
    // synchronizeDocumentLibrary, which compares the sender.
    QPointer<LibraryBrowserController> self(this);
    NotificationCenter::defaultCenter().addObserver(this, kSynchronizeLibrary, nullptr, [self](const Notification &n) {
        if (self)
            self->synchronizeDocumentLibrary(n.object);
    });
}

LibraryBrowserController::~LibraryBrowserController()
{
    NotificationCenter::defaultCenter().removeObserver(this);
}

QString LibraryBrowserController::getAppSupportMediaLibraryPath() const
{
    return AppFolders::mediaLibraryPath();
}

QString LibraryBrowserController::getAppSupportReversedFilesPath() const
{
    return AppFolders::reversedFilesPath();
}

QString LibraryBrowserController::getAppSupportRecordFilesPath() const
{
    return AppFolders::recordFilesPath();
}

// ---- Names and the index ---------------------------------------------------------------------

qint64 LibraryBrowserController::libraryNumberOf(const QString &name)
{
    static const QString prefix = QStringLiteral("mLibrary_");
    if (!name.startsWith(prefix))
        return -1;
    // The number ends at the first dot, or at the end of the name when there is none:
    // "mLibrary_12.tiff", "mLibrary_12.tiff.type" and "mLibrary_12" all give 12.
    const qsizetype end = name.indexOf(QLatin1Char('.'), prefix.size());
    const QStringView digits = QStringView(name).sliced(prefix.size(), (end < 0 ? name.size() : end) - prefix.size());
    // Digits are checked one by one because toLongLong would also take a sign, as in
    // "mLibrary_-3". Such a name, or one without digits, gives −1.
    if (digits.isEmpty() || !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return -1;
    bool ok = false;
    const qint64 number = digits.toLongLong(&ok);
    // A run of digits too long for 64 bits fails the conversion and gives −1 as well, so it never
    // reserves a number.
    return ok ? number : -1;
}

// Collects numbers, not whole names, so "mLibrary_3.png" also keeps "mLibrary_3.tiff" from being
// made. An import calls this once and lets libraryFilePath add to the set as it hands out names.
QSet<qint64> LibraryBrowserController::takenLibraryNumbers(const QString &folder) const
{
    QSet<qint64> taken;
    const auto take = [&taken](const QString &name) {
        if (const qint64 number = libraryNumberOf(name); number >= 0)
            taken.insert(number);
    };
    // Every entry of the folder, hidden ones, dangling links and other windows' files
    // included; the index's entries, also of files that have gone; and this window's items.
    const QDir::Filters everything = QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot;
    for (const QString &name : QDir(folder).entryList(everything, QDir::Unsorted))
        take(name);
    const QVariantMap index = readIndex(folder);
    for (auto it = index.cbegin(); it != index.cend(); ++it)
        take(it.key());
    for (auto it = m_mediaTypes.cbegin(); it != m_mediaTypes.cend(); ++it)
        take(it.key());
    for (const MediaImageRef &item : m_mediaObjects)
        take(QFileInfo(item->imagePathKey).fileName());
    return taken;
}

// Gives the path of the lowest free number: with 0, 1 and 3 taken the result is "mLibrary_2" plus
// the extension. The file is not created here, so the number goes into `taken` at once. The next
// call in the same import then gets another one, even if writing this file fails.
QString LibraryBrowserController::libraryFilePath(const QString &folder, const QString &extension, QSet<qint64> &taken)
{
    const QDir dir(folder);
    for (qint64 n = 0;; ++n) {
        if (taken.contains(n))
            continue;
        QString name = QStringLiteral("mLibrary_%1").arg(n);
        if (!extension.isEmpty())
            name += QLatin1Char('.') + extension;
        const QString path = dir.filePath(name);
        const QFileInfo info(path);
        // A dangling link counts as taken: nothing is written through it.
        if (!info.exists() && !info.isSymLink()) {
            taken.insert(n);
            return path;
        }
    }
}

QVariantMap LibraryBrowserController::readIndex(const QString &folder, bool *damaged)
{
    if (damaged)
        *damaged = false;
    const QString path = QDir(folder).filePath(kIndexName);
    // A missing index is an ordinary empty library and is not reported as damaged. A dangling link
    // in its place goes on to the reading, and whatever does not come back as a map counts as
    // damaged.
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
        return {};
    const QVariant root = KeyedUnarchiver::unarchiveObjectWithFile(path);
    if (root.typeId() != QMetaType::QVariantMap) {
        if (damaged)
            *damaged = true;
        return {};
    }
    return root.toMap();
}

bool LibraryBrowserController::isLibraryFile(const QString &path) const
{
    // Only the parent folders are compared in canonical form, so the file itself need not exist.
    // If the parent cannot be found its canonical path is empty and the answer is false. The index
    // lies in the same folder but is not a library file.
    const QString folder = QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath();
    const QString library = QFileInfo(getAppSupportMediaLibraryPath()).canonicalFilePath();
    return !folder.isEmpty() && folder == library && QFileInfo(path).fileName() != kIndexName;
}

bool LibraryBrowserController::writeIndex(const QVariantMap &entries)
{
    const QString folder = getAppSupportMediaLibraryPath();
    bool damaged = false;
    // The index is read again just to learn whether it is damaged, since archiving over it would
    // destroy what is left of it. If it cannot be renamed, nothing is written and the result is
    // false.
    readIndex(folder, &damaged);
    if (damaged) {
        // Kept for whoever wants to look at it; never overwritten by a later one.
        QString aside = QDir(folder).filePath(kDamagedIndexName);
        // The first damaged index becomes "paths.damaged", the next ones "paths.damaged 2",
        // "paths.damaged 3" and so on, up to the first name not in use.
        for (int n = 2; QFileInfo::exists(aside) || QFileInfo(aside).isSymLink(); ++n)
            aside = QDir(folder).filePath(QStringLiteral("%1 %2").arg(kDamagedIndexName).arg(n));
        if (!QFile::rename(QDir(folder).filePath(kIndexName), aside)) {
            qWarning() << "The library index cannot be read and cannot be kept aside; it is not rewritten.";
            return false;
        }
    }
    return KeyedArchiver::archiveRootObjectToFile(entries, QDir(folder).filePath(kIndexName));
}

// Merges two sources: entries on disk that this window does not know, then the window's own from
// m_mediaTypes. Entries whose library file has gone are dropped in both passes, which is how a
// removal reaches the index.
void LibraryBrowserController::writeIndexFromMemory()
{
    const QString folder = getAppSupportMediaLibraryPath();
    const QDir dir(folder);
    QVariantMap entries;
    // What another window imported, and the items hidden here because their source is out
    // of reach, stay indexed as long as their library files are there.
    const QVariantMap onDisk = readIndex(folder);
    for (auto it = onDisk.cbegin(); it != onDisk.cend(); ++it) {
        const QString name = fileNameOfKey(it.key());
        // A key with a slash would point outside the library folder, so it is dropped before the
        // path is looked at.
        if (name.contains(QLatin1Char('/')) || !isPlainFile(dir.filePath(name)))
            continue;
        // Files this window knows are left to the second loop, so the values in memory win over
        // those on disk. One known key is enough to leave out both the bookmark and the kind read
        // from disk.
        if (m_mediaURLs.contains(name) || m_mediaTypes.contains(name) || m_mediaTypes.contains(kindKey(name)))
            continue;
        entries.insert(it.key(), it.value());
    }
    for (auto it = m_mediaTypes.cbegin(); it != m_mediaTypes.cend(); ++it)
        if (isPlainFile(dir.filePath(fileNameOfKey(it.key()))))
            entries.insert(it.key(), it.value());
    writeIndex(entries);
}

// ---- Import ------------------------------------------------------------------------------------

bool LibraryBrowserController::setupMediaURLs(const QList<QUrl> &urls)
{
    // Without a list for the skipped files the import passes over them silently.
    // importChosenMediaURLs hands one in and shows the reasons to the user.
    return importMediaURLs(urls, nullptr);
}

bool LibraryBrowserController::importChosenMediaURLs(const QList<QUrl> &urls)
{
    QList<Skipped> skipped;
    const bool made = importMediaURLs(urls, &skipped);
    if (!skipped.isEmpty()) {
        QStringList lines;
        for (const Skipped &s : skipped)
            lines << QStringLiteral("%1: %2").arg(QFileInfo(s.path).fileName(), s.reason);
        Alert::runAlert(m_window, tr("These files could not be added to the Library:"), lines.join(QLatin1Char('\n')));
    }
    return made;
}

bool LibraryBrowserController::importMediaURLs(const QList<QUrl> &urls, QList<Skipped> *skipped)
{
    // `entries` and `kinds` run in parallel: position i in both describes the same imported file,
    // so they must be appended to together. The window's items and the index stay untouched until
    // the loop is over.
    QList<std::pair<QString, QString>> entries;
    QList<qint64> kinds;
    const QString folder = getAppSupportMediaLibraryPath();
    QSet<qint64> taken = takenLibraryNumbers(folder);
    auto skip = [skipped](const QString &path, const QString &reason) {
        if (skipped)
            skipped->append({path, reason});
    };
    for (const QUrl &url : urls) {
        const QString source = url.isLocalFile() ? QFileInfo(url.toLocalFile()).absoluteFilePath() : url.toString();
        const QFileInfo info(source);
        if (!url.isLocalFile()) {
            skip(source, tr("it is not a file."));
            continue;
        }
        // Only a regular file is read (a pipe would wait for a writer), and the picture is
        // copied from the very file checked.
        RegularFile regular(source);
        if (!regular.isOpen()) {
            skip(source, regular.refusal());
            continue;
        }
        // Pictures are tested first because they are the one kind copied byte for byte. The kinds
        // below get a generated picture, stored as TIFF.
        if (isReadableImage(source)) {
            // The copy is the item's picture: a byte copy under the source's own extension.
            const QString target = libraryFilePath(folder, info.suffix(), taken);
            if (copyFile(regular, target)) {
                entries.append({target, source});
                kinds.append(MediaImage::Image);
            } else {
                QFile::remove(target);
                skip(source, tr("it could not be copied into the Library."));
            }
            continue;
        }
        QImage picture;
        qint64 kind = MediaImage::Unknown;
        QString reason;
        // Sounds are told apart inside the audiovisual branch by their MIME type and show their
        // first artwork, or an icon when they have none. A look-up table is known by its suffix
        // alone, in upper or lower case, so "Warm.CUBE" is accepted.
        if (FileTypes::isAudiovisualFile(source)) {
            const AssetRef asset = URLAsset::create(QUrl::fromLocalFile(source));
            if (isAudioFile(source)) {
                kind = MediaImage::Audio;
                const QList<QImage> artworks = artworksForAsset(asset);
                picture = artworks.isEmpty() ? audioFileIcon() : artworks.first();
            } else {
                kind = MediaImage::Video;
                picture = videoPictureForAsset(asset);
            }
        } else if (info.suffix().compare(QLatin1String("cube"), Qt::CaseInsensitive) == 0) {
            kind = MediaImage::LookUpTable;
            picture = newImageForLUT(QUrl::fromLocalFile(source));
        } else if (isSceneFile(source)) {
            kind = MediaImage::Object3D;
            picture = newImageForObject3D(QUrl::fromLocalFile(source), &reason);
        } else {
            skip(source, tr("it is not a picture, a movie, a sound, a look-up table or a 3D object."));
            continue;
        }
        // The check comes before a library name is asked for, so a file without a picture uses up
        // no number. `reason` is filled only by the 3D branch; the others fall back to the general
        // text.
        if (picture.isNull()) {
            skip(source, reason.isEmpty() ? tr("no picture could be made of it.") : reason);
            continue;
        }
        const QString target = libraryFilePath(folder, QStringLiteral("tiff"), taken);
        QString error;
        if (!TiffEncoder::writeToFile(picture, target, &error)) {
            skip(source, error.isEmpty() ? tr("its picture could not be written.") : error);
            continue;
        }
        entries.append({target, source});
        kinds.append(kind);
    }
    // When no file could be taken in, the browser and the index are left alone and other windows
    // are not notified.
    if (entries.isEmpty())
        return false;
    updateDataSourceWithMediaArray(entries, kinds);
    return true;
}

void LibraryBrowserController::updateDataSourceWithMediaArray(const QList<std::pair<QString, QString>> &entries,
                                                              const QList<qint64> &kinds)
{
    // Each pass first drops an earlier item with the same source, then appends the new one. A
    // source given twice in one import therefore ends up as a single item, the later one.
    for (qsizetype i = 0; i < entries.size() && i < kinds.size(); ++i) {
        const QString libraryPath = entries.at(i).first;
        const QString sourcePath = entries.at(i).second;
        // A source imported again replaces its earlier item.
        quint64 replacedVersion = 0;
        // The search runs from the newest item back and stops at the first match, so at most one
        // item is replaced for each new entry. Because of the break, removing inside the loop does
        // not upset the positions still to be visited.
        for (qsizetype k = m_mediaObjects.size() - 1; k >= 0; --k) {
            const MediaImageRef item = m_mediaObjects.at(k);
            if (!sameFile(BookmarkData::resolve(item->mediaBookmark), sourcePath))
                continue;
            replacedVersion = item->version;
            // The old picture can go at this point because the new one already stands under
            // another number: the import counted the names of existing items as taken.
            if (isPlainFile(item->imagePathKey))
                QFile::remove(item->imagePathKey);
            const QString name = QFileInfo(item->imagePathKey).fileName();
            m_mediaObjects.removeAt(k);
            m_mediaURLs.remove(name);
            m_mediaTypes.remove(name);
            m_mediaTypes.remove(kindKey(name));
            ++m_versionCount;
            break;
        }
        auto item = std::make_shared<MediaImage>();
        item->mediaURL = QUrl::fromLocalFile(sourcePath);
        item->imageURL = QUrl::fromLocalFile(libraryPath);
        item->imagePathKey = libraryPath;
        item->mediaType = kinds.at(i);
        // Adding the replaced item's version makes the new one differ from it. With the count at 4
        // and an old version of 4, the count rises to 5 and the new item gets 4 + 5 = 9. A source
        // that was not there before simply gets the count.
        item->version = replacedVersion + m_versionCount;
        item->mediaBookmark = BookmarkData::bookmarkDataWithPath(sourcePath);
        m_mediaObjects.append(item);
        const QString name = QFileInfo(libraryPath).fileName();
        // Without a bookmark the item is shown in this window, but only its kind reaches the
        // index. A later rebuild then passes over it.
        if (!item->mediaBookmark.isEmpty())
            m_mediaURLs.insert(name, item->mediaBookmark);
        m_mediaTypes.insert(kindKey(name), item->mediaType);
    }
    reloadBrowser();
    scrollBrowserToStart();
    // writeIndexFromMemory writes out m_mediaTypes, which so far may have only the kinds of the
    // new items. The bookmarks must be merged in before that call or they would be missing from
    // the index.
    for (auto it = m_mediaURLs.cbegin(); it != m_mediaURLs.cend(); ++it)
        m_mediaTypes.insert(it.key(), it.value());
    writeIndexFromMemory();
    // Posted after the index is written, because the other windows rebuild themselves from the
    // file on disk.
    NotificationCenter::defaultCenter().postNotificationName(kSynchronizeLibrary, this);
}

// ---- Rebuild -----------------------------------------------------------------------------------

void LibraryBrowserController::updateDataSourceWithURLsArray(const QList<QUrl> &urls)
{
    if (urls.isEmpty())
        return;
    QString indexFile;
    for (const QUrl &url : urls)
        if (QFileInfo(url.toLocalFile()).fileName() == kIndexName)
            indexFile = url.toLocalFile();
    // A listing without an index gives no bookmarks to work from, so the window keeps showing what
    // it has.
    if (indexFile.isEmpty())
        return;
    // An index that cannot be read shows nothing new; it is kept aside at the next write.
    // One that is no file at all (a pipe, a device) is named to the user.
    if (m_refusedFiles.refuses(indexFile)) {
        tellRefusedFiles();
        return;
    }
    const QVariant root = KeyedUnarchiver::unarchiveObjectWithFile(indexFile);
    // An index without entries is treated like an unreadable one and leaves the current items in
    // place.
    if (root.typeId() != QMetaType::QVariantMap || root.toMap().isEmpty())
        return;
    // `working` starts as the whole index and changes only where a bookmark is renewed. Entries of
    // items hidden below thus survive if it is written back.
    QVariantMap working = root.toMap();
    bool changed = false;
    // The lists are emptied only after the index has been read, so none of the earlier returns can
    // leave the browser blank.
    m_mediaObjects.clear();
    m_mediaURLs.clear();
    m_mediaTypes.clear();
    ++m_versionCount;
    for (const QUrl &url : urls) {
        const QString path = url.toLocalFile();
        const QString name = QFileInfo(path).fileName();
        if (name == kIndexName)
            continue;
        // Items appear in the order of the listing, not of the index. The bookmark must be stored
        // as a byte array; any other type counts as having none.
        const QVariant stored = working.value(name);
        if (stored.typeId() != QMetaType::QByteArray)
            continue; // no bookmark: left where it is, not shown
        // Its picture is read when the browser draws it: a pipe or device in a library file's
        // place would stop the window there.
        if (m_refusedFiles.refuses(path))
            continue;
        QByteArray bookmark = stored.toByteArray();
        bool stale = false;
        const QString source = BookmarkData::resolve(bookmark, &stale);
        // A source out of reach (a drive not mounted, a file moved away) hides its item
        // until it is back; only Remove deletes a library file.
        if (source.isEmpty())
            continue;
        // A stale bookmark still resolved, so a new one is made from the path it gave. If that
        // fails the item is hidden for this pass, while its old entry stays in the index for
        // another try.
        if (stale) {
            const QByteArray renewed = BookmarkData::bookmarkDataWithPath(source);
            if (renewed.isEmpty())
                continue;
            bookmark = renewed;
            working.insert(name, bookmark);
            changed = true;
        }
        auto item = std::make_shared<MediaImage>();
        item->mediaURL = QUrl::fromLocalFile(source);
        item->imageURL = QUrl::fromLocalFile(path);
        item->imagePathKey = path;
        item->mediaBookmark = bookmark;
        const QVariant kind = working.value(kindKey(name));
        bool isNumber = false;
        const qint64 number = kind.toLongLong(&isNumber);
        // The stored type is checked as well as the conversion, since toLongLong would also accept
        // a text such as "2". Anything but an integer makes the kind Unknown, and no kind entry is
        // then kept in memory.
        item->mediaType = (kind.typeId() == QMetaType::Int || kind.typeId() == QMetaType::LongLong) && isNumber
                              ? number
                              : qint64(MediaImage::Unknown);
        item->version = m_versionCount;
        m_mediaObjects.append(item);
        m_mediaURLs.insert(name, bookmark);
        if (item->mediaType != MediaImage::Unknown)
            m_mediaTypes.insert(kindKey(name), item->mediaType);
    }
    // Brings the bookmarks into m_mediaTypes beside the kinds, as the next writeIndexFromMemory
    // expects.
    for (auto it = m_mediaURLs.cbegin(); it != m_mediaURLs.cend(); ++it)
        m_mediaTypes.insert(it.key(), it.value());
    // Written straight from `working`, because the lists in memory lack the hidden items. No
    // notification is posted, so a rebuild in one window does not set off rebuilds in the others.
    if (changed)
        writeIndex(working);
    reloadBrowser();
    tellRefusedFiles();
}

void LibraryBrowserController::tellRefusedFiles()
{
    m_refusedFiles.tell(m_window, tr("These files in the Media Library folder cannot be read:"));
}

// ---- Renewed bookmarks -------------------------------------------------------------------------

void LibraryBrowserController::updatePathsDataWithUpdatedBookmarkData(const QByteArray &data, const QString &path)
{
    // The item lists and the browser belong to the controller's own thread, so a call from another
    // one is passed to the main queue. The data and the path are captured by value, and the
    // QPointer covers a controller that goes away in the meantime.
    if (QThread::currentThread() != thread()) {
        QPointer<LibraryBrowserController> self(this);
        DispatchQueue::main()->async([self, data, path] {
            if (self)
                self->applyUpdatedBookmark(data, path);
        });
        return;
    }
    applyUpdatedBookmark(data, path);
}

void LibraryBrowserController::applyUpdatedBookmark(const QByteArray &data, const QString &path)
{
    // The file name alone becomes the index key, so a path from another folder could otherwise
    // overwrite the entry of a library file with the same name.
    if (!isLibraryFile(path))
        return;
    const QString folder = getAppSupportMediaLibraryPath();
    bool damaged = false;
    QVariantMap index = readIndex(folder, &damaged);
    // With a damaged index there is nothing to update, and going on would make writeIndex move it
    // aside and replace it with a single entry.
    if (damaged || index.isEmpty())
        return;
    const QString name = QFileInfo(path).fileName();
    // Empty data takes the bookmark out but leaves the ".type" entry, so the kind is still known
    // if a bookmark is stored again.
    if (data.isEmpty())
        index.remove(name);
    else
        index.insert(name, data);
    // What is written is the index just read with one entry changed, not the window's memory, so
    // entries made by other windows are preserved.
    writeIndex(index);
    // The window's own copy follows, so that its next index write keeps the new bookmark.
    if (data.isEmpty()) {
        m_mediaURLs.remove(name);
        m_mediaTypes.remove(name);
    } else if (m_mediaURLs.contains(name)) {
        // Both maps must change together: m_mediaTypes supplies the next index write, and
        // m_mediaURLs is copied over it before some of those writes. A name this window does not
        // hold is not added.
        m_mediaURLs.insert(name, data);
        m_mediaTypes.insert(name, data);
    }
    for (const MediaImageRef &item : std::as_const(m_mediaObjects))
        if (QFileInfo(item->imagePathKey).fileName() == name)
            item->mediaBookmark = data;
}

// ---- Removal -----------------------------------------------------------------------------------

void LibraryBrowserController::removeOwnCopiesOf(const QString &source, QMap<QByteArray, QByteArray> &references,
                                                 bool &changed)
{
    // The caller reads `references` once, passes it through for each item and writes it back only
    // if `changed` was set. A source that could not be resolved has no copies to look for.
    if (source.isEmpty())
        return;
    // erase() already returns the following entry, so the iterator is advanced only when nothing
    // was erased.
    for (auto it = references.begin(); it != references.end();) {
        const QString copy = BookmarkData::resolve(it.value());
        if (sameFile(copy, source) && FileManager::contentsEqualAtPath(copy, source)) {
            it = references.erase(it);
            changed = true;
        } else {
            ++it;
        }
    }
    // A source is moved to the trash only if one of these two folders lists it, directly or
    // through a link. An imported file that lies elsewhere matches nothing and stays where it is.
    for (const QString &folder : {getAppSupportReversedFilesPath(), getAppSupportRecordFilesPath()}) {
        QString last;
        for (const QUrl &url : FileManager::folderListing(folder))
            if (sameFile(url.toLocalFile(), source) && FileManager::contentsEqualAtPath(url.toLocalFile(), source))
                last = url.toLocalFile();
        if (!last.isEmpty() && isPlainFile(last))
            trashOwnCopy(last);
    }
}

// Changes only the lists in memory and needs a valid index. The caller deletes the library file
// before and writes the index afterwards. The name is taken first because the maps are keyed by
// it.
void LibraryBrowserController::removeItemAt(qsizetype index)
{
    const MediaImageRef item = m_mediaObjects.at(index);
    const QString name = QFileInfo(item->imagePathKey).fileName();
    m_mediaObjects.removeAt(index);
    m_mediaURLs.remove(name);
    m_mediaTypes.remove(name);
    m_mediaTypes.remove(kindKey(name));
}

// The last step of a removal, called once the index on disk is up to date: the notification makes
// other windows read it. The remembered position is cleared because the items have moved.
void LibraryBrowserController::finishRemoval()
{
    ++m_versionCount;
    reloadBrowser();
    NotificationCenter::defaultCenter().postNotificationName(kSynchronizeLibrary, this);
    m_indexOfRemovedItem = NotFound;
}

void LibraryBrowserController::removeLibraryMedia()
{
    const qsizetype index = m_indexOfRemovedItem;
    // The position was stored before this call and the list may have been rebuilt since, so it is
    // checked again. An outdated one is forgotten and nothing is removed.
    if (index < 0 || index >= m_mediaObjects.size()) {
        m_indexOfRemovedItem = NotFound;
        return;
    }
    const MediaImageRef item = m_mediaObjects.at(index);
    if (!isPlainFile(item->imagePathKey)) {
        m_indexOfRemovedItem = NotFound;
        return;
    }
    // The own copies are dealt with while the item and its bookmark are still at hand, and while
    // the source still exists for comparison.
    const QString source = BookmarkData::resolve(item->mediaBookmark);
    const QString referencesPath = ReversedFileIndex::indexPath(getAppSupportReversedFilesPath());
    QMap<QByteArray, QByteArray> references = ReversedFileIndex::read(referencesPath);
    bool changed = false;
    removeOwnCopiesOf(source, references, changed);
    if (changed)
        ReversedFileIndex::write(referencesPath, references);
    // The library file must be gone before writeIndexFromMemory runs. That method keeps entries on
    // disk whose file exists and which the window no longer knows, so the removed item would
    // otherwise stay in the index.
    QFile::remove(item->imagePathKey);
    removeItemAt(index);
    writeIndexFromMemory();
    finishRemoval();
}

void LibraryBrowserController::removeAllLibraryMedia()
{
    // The work is done in the answer's block, which may run after the controller is gone, hence
    // the QPointer. Anything but a yes leaves the library as it is.
    QPointer<LibraryBrowserController> self(this);
    Alert::runQuestion(m_window, tr("This will remove all media files from Library."), tr("Continue?"),
                       [self](bool ok) {
                           if (!self || !ok)
                               return;
                           const QString referencesPath =
                               ReversedFileIndex::indexPath(self->getAppSupportReversedFilesPath());
                           QMap<QByteArray, QByteArray> references = ReversedFileIndex::read(referencesPath);
                           bool changed = false;
                           for (const MediaImageRef &item : std::as_const(self->m_mediaObjects)) {
                               if (!isPlainFile(item->imagePathKey))
                                   continue;
                               self->removeOwnCopiesOf(BookmarkData::resolve(item->mediaBookmark), references,
                                                       changed);
                               QFile::remove(item->imagePathKey);
                           }
                           // The reference index is written once after the loop, with the changes
                           // of all items together.
                           if (changed)
                               ReversedFileIndex::write(referencesPath, references);
                           self->m_mediaObjects.clear();
                           self->m_mediaURLs.clear();
                           self->m_mediaTypes.clear();
                           QFile::remove(QDir(self->getAppSupportMediaLibraryPath()).filePath(kIndexName));
                           self->finishRemoval();
                       });
}

void LibraryBrowserController::removeLibraryMediaForReferenceURL(const QUrl &url)
{
    // Removes the library item of a given source but leaves the source and the program's own
    // copies alone, as removeOwnCopiesOf is not called here.
    m_indexOfRemovedItem = NotFound;
    for (qsizetype i = 0; i < m_mediaObjects.size(); ++i) {
        const MediaImageRef item = m_mediaObjects.at(i);
        if (!sameFile(BookmarkData::resolve(item->mediaBookmark), url.toLocalFile()))
            continue;
        if (isPlainFile(item->imagePathKey)) {
            QFile::remove(item->imagePathKey);
            // Removing shifts the items behind position i, so the loop must not go on; the break
            // below ends it after the first match, whether or not its library file was there.
            removeItemAt(i);
            writeIndexFromMemory();
            finishRemoval();
        }
        break;
    }
    m_indexOfRemovedItem = NotFound;
}

// ---- Other windows -----------------------------------------------------------------------------

void LibraryBrowserController::synchronizeDocumentLibrary(const QObject *sender)
{
    // The sender's own lists are already up to date when it posts, so it need not rebuild.
    if (sender == this)
        return;
    const QList<QUrl> listing = FileManager::folderListing(getAppSupportMediaLibraryPath());
    // A library with something to show has at least two files, the index and one picture. A
    // listing of none or one therefore empties the window, and a window that is already empty is
    // not reloaded.
    if (listing.size() < 2) {
        if (m_mediaObjects.isEmpty())
            return;
        m_mediaObjects.clear();
        m_mediaURLs.clear();
        m_mediaTypes.clear();
        ++m_versionCount;
        reloadBrowser();
        return;
    }
    updateDataSourceWithURLsArray(listing);
}
