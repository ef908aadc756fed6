#pragma once

#include <QCoreApplication>
#include <QStringList>

#include <functional>
#include <memory>

#include "composition/VideoImage.h"
#include "platform/foundation/Dispatch.h"

class Asset;
class QUrl;
class VideoCompositionController;

// The loading of media into the clips of `clips`, which owns it: library items, files the
// user chose or dropped, files reached through a bookmark, clips made again from clips,
// reversed copies and converted sound. Every load that starts signals its semaphore (or
// leaves its group) exactly once, on the main thread, whatever the outcome; a window closing
// meanwhile gets no clip but the signal. Callers wait on a queue of their own, never on the
// main thread. Main thread only.
class ClipLoading
{
    Q_DECLARE_TR_FUNCTIONS(ClipLoading)

public:
    // Makes the asset of a file to load (Asset::assetWithURL unless a test hands its own).
    using AssetMaker = std::function<std::shared_ptr<Asset>(const QUrl &url)>;

    explicit ClipLoading(VideoCompositionController &clips);

    void setAssetMaker(AssetMaker maker);
    // The asset of a file to load, from the asset maker; null when it cannot be opened.
    std::shared_ptr<Asset> assetWithURL(const QUrl &url) const;

    // The four keys every load asks for, in order.
    static QStringList assetKeys();
    // The checks of a loaded asset: playable, not protected, with a video (or an audio)
    // track, its tracks loaded; no key failed.
    static bool setUpPlaybackOfAsset(const std::shared_ptr<Asset> &asset, const QStringList &keys);
    static bool setUpPlaybackOfAudioAsset(const std::shared_ptr<Asset> &asset, const QStringList &keys);

    // The black-frames flag of the clip-adding request under way, carried to the file load
    // and cleared at its every end.
    bool videoIsBlackFrames() const { return m_videoIsBlackFrames; }
    void setVideoIsBlackFrames(bool blackFrames)
    {
        m_videoIsBlackFrames = blackFrames;
        if (!blackFrames)
            m_blackFramesPlacing = {};
    }
    // What makes room for the black frames of the request under way (the split of the clip
    // they go into): run once they have loaded, in the turn that places them, so that it is
    // part of their undo step and frames that fail to load leave the clips as they were.
    // Dropped with the black-frames flag.
    const std::function<void()> &blackFramesPlacing() const { return m_blackFramesPlacing; }
    void setBlackFramesPlacing(std::function<void()> placing) { m_blackFramesPlacing = std::move(placing); }

    // A media-library item [library file path, bookmark of its source] as a new clip: the
    // bookmark is resolved on a queue of its own, renewed in the library index when stale,
    // and the load waited for there with the file's access open.
    void setupLibraryAssetWithInfo(const QString &libraryPath, const QByteArray &bookmarkData);
    // A file the user chose or dropped as a new clip at indexOfDroppedItem, with its bookmark,
    // one undo step and a rebuild; false when it cannot even be opened. A file that cannot be
    // added is reported to the user with the reason.
    bool setupPlayerAssetWithURL(const QUrl &url);
    // Tells the user why the file they chose cannot even be opened as a clip's medium.
    void reportUnopenable(const QUrl &url);
    // A file whose access is open as a new clip with the given bookmark; with `trimSource` it
    // takes that clip's trim (and with `cutVideoComposition` the second part of its split);
    // with `updateVideoComposition` an undo step and a rebuild. False (nothing signalled)
    // when the file cannot even be opened. `audioAsset` is accepted and not used.
    bool setupPlayerAssetWithURL(const QUrl &url, const QByteArray &bookmarkData, const DispatchSemaphoreRef &semaphore,
                                 const VideoImageRef &trimSource, bool cutVideoComposition, bool updateVideoComposition,
                                 const std::shared_ptr<Asset> &audioAsset);
    // A new clip made at once from a loaded clip, sharing its thumbnails and reversal; always true.
    bool setupPlayerAssetWithVideoImage(const VideoImageRef &source, const QByteArray &bookmarkData,
                                        const DispatchSemaphoreRef &semaphore, const VideoImageRef &trimSource,
                                        bool cutVideoComposition, bool updateVideoComposition);
    // Attaches a reversed copy (and with `setIsReversed` plays it), or converted sound, to a clip.
    bool setupReversedAssetWithURL(const QUrl &url, const QByteArray &bookmarkData, const VideoImageRef &clip,
                                   bool setIsReversed, const DispatchSemaphoreRef &semaphore);
    bool setupAudioAssetWithURL(const QUrl &url, const VideoImageRef &clip, const DispatchGroupRef &group);
    // Seconds after which a key loading that has not ended counts as failed.
    double assetLoadingTimeout() const { return m_assetLoadingTimeout; }
    void setAssetLoadingTimeout(double seconds) { m_assetLoadingTimeout = seconds; }

private:
    void finishFileLoad(const std::shared_ptr<Asset> &asset);
    void finishBookmarkLoad(const std::shared_ptr<Asset> &asset, const QByteArray &bookmarkData,
                            const VideoImageRef &trimSource, bool cutVideoComposition, bool updateVideoComposition);
    // The trim of `trimSource`, and with `cut` the second part of its split.
    void takeTrim(VideoImage &clip, VideoImage &trimSource, bool cut) const;
    // Tells the user why a file they chose adds no clip.
    void reportLoadFailure(const QString &reason);
    // Why a file cannot be opened as a clip's medium at all (missing, or no movie or sound).
    static QString unopenableReason(const QUrl &url);

    VideoCompositionController &m_clips;
    AssetMaker m_assetMaker;
    bool m_videoIsBlackFrames = false;
    std::function<void()> m_blackFramesPlacing;
    double m_assetLoadingTimeout = 60.0;
};
