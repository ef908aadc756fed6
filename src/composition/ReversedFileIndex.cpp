/*
 * Remembers which reversed copy belongs to which source file, as an archived dictionary from the
 * source's bookmark to the copy's bookmark. Nothing is held in memory: lookUp and record read the
 * file anew, and a change writes the whole dictionary back. A caller looks a source up first, and
 * for a new copy takes a name from destinationFor and records the pair.
 */
#include "composition/ReversedFileIndex.h"

#include "platform/foundation/BookmarkData.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

#include <QDir>
#include <QFileInfo>
#include <QVariant>

#include <optional>

QString ReversedFileIndex::indexPath(const QString &folder)
{
    return QDir(folder).filePath(QStringLiteral("references"));
}

// Unreadable content gives the same empty result as an index without entries, and one value of the
// wrong type discards all the others.
ReversedFileIndex::Entries ReversedFileIndex::read(const QString &path)
{
    const QVariant root = KeyedUnarchiver::unarchiveObjectWithFile(path);
    Entries entries;
    // An index with no entry reads as an ordinary empty dictionary.
    if (root.typeId() == QMetaType::QVariantMap)
        return entries;
    if (root.metaType() != QMetaType::fromType<KeyedArchiveDataDictionary>())
        return entries;
    const KeyedArchiveDataDictionary stored = root.value<KeyedArchiveDataDictionary>();
    for (auto it = stored.begin(); it != stored.end(); ++it) {
        if (it.value().typeId() != QMetaType::QByteArray)
            return {}; // not an index of ours: as unreadable
        entries.insert(it.key(), it.value().toByteArray());
    }
    return entries;
}

bool ReversedFileIndex::write(const QString &path, const Entries &entries)
{
    KeyedArchiveDataDictionary stored;
    for (auto it = entries.begin(); it != entries.end(); ++it)
        stored.insert(it.key(), it.value());
    return KeyedArchiver::archiveRootObjectToFile(QVariant::fromValue(stored), path);
}

std::optional<ReversedFileIndex::Found> ReversedFileIndex::lookUp(const QString &path, const QString &sourcePath)
{
    const QString source = QFileInfo(sourcePath).absoluteFilePath();
    const Entries entries = read(path);
    // Removals go to this second copy, so the loop's iterators over entries stay valid.
    Entries kept = entries;
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        bool stale = false;
        const QString keyPath = BookmarkData::resolve(it.key(), &stale);
        // Sources are matched by resolved path, not by bookmark bytes. An entry whose key does not
        // resolve is passed over but kept.
        if (keyPath.isEmpty() || QFileInfo(keyPath).absoluteFilePath() != source)
            continue;
        if (!stale) {
            const QString copy = BookmarkData::resolve(it.value());
            if (!copy.isEmpty() && QFileInfo(copy).isFile())
                return Found{copy, it.value()};
        }
        // The source matches, but its bookmark is stale or its copy is gone, so the entry is
        // dropped from the file at once. The search goes on, as another bookmark may lead to the
        // same source.
        kept.remove(it.key());
        write(path, kept);
    }
    return std::nullopt;
}

bool ReversedFileIndex::record(const QString &path, const QByteArray &sourceBookmark, const QByteArray &reversedBookmark)
{
    Entries entries = read(path);
    // An entry under the same bookmark bytes keeps its old copy, so a replacement is recorded only
    // after lookUp has dropped that entry.
    if (!entries.contains(sourceBookmark))
        entries.insert(sourceBookmark, reversedBookmark);
    return write(path, entries);
}

ReversedFileIndex::Destination ReversedFileIndex::destinationFor(const QString &folder, const QString &sourcePath)
{
    const QFileInfo source(sourcePath);
    const QString suffix = source.suffix().toLower();
    Destination destination;
    QString extension;
    if (suffix == QLatin1String("mp4")) {
        extension = QStringLiteral("mp4");
        destination.fileType = FileTypeMPEG4;
    } else if (suffix == QLatin1String("m4v")) {
        extension = QStringLiteral("m4v");
        destination.fileType = FileTypeM4V;
    } else {
        extension = QStringLiteral("mov");
        destination.fileType = FileTypeQuickTimeMovie;
    }
    // Only the last suffix is cut: "a.b.MP4" gives "a.b_reverse.mp4", then "a.b_reverse 2.mp4" if
    // that is taken.
    const QString base = source.completeBaseName() + QStringLiteral("_reverse");
    const QDir dir(folder);
    // The link test is needed because exists() follows links and reports false for a dangling one.
    // The name is only chosen here, not reserved.
    destination.path = dir.filePath(base + '.' + extension);
    // Anything standing at a name takes it: a folder there would only make the writer fail.
    for (int n = 2; QFileInfo::exists(destination.path) || QFileInfo(destination.path).isSymLink(); ++n)
        destination.path = dir.filePath(QStringLiteral("%1 %2.%3").arg(base).arg(n).arg(extension));
    return destination;
}
