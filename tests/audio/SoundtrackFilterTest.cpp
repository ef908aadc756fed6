// The soundtrack effect: its registration and inputs, where its copy of the document's
// soundtrack lies in the composition (a table of ranges and composition starts), the fade
// and volume gains heard through the offline mix, mute and update, and the snapshot around
// an export.

#include <gtest/gtest.h>

#include "effects/audio/OmbrelAudioFilter.h"
#include "platform/image/FilterAttributes.h"
#include "platform/media/Asset.h"
#include "platform/media/AssetReader.h"
#include "platform/media/AssetReaderAudioMixOutput.h"
#include "platform/media/AssetReaderOutputSettings.h"
#include "platform/media/AssetTrack.h"
#include "platform/media/MediaFormat.h"
#include "platform/media/MutableAudioMix.h"
#include "platform/media/MutableAudioMixInputParameters.h"
#include "platform/media/MutableComposition.h"
#include "platform/media/MutableCompositionTrack.h"
#include "platform/media/SampleBuffer.h"
#include "support/MediaFixtures.h"

#include <cmath>

namespace soundtrackfiltertest {
namespace {

// The document's soundtrack: 40 s of a constant-level tone, 48 kHz mono.
QString soundtrackFile()
{
    // The static lambda runs once per process, so ffmpeg makes the file for the first test that
    // asks and later calls reuse it. A failed run is remembered as an empty path, which is why the
    // tests that need the sound assert on the path before anything else.
    static const QString path = [] {
        const QString p = MediaFixtures::directory() + QStringLiteral("/soundtrack40.wav");
        return MediaFixtures::runFfmpeg({"-y", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=40",
                                         "-c:a", "pcm_f32le", p})
                   ? p
                   : QString();
    }();
    return path;
}

// In 600ths of a second, so the half seconds used below stay exact: 4.5 s is 2700 units.
MediaTime at(double s)
{
    return MediaTime::makeWithSeconds(s, 600);
}

// The window: a composition whose video lasts `videoSeconds`.
struct Window
{
    MutableCompositionRef composition = MutableComposition::composition();
    MutableAudioMixRef mix = MutableAudioMix::audioMix();
    explicit Window(double videoSeconds)
    {
        // An empty range gives the composition its length without any media. The third case of the
        // table below relies on it to cut the copy off at 20 s.
        composition->addMutableTrackWithMediaType(MediaTypeVideo)
            ->insertEmptyTimeRange(TimeRange::make(MediaTime::zero(), at(videoSeconds)));
    }
};

// `start` and `end` are document times, `c` the document time at which the composition begins. The
// effect comes back configured but without a track: each test sets its inputs first and then calls
// addTrackToCompositionAndMixAudio() itself.
std::unique_ptr<OmbrelAudioFilter> soundtrackEffect(const Window &w, double start, double end, double c = 0,
                                                    const QString &file = soundtrackFile())
{
    auto effect = std::make_unique<OmbrelAudioFilter>();
    effect->setDefaults();
    effect->setCurrentComposition(w.composition);
    effect->setCurrentAudioMix(w.mix);
    effect->setCompositionStartTime(c);
    effect->setTimeScale(600);
    effect->setAnimationStart(at(start));
    effect->setAnimationEnd(at(end));
    const AssetRef asset = Asset::assetWithURL(QUrl::fromLocalFile(file));
    const auto tracks = asset->tracksWithMediaType(MediaTypeAudio);
    // A file without sound leaves both the player asset and the audio track unset; the last case
    // of the placement test goes through here.
    if (!tracks.empty()) {
        effect->setPlayerAsset(asset);
        effect->setAudioTrack(tracks.front());
    }
    // -1 stands for "no track yet", and the tests expect it to remain when nothing could be added.
    effect->setTrackID(-1);
    effect->resetAppliedValues();
    return effect;
}

// Null as long as the effect has no mix parameters. The result is a bare pointer that outlives the
// local reference, so the effect and its window must stay alive while it is used.
EffectAudioTap::Context *tapOf(const OmbrelAudioFilter &effect)
{
    const AudioMixInputParametersRef parameters = effect.audioMixParameters();
    return parameters ? EffectAudioTap::context(parameters->audioTapProcessor()) : nullptr;
}

TEST(OmbrelAudioFilter, RegistersItsTenInputsAndPassesThePictureThrough)
{
    OmbrelAudioFilter effect;
    // Compares the order of the keys as well as their names.
    EXPECT_EQ(effect.inputKeys(),
              (QStringList{"inputBandPassBandwidth", "inputBandPassCenterFrequency", "inputLowShelfCutoff",
                           "inputLowShelfGain", "inputReverbSmallLargeMix", "inputReverbWetDryMix", "inputPitch",
                           "inputFadeOut", "inputFadeIn", "inputAudioMix"}));
    const QVariantMap attributes = effect.customAttributes();
    EXPECT_EQ(attributes.value(kCIAttributeFilterDisplayName).toString(), QStringLiteral("Soundtrack Filter"));
    const QVariantMap mix = attributes.value(QStringLiteral("inputAudioMix")).toMap();
    EXPECT_EQ(mix.value(kCIAttributeDefault).toDouble(), 1.0);
    EXPECT_EQ(mix.value(kCIAttributeIdentity).toDouble(), 1.0);
    EXPECT_EQ(attributes.value(QStringLiteral("inputLowShelfGain")).toMap().value(QStringLiteral("parameterGroup")),
              QStringLiteral("Bass Boost"));
    EXPECT_EQ(attributes.value(QStringLiteral("inputFadeIn")).toMap().value(kCIAttributeMax).toDouble(), 10.0);
    const Image picture = Image::imageWithColor(Color(0.2, 0.4, 0.6, 1)).imageByCroppingToRect(Rect(0, 0, 4, 4));
    effect.setValue(kCIInputImageKey, QVariant::fromValue(picture));
    // Compares the extent alone; the pixels are not read back.
    EXPECT_EQ(effect.outputImage().extent(), picture.extent());
}

TEST(OmbrelAudioFilter, TheCopyLiesUnderTheSoundItReplaces)
{
    ASSERT_FALSE(soundtrackFile().isEmpty());
    struct Case
    {
        double start, end, c, video;
        double at, from, length; // the copy's one segment, in seconds
        double trackStart, trackEnd;
    };
    // Second row: the range 3–9 s starts 2 s before a composition that begins at 5 s, so the copy
    // lies at 0, reads the soundtrack from 5 s and lasts 9 - 5 = 4 s, while the tap gets 3 - 5 =
    // -2 and 9 - 5 = 4. Third row: the video ends at 20 s, so the copy lasts 20 - 2 = 18 s, yet
    // the tap still gets the end at 30.
    const Case cases[] = {
        {10, 20, 0, 30, 10, 10, 10, 10, 20},
        {3, 9, 5, 30, 0, 5, 4, -2, 4},
        {2, 30, 0, 20, 2, 2, 18, 2, 30},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << k.start << "–" << k.end << " from " << k.c);
        Window w(k.video);
        auto effect = soundtrackEffect(w, k.start, k.end, k.c);
        effect->addTrackToCompositionAndMixAudio();
        const auto track = w.composition->trackWithTrackID(effect->trackID());
        ASSERT_TRUE(track);
        std::vector<TimeMapping> music;
        // A copy that starts later than 0 has a gap before it, which the track may list as an
        // empty segment; the count below is of segments with sound.
        for (const CompositionTrackSegment &segment : track->segments())
            if (!segment.isEmpty())
                music.push_back(segment.timeMapping());
        ASSERT_EQ(music.size(), 1u);
        EXPECT_NEAR(music[0].target.start.seconds(), k.at, 1e-3);
        EXPECT_NEAR(music[0].source.start.seconds(), k.from, 1e-3);
        EXPECT_NEAR(music[0].source.duration.seconds(), k.length, 1e-3);
        EXPECT_NEAR(music[0].target.duration.seconds(), k.length, 1e-3) << "neither looped nor scaled";
        EffectAudioTap::Context *c = tapOf(*effect);
        ASSERT_TRUE(c);
        // The tap holds the range as it was before clipping to the composition, so a start may be
        // negative and an end may lie past the video.
        EXPECT_DOUBLE_EQ(c->trackStartTime.load(), k.trackStart);
        EXPECT_DOUBLE_EQ(c->trackEndTime.load(), k.trackEnd);
        EXPECT_EQ(c->trackDurationRatio.load(), 0.0) << "no repeat limit";
        EXPECT_EQ(w.mix->inputParameters().size(), 1u);
    }

