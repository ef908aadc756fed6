#pragma once

#include "platform/media/MediaTime.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

// The samples of one stream of a file, in decode order, with their presentation order.
// libavformat does not expose the container's table with presentation times, so the table
// is gathered by one demux pass over the stream (packet headers only for the other
// streams). Times are in the stream's time base, kept as MediaTime.
class SampleTable
{
public:
    struct Sample
    {
        MediaTime presentationTimeStamp;
        MediaTime decodeTimeStamp;
        MediaTime duration;
        int64_t position = -1; // byte offset in the file, -1 when unknown
        int32_t size = 0;
        bool sync = false;
    };

    // One pass over `streamIndex` of the file at `path`, times measured from the stream
    // timestamp `origin`; null when the file cannot be opened or the stream does not exist.
    // A stream damaged part-way keeps the samples read before the damage.
    static std::shared_ptr<const SampleTable> build(const QString &path, int streamIndex, int64_t origin = 0);
    // A table from samples already known (decode order); for tests and other sources.
    static std::shared_ptr<const SampleTable> fromSamples(std::vector<Sample> samples);

    size_t count() const { return m_samples.size(); }
    bool isEmpty() const { return m_samples.empty(); }
    // Decode order.
    const Sample &sample(size_t decodeIndex) const { return m_samples[decodeIndex]; }
    // Decode index of the presentation-order position.
    size_t decodeIndexAtPresentationPosition(size_t position) const { return m_presentationOrder[position]; }
    // Presentation-order position of a decode index.
    size_t presentationPositionOfDecodeIndex(size_t decodeIndex) const { return m_positionOf[decodeIndex]; }
    // Position (presentation order) of the sample shown at `t`: the last whose presentation
    // time is <= t, clamped to the first and last samples. Requires a non-empty table.
    size_t presentationPositionForTime(const MediaTime &t) const;
    // Sum of the sample sizes in bytes.
    int64_t totalBytes() const { return m_totalBytes; }
    // Shortest positive distance between consecutive presentation times; invalid with
    // fewer than two samples.
    MediaTime minimumFrameDuration() const;

private:
    SampleTable() = default;
    void finish();

    std::vector<Sample> m_samples;
    std::vector<size_t> m_presentationOrder;
    std::vector<size_t> m_positionOf;
    int64_t m_totalBytes = 0;
};
