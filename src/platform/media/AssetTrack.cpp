/*
 * Answers for a file's track from the facts given at creation, and from a sample table built on
 * demand for what they leave out. Cursors, and the data rate when the container gives none, go
 * through sampleTable(), so the first such call may cost a pass over the file and later ones share
 * its result.
 */
#include "platform/media/AssetTrack.h"

#include "platform/media/Asset.h"
#include "platform/media/SampleCursor.h"
#include "platform/media/SampleTable.h"

AssetTrackRef AssetTrack::create(const std::shared_ptr<Asset> &asset, const QUrl &url, int streamIndex, Facts facts)
{
    AssetTrackRef track(new AssetTrack);
    track->m_asset = asset;
    track->m_url = url;
    track->m_streamIndex = streamIndex;
    track->m_facts = std::move(facts);
    return track;
}

AssetTrack::~AssetTrack() = default;

std::shared_ptr<const SampleTable> AssetTrack::sampleTable() const
{
    std::lock_guard<std::mutex> guard(m_tableLock);
    if (!m_tableBuilt) {
        // Set before building, so a failed build is remembered as a null table and not tried
        // again. The lock is held throughout, so other callers wait for the one build.
        m_tableBuilt = true;
        if (m_streamIndex >= 0 && m_url.isLocalFile())
            m_table = SampleTable::build(m_url.toLocalFile(), m_streamIndex, m_facts.timelineOrigin);
    }
    return m_table;
}

float AssetTrack::estimatedDataRate() const
{
    if (m_facts.estimatedDataRate > 0)
        return m_facts.estimatedDataRate;
    const auto table = sampleTable();
    if (!table || table->isEmpty())
        return 0;
    double seconds = timeRange().duration.seconds();
    if (!(seconds > 0)) {
        // The table is indexed in decode order, so the first and last samples shown have to be
        // looked up by presentation position. Their span stands in for a missing track duration.
        const auto &first = table->sample(table->decodeIndexAtPresentationPosition(0));
        const auto &last = table->sample(table->decodeIndexAtPresentationPosition(table->count() - 1));
        seconds = MediaTime::subtract(MediaTime::add(last.presentationTimeStamp, last.duration),
                                      first.presentationTimeStamp).seconds();
    }
    // A track whose samples take no time still carries data: count it over one second.
    if (!(seconds > 0) || !std::isfinite(seconds))
        seconds = 1;
    // Bytes to bits per second: 1,000,000 bytes over 4 s give 2,000,000. If the samples are all
    // empty, 1 is returned below, keeping 0 for a track without samples.
    const double rate = double(table->totalBytes()) * 8.0 / seconds;
    return rate > 0 ? float(rate) : 1.0f;
}

bool AssetTrack::hasMediaCharacteristic(const MediaCharacteristic &characteristic) const
{
    const MediaType type = mediaType();
    if (characteristic == MediaCharacteristicVisual)
        return type == MediaTypeVideo;
    if (characteristic == MediaCharacteristicAudible)
        return type == MediaTypeAudio;
    if (characteristic == MediaCharacteristicUsesWideGamutColorSpace)
        return type == MediaTypeVideo && m_facts.wideGamut;
    return false;
}

bool AssetTrack::canProvideSampleCursors() const
{
    const MediaType type = mediaType();
    if (type != MediaTypeVideo && type != MediaTypeAudio)
        return false;
    const auto table = sampleTable();
    return table && !table->isEmpty();
}

SampleCursorRef AssetTrack::makeSampleCursorAtFirstSampleInDecodeOrder() const
{
    // This check also ensures a non-null table with at least one sample, so index 0 here and
    // count() - 1 below are valid.
    if (!canProvideSampleCursors())
        return {};
    return std::make_shared<SampleCursor>(shared_from_this(), sampleTable(), 0);
}

SampleCursorRef AssetTrack::makeSampleCursorAtLastSampleInDecodeOrder() const
{
    if (!canProvideSampleCursors())
        return {};
    const auto table = sampleTable();
    return std::make_shared<SampleCursor>(shared_from_this(), table, table->count() - 1);
}

SampleCursorRef AssetTrack::makeSampleCursorWithPresentationTimeStamp(const MediaTime &t) const
{
    if (!t.isValid() || !canProvideSampleCursors())
        return {};
    const auto table = sampleTable();
    const size_t position = table->presentationPositionForTime(t);
    // The time gives a place in presentation order, but the cursor takes a decode index. If
    // samples decoded as A, C, B are shown as A, B, C, position 1 becomes decode index 2.
    return std::make_shared<SampleCursor>(shared_from_this(), table, table->decodeIndexAtPresentationPosition(position));
}
