#pragma once

#include <QList>
#include <QUrl>
#include <QVariantMap>

#include <memory>

#include "composition/VideoImage.h"
#include "platform/image/Geometry.h"

class Asset;
class CompositionHost;
class NamedImageTable;
struct ProjectSettings;
class TimeDisplayMode;

// What a new clip is made of: its poster, the file and the opened asset.
struct ClipSource
{
    SharedImage poster;
    QUrl url;
    std::shared_ptr<Asset> asset;
};

// Clips inserted or removed as a set, with the positions they hold in the list that holds
// all of them (ascending): the clip-set undo record.
struct ClipSet
{
    QList<VideoImageRef> images;
    QList<qsizetype> indexes;

    // The undo record {"vUndoImages": the clips, "vUndoIndexes": their positions}, and the
    // set it holds.
    QVariantMap record() const;
    static ClipSet ofRecord(const QVariant &record);
};

// The clips of one document in playing order, and the making of clip records: the
// main-track clip, a new clip placed in the list, and a detached clip; the poster names,
// the fitted transform and the clip-set edits of undo. Main thread only.
class ClipList
{
public:
    // The index that appends.
    static constexpr qsizetype NotFound = -1;

    explicit ClipList(NamedImageTable &names);

    // The window as the clips see it, the project's settings (a main-track clip is fitted
    // into the render size when the project asks for its own frame size) and the window's
    // time display (new clips show their times as it does); none owned.
    void setHost(CompositionHost *host, const ProjectSettings *settings = nullptr, const TimeDisplayMode *times = nullptr)
    {
        m_host = host;
        m_settings = settings;
        m_times = times;
    }
    CompositionHost *host() const { return m_host; }
    NamedImageTable &names() const { return m_names; }

    const QList<VideoImageRef> &videoImages() const { return m_videoImages; }
    void setVideoImages(QList<VideoImageRef> clips) { m_videoImages = std::move(clips); }
    // Where a clip stands; -1 when it is not listed.
    qsizetype indexOf(const VideoImage *clip) const;
    // The main-track clip, wherever it stands; null when there is none.
    VideoImageRef mainTrackClip() const;
    // Seconds of composition time before clip k: the playing lengths of the clips before it.
    double compositionStartOfClip(qsizetype k) const;

    // Set while an empty track is being inserted: a new clip does not reload the strip and a
    // rebuild stops after the composition build (the insertion's own load rebuilds).
    bool needsToWaitForBlackFrames() const { return m_needsToWaitForBlackFrames; }
    void setNeedsToWaitForBlackFrames(bool wait) { m_needsToWaitForBlackFrames = wait; }

    // Raised before new clips are made; each new clip takes it as its version.
    quint64 videoVersion() const { return m_videoVersion; }
    void setVideoVersion(quint64 version) { m_videoVersion = version; }
    // The render size of the document's video composition: what clips are fitted into.
    const Size &mainTrackRenderSize() const { return m_mainTrackRenderSize; }
    void setMainTrackRenderSize(const Size &size) { m_mainTrackRenderSize = size; }

    // The document's own video as the first clip (appended), named "Main Track - <file>"; its
    // poster is made when it is first shown.
    VideoImageRef setupMainTrackWithAsset(const std::shared_ptr<Asset> &asset);
    // A new clip at `index` (NotFound, or any index outside the list: at the end); the strip
    // reloads unless an empty track is being inserted. No rebuild, no undo (the callers do
    // both). Null for a source without an asset.
    VideoImageRef updateDataSourceWithArray(const ClipSource &source, qsizetype index);
    // A clip of no list (the copy operations fill in the rest).
    VideoImageRef copyVideoImageWithArray(const ClipSource &source);
    // A clip of a project being read, made as a new clip is after raising the version, but
    // not placed (the reader places all of them at once), not named (the reader gives it its
    // record's name) and without a poster of its own yet: the poster is made with its
    // thumbnails when it is first shown. Null without an asset.
    VideoImageRef restoredClip(const ClipSource &source);
    // Replaces the clip's transform by its picture fitted and centred in the render size,
    // never enlarged; the plain orientation when either size is empty.
    void setupTransformForVideoImage(VideoImage &clip) const;

    // The clip-set edits: take out the recorded clips that still stand at their recorded
    // index (never the main-track clip), and put recorded clips back at their indexes.
    // Each answers the set it handled, the record of its inverse.
    ClipSet removeRecordedClips(const ClipSet &recorded);
    ClipSet insertRecordedClips(const ClipSet &recorded);

private:
    enum class Kind { MainTrack, Listed, Detached, Restored };
    VideoImageRef makeClip(const ClipSource &source, Kind kind);
    // Registers the poster under the main track's name, or under rule N.
    QString registerMainTrackPoster(const SharedImage &poster, const QString &fileName) const;
    QString registerClipPoster(const SharedImage &poster, const QString &fileName) const;

    NamedImageTable &m_names;
    CompositionHost *m_host = nullptr;
    const ProjectSettings *m_settings = nullptr;
    const TimeDisplayMode *m_times = nullptr;
    QList<VideoImageRef> m_videoImages;
    quint64 m_videoVersion = 0;
    bool m_needsToWaitForBlackFrames = false;
    Size m_mainTrackRenderSize;
};
