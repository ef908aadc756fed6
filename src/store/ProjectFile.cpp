/*
 * Translates between a project's stored dictionary and clip objects: a project file is read and
 * checked, its clip values are copied into VideoImage fields with unusable ones ignored, and clips
 * are turned back into stored keys. Three tables pair stored keys with VideoImage fields, and
 * reading and writing both loop over them. The main clip's keys lie in the project dictionary
 * itself, each other clip's in a record of its own. A clip marked offline is built from its record
 * alone; a clipEdits snapshot later tells offlineClipRecord whether it was edited, so that an
 * untouched record goes back as read. Poster names and the thumbnail picture are settled here too.
 */
#include "store/ProjectFile.h"

#include <QCoreApplication>
#include <QPainter>
#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <type_traits>

#include "composition/ClipPoster.h"
#include "composition/VideoImage.h"
#include "model/StoredValue.h"
#include "platform/foundation/BookmarkData.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/image/NamedImageTable.h"
#include "platform/image/TiffEncoder.h"
#include "store/ProjectBudget.h"

namespace projectfile {

// Main-clip keys and clip-record keys name the same fields; one table keeps them in step.
struct ClipNumber
{
    // Looked up in the project dictionary when `main` is true; recordKey is looked up in a clip's
    // own record.
    const char *mainKey;
    const char *recordKey;
    double VideoImage::*field;
    // False also means "a speed": readNumbers holds such a row to minimumSpeed and maximumSpeed,
    // so a number of another sort needs a rule of its own there.
    bool isTime; // a time or length: not below zero
};

// A row's position is its index in TableKeys and in ClipEdits::numbers as well, so the loops over
// these arrays must all run in table order.
const ClipNumber clipNumbers[] = {
    {"globalMainTrackStart", "parameterVideoStart", &VideoImage::startTime, true},
    {"globalMainTrackEnd", "parameterVideoEnd", &VideoImage::endTime, true},
    {"globalMainTrackScaleFactor", "parameterVideoScaleFactor", &VideoImage::scaleFactor, false},
    {"globalMainTrackTransitionStart", "parameterVideoTransitionStartDuration", &VideoImage::transitionStartDuration, true},
    {"globalMainTrackTransitionEnd", "parameterVideoTransitionEndDuration", &VideoImage::transitionEndDuration, true},
    {"globalMainTrackTransitionFadeIn", "parameterVideoTransitionFadeIn", &VideoImage::transitionFadeInDuration, true},
    {"globalMainTrackTransitionFadeOut", "parameterVideoTransitionFadeOut", &VideoImage::transitionFadeOutDuration, true},
};
// Kept apart from clipNumbers because offlineClipRecord treats these two as derived: they don't
// count as edits and clipEdits leaves them out.
const ClipNumber clipCurrentNumbers[] = {
    {"globalMainTrackCurrentStart", "parameterVideoCurrentStart", &VideoImage::currentStart, true},
    {"globalMainTrackCurrentDuration", "parameterVideoCurrentDuration", &VideoImage::currentDuration, true},
};

// Like ClipNumber, for whole-number fields: unsigned in the clip, signed 64-bit in the dictionary.
struct ClipKind
{
    const char *mainKey;
    const char *recordKey;
    quint64 VideoImage::*field;
};

const ClipKind clipKinds[] = {
    {"globalMainTrackTransitionType", "parameterVideoTransitionType", &VideoImage::transitionType},
    {"globalMainTrackFadeInType", "parameterVideoFadeInType", &VideoImage::transitionFadeInType},
    {"globalMainTrackFadeOutType", "parameterVideoFadeOutType", &VideoImage::transitionFadeOutType},
};

// The keys of the tables as strings (main key, record key), made once: a project's load and
// save look them up for every clip.
struct TableKeys
{
    // First index: the table row. Second index: 0 for the main key, 1 for the record key, which is
    // what `main ? 0 : 1` picks.
    QString numbers[std::size(clipNumbers)][2];
    QString currentNumbers[std::size(clipCurrentNumbers)][2];
    QString kinds[std::size(clipKinds)][2];
};

const TableKeys &tableKeys()
{
    // A function-local static is filled on the first call, and C++ makes that initialisation
    // happen once even with several threads.
    static const TableKeys keys = [] {
        TableKeys made;
        const auto fill = [](const auto &rows, QString (*out)[2]) {
            for (size_t i = 0; i < std::size(rows); ++i)
                out[i][0] = QString::fromLatin1(rows[i].mainKey), out[i][1] = QString::fromLatin1(rows[i].recordKey);
        };
        fill(clipNumbers, made.numbers);
        fill(clipCurrentNumbers, made.currentNumbers);
        fill(clipKinds, made.kinds);
        return made;
    }();
    return keys;
}

// Speeds the clip menus offer run from 1/32 to 32.
constexpr double minimumSpeed = 1.0 / 32.0;
// The speed limits are inclusive, and a speed outside them is ignored rather than clamped.
constexpr double maximumSpeed = 32.0;

// Writes the table fields under main or record keys. Other entries of `out` stay, so it can fill a
// dictionary that already holds something.
void writeNumbers(const VideoImage &clip, QVariantMap &out, bool main)
{
    const TableKeys &keys = tableKeys();
    for (size_t i = 0; i < std::size(clipNumbers); ++i)
        out.insert(keys.numbers[i][main ? 0 : 1], clip.*clipNumbers[i].field);
    // The cast matters for reading back: readNumbers takes only Int and LongLong, and a quint64
    // would be stored as ULongLong and ignored.
    for (size_t i = 0; i < std::size(clipKinds); ++i)
        out.insert(keys.kinds[i][main ? 0 : 1], qint64(clip.*clipKinds[i].field));
    for (size_t i = 0; i < std::size(clipCurrentNumbers); ++i)
        out.insert(keys.currentNumbers[i][main ? 0 : 1], clip.*clipCurrentNumbers[i].field);
}

// Each field is judged by itself: a missing, non-finite or out-of-range value leaves what the clip
// already holds. Callers therefore set their defaults before calling, as offlineClip does with the
// speed.
void readNumbers(const QVariantMap &in, VideoImage &clip, bool main)
{
    const TableKeys &keys = tableKeys();
    const auto readOne = [&](const ClipNumber &n, const QString &key) {
        const auto found = in.constFind(key);
        const std::optional<double> v = found == in.cend() ? std::nullopt : ProjectFile::finiteNumber(*found);
        if (!v)
            return;
        if (n.isTime && *v < 0)
            return;
        // A stored speed of 0 or 40 is dropped here, while 0.03125 (1/32) and 32 are taken.
        if (!n.isTime && (*v < minimumSpeed || *v > maximumSpeed))
            return;
        clip.*n.field = *v;
    };
    for (size_t i = 0; i < std::size(clipNumbers); ++i)
        readOne(clipNumbers[i], keys.numbers[i][main ? 0 : 1]);
    for (size_t i = 0; i < std::size(clipCurrentNumbers); ++i)
        readOne(clipCurrentNumbers[i], keys.currentNumbers[i][main ? 0 : 1]);
    for (size_t i = 0; i < std::size(clipKinds); ++i) {
        const auto found = in.constFind(keys.kinds[i][main ? 0 : 1]);
        if (found == in.cend())
            continue;
        const QVariant &v = *found;
        // A negative number would wrap to a huge one in the unsigned field, so it is skipped and
        // the field keeps its value.
        if ((v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong) && v.toLongLong() >= 0)
            clip.*clipKinds[i].field = quint64(v.toLongLong());
    }
}

// Tells a stored empty string, which is returned, from a missing or non-string value, which gives
// nullopt.
std::optional<QString> text(const QVariant &value)
{
    return value.typeId() == QMetaType::QString ? std::optional<QString>(value.toString()) : std::nullopt;
}

} // namespace projectfile

