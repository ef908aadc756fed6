// The player tap inside the offline audio-mix reader, on a generated 1 kHz tone: a fade-out
// falls across its range slice by slice, a muted clip's range reads as silence, and the
// sound around them is the source's.

#include <gtest/gtest.h>

#include "audio/PlayerAudioTap.h"
#include "audio/PlayerTapFeed.h"
#include "platform/media/Asset.h"
#include "platform/media/AssetReader.h"
#include "platform/media/AssetReaderAudioMixOutput.h"
#include "platform/media/AssetReaderOutputSettings.h"
#include "platform/media/MutableAudioMix.h"
#include "platform/media/MutableAudioMixInputParameters.h"
#include "platform/media/MutableComposition.h"
#include "platform/media/MutableCompositionTrack.h"
#include "support/MediaFixtures.h"

#include <QUrl>

#include <cmath>

namespace playertapreadtest {

TimeRange span(double start, double end)
{
    return TimeRange::make(MediaTime::makeWithSeconds(start, 48000), MediaTime::makeWithSeconds(end - start, 48000));
}

double peak(const std::vector<float> &v, double from, double to)
{
    double p = 0;
    for (size_t i = size_t(from * 48000); i < std::min(size_t(to * 48000), v.size()); ++i)
        p = std::max(p, double(std::fabs(v[i])));
    return p;
}

TEST(PlayerTapRead, FadesAndMutesThroughTheAudioMixReader)
{
    const QString path = MediaFixtures::indexedFrames(); // 2 s, 48 kHz stereo 1 kHz sine
    ASSERT_FALSE(path.isEmpty());
    const AssetRef asset = Asset::assetWithURL(QUrl::fromLocalFile(path));
    auto composition = MutableComposition::composition();
    composition->insertTimeRange(span(0, 2), asset, MediaTime::zero());
    const auto composed = composition->tracksWithMediaType(MediaTypeAudio);
    const std::vector<AssetTrackRef> tracks(composed.begin(), composed.end());
    ASSERT_EQ(tracks.size(), 1u);

    auto feed = std::make_shared<PlayerTapFeed>();
    auto state = std::make_shared<CompositionTapState>();
    state->contextTimeRanges = {{CompositionTapState::ContextRange::FadeOut, span(1, 2)}};
    state->clips = {{span(0, 2), 48000}};
    feed->setBuildState(state);
    feed->setMuteRanges({span(0.5, 0.7)});
    feed->setNotifyAudioMetering(true);

    auto parameters = MutableAudioMixInputParameters::audioMixInputParametersWithTrack(tracks.front());
    parameters->setAudioTapProcessor(PlayerAudioTap::create(feed));
    PlayerAudioTap::context(parameters->audioTapProcessor())->trackSampleRate = 48000;
    auto mix = MutableAudioMix::audioMix();
    mix->setInputParameters({parameters});

    AssetReaderRef reader = AssetReader::assetReaderWithAsset(composition);
    auto output = AssetReaderAudioMixOutput::assetReaderAudioMixOutputWithAudioTracks(
        tracks, {{SampleRateKey, 48000.0}, {NumberOfChannelsKey, 2}});
    ASSERT_TRUE(output && reader->canAddOutput(output));
    output->setAudioMix(mix);
    reader->addOutput(output);
    ASSERT_TRUE(reader->startReading());
    std::vector<float> left;
    while (SampleBufferRef s = output->copyNextSampleBuffer()) {
        const float *data = s->audioChannelData(0);
        left.insert(left.end(), data, data + s->numSamples());
    }
    ASSERT_GE(left.size(), size_t(1.9 * 48000));

    const double full = peak(left, 0.1, 0.45);
    EXPECT_GT(full, 0.05);
    // The muted clip's range: one decision per slice from its start, so its middle is silent.
    EXPECT_EQ(peak(left, 0.6, 0.65), 0.0);
    EXPECT_NEAR(peak(left, 0.75, 0.95), full, full * 0.02);
    // The fade-out: about 3/4 at 1.25 s, 1/4 at 1.75 s (each slice keeps the gain of its
    // start), nearly nothing at its end.
    EXPECT_NEAR(peak(left, 1.24, 1.26), full * 0.75, full * 0.1);
    EXPECT_NEAR(peak(left, 1.74, 1.76), full * 0.25, full * 0.1);
    EXPECT_LT(peak(left, 1.74, 1.76), peak(left, 1.24, 1.26));
    EXPECT_LT(peak(left, 1.98, 2.0), full * 0.1);

    double l = 0, r = 0;
    EXPECT_TRUE(feed->takeLevels(l, r));
}

} // namespace playertapreadtest
