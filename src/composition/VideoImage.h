#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <memory>
#include <mutex>

#include "composition/ClipFrameList.h"
#include "platform/image/AffineTransform.h"
#include "platform/image/NamedImageTable.h"
#include "platform/media/MediaTime.h"
#include "platform/media/TimeRange.h"
#include "platform/imagebrowser/ImageBrowserItem.h"

class Asset;

class VideoImage;
using VideoImageRef = std::shared_ptr<VideoImage>;

// Where a clip lies in the composition and how its picture is laid in: written together by
// every composition build and read together, so a reader never sees one build's range with
// another's transform.
struct ClipPlacement
{
    TimeRange timeRange = TimeRange::zero();
    AffineTransform videoCGAffineTransform;
};

// The times of a clip's thumbnails (at most 60, spread over its source; the pictures are a
// ClipFrameList). Clips made from a clip share these very lists.
using ClipFrameTimes = std::shared_ptr<QList<MediaTime>>;

// One clip of a document's composition: a medium, the part of it that plays (trim start
// and end in source seconds), its speed, its transition into the next clip, its fades, its
// reversal, its names and its thumbnails; also the item the clip strip shows.
//
// A new record is empty (numbers 0, flags false, references empty); only the clip list
// fills it. The clip list, the clipboards and undo records hold clips strongly, so a clip
// is one object wherever it is listed; tables that refer to a clip do so weakly.
//
// Main thread, except the placement, which may be read from any thread (it is copied in and
// out whole under a lock of its own).
class VideoImage : public ImageBrowserItem
{
public:
    VideoImage();
    // Copies of a record are not clips: a clip made from a clip is made by the clip list.
    VideoImage(const VideoImage &) = delete;
    VideoImage &operator=(const VideoImage &) = delete;

    // The poster, registered under `posterName` in the application's named images. With
    // posterMadeWhenShown it only holds the name (a black picture): the poster is made with
    // the clip's thumbnails when a view first shows it, so that a project of thousands of
    // clips opens without decoding a picture of each.
    SharedImage image;
    bool posterMadeWhenShown = false;
    SharedImage backupImage; // reserved
    QString originalName;
    QString customName;
    quint64 version = 0;
    std::shared_ptr<Asset> asset;
    QUrl assetURL;
    bool isMainTrack = false;
    QByteArray bookmarkData;
    QByteArray reversedBookmarkData;
    double audioSampleRate = 0;
    // The clip's audio group key, written by every composition build.
    double audioSpecificSampleRate = 0;
    // Seconds: the full source, and the trim in source time.
    double duration = 0;
    double startTime = 0;
    double endTime = 0;
    // Speed: the clip lasts (endTime - startTime) / scaleFactor in the composition.
    double scaleFactor = 0;
    double transitionStartDuration = 0;
    double transitionEndDuration = 0;
    double transitionFadeInDuration = 0;
    double transitionFadeOutDuration = 0;
    // The source part on the main track after the last build, in source seconds.
    double currentStart = 0;
    double currentDuration = 0;
    quint64 transitionType = 0;
    quint64 transitionFadeInType = 0;
    quint64 transitionFadeOutType = 0;
    int32_t timeScale = 0;
    ClipFrames videoFrames;
    ClipFrames reversedVideoFrames;
    ClipFrameTimes videoTimes;
    std::shared_ptr<Asset> reversedAsset;
    std::shared_ptr<Asset> audioAsset;
    std::shared_ptr<Asset> reversedAudioAsset; // reserved
    QUrl audioAssetURL;
    QUrl reversedAudioAssetURL; // reserved
    bool videoTimeIsInMinutes = false;
    bool isReversed = false;
    bool isBlackFrames = false;
    // A clip of a project whose file could not be found when the project opened: it has no
    // asset, plays as black for its recorded length and keeps its place, names and times so
    // that a save writes it back as it was read.
    bool isOffline = false;

    // The range in the composition and the picture's transform, each alone or both at once.
    TimeRange timeRange() const;
    void setTimeRange(const TimeRange &range);
    AffineTransform videoCGAffineTransform() const;
    void setVideoCGAffineTransform(const AffineTransform &transform);
    ClipPlacement placement() const;
    void setPlacement(const ClipPlacement &placement);

    // The name `image` was registered under when the clip was made.
    QString posterName() const { return m_posterName; }
    void setPosterName(const QString &name) { m_posterName = name; }

    // Seconds the clip plays in the composition, by its trim: (endTime - startTime) / speed.
    double trimmedLength() const;
    // Seconds the clip's part on the main track plays, after the last build: currentDuration / speed.
    double playingLength() const { return scaleFactor != 0 ? currentDuration / scaleFactor : 0.0; }

    // ---- The strip's questions ----------------------------------------------------------

    // The thumbnail that matches the part's start, or the poster; a reversed clip's are its
    // reversed copy's (the poster then its first picture), as it plays. A null picture while
    // it is being made.
    QImage imageRepresentation() const override;
    // Unique to this record for as long as it lives.
    QString imageUID() const override;
    quint64 imageVersion() const override { return version; }
    // Main track: the poster's name; black frames: the file name without its extension;
    // otherwise the file name. An offline clip's title says it is missing.
    QString imageTitle() const override;
    // The clip's length in the composition by the time rule.
    QString imageSubtitle() const override;
    // The time rule: "HH:mm:ss" when videoTimeIsInMinutes, otherwise "%.2f s".
    QString imageInfoForTime(double seconds) const;
    // The thumbnails that cover the trimmed part (the timeline draws a clip's block with them),
    // each read when it is drawn.
    QList<ClipPicture> blockImages() const;
    // Whether the pictures the clip shows changed since a view drew them: a number that moves
    // when they do.
    quint64 picturesGeneration() const;

private:
    ClipPicture posterPicture() const;
    ClipFrames frames() const;

    mutable std::mutex m_placementLock;
    ClipPlacement m_placement;
    QString m_posterName;
    const quint64 m_serial;
};

Q_DECLARE_METATYPE(VideoImageRef)
