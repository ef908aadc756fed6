#pragma once

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <utility>

class NamedImageTable;
class VideoImage;

// The project file: one keyed archive of a root dictionary holding a window's whole work
// (main medium, settings, clips, effect chain, drawn records, keyframes, markers, view
// state and a thumbnail). This is the format's side that needs no window: the clip records,
// the frames-strip selection, the thumbnail and the checked readers of single values. The
// window's controller gathers the rest.
//
// Files come from outside: every reader here checks kind and range and says "nothing"
// rather than guess.
namespace ProjectFile {

// Root keys.
inline const QString fileURL = QStringLiteral("fileURL");
inline const QString globalTrimStart = QStringLiteral("globalTrimStart");
inline const QString globalTrimDuration = QStringLiteral("globalTrimDuration");
inline const QString globalVolume = QStringLiteral("globalVolume");
inline const QString globalCurrentTime = QStringLiteral("globalCurrentTime");
inline const QString globalVideoRate = QStringLiteral("globalVideoRate");
inline const QString globalMarkers = QStringLiteral("globalMarkers");
inline const QString globalTimelineZoom = QStringLiteral("globalTimelineZoom");
inline const QString globalPaths = QStringLiteral("globalPaths");
inline const QString globalFilterKeyFrames = QStringLiteral("globalFilterKeyFrames");
inline const QString globalMasks = QStringLiteral("globalMasks");
inline const QString globalIndexOfMainTrack = QStringLiteral("globalIndexOfMainTrack");
inline const QString globalVideoArray = QStringLiteral("globalVideoArray");
inline const QString globalVideoThumbnail = QStringLiteral("globalVideoThumbnail");
inline const QString globalMainTrackCustomName = QStringLiteral("globalMainTrackCustomName");
inline const QString globalMainTrackReversedBookmark = QStringLiteral("globalMainTrackReversedBookmark");
inline const QString globalMainTrackIsReversed = QStringLiteral("globalMainTrackIsReversed");
// Effect section keys beyond the parameter set's.
inline const QString parameterFilterTimes = QStringLiteral("parameterFilterTimes");
inline const QString parameterImageData = QStringLiteral("parameterImageData");
inline const QString parameterImagePath = QStringLiteral("parameterImagePath");
inline const QString parameterPathName = QStringLiteral("parameterPathName");
inline const QString parameterMaskName = QStringLiteral("parameterMaskName");
// Clip record keys.
inline const QString parameterVideoBookmark = QStringLiteral("parameterVideoBookmark");
inline const QString parameterVideoReversedBookmark = QStringLiteral("parameterVideoReversedBookmark");
inline const QString parameterVideoIsReversed = QStringLiteral("parameterVideoIsReversed");
inline const QString parameterVideoOriginalName = QStringLiteral("parameterVideoOriginalName");
inline const QString parameterVideoName = QStringLiteral("parameterVideoName");
inline const QString parameterVideoCustomName = QStringLiteral("parameterVideoCustomName");

// The project dictionary of the file at `path`, read and checked before anything of it is
// built. Nothing, with `reason` set to one sentence a message quotes after saying that the
// file is damaged or cannot be read, when the file cannot be read, is not a project, or holds
// more than a project may (ProjectBudget): too much to build or too much to save again.
std::optional<QVariantMap> readProject(const QString &path, QString *reason = nullptr);

// The clip record of a clip that is not the main clip: exactly its 20 keys, a missing
// custom name, poster name or reversed copy written as "" or empty data.
QVariantMap clipRecord(const VideoImage &clip);
// The main clip's 15 root keys, onto `project`.
void writeMainClipKeys(const VideoImage &clip, QVariantMap &project);

// The clip fields a record (or the main-clip keys, with `mainClip`) stores, each checked:
// numbers finite, times not below zero, the speed within 1/32 to 32, kinds whole numbers;
// a field that fails keeps the clip's own value. Names and the transform likewise.
void applyClipRecord(const QVariantMap &record, VideoImage &clip);
void applyMainClipKeys(const QVariantMap &project, VideoImage &clip);

// A clip whose file could not be found: no asset, the black poster, the record's bookmark,
// names, times, speed, transition and reversal, its length the recorded trim end, marked
// offline so that the composition holds its length as black. The poster is not named yet.
std::shared_ptr<VideoImage> offlineClip(const QVariantMap &record);
// The fields of a clip a user edits: its times, speed, transitions, fades, transform and
// custom name (not the part the composition build works out). An offline clip's save
// compares them with what they were when the clip was placed.
struct ClipEdits
{
    double numbers[7] = {};
    quint64 kinds[3] = {};
    double transform[6] = {};
    QString customName;
    bool operator==(const ClipEdits &) const = default;
};
ClipEdits clipEdits(const VideoImage &clip);
// The record an offline clip is saved as. Unedited since it was placed (its edit fields
// still `placed`): the record it was read from, that very value, so that what the records
// of the file shared (one bookmark, or one record listed many times) is written once again.
// Edited: that record, its bookmark and names untouched, with the edit fields the user
// changed taken from the clip.
QVariantMap offlineClipRecord(const VideoImage &clip, const QVariantMap &stored, const ClipEdits &placed);

// The numbers tried so far after each name while the clips of one load are named: many
// clips named after one record take one try each, rather than one more than the clip before.
using PosterNumbers = QHash<QString, qint64>;

// The record's poster name ("parameterVideoName") given to the clip's poster when no other
// live picture holds it; otherwise the clip keeps the name it has. With `orFree`, a clip
// left without a name takes the record's name (or its file name) made unique.
void applyPosterName(const QVariantMap &record, VideoImage &clip, NamedImageTable &names,
                     PosterNumbers *orFree = nullptr);

// The 800 x 600 thumbnail: `image` scaled down to fit (never enlarged) and centred on black;
// plain black for a null image. And its TIFF (LZW) bytes.
QImage iconForImage(const QImage &image);
QByteArray thumbnailData(const QImage &image);

// Single values read from outside, checked: a finite number of the archive's number kinds
// (not a boolean, not text).
std::optional<double> finiteNumber(const QVariant &value);

} // namespace ProjectFile