namespace ProjectFile {

// Returns the project only if the archive reads, its root is a dictionary and it is within the
// project budgets. `reason` may be null; otherwise it is always written, and is empty on success.
std::optional<QVariantMap> readProject(const QString &path, QString *reason)
{
    KeyedUnarchiver::ReadReport report;
    const QVariant root = KeyedUnarchiver::unarchiveObjectWithFile(path, &report);
    QString refusal = report.reason;
    // The checks run in order and the first refusal stands, so the reader's own reason is not
    // replaced by this general one. The budget check below is reached only once the root is known
    // to be a dictionary.
    if (refusal.isEmpty() && root.typeId() != QMetaType::QVariantMap)
        refusal = QCoreApplication::translate("ProjectFile", "It is not an Ombrel project.");
    if (refusal.isEmpty())
        refusal = ProjectBudget::refusal(root.toMap(), report.values);
    if (reason)
        *reason = refusal;
    if (!refusal.isEmpty())
        return std::nullopt;
    return root.toMap();
}

// Makes the full record of a clip. Every key is written each time, null names and bookmarks as
// empty non-null values. ProjectBudget's clipKeys table counts these twenty keys, so a key added
// here has to be added there for its sum to stay an upper bound.
QVariantMap clipRecord(const VideoImage &clip)
{
    QVariantMap record;
    record.insert(parameterVideoBookmark, clip.bookmarkData.isNull() ? QByteArray("") : clip.bookmarkData);
    projectfile::writeNumbers(clip, record, false);
    const AffineTransform t = clip.videoCGAffineTransform();
    // applyClipRecord reads the six numbers back by position. ProjectBudget counts this entry as 7
    // values: the list and its six numbers.
    record.insert(QStringLiteral("parameterVideoTransform"), QVariantList{t.a, t.b, t.c, t.d, t.tx, t.ty});
    record.insert(parameterVideoOriginalName, clip.originalName.isNull() ? QString("") : clip.originalName);
    record.insert(parameterVideoName, clip.posterName().isNull() ? QString("") : clip.posterName());
    record.insert(parameterVideoCustomName, clip.customName.isNull() ? QString("") : clip.customName);
    record.insert(QStringLiteral("parameterVideoIsBlackFrames"), clip.isBlackFrames);
    record.insert(parameterVideoIsReversed, clip.isReversed);
    record.insert(parameterVideoReversedBookmark,
                  clip.reversedBookmarkData.isNull() ? QByteArray("") : clip.reversedBookmarkData);
    return record;
}

// Adds the main clip's keys to `project` and leaves its other entries alone. Bookmark, poster name
// and transform are not among them.
void writeMainClipKeys(const VideoImage &clip, QVariantMap &project)
{
    projectfile::writeNumbers(clip, project, true);
    project.insert(globalMainTrackIsReversed, clip.isReversed);
    project.insert(globalMainTrackCustomName, clip.customName.isNull() ? QString("") : clip.customName);
    project.insert(globalMainTrackReversedBookmark,
                   clip.reversedBookmarkData.isNull() ? QByteArray("") : clip.reversedBookmarkData);
}

// Copies the editable values, the original name and the black-frames flag of a record into the
// clip, each only if it has the expected type. Bookmarks, reversal and the poster name are left to
// the caller.
void applyClipRecord(const QVariantMap &record, VideoImage &clip)
{
    projectfile::readNumbers(record, clip, false);
    if (const auto name = projectfile::text(record.value(parameterVideoOriginalName)))
        clip.originalName = *name;
    if (const auto name = projectfile::text(record.value(parameterVideoCustomName)))
        clip.customName = *name;
    const QVariant black = record.value(QStringLiteral("parameterVideoIsBlackFrames"));
    if (black.typeId() == QMetaType::Bool)
        clip.isBlackFrames = black.toBool();
    const QVariantList t = record.value(QStringLiteral("parameterVideoTransform")).toList();
    if (record.value(QStringLiteral("parameterVideoTransform")).typeId() == QMetaType::QVariantList && t.size() == 6) {
        double v[6];
        for (int i = 0; i < 6; ++i) {
            // One unusable number gives up the whole transform, so the clip never gets a half-read
            // one. This returns from the function, so any step added after the transform would be
            // skipped too.
            const std::optional<double> n = finiteNumber(t.at(i));
            if (!n)
                return;
            v[i] = *n;
        }
        clip.setVideoCGAffineTransform(AffineTransform{v[0], v[1], v[2], v[3], v[4], v[5]});
    }
}

// Builds a clip from its record without opening its file. The bookmarks are kept as read, and the
// path found in the main one only supplies a URL and, if need be, a name.
std::shared_ptr<VideoImage> offlineClip(const QVariantMap &record)
{
    auto clip = std::make_shared<VideoImage>();
    clip->isOffline = true;
    clip->image = ClipPoster::blackPoster();
    // Set before the record is applied, because a missing or out-of-range speed leaves the field
    // as it is.
    clip->scaleFactor = 1.0;
    clip->timeScale = 600;
    const QVariant bookmark = record.value(parameterVideoBookmark);
    QString path;
    if (bookmark.typeId() == QMetaType::QByteArray) {
        clip->bookmarkData = bookmark.toByteArray();
        path = BookmarkData::lastKnownPath(clip->bookmarkData);
        if (!path.isEmpty())
            clip->assetURL = QUrl::fromLocalFile(path);
    }
    const QVariant reversed = record.value(parameterVideoReversedBookmark);
    if (reversed.typeId() == QMetaType::QByteArray)
        clip->reversedBookmarkData = reversed.toByteArray();
    const QVariant isReversed = record.value(parameterVideoIsReversed);
    clip->isReversed = isReversed.typeId() == QMetaType::Bool && isReversed.toBool();
    // Has to come before the steps below: the name fallback looks at originalName and the duration
    // at the times, all filled in here.
    applyClipRecord(record, *clip);
    // The URL's file name, read off the path it was made of.
    if (clip->originalName.isEmpty())
        clip->originalName = path.sliced(path.lastIndexOf(QLatin1Char('/')) + 1);
    // With no medium to measure, the length is the furthest point the record mentions: an end of 8
    // with a current start of 4 and duration of 6 gives 10, an end of 12 gives 12.
    clip->duration = std::max(clip->endTime, clip->currentStart + clip->currentDuration);
    return clip;
}

// Takes a snapshot of what offlineClipRecord counts as an edit: numbers, kinds, transform and
// custom name. An editable value added to clipRecord must be added here too, or a change to it
// alone would look like no edit and the old record would be saved.
ClipEdits clipEdits(const VideoImage &clip)
{
    ClipEdits edits;
    // A row added to either table without room for it in ClipEdits stops the build here instead of
    // writing past the array.
    static_assert(std::size(projectfile::clipNumbers) == std::extent_v<decltype(ClipEdits::numbers)>);
    static_assert(std::size(projectfile::clipKinds) == std::extent_v<decltype(ClipEdits::kinds)>);
    for (size_t i = 0; i < std::size(projectfile::clipNumbers); ++i)
        edits.numbers[i] = clip.*projectfile::clipNumbers[i].field;
    for (size_t i = 0; i < std::size(projectfile::clipKinds); ++i)
        edits.kinds[i] = clip.*projectfile::clipKinds[i].field;
    const AffineTransform t = clip.videoCGAffineTransform();
    const double transform[6] = {t.a, t.b, t.c, t.d, t.tx, t.ty};
    std::copy(std::begin(transform), std::end(transform), edits.transform);
    edits.customName = clip.customName;
    return edits;
}

// Gives the record to save for an offline clip: `stored` is the record it was read from, `placed`
// the clipEdits snapshot to compare with. Only editable keys that differ or are missing are
// replaced.
QVariantMap offlineClipRecord(const VideoImage &clip, const QVariantMap &stored, const ClipEdits &placed)
{
    // Most offline clips of a large project are never touched: their records go back as the
    // very values read, without a record of the clip made and compared key by key.
    if (clipEdits(clip) == placed)
        return stored;
    // What the clip is (its file, names, reversal) stays as read; how it is edited may change.
    static const QStringList identity{parameterVideoBookmark, parameterVideoOriginalName, parameterVideoName,
                                      parameterVideoReversedBookmark, parameterVideoIsReversed,
                                      QStringLiteral("parameterVideoIsBlackFrames")};
    // Made again by every composition build: kept as read unless the clip was edited.
    static const QStringList derived{QStringLiteral("parameterVideoCurrentStart"),
                                     QStringLiteral("parameterVideoCurrentDuration")};
    // Numbers are compared as doubles whatever type holds them, so a value that differs only in
    // its stored type is no edit. Lists, such as the transform, match if they are equally long and
    // equal number by number.
    const auto same = [](const QVariant &a, const QVariant &b) {
        const std::optional<double> x = finiteNumber(a), y = finiteNumber(b);
        if (x && y)
            return *x == *y;
        if (a.typeId() == QMetaType::QVariantList && b.typeId() == QMetaType::QVariantList) {
            const QVariantList l = a.toList(), m = b.toList();
            if (l.size() != m.size())
                return false;
            for (qsizetype i = 0; i < l.size(); ++i) {
                const std::optional<double> p = finiteNumber(l.at(i)), q = finiteNumber(m.at(i));
                if (!p || !q || *p != *q)
                    return false;
            }
            return true;
        }
        return a == b;
    };
    // Starting from the stored record keeps keys that clipRecord doesn't write.
    QVariantMap record = stored;
    const QVariantMap now = clipRecord(clip);
    bool edited = false;
    for (auto it = now.begin(); it != now.end(); ++it) {
        if (identity.contains(it.key()) || derived.contains(it.key()))
            continue;
        if (!stored.contains(it.key()) || !same(stored.value(it.key()), it.value())) {
            record.insert(it.key(), it.value());
            edited = true;
        }
    }
    // Runs after the loop because it needs the final `edited`: one replaced key renews both
    // derived values, otherwise only a missing one is filled in.
    for (const QString &key : derived) {
        if (edited || !stored.contains(key))
            record.insert(key, now.value(key));
    }
    return record;
}

// Gives the clip's image a name in `names` and the clip the same poster name. The stored name is
// tried first; if it can't be had, a numbered one is made, but only when `orFree` is given.
// `orFree` holds the last number used for each name and must be shared by the clips of one load.
void applyPosterName(const QVariantMap &record, VideoImage &clip, NamedImageTable &names, PosterNumbers *orFree)
{
    if (!clip.image)
        return;
    const QVariant stored = record.value(parameterVideoName);
    const QString name = stored.typeId() == QMetaType::QString ? stored.toString() : QString();
    // A name this load has numbered already is held by a clip of the load: trying it again
    // for every further clip of that name (thousands, in a project that lists one record
    // many times) only fails.
    const bool numbered = orFree && orFree->value(name) > 0;
    if (!name.isEmpty() && !numbered && names.setName(clip.image, name)) {
        clip.setPosterName(name);
        return;
    }
    // An image that already has a name in the table keeps it, and the clip's poster name is left
    // unchanged.
    if (!orFree || !names.nameOfImage(clip.image).isEmpty())
        return;
    const QString base = name.isEmpty() ? clip.originalName : name;
    QString candidate = base.isEmpty() ? QStringLiteral("Clip") : base;
    // A reference into the map, so numbers used here carry over to the next clip. With base
    // "Beach" and no count yet, "Beach" is tried, then "Beach_2", then "Beach_3". If "Beach_2" was
    // free, n stays 2 and the next such clip starts at "Beach_3".
    qint64 &n = (*orFree)[candidate];
    // The name with a number after it, put together rather than through arg(), which would
    // also fill in a "%1" the name itself holds.
    const auto withNumber = [&] { return base + QLatin1Char('_') + QString::number(n = std::max<qint64>(n, 1) + 1); };
    if (n > 0)
        candidate = withNumber();
    while (!names.setName(clip.image, candidate))
        candidate = withNumber();
    clip.setPosterName(candidate);
}

// Unlike applyClipRecord, this resets the custom name when the project has none, and clears the
// black-frames flag. The reversal keys are not read here.
void applyMainClipKeys(const QVariantMap &project, VideoImage &clip)
{
    projectfile::readNumbers(project, clip, true);
    clip.customName = projectfile::text(project.value(globalMainTrackCustomName)).value_or(QString());
    clip.isBlackFrames = false;
}

QImage iconForImage(const QImage &image)
{
    QImage icon(800, 600, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::black);
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return icon;
    const double w = image.width(), h = image.height();
    // The 1.0 keeps small pictures from being enlarged. A 1920 × 1080 image gets the smaller
    // ratio, 800/1920, and is drawn 800 × 450 with 75 black rows above and below; a 400 × 300 one
    // keeps its size and starts at (200, 150).
    const double s = std::min({1.0, 800.0 / w, 600.0 / h});
    const QRectF target((800.0 - s * w) / 2.0, (600.0 - s * h) / 2.0, s * w, s * h);
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(target, image);
    return icon;
}

QByteArray thumbnailData(const QImage &image)
{
    // A window without a frame (its medium still opening, or gone) saves the same black
    // picture every time: it is encoded once.
    static const QByteArray black = TiffEncoder::encode(iconForImage(QImage()));
    return image.isNull() ? black : TiffEncoder::encode(iconForImage(image));
}

// The one test of a usable number for both reading and comparing here; an empty result makes the
// readers keep the value they have.
std::optional<double> finiteNumber(const QVariant &value)
{
    return StoredValue::finiteNumber(value);
}

} // namespace ProjectFile
