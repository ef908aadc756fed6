// The music effect: its registration and inputs, the track it lays into the window's
// composition (read back segment by segment), the volume and fades, mute and update, the
// unit and repeat inputs reaching its tap, rebuilds, and the snapshot around an export.

#include <gtest/gtest.h>

#include "effects/audio/MusicFilter.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/image/FilterAttributes.h"
#include "platform/media/Asset.h"
#include "platform/media/AssetTrack.h"
#include "platform/media/MediaFormat.h"
#include "platform/media/MutableAudioMix.h"
#include "platform/media/MutableAudioMixInputParameters.h"
#include "platform/media/MutableComposition.h"
#include "platform/media/MutableCompositionTrack.h"
#include "platform/media/Player.h"
#include "platform/media/PlayerItem.h"
#include "platform/media/WallClockAudioOutput.h"
#include "platform/media/AssetReader.h"
#include "platform/media/AssetReaderAudioMixOutput.h"
#include "platform/media/AssetReaderOutputSettings.h"
#include "platform/media/SampleBuffer.h"
#include "support/MediaFixtures.h"

#include <QFile>
#include <QObject>
#include <QUrl>

#include <cmath>
#include <vector>

namespace musicfiltertest {

// 10 s of a 440 Hz tone, 48 kHz mono.
QString musicFile()
{
    // Rendered once per process and then shared by the tests. A failed run is remembered as an
    // empty path, which is why the tests that need the music check the path first.
    static const QString path = [] {
        const QString p = MediaFixtures::directory() + QStringLiteral("/music10.wav");
        return MediaFixtures::runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                         QStringLiteral("sine=frequency=440:sample_rate=48000:duration=10"),
                                         QStringLiteral("-c:a"), QStringLiteral("pcm_s16le"), p})
                   ? p
                   : QString();
    }();
    return path;
}

// Times are rounded to 1/600 s, which holds the whole seconds used here exactly.
MediaTime seconds(double s)
{
    return MediaTime::makeWithSeconds(s, 600);
}

// The window's side: a composition whose video lasts `videoSeconds`, with the clips' audio
// track and its parameters in the mix.
struct Window
{
    MutableCompositionRef composition = MutableComposition::composition();
    MutableAudioMixRef mix = MutableAudioMix::audioMix();

    explicit Window(double videoSeconds)
    {
        // The video track holds no media. Its length is what matters, because it marks where the
        // music has to stop.
        composition->addMutableTrackWithMediaType(MediaTypeVideo)
            ->insertEmptyTimeRange(TimeRange::make(MediaTime::zero(), seconds(videoSeconds)));
        const auto clips = composition->addMutableTrackWithMediaType(MediaTypeAudio);
        clips->insertEmptyTimeRange(TimeRange::make(MediaTime::zero(), seconds(videoSeconds)));
        // These parameters are the mix's first entry, so the tests expect two entries once the
        // effect has laid its track and one after it is cleared.
        mix->setInputParameters({MutableAudioMixInputParameters::audioMixInputParametersWithTrack(clips)});
    }
};

// A music effect over [start, end] of the document, the composition beginning at
// `compositionStart`, playing the whole 10 s file.
std::unique_ptr<MusicFilter> musicEffect(const Window &w, double start, double end, double compositionStart = 0)
{
    // Prepares the effect but lays nothing. A test can still change inputs before it calls
    // addTrackToCompositionAndMixAudio, and the track is then laid with those values.
    auto effect = std::make_unique<MusicFilter>();
    effect->setDefaults();
    effect->setCurrentComposition(w.composition);
    effect->setCurrentAudioMix(w.mix);
    effect->setCompositionStartTime(compositionStart);
    effect->setTimeScale(600);
    effect->setAnimationStart(seconds(start));
    effect->setAnimationEnd(seconds(end));
    const AssetRef music = Asset::assetWithURL(QUrl::fromLocalFile(musicFile()));
    effect->setPlayerAsset(music);
    const auto tracks = music->tracksWithMediaType(MediaTypeAudio);
    // If the file offers no audio track the effect gets null, rather than front() being called on
    // an empty list.
    effect->setAudioTrack(tracks.empty() ? nullptr : tracks.front());
    effect->setCurrentTimeRange(TimeRange::make(MediaTime::zero(), MediaTime::makeWithSeconds(10, 48000)));
    return effect;
}

