#pragma once

#include "platform/media/Asset.h"
#include "platform/media/SampleBuffer.h"
#include "platform/media/TimeRange.h"

#include <QString>

#include <atomic>
#include <memory>
#include <mutex>

class AssetReader;
class AssetReaderOutput;
using AssetReaderOutputRef = std::shared_ptr<AssetReaderOutput>;

// What a reader delivers: decoded samples of a track, of a video composition or of an
// audio mix. An output belongs to at most one reader; it is configured before the reader
// starts.
class AssetReaderOutput
{
public:
    virtual ~AssetReaderOutput();

    virtual MediaType mediaType() const = 0;

    // Accepted for the callers' sake: every buffer handed out is the caller's to keep,
    // since no output ever writes into a buffer it has delivered.
    bool alwaysCopiesSampleData() const { return m_alwaysCopiesSampleData; }
    void setAlwaysCopiesSampleData(bool value) { m_alwaysCopiesSampleData = value; }

    // The next sample in presentation order, decoded on the calling thread (which blocks
    // until it is ready). Null at the end, on failure, after cancelReading() and while the
    // reader is not reading: the reader's status tells which.
    SampleBufferRef copyNextSampleBuffer();

protected:
    AssetReaderOutput() = default;

    // Whether this output can read from `asset` (its tracks belong to it, its settings fit).
    virtual bool canReadAsset(const Asset &asset) const = 0;
    // Prepares reading of `range` (already clipped to the asset). False with `error` set
    // when it cannot start.
    virtual bool startOutput(const AssetRef &asset, const TimeRange &range, QString *error) = 0;
    // Null at the end or on failure (outputError() then non-empty).
    virtual SampleBufferRef nextOutputSample() = 0;
    virtual QString outputError() const = 0;
    // From any thread: makes a blocked nextOutputSample() return soon and releases what the
    // output holds (taps unprepared, compositor requests cancelled).
    virtual void cancelOutput() = 0;

private:
    friend class AssetReader;

    bool m_alwaysCopiesSampleData = true;
    std::weak_ptr<AssetReader> m_reader;
    bool m_attached = false;
    std::atomic<bool> m_ended{false};
    std::mutex m_readLock; // one copyNextSampleBuffer() at a time
};
