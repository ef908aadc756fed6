#pragma once

#include "platform/media/AssetTrack.h"
#include "platform/media/MediaFormat.h"
#include "platform/media/MediaTime.h"
#include "platform/media/MetadataItem.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <vector>

class Asset;
using AssetRef = std::shared_ptr<Asset>;

// Keys that loadValuesAsynchronouslyForKeys understands.
inline const QString AssetKeyPlayable = QStringLiteral("playable");
inline const QString AssetKeyHasProtectedContent = QStringLiteral("hasProtectedContent");
inline const QString AssetKeyTracks = QStringLiteral("tracks");
inline const QString AssetKeyDuration = QStringLiteral("duration");
inline const QString AssetKeyCommonMetadata = QStringLiteral("commonMetadata");

// A timed audiovisual medium: a file opened with libavformat (assetWithURL) or, through
// subclasses, a composition. Loaded values are immutable, so a loaded asset and its tracks
// can be read from any thread.
//
// Reading a value whose key has not been loaded loads it synchronously on the calling
// thread (the platform does the same); interface code loads asynchronously first.
class Asset : public std::enable_shared_from_this<Asset>
{
public:
    enum class KeyValueStatus { Unknown, Loading, Loaded, Failed, Cancelled };

    // An asset for a regular local file (symbolic links followed). Null for anything else:
    // a missing path, a directory, a FIFO or device, a non-file URL. The file is not opened
    // until a value is asked for.
    static AssetRef assetWithURL(const QUrl &url);

    // Types the URL asset opens: the lower-case filename extensions of libavformat's
    // demuxers that carry audio or video, minus image, text and subtitle formats.
    static QStringList audiovisualTypes();
    // A regular file that libavformat opens with an audio or video stream (images, text
    // and single pictures excluded); the same test as FileTypes::isAudiovisualFile.
    static bool isAudiovisualFile(const QString &path);

    virtual ~Asset();

    // Loads `keys` in the background and then runs `handler` exactly once, on a worker
    // thread, whatever the outcome (also after cancelLoading). Keys already loaded count as
    // loaded; unknown keys fail.
    virtual void loadValuesAsynchronouslyForKeys(const QStringList &keys, std::function<void()> handler);
    // The loading state of `key`; on Failed (or Cancelled) `error` gets a one-line message.
    virtual KeyValueStatus statusOfValueForKey(const QString &key, QString *error = nullptr) const;
    // Stops loading in progress: pending keys end Cancelled and the handler still runs once.
    virtual void cancelLoading();

    virtual QUrl URL() const { return {}; }
    // Has at least one audio or video track that can be decoded; false when loading failed.
    virtual bool playable() const;
    // A stream is encrypted.
    virtual bool hasProtectedContent() const { return false; }
    // Invalid when the medium could not be read.
    virtual MediaTime duration() const;
    // In stream order; empty when the medium could not be read.
    virtual std::vector<AssetTrackRef> tracks() const = 0;
    // Items with a common key, in stream order (format-level items first).
    virtual QList<MetadataItem> commonMetadata() const { return {}; }

    std::vector<AssetTrackRef> tracksWithMediaType(const MediaType &mediaType) const;
    std::vector<AssetTrackRef> tracksWithMediaCharacteristic(const MediaCharacteristic &characteristic) const;
    // Null when there is no such track.
    AssetTrackRef trackWithTrackID(PersistentTrackID trackID) const;

protected:
    Asset() = default;
};
