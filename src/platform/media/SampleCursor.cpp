/*
 * Moves a position over a track's sample table and reads the current sample's times from it. The
 * position is held as a decode index; steps in presentation order translate it to a display
 * position and back. With a missing or empty table, steps return 0, times are invalid and the sync
 * test is false.
 */
#include "platform/media/SampleCursor.h"

#include "platform/media/AssetTrack.h"
#include "platform/media/SampleTable.h"

#include <algorithm>

SampleCursor::SampleCursor(std::shared_ptr<const AssetTrack> track, std::shared_ptr<const SampleTable> table,
                           size_t decodeIndex)
    : m_track(std::move(track)), m_table(std::move(table)), m_decodeIndex(decodeIndex)
{
    // Clamping once here, and in each step, lets the accessors index the table without a range
    // check.
    if (!m_table || m_table->isEmpty())
        m_decodeIndex = 0;
    else if (m_decodeIndex >= m_table->count())
        m_decodeIndex = m_table->count() - 1;
}

namespace {
// The signed distance from `from` that stays within [0, count - 1].
int64_t clampedStep(size_t from, int64_t step, size_t count)
{
    if (count == 0)
        return 0;
    const int64_t last = int64_t(count) - 1;
    // The step is limited first so that the addition cannot overflow for huge counts. With from 3,
    // step 10 and count 5, the step becomes 5, the target 8 is cut to 4, and the result is 1.
    const int64_t target = std::clamp<int64_t>(int64_t(from) + std::clamp<int64_t>(step, -last - 1, last + 1), 0, last);
    return target - int64_t(from);
}
} // namespace

int64_t SampleCursor::stepInPresentationOrderByCount(int64_t count)
{
    if (!m_table || m_table->isEmpty())
        return 0;
    // With frames decoded as I P B and shown as I B P, decode index 1 is display position 2; one
    // step back gives position 1, which is decode index 2.
    const size_t position = m_table->presentationPositionOfDecodeIndex(m_decodeIndex);
    const int64_t moved = clampedStep(position, count, m_table->count());
    m_decodeIndex = m_table->decodeIndexAtPresentationPosition(size_t(int64_t(position) + moved));
    return moved;
}

int64_t SampleCursor::stepInDecodeOrderByCount(int64_t count)
{
    if (!m_table || m_table->isEmpty())
        return 0;
    const int64_t moved = clampedStep(m_decodeIndex, count, m_table->count());
    m_decodeIndex = size_t(int64_t(m_decodeIndex) + moved);
    return moved;
}

MediaTime SampleCursor::presentationTimeStamp() const
{
    return m_table && !m_table->isEmpty() ? m_table->sample(m_decodeIndex).presentationTimeStamp : MediaTime::invalid();
}

MediaTime SampleCursor::decodeTimeStamp() const
{
    return m_table && !m_table->isEmpty() ? m_table->sample(m_decodeIndex).decodeTimeStamp : MediaTime::invalid();
}

MediaTime SampleCursor::currentSampleDuration() const
{
    return m_table && !m_table->isEmpty() ? m_table->sample(m_decodeIndex).duration : MediaTime::invalid();
}

bool SampleCursor::currentSampleIsSync() const
{
    return m_table && !m_table->isEmpty() && m_table->sample(m_decodeIndex).sync;
}

int SampleCursor::comparePositionInDecodeOrder(const SampleCursor &other) const
{
    return m_decodeIndex < other.m_decodeIndex ? -1 : (m_decodeIndex > other.m_decodeIndex ? 1 : 0);
}
