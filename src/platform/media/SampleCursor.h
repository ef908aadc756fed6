#pragma once

#include "platform/media/MediaTime.h"

#include <memory>

class AssetTrack;
class SampleTable;
class SampleCursor;
using SampleCursorRef = std::shared_ptr<SampleCursor>;

// A position on one sample of a track's sample table. Stepping stops at the first and last
// samples and reports how far it actually moved. Not thread-safe: one owner at a time
// (copy() gives an independent cursor at the same sample).
class SampleCursor
{
public:
    SampleCursor(std::shared_ptr<const AssetTrack> track, std::shared_ptr<const SampleTable> table,
                 size_t decodeIndex);

    SampleCursorRef copy() const { return std::make_shared<SampleCursor>(m_track, m_table, m_decodeIndex); }

    // Moves by `count` samples in presentation order (negative: backwards); returns the
    // number of samples moved, with the sign of the direction.
    int64_t stepInPresentationOrderByCount(int64_t count);
    // The same in decode order.
    int64_t stepInDecodeOrderByCount(int64_t count);

    MediaTime presentationTimeStamp() const;
    MediaTime decodeTimeStamp() const;
    MediaTime currentSampleDuration() const;
    bool currentSampleIsSync() const;

    // -1, 0 or 1 as this cursor's sample comes before, is, or comes after `other`'s in
    // decode order (cursors of one track).
    int comparePositionInDecodeOrder(const SampleCursor &other) const;

    std::shared_ptr<const AssetTrack> track() const { return m_track; }
    std::shared_ptr<const SampleTable> sampleTable() const { return m_table; }
    size_t decodeIndex() const { return m_decodeIndex; }

private:
    std::shared_ptr<const AssetTrack> m_track;
    std::shared_ptr<const SampleTable> m_table;
    size_t m_decodeIndex = 0;
};
