#pragma once

#include "platform/media/MediaTime.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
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
    // Presentation times evenly spaced in one timescale, as a camera's are: the time at
    // presentation position p is {first + p * step, timescale, flags}. Found when the table
    // is made, so that a composition's frame list works out its clips' times without reading
    // their samples (ten thousand clips hold some fifty megabytes of them).
    struct EvenTimes
    {
        int64_t first = 0;
        int64_t step = 0;
        int32_t timescale = 0;
        uint32_t flags = 0;
        MediaTime at(size_t position) const { return {first + int64_t(position) * step, timescale, flags}; }
    };
    // Set when every presentation time is a plain number of one timescale and the times are
    // evenly spaced (a table of one sample counts, with a step of 0).
    const std::optional<EvenTimes> &evenTimes() const { return m_even; }
    // Sum of the sample sizes in bytes.
    int64_t totalBytes() const { return m_totalBytes; }
    // Shortest positive distance between consecutive presentation times; invalid with
    // fewer than two samples.
    MediaTime minimumFrameDuration() const;

private:
    SampleTable() = default;
    void finish();
    std::optional<EvenTimes> evenPresentationTimes() const;

    std::vector<Sample> m_samples;
    std::vector<size_t> m_presentationOrder;
    std::vector<size_t> m_positionOf;
    int64_t m_totalBytes = 0;
    std::optional<EvenTimes> m_even;
};