// `at` and `length` are composition time, `from` and `sourceLength` are time in the file. Source
// length over length is the speed: 10 s of music in a 5 s segment plays at 2.
struct Segment
{
    double at, length, from, sourceLength;
};

// The effect track's segments that play music, in seconds.
std::vector<Segment> segmentsOf(const Window &w, int32_t trackID)
{
    // An unknown track gives an empty list, so a test fails on the segment count instead of
    // following a null track.
    std::vector<Segment> out;
    const auto track = w.composition->trackWithTrackID(trackID);
    if (!track)
        return out;
    for (const CompositionTrackSegment &segment : track->segments()) {
        // Gaps, such as the one before an effect that starts at 4 s, are segments too. Skipping
        // them keeps the expected lists to the music alone.
        if (segment.isEmpty())
            continue;
        const TimeMapping &m = segment.timeMapping();
        out.push_back({m.target.start.seconds(), m.target.duration.seconds(), m.source.start.seconds(),
                       m.source.duration.seconds()});
    }
    return out;
}

// The context belongs to the tap. Laying the track on a new composition makes a new tap, so fetch
// the context again after a reload instead of keeping the old pointer.
EffectAudioTap::Context *tapOf(const MusicFilter &effect)
{
    const AudioMixInputParametersRef parameters = effect.audioMixParameters();
    return parameters ? EffectAudioTap::context(parameters->audioTapProcessor()) : nullptr;
}

TEST(MusicFilter, RegistersItsTwelveInputsAndPassesThePictureThrough)
{
    // Has to come before the lookup, which finds the class by its registered name.
    MusicFilter::registerFilter();
    const std::unique_ptr<Filter> filter = Filter::filterWithName(QStringLiteral("MusicFilter"));
    ASSERT_TRUE(dynamic_cast<MusicFilter *>(filter.get()));
    const QVariantMap attributes = filter->attributes();
    EXPECT_EQ(attributes.value(kCIAttributeFilterDisplayName).toString(), "Audio Mix");
    EXPECT_EQ(attributes.value(kCIAttributeFilterCategories).toStringList().size(), 3);
    // Compares the whole list, so the order of the inputs is fixed as well as their names.
    EXPECT_EQ(filter->inputKeys(),
              QStringList({"inputBandPassBandwidth", "inputBandPassCenterFrequency", "inputLowShelfCutoff",
                           "inputLowShelfGain", "inputReverbSmallLargeMix", "inputReverbWetDryMix", "inputPitch",
                           "inputFadeOut", "inputFadeIn", "inputRepeat", "inputAudioMix", "inputSpeed"}));

    // `value` stands for both the default and the identity, so an untouched input is also a
    // neutral one. A null `group` means that the input names no parameter group.
    struct Row
    {
        const char *key;
        double minimum, maximum, value;
        const char *name;
        const char *group;
    };
    const Row rows[] = {
        {"inputRepeat", 1, 100, 1, "Repeat", nullptr},
        {"inputSpeed", 0.05, 32, 1, "Speed ( 1/20 - 32 x )", nullptr},
        {"inputAudioMix", 0, 1, 0.5, "Audio Mix", nullptr},
        {"inputPitch", -2400, 2400, 1, "Pitch", nullptr},
        {"inputReverbWetDryMix", 0, 100, 0, "Reverb", nullptr},
        {"inputReverbSmallLargeMix", 0, 100, 0, "Ambience", nullptr},
        {"inputLowShelfCutoff", 10, 200, 80, "Cutoff Frequency", nullptr},
        {"inputLowShelfGain", -40, 40, 0, "Bass Boost", "Bass Boost"},
        {"inputFadeIn", 0, 10, 0, "Fade In (%)", nullptr},
        {"inputFadeOut", 0, 10, 0, "Fade Out (%)", nullptr},
        {"inputBandPassCenterFrequency", 20, 22050, 11025, "Center Frequency", "Bandpass Filter"},
        {"inputBandPassBandwidth", 100, 11025, 11025, "Bandwidth", nullptr},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.key);
        const QVariantMap a = attributes.value(QLatin1String(row.key)).toMap();
        EXPECT_DOUBLE_EQ(a.value(kCIAttributeMin).toDouble(), row.minimum);
        EXPECT_DOUBLE_EQ(a.value(kCIAttributeMax).toDouble(), row.maximum);
        EXPECT_DOUBLE_EQ(a.value(kCIAttributeSliderMin).toDouble(), row.minimum);
        EXPECT_DOUBLE_EQ(a.value(kCIAttributeSliderMax).toDouble(), row.maximum);
        EXPECT_DOUBLE_EQ(a.value(kCIAttributeDefault).toDouble(), row.value);
        EXPECT_DOUBLE_EQ(a.value(kCIAttributeIdentity).toDouble(), row.value);
        EXPECT_EQ(a.value(kCIAttributeType).toString(), kCIAttributeTypeScalar);
        EXPECT_EQ(a.value(kCIAttributeDisplayName).toString(), row.name);
        // A missing attribute reads as an empty string, which is what a row without a group
        // expects.
        EXPECT_EQ(a.value(QStringLiteral("parameterGroup")).toString(), row.group ? row.group : "");
    }

    const Image picture = Image::imageWithColor(Color(0.2, 0.4, 0.6, 1)).imageByCroppingToRect(Rect(0, 0, 4, 4));
    filter->setValue(kCIInputImageKey, QVariant::fromValue(picture));
    // The effect works on sound alone, so the image has to come out equal to the one put in.
    EXPECT_EQ(filter->outputImage(), picture);
}

