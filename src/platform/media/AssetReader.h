#pragma once

#include "platform/media/AssetReaderOutput.h"

#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class AssetReader;
using AssetReaderRef = std::shared_ptr<AssetReader>;

// Reads decoded samples of an asset or a composition through its outputs, over a time
// range. Every output renders through the one composition renderer.
//
// Status: Reading after a successful startReading(); Completed once every output has
// delivered its last sample; Failed as soon as an output meets damage or an error (the
// samples before it were delivered) — never Completed in that case; Cancelled after
// cancelReading(). error() holds a one-line message when Failed.
class AssetReader : public std::enable_shared_from_this<AssetReader>
{
public:
    enum class Status { Unknown, Reading, Completed, Failed, Cancelled };

    // Null (with `error`) for a null asset.
    static AssetReaderRef assetReaderWithAsset(AssetRef asset, QString *error = nullptr);
    ~AssetReader();

    AssetRef asset() const { return m_asset; }

    // [0, +infinity) unless set. A track output returns every sample whose presentation
    // interval overlaps the range (so a batch starting at a frame's time includes it);
    // audio is cut to the range's samples. Settable before reading starts only.
    TimeRange timeRange() const;
    void setTimeRange(const TimeRange &range);

    std::vector<AssetReaderOutputRef> outputs() const;
    // Before reading, an output not attached to a reader, whose tracks belong to the asset.
    bool canAddOutput(const AssetReaderOutputRef &output) const;
    void addOutput(const AssetReaderOutputRef &output);

    // False (status Failed with an error) when no output was added or one cannot start.
    bool startReading();
    // Stops reading: status Cancelled, outputs return null from then on.
    void cancelReading();

    Status status() const;
    QString error() const;

    AssetReader(const AssetReader &) = delete;
    AssetReader &operator=(const AssetReader &) = delete;

private:
    friend class AssetReaderOutput;
    explicit AssetReader(AssetRef asset) : m_asset(std::move(asset)) {}
    // An output returned null: `error` empty at its end, else its failure.
    void outputEnded(AssetReaderOutput *output, const QString &error);

    AssetRef m_asset;
    mutable std::mutex m_lock;
    TimeRange m_timeRange = TimeRange::make(MediaTime::zero(), MediaTime::positiveInfinity());
    std::vector<AssetReaderOutputRef> m_outputs;
    Status m_status = Status::Unknown;
    QString m_error;
};