    // Fades over the whole 28 s of the third case, where the track is 18 s long.
    Window w(20);
    auto effect = soundtrackEffect(w, 2, 30);
    effect->setValue(QStringLiteral("inputFadeIn"), 10.0);
    effect->setValue(QStringLiteral("inputFadeOut"), 5.0);
    effect->addTrackToCompositionAndMixAudio();
    // The inputs are percentages of the effect's range: 10 % of 28 s is 2.8 s and 5 % is 1.4 s.
    // Measured on the clipped 18 s they would be 1.8 s and 0.9 s.
    EXPECT_NEAR(tapOf(*effect)->fadeInDuration.load(), 2.8, 1e-3);
    EXPECT_NEAR(tapOf(*effect)->fadeOutDuration.load(), 1.4, 1e-3);
    // Fade-in back to 0: its length is 0, the fade-out stays.
    effect->setValue(QStringLiteral("inputFadeIn"), 0.0);
    effect->updateAudioMixState();
    EXPECT_EQ(tapOf(*effect)->fadeInDuration.load(), 0.0);
    EXPECT_NEAR(tapOf(*effect)->fadeOutDuration.load(), 1.4, 1e-3);

    // Ending before the composition begins, or without sound in the asset: no track.
    Window early(30);
    // In composition time this range runs from -4 s to -1 s.
    auto before = soundtrackEffect(early, 1, 4, 5);
    before->addTrackToCompositionAndMixAudio();
    EXPECT_EQ(before->trackID(), -1);
    auto silent = soundtrackEffect(early, 0, 10, 0, MediaFixtures::noAudio());
    silent->addTrackToCompositionAndMixAudio();
    EXPECT_EQ(silent->trackID(), -1);
    // Neither attempt may leave an empty audio track behind.
    EXPECT_TRUE(early.composition->tracksWithMediaType(MediaTypeAudio).empty());
}

// The effect's track read back at 48 kHz mono.
std::vector<float> soundOf(const Window &w, const OmbrelAudioFilter &effect)
{
    // Comes back empty when the reader cannot be set up or started, so callers check the length
    // before they measure anything.
    std::vector<float> sound;
    const auto track = w.composition->trackWithTrackID(effect.trackID());
    AssetReaderRef reader = AssetReader::assetReaderWithAsset(w.composition);
    auto output = AssetReaderAudioMixOutput::assetReaderAudioMixOutputWithAudioTracks(
        {track}, {{SampleRateKey, 48000.0}, {NumberOfChannelsKey, 1}});
    if (!track || !output || !reader->canAddOutput(output))
        return sound;
    // The volume and fades live in the mix's tap; without the mix the reader would deliver the
    // plain tone.
    output->setAudioMix(w.mix);
    reader->addOutput(output);
    if (!reader->startReading())
        return sound;
    while (SampleBufferRef buffer = output->copyNextSampleBuffer()) {
        const float *data = buffer->audioChannelData(0);
        sound.insert(sound.end(), data, data + buffer->numSamples());
    }
    return sound;
}

// Highest absolute sample in [from, to) seconds at 48 kHz. The window is cut at the end of the
// sound, and one wholly past it gives 0, the same as silence. It should span at least a period of
// the tone, about 109 samples at 440 Hz.
double peak(const std::vector<float> &sound, double from, double to)
{
    double p = 0;
    for (size_t i = size_t(from * 48000); i < std::min(size_t(to * 48000), sound.size()); ++i)
        p = std::max(p, double(std::fabs(sound[i])));
    return p;
}

TEST(OmbrelAudioFilter, VolumeTimesFadeInTheOfflineMixThenMuteAndRestore)
{
    ASSERT_FALSE(soundtrackFile().isEmpty());
    // 10 % fade-in of a 20 s range, volume 0.5: 0.5 s into the range the gain is 0.125. The
    // range begins 0.5 s before the composition, so that the first slice starts there.
    Window w(25);
    // In composition time the range is -0.5 to 19.5 s; the fade-in lasts 10 % of 20 s, so it ends
    // at 1.5 s.
    auto effect = soundtrackEffect(w, 4.5, 24.5, 5);
    effect->setValue(QStringLiteral("inputFadeIn"), 10.0);
    effect->setValue(QStringLiteral("inputAudioMix"), 0.5);
    effect->addTrackToCompositionAndMixAudio();
    const std::vector<float> sound = soundOf(w, *effect);
    ASSERT_GE(sound.size(), size_t(19.4 * 48000));
    // By 10 s the fade-in is over and just the volume of 0.5 acts; dividing by it spares the test
    // from knowing the level ffmpeg generates.
    const double full = peak(sound, 10, 11) / 0.5; // the tone's own level
    ASSERT_GT(full, 0.05);
    // Halfway through its first second the 2 s fade stands at 0.5 / 2 = 0.25, times 0.5 for the
    // volume. Five milliseconds hold two periods of the tone, and a linear fade adds no more than
    // 0.00125 over them, well inside the tolerance.
    EXPECT_NEAR(peak(sound, 0, 0.005) / full, 0.125, 0.005);
    EXPECT_NEAR(peak(sound, 2.5, 3.0) / full, 0.5, 0.01);

    // Muted: silence until the next update gives the volume back.
    effect->muteFilter();
    // Muting changes the tap's volume and not the input, which still holds 0.5 for the update to
    // send again.
    EXPECT_EQ(tapOf(*effect)->volume.load(), 0.0);
    effect->updateAudioMixState();
    EXPECT_EQ(tapOf(*effect)->volume.load(), 0.5);

    // Around an export: a clean start, and every field back afterwards.
    EffectAudioTap::Context *c = tapOf(*effect);
    // Stands for a playback position already reached, so that both the reset and the later restore
    // can be seen.
    c->sampleCount = 4096;
    effect->copyFilterParameters();
    ASSERT_TRUE(effect->filterParameters());
    EXPECT_EQ(c->sampleCount.load(), 0.0);
    EXPECT_EQ(effect->filterParameters()->contextSampleCount, 4096);
    // A change made during the export, which the restore must undo: the start goes back to 4.5 - 5
    // = -0.5.
    c->trackStartTime = 7;
    effect->restoreFilterParameters();
    EXPECT_FALSE(effect->filterParameters());
    EXPECT_EQ(c->sampleCount.load(), 4096);
    EXPECT_EQ(c->trackStartTime.load(), -0.5);
}

TEST(OmbrelAudioFilter, UnitInputsReachTheTapOnlyWhenTheyLeaveTheirDefaults)
{
    ASSERT_FALSE(soundtrackFile().isEmpty());
    Window w(30);
    auto effect = soundtrackEffect(w, 0, 20);
    effect->addTrackToCompositionAndMixAudio();
    EffectAudioTap::Context *c = tapOf(*effect);
    ASSERT_TRUE(c);
    // The counter shows whether new unit values were published to the tap, so an update with
    // untouched inputs must leave it alone.
    const uint32_t generation = c->valuesGeneration.load();
    effect->updateAudioMixState();
    EXPECT_EQ(c->valuesGeneration.load(), generation) << "nothing left its default";
    effect->setValue(QStringLiteral("inputPitch"), 0.0);
    effect->setValue(QStringLiteral("inputBandPassBandwidth"), 100.0);
    effect->updateAudioMixState();
    // Setting an input is not enough; the update above is what carries it to the tap.
    const EffectAudioTap::UnitValues v = EffectAudioTap::unitValues(c);
    EXPECT_EQ(v.pitch, 0.0f);
    EXPECT_EQ(v.bandPassBandwidth, 100.0f);
    EXPECT_TRUE(c->enabled[EffectAudioTap::TimePitch].load()) << "pitch 0 is a shift";
    EXPECT_TRUE(c->enabled[EffectAudioTap::BandPass].load());
    // Units are switched on one by one: the reverb inputs were not touched, so that unit stays
    // off.
    EXPECT_FALSE(c->enabled[EffectAudioTap::Reverb].load());
}

} // namespace
} // namespace soundtrackfiltertest