TEST(MusicFilter, LaysPlaysBackToBackOverItsRangeUpToTheVideosEnd)
{
    ASSERT_FALSE(musicFile().isEmpty());
    struct Case
    {
        const char *name;
        double start, end, video, speed, compositionStart;
        std::vector<Segment> expected;
    };
    // In the first case 3 s of the first play fall before the composition, so it enters the file
    // at 3 and lasts 7 s; a full play follows, then 3 s up to the end at 20. With the composition
    // starting at 6, the range 10–18 becomes 4–12. At speed 2 a play takes 5 s, so the last 2 s
    // use 4 s of the file.
    const Case cases[] = {
        {"starts 3 s before the composition", -3, 20, 30, 1, 0, {{0, 7, 3, 7}, {7, 10, 0, 10}, {17, 3, 0, 3}}},
        {"25 s range, last play cut", 0, 25, 30, 1, 0, {{0, 10, 0, 10}, {10, 10, 0, 10}, {20, 5, 0, 5}}},
        {"range past the video", 0, 25, 12, 1, 0, {{0, 10, 0, 10}, {10, 2, 0, 2}}},
        {"starts later", 4, 9, 30, 1, 0, {{4, 5, 0, 5}}},
        {"composition starts later", 10, 18, 30, 1, 6, {{4, 8, 0, 8}}},
        {"speed 2 plays 5 s", 0, 12, 30, 2, 0, {{0, 5, 0, 10}, {5, 5, 0, 10}, {10, 2, 0, 4}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Window w(c.video);
        auto effect = musicEffect(w, c.start, c.end, c.compositionStart);
        // Set before the track is laid, because the speed decides how long each segment is.
        // Changing it later does not touch segments already in place.
        effect->setValue(QStringLiteral("inputSpeed"), c.speed);
        effect->addTrackToCompositionAndMixAudio();
        ASSERT_NE(effect->trackID(), -1);
        EXPECT_EQ(effect->state(), MusicFilter::State::Playing);
        const std::vector<Segment> got = segmentsOf(w, effect->trackID());
        ASSERT_EQ(got.size(), c.expected.size());
        for (size_t i = 0; i < got.size(); ++i) {
            SCOPED_TRACE(i);
            // The tolerance is smaller than one tick of 1/600 s, about 0.0017 s, so a segment that
            // is off by a single tick fails.
            EXPECT_NEAR(got[i].at, c.expected[i].at, 1e-3);
            EXPECT_NEAR(got[i].length, c.expected[i].length, 1e-3);
            EXPECT_NEAR(got[i].from, c.expected[i].from, 1e-3);
            EXPECT_NEAR(got[i].sourceLength, c.expected[i].sourceLength, 1e-3);
        }
        // Its parameters come last in the mix, at mix volume 1.0 from the effect's start,
        // with the tap on them.
        ASSERT_EQ(w.mix->inputParameters().size(), 2u);
        const AudioMixInputParametersRef parameters = w.mix->inputParameters().back();
        EXPECT_EQ(parameters->trackID(), effect->trackID());
        float volume = 0;
        // Clamped for the effect that starts 3 s before the composition: its track, and so its
        // volume, begins at 0.
        const double from = std::max(c.start - c.compositionStart, 0.0);
        ASSERT_TRUE(parameters->getVolumeRampForTime(seconds(from), &volume, nullptr, nullptr));
        EXPECT_EQ(volume, 1.0f);
        // One tick before the effect's start there must be no volume yet. The condition drops this
        // check where the start is 0, since the time asked for would be negative.
        EXPECT_FALSE(parameters->getVolumeRampForTime(seconds(from) - MediaTime::make(1, 600), nullptr, nullptr,
                                                      nullptr)
                     && from > 0);
        EffectAudioTap::Context *tap = tapOf(*effect);
        ASSERT_TRUE(tap);
        // Not clamped, unlike the track. An early effect keeps −3 here, so the tap can tell how
        // much of the music has already gone by.
        EXPECT_DOUBLE_EQ(tap->trackStartTime.load(), c.start - c.compositionStart);
        EXPECT_DOUBLE_EQ(tap->trackEndTime.load(), c.end - c.compositionStart);
        // The effect's volume, here the default of 0.5, is applied by the tap while the mix stays
        // at 1.0. Applying it in both would give 0.25.
        EXPECT_DOUBLE_EQ(tap->volume.load(), 0.5);
        // The length of one play as heard: 10 s at speed 1 and 5 s at speed 2.
        EXPECT_NEAR(tap->musicDuration.load(), 10 / c.speed, 1e-9);

        // Laying it again replaces the track: one effect, one track.
        const size_t tracks = w.composition->tracks().size();
        effect->addTrackToCompositionAndMixAudio();
        EXPECT_EQ(w.composition->tracks().size(), tracks);
        EXPECT_EQ(w.mix->inputParameters().size(), 2u);
    }

    // An effect that ends before the composition begins lays nothing.
    Window w(30);
    // With the composition starting at 8, the range 2–5 becomes −6 to −3, all of it before the
    // first frame. Tracks and mix entries stay at the clips' own numbers, and the effect still
    // holds its music.
    auto early = musicEffect(w, 2, 5, 8);
    early->addTrackToCompositionAndMixAudio();
    EXPECT_EQ(early->trackID(), -1);
    EXPECT_EQ(w.composition->tracks().size(), 2u);
    EXPECT_EQ(w.mix->inputParameters().size(), 1u);
    EXPECT_EQ(early->state(), MusicFilter::State::WithMedium);
}

TEST(MusicFilter, FadeLengthsArePercentagesOfThePlayedLength)
{
    ASSERT_FALSE(musicFile().isEmpty());
    struct Case
    {
        // `repeat` is a number of plays and the two fades are percentages, while the expected
        // values are seconds.
        double start, end, repeat, fadeIn, fadeOut;
        double expectedIn, expectedOut;
    };
    // One play is 10 s; the played length is the shorter of repeat × 10 s and the range laid.
    const Case cases[] = {
        {0, 25, 2, 10, 10, 2, 2},  // 20 s played
        {0, 25, 1, 10, 10, 1, 1},  // 10 s played
        {0, 25, 2, 0, 10, 0, 2},   // one fade back to 0
        {0, 25, 2, 0, 0, 0, 0},    // both 0
        {0, 15, 3, 10, 10, 1.5, 1.5}, // cut by the range
        {30, 45, 3, 10, 10, 1.5, 1.5}, // a later start counts from the effect's start
        {-5, 15, 2, 10, 10, 2, 2}, // and an earlier one with what lies before the composition
        {0, 25, 2, 10, 95, 2, 18}, // the fade-out never passes the played length less the fade-in
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << ".." << c.end << " x" << c.repeat << " " << c.fadeIn << "/"
                                        << c.fadeOut);
        // Long enough for the latest range, 30–45 s, so the end of the video does not shorten any
        // case.
        Window w(60);
        auto effect = musicEffect(w, c.start, c.end);
        effect->setValue(QStringLiteral("inputRepeat"), c.repeat);
        effect->setValue(QStringLiteral("inputFadeIn"), c.fadeIn);
        effect->setValue(QStringLiteral("inputFadeOut"), c.fadeOut);
        effect->addTrackToCompositionAndMixAudio();
        EffectAudioTap::Context *tap = tapOf(*effect);
        ASSERT_TRUE(tap);
        // Read right after laying, without a live update, so the fades must already be worked out
        // when the track is laid.
        EXPECT_NEAR(tap->fadeInDuration.load(), c.expectedIn, 1e-4);
        EXPECT_NEAR(tap->fadeOutDuration.load(), c.expectedOut, 1e-4);
    }
}

TEST(MusicFilter, MuteThenUpdateWritesTheVolumeAgainAndInputsReachTheTap)
{
    ASSERT_FALSE(musicFile().isEmpty());
    Window w(30);
    auto effect = musicEffect(w, 0, 25);
    effect->addTrackToCompositionAndMixAudio();
    EffectAudioTap::Context *tap = tapOf(*effect);
    ASSERT_TRUE(tap);

    effect->muteFilter();
    EXPECT_EQ(tap->volume.load(), 0.0);
    // −1 lies outside the input's range of 0 to 1, so it can never equal a real volume. That is
    // what makes the next update write the volume although no input has changed.
    EXPECT_EQ(effect->volumeMix(), -1.0);
    EXPECT_EQ(effect->state(), MusicFilter::State::Muted);
    effect->updateAudioMixState(); // no input changed
    EXPECT_EQ(tap->volume.load(), 0.5);
    EXPECT_EQ(effect->state(), MusicFilter::State::Playing);

    // Inputs the tap has not had yet go to it; its units take part by their values.
    effect->setValue(QStringLiteral("inputPitch"), 0.0);
    effect->setValue(QStringLiteral("inputLowShelfGain"), 6.0);
    effect->setValue(QStringLiteral("inputRepeat"), 2.0);
    effect->setValue(QStringLiteral("inputAudioMix"), 0.25);
    effect->updateAudioMixState();
    // The neutral pitch is the input's default of 1 and not 0, so setting 0 brings the unit in.
    // The export test shows the other side: with the default left alone, the pitch unit is off.
    EXPECT_TRUE(tap->enabled[EffectAudioTap::TimePitch].load());
    EXPECT_TRUE(tap->enabled[EffectAudioTap::LowShelf].load());
    // The inputs of the reverb and the band-pass were left at their defaults, so the two units
    // stay out of the chain.
    EXPECT_FALSE(tap->enabled[EffectAudioTap::Reverb].load());
    EXPECT_FALSE(tap->enabled[EffectAudioTap::BandPass].load());
    EXPECT_EQ(tap->pitch.load(), 0.0f);
    EXPECT_EQ(tap->lowShelfGain.load(), 6.0f);
    EXPECT_EQ(tap->repeatCount.load(), 2.0);
    EXPECT_DOUBLE_EQ(tap->trackDurationRatio.load(), 2.5); // 25 s laid over one 10 s play
    EXPECT_EQ(tap->volume.load(), 0.25);

    // A speed change only records the speed: the track is laid anew by the reload.
    effect->setValue(QStringLiteral("inputSpeed"), 2.0);
    effect->updateAudioMixState();
    EXPECT_EQ(effect->speedMix(), 2.0);
    // Still 10 s and not the 5 s that speed 2 would give, because the segments in the composition
    // have not changed. Shortening this alone would put the tap out of step with the track.
    EXPECT_NEAR(tap->musicDuration.load(), 10.0, 1e-9);
}

TEST(MusicFilter, ARebuildReturnsItToWithMediumAndTheReloadLaysItAgain)
{
    ASSERT_FALSE(musicFile().isEmpty());
    Window first(30);
    auto effect = musicEffect(first, 0, 20);
    EXPECT_EQ(effect->state(), MusicFilter::State::WithMedium);
    effect->addTrackToCompositionAndMixAudio();
    // Kept so that the tap made by the reload can be told from this one.
    const AudioProcessingTapRef oldTap = effect->audioMixParameters()->audioTapProcessor();
    ASSERT_EQ(effect->state(), MusicFilter::State::Playing);

    // The reload after a clip edit, as the controller runs it.
    Window second(30);
    effect->setCompositionStartTime(0);
    // Marks the volume as not yet applied, as muting does, so the new tap is given it.
    effect->setVolumeMix(-1.0);
    effect->setCurrentComposition(second.composition);
    effect->setCurrentAudioMix(second.mix);
    // The ID names a track in the first composition and means nothing in the second. With it gone
    // the effect counts as having music but no track.
    effect->setTrackID(-1);
    EXPECT_EQ(effect->state(), MusicFilter::State::WithMedium);
    effect->addTrackToCompositionAndMixAudio();
    EXPECT_EQ(effect->state(), MusicFilter::State::Playing);
    EXPECT_NE(effect->audioMixParameters()->audioTapProcessor(), oldTap);
    // The volume has reached the new tap without a separate update.
    EXPECT_EQ(tapOf(*effect)->volume.load(), 0.5);

    // Clearing the music takes the track and its parameters out and resets the labels.
    QObject observer;
    int resets = 0;
    // Tied to this effect as the sender, so the same notification from another object is not
    // counted.
    NotificationCenter::defaultCenter().addObserver(&observer, QStringLiteral("resetFilterTimeLabel"), effect.get(),
                                                    [&resets](const Notification &) { ++resets; });
    // Read before clearing, which sets the effect's own ID to −1; the check below still needs the
    // old one.
    const int32_t track = effect->trackID();
    effect->clearAllVideoAssets();
    // The callback holds a reference to the local `resets`, so it has to be removed before the
    // test ends.
    NotificationCenter::defaultCenter().removeObserver(&observer);
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(effect->trackID(), -1);
    EXPECT_FALSE(second.composition->trackWithTrackID(track));
    EXPECT_EQ(second.mix->inputParameters().size(), 1u);
    // One step back from WithMedium, since the music itself has gone and not just its track.
    EXPECT_EQ(effect->state(), MusicFilter::State::Prepared);
    // Without music nothing is laid.
    effect->addTrackToCompositionAndMixAudio();
    EXPECT_EQ(effect->trackID(), -1);
}

TEST(MusicFilter, CopyAndRestoreAroundAnExportWithARenderedFile)
{
    ASSERT_FALSE(musicFile().isEmpty());
    Window w(30);
    // Starting at −2 gives the context a start time that is not 0, so the restore has a distinct
    // value to bring back.
    auto effect = musicEffect(w, -2, 25);
    effect->restoreFilterParameters(); // no snapshot: nothing
    EXPECT_FALSE(effect->filterParameters());

    // Fade-in and reverb both leave their defaults, so that the snapshot holds values a fresh
    // context would not have.
    effect->setValue(QStringLiteral("inputFadeIn"), 10.0);
    effect->setValue(QStringLiteral("inputReverbWetDryMix"), 40.0);
    effect->addTrackToCompositionAndMixAudio();
    EffectAudioTap::Context *tap = tapOf(*effect);
    ASSERT_TRUE(tap);
    // Set by hand to stand for playback under way. The sample count and the current time of 3 s
    // both have to survive the export.
    tap->sampleCount = 4096;
    effect->setCurrentTime(seconds(3));
    // A counter and not a flag, so a request for a reset shows as a higher number than before.
    const uint32_t resets = tap->resetGeneration.load();

    effect->copyFilterParameters();
    // Points to the snapshot that the effect holds. The restore drops it, so `p` must not be used
    // after that.
    MusicFilterParameters *p = effect->filterParameters();
    ASSERT_TRUE(p);
    EXPECT_EQ(effect->state(), MusicFilter::State::Exporting);
    EXPECT_EQ(p->contextSampleCount, 4096);
    EXPECT_EQ(p->contextTrackStartTime, -2);
    EXPECT_EQ(p->contextTrackEndTime, 25);
    EXPECT_NEAR(p->contextFadeInDuration, 1.0, 1e-4); // 10 % of one 10 s play
    EXPECT_TRUE(p->contextReverbEnabled);
    EXPECT_FALSE(p->contextPitchEnabled);
    // −1 until an export has made a track of its own.
    EXPECT_EQ(p->temporaryTrackID, -1);
    // The export starts counting from zero, with its units reset, so nothing of the playback
    // carries over into it.
    EXPECT_EQ(tap->sampleCount.load(), 0.0);
    EXPECT_GT(tap->resetGeneration.load(), resets);

    // The export renders the music to a file and plays it on a track of its own: the
    // effect's parameters carry that track meanwhile, and the tap runs at its speed.
    const QString rendered = MediaFixtures::directory() + QStringLiteral("/rendered music.m4a");
    {
        QFile file(rendered);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("m4a");
    }
    p->temporaryAssetURL = QUrl::fromLocalFile(rendered);
    p->temporaryTrackID = 77;
    // The effect hands out its parameters as the read-only type, and changing their track needs
    // the mutable one.
    const auto parameters = std::dynamic_pointer_cast<MutableAudioMixInputParameters>(effect->audioMixParameters());
    // Noted before the swap, to check that the parameters return to the effect's own track.
    const int32_t own = effect->trackID();
    parameters->setTrackID(77);
    // From here the context and the clock are moved away from the snapshot: start 0 against −2,
    // fade-in 0 against 1, reverb off against on, time 9 against 3. A value that the restore
    // forgot would therefore show.
    tap->trackStartTime = 0;
    tap->fadeInDuration = 0;
    tap->audioScaleFactor = 0.5;
    tap->enabled[EffectAudioTap::Reverb] = false;
    effect->setCurrentTime(seconds(9));

    effect->restoreFilterParameters();
    EXPECT_FALSE(effect->filterParameters());
    EXPECT_FALSE(QFile::exists(rendered));
    EXPECT_EQ(parameters->trackID(), own);
    EXPECT_EQ(effect->currentTime(), seconds(3));
    EXPECT_EQ(tap->sampleCount.load(), 4096);
    EXPECT_EQ(tap->trackStartTime.load(), -2);
    EXPECT_NEAR(tap->fadeInDuration.load(), 1.0, 1e-4);
    // Back to 1.0, as playback uses the effect's own track again and not the rendered file at the
    // export's speed.
    EXPECT_EQ(tap->audioScaleFactor.load(), 1.0);
    EXPECT_TRUE(tap->enabled[EffectAudioTap::Reverb].load());
    EXPECT_EQ(effect->state(), MusicFilter::State::Playing);
}

TEST(MusicFilter, ALiveUpdateWithoutATapMakesOneAndHandsThePlayerAFreshMix)
{
    ASSERT_FALSE(musicFile().isEmpty());
    Window w(30);
    auto effect = musicEffect(w, 0, 20);
    // Marks the volume as not yet applied before the track is laid.
    effect->setVolumeMix(-1.0);
    effect->addTrackToCompositionAndMixAudio();
    const auto parameters = std::dynamic_pointer_cast<MutableAudioMixInputParameters>(effect->audioMixParameters());
    ASSERT_TRUE(parameters);
    // The tap is gone (its creation failed, say): the track plays through the mix, whose
    // volume the effect drives then, so that muting still silences it.
    parameters->setAudioTapProcessor({});
    effect->muteFilter();
    // Starts at 1 so that the 0 expected below has to come from the call.
    float volume = 1;
    ASSERT_TRUE(parameters->getVolumeRampForTime(seconds(5), &volume, nullptr, nullptr));
    EXPECT_EQ(volume, 0.0f);

    const auto player = std::make_shared<Player>(std::make_unique<WallClockAudioOutput>());
    const PlayerItemRef item = PlayerItem::playerItemWithAsset(w.composition->copy());
    const MutableAudioMixRef itemMix = MutableAudioMix::audioMix();
    // The item gets copies of the parameters, so a tap put on the originals later does not reach
    // it. That is why the live update has to hand over a new mix.
    std::vector<AudioMixInputParametersRef> copies;
    for (const AudioMixInputParametersRef &p : w.mix->inputParameters())
        copies.push_back(p->copy());
    itemMix->setInputParameters(copies);
    item->setAudioMix(itemMix);
    player->replaceCurrentItemWithPlayerItem(item);
    effect->setPlayer(player);

    effect->setValue(QStringLiteral("inputPitch"), 700.0);
    // Updates one input while the tap is missing, so this call has to make the tap, fill in its
    // whole context and pass it on to the player.
    effect->updatePitchValue();
    EffectAudioTap::Context *tap = tapOf(*effect);
    ASSERT_TRUE(tap);
    EXPECT_EQ(tap->pitch.load(), 700.0f);
    EXPECT_TRUE(tap->enabled[EffectAudioTap::TimePitch].load());
    // The new tap takes over the muted state. Giving it the input's 0.5 would make a muted effect
    // audible just because its pitch was changed.
    EXPECT_EQ(tap->volume.load(), 0.0); // still muted
    EXPECT_EQ(tap->trackEndTime.load(), 20.0);
    // The mix takes back its volume of 1.0: the tap applies the effect's.
    ASSERT_TRUE(parameters->getVolumeRampForTime(seconds(5), &volume, nullptr, nullptr));
    // Left at 0, the mix would silence the track whatever the tap did.
    EXPECT_EQ(volume, 1.0f);
    // The item plays copies of the mix now, the new tap among them.
    const AudioMixRef fresh = item->audioMix();
    ASSERT_TRUE(fresh);
    // A new object, not the old mix changed in place. Its last entry is a copy of the effect's
    // parameters that shares their tap, so later updates to that tap reach what the player is
    // playing.
    EXPECT_NE(fresh, itemMix);
    ASSERT_EQ(fresh->inputParameters().size(), 2u);
    EXPECT_EQ(fresh->inputParameters().back()->audioTapProcessor(), parameters->audioTapProcessor());
    player->replaceCurrentItemWithPlayerItem(nullptr);
}

TEST(MusicFilter, TheTrackSoundsThroughItsTapInTheAudioMixReader)
{
    ASSERT_FALSE(musicFile().isEmpty());
    Window w(6);
    // The 3 s range is shorter than one 10 s play, so a repeat of 1 leaves no silence inside it.
    auto effect = musicEffect(w, 1, 4);
    effect->setValue(QStringLiteral("inputRepeat"), 1.0);
    effect->setVolumeMix(-1.0); // as the reload leaves it
    effect->addTrackToCompositionAndMixAudio();
    const auto track = w.composition->trackWithTrackID(effect->trackID());
    ASSERT_TRUE(track);

    AssetReaderRef reader = AssetReader::assetReaderWithAsset(w.composition);
    // Mono at 48 kHz, so a sample's index divided by 48000 is its time in the composition.
    auto output = AssetReaderAudioMixOutput::assetReaderAudioMixOutputWithAudioTracks(
        {track}, {{SampleRateKey, 48000.0}, {NumberOfChannelsKey, 1}});
    ASSERT_TRUE(output && reader->canAddOutput(output));
    // The tap hangs on the mix's parameters, so without this line the music would be read past it
    // at its full level.
    output->setAudioMix(w.mix);
    reader->addOutput(output);
    ASSERT_TRUE(reader->startReading());
    std::vector<float> sound;
    // A null buffer ends the loop.
    while (SampleBufferRef buffer = output->copyNextSampleBuffer()) {
        const float *data = buffer->audioChannelData(0);
        sound.insert(sound.end(), data, data + buffer->numSamples());
    }
    // Makes sure that the spans measured below exist. The peak of a missing span would be 0 and
    // could pass for silence.
    ASSERT_GE(sound.size(), size_t(3.9 * 48000));
    // The largest absolute sample between two times in seconds. The end is clipped to what was
    // read.
    const auto peak = [&sound](double from, double to) {
        double p = 0;
        for (size_t i = size_t(from * 48000); i < std::min(size_t(to * 48000), sound.size()); ++i)
            p = std::max(p, double(std::fabs(sound[i])));
        return p;
    };
    // Nothing before the effect's start; the tone (peak 1/8) at the effect's volume 0.5.
    EXPECT_EQ(peak(0, 0.95), 0.0);
    // 1/8 × 0.5 = 0.0625. The span leaves 0.1 s at both ends of the range, and the tolerance is
    // about 6 %, so a volume applied twice, at 0.031, would fail.
    EXPECT_NEAR(peak(1.1, 3.9), 0.0625, 0.004);
}

} // namespace musicfiltertest
