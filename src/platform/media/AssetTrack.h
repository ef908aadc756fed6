#pragma once

#include "platform/media/FormatDescription.h"
#include "platform/media/MediaFormat.h"
#include "platform/media/MediaTime.h"
#include "platform/media/TimeRange.h"

#include "platform/image/AffineTransform.h"
#include "platform/image/Geometry.h"

#include <QUrl>

#include <memory>
#include <mutex>
#include <vector>

class Asset;
class AssetTrack;
class SampleCursor;
class SampleTable;
using AssetTrackRef = std::shared_ptr<AssetTrack>;
using SampleCursorRef = std::shared_ptr<SampleCursor>;

// One track of an asset, with the facts the editor reads. Tracks of a file asset are
// immutable after loading and safe to read from any thread; subclasses (composition
// tracks) override the facts.
//
// Reading a track's packets later, after the asset is gone: a file track keeps its file's
// URL() and its streamIndex() (the libavformat stream index); open the URL with
// libavformat and read the packets of that stream. asset() is a weak back-reference, null
// once the asset has been released. Tracks not backed by a file have streamIndex() -1.
class AssetTrack : public std::enable_shared_from_this<AssetTrack>
{
public:
    // The facts of a file track, gathered when its asset loads.
    struct Facts
    {
        PersistentTrackID trackID = kPersistentTrackID_Invalid;
        MediaType mediaType;
        TimeRange timeRange = TimeRange::zero();
        int32_t naturalTimeScale = 0;
        Size naturalSize;
        AffineTransform preferredTransform;
        float nominalFrameRate = 0;
        MediaTime minFrameDuration = MediaTime::invalid();
        float estimatedDataRate = 0; // bits per second; 0 = work it out from the packets
        std::vector<FormatDescriptionRef> formatDescriptions;
        bool wideGamut = false;
        bool decodable = false;
        // libavformat's time base of the stream (timestamps are in these units).
        int32_t timeBaseNum = 1;
        int32_t timeBaseDen = 1;
        // The stream's timestamp at the file's time zero (ffmpeg::timelineStart); every
        // time the track reports is measured from it.
        int64_t timelineOrigin = 0;
    };

    // A track of a file, as the file asset makes it.
    static AssetTrackRef create(const std::shared_ptr<Asset> &asset, const QUrl &url, int streamIndex,
                                Facts facts);

    virtual ~AssetTrack();

    // The asset this track belongs to; null once it is gone.
    std::shared_ptr<Asset> asset() const { return m_asset.lock(); }
    // The file holding the track's samples (empty for tracks without one).
    QUrl URL() const { return m_url; }
    // libavformat's index of the stream in that file; -1 without a file.
    int streamIndex() const { return m_streamIndex; }
    const Facts &facts() const { return m_facts; }

    virtual PersistentTrackID trackID() const { return m_facts.trackID; }
    virtual MediaType mediaType() const { return m_facts.mediaType; }
    virtual TimeRange timeRange() const { return m_facts.timeRange; }
    virtual int32_t naturalTimeScale() const { return m_facts.naturalTimeScale; }
    // Untransformed size of the pictures (0x0 for audio).
    virtual Size naturalSize() const { return m_facts.naturalSize; }
    // The stored display matrix as it stands (identity when the file has none).
    virtual AffineTransform preferredTransform() const { return m_facts.preferredTransform; }
    // Frames per second as the container reports them; 0 when unknown.
    virtual float nominalFrameRate() const { return m_facts.nominalFrameRate; }
    // Shortest frame duration; invalid when unknown.
    virtual MediaTime minFrameDuration() const { return m_facts.minFrameDuration; }
    // Bits per second: the container's figure, else worked out from the packet sizes (one
    // pass over the sample table on first use); never 0 for a track with samples.
    virtual float estimatedDataRate() const;
    virtual std::vector<FormatDescriptionRef> formatDescriptions() const { return m_facts.formatDescriptions; }
    // MediaCharacteristicVisual / Audible / UsesWideGamutColorSpace (BT.2020 or P3 primaries).
    virtual bool hasMediaCharacteristic(const MediaCharacteristic &characteristic) const;
    // A decoder exists for the track's format.
    virtual bool isPlayable() const { return m_facts.decodable; }

    // Sample cursors: every video or audio track of a file with at least one sample.
    virtual bool canProvideSampleCursors() const;
    // Null when cursors cannot be provided.
    virtual SampleCursorRef makeSampleCursorAtFirstSampleInDecodeOrder() const;
    virtual SampleCursorRef makeSampleCursorAtLastSampleInDecodeOrder() const;
    // The sample shown at `t`: the last whose presentation time is <= t; the first sample
    // when t precedes it, the last one at or after the end (also for +infinity). Null for
    // an invalid time or when cursors cannot be provided.
    virtual SampleCursorRef makeSampleCursorWithPresentationTimeStamp(const MediaTime &t) const;

    // The track's sample table, built by one demux pass on first use (null when the file
    // cannot be read). Shared with the cursors; thread-safe.
    std::shared_ptr<const SampleTable> sampleTable() const;

    AssetTrack(const AssetTrack &) = delete;
    AssetTrack &operator=(const AssetTrack &) = delete;

protected:
    AssetTrack() = default;

    std::weak_ptr<Asset> m_asset;
    QUrl m_url;
    int m_streamIndex = -1;
    Facts m_facts;

private:
    mutable std::mutex m_tableLock;
    mutable bool m_tableBuilt = false;
    mutable std::shared_ptr<const SampleTable> m_table;
};
