// The composition build on small generated clips: trims and speeds, silence for clips
// without sound, audio group tracks, the compositor choice, the clamping of transitions and
// fades, and the transition tracks with the compositor's tables and the taps' ranges; and
// the window's build, which keeps its results in the playback through its host.

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTest>

#include <algorithm>

#include "CompositionFixtures.h"
#include "support/MediaFixtures.h"
#include "composition/CompositionBuild.h"
#include "FakeCompositionPlayer.h"
#include <QPointer>
#include "support/FakeClock.h"
#include "support/FakeTransport.h"
#include "composition/CompositionRebuild.h"
#include "composition/VideoCompositionController.h"
#include "platform/media/MutableAudioMix.h"
#include "platform/media/Asset.h"
#include "platform/media/AssetReader.h"
#include "platform/media/AssetReaderVideoCompositionOutput.h"
#include "platform/media/MutableVideoComposition.h"
#include "platform/media/MutableVideoCompositionInstruction.h"
#include "platform/media/PixelBufferAttributes.h"
#include "platform/media/SampleBuffer.h"
#include "platform/media/AssetTrack.h"
#include "platform/media/CompositionTrackSegment.h"
#include "platform/media/FormatDescription.h"
#include "platform/media/MediaFormat.h"
#include "platform/media/MutableCompositionTrack.h"

namespace {

using CompositionFixtures::Sound;

// A ten-second medium at 48 kHz stereo, the same sound that inputFor() declares as the main one,
// so its clips belong on the main audio track. The expected segment lists spell the file name
// "ten.mov", which segmentsOf() prints, so renaming the file here breaks those comparisons.
QString tenSeconds()
{
    return CompositionFixtures::movie(QStringLiteral("ten.mov"), 10, Sound::Stereo48000);
}

// Long enough for trims that ten.mov cannot serve: 2 to 12 s, or a full 20 s played at speed 2 so
// that it lasts 10 s. Its different file name also tells the next clip's segments from those of
// the clip before it.
QString twentySeconds()
{
    return CompositionFixtures::movie(QStringLiteral("twenty.mov"), 20, Sound::Stereo48000);
}

// Has no audio track, so any sound found in the built tracks for this medium is silence that the
// build put there.
QString tenSilent()
{
    return CompositionFixtures::movie(QStringLiteral("ten-silent.mov"), 10, Sound::None);
}

// Sound at another sample rate than the main medium's, which sends its clips to an audio group
// track of their own.
QString tenCD()
{
    return CompositionFixtures::movie(QStringLiteral("ten-44100.mov"), 10, Sound::Stereo44100);
}

// The same 48 kHz as the main medium but with one channel, so it shows that the rate alone does
// not decide the audio group.
QString tenMono()
{
    return CompositionFixtures::movie(QStringLiteral("ten-mono.mov"), 10, Sound::Mono48000);
}

// A clip of `path` trimmed to [start, end] at `speed`.
VideoImageRef clip(const QString &path, double start, double end, double speed = 1.0)
{
    // The clip starts with the whole medium as its current duration. The build then writes
    // currentStart, currentDuration, audioSpecificSampleRate and the time range into this same
    // object, so tests read their results from the clip they passed in, and a clip already built
    // no longer holds its starting values.
    auto c = std::make_shared<VideoImage>();
    c->asset = CompositionFixtures::assetOf(path);
    c->assetURL = QUrl::fromLocalFile(path);
    c->duration = c->asset->duration().seconds();
    c->startTime = start;
    c->endTime = end;
    c->scaleFactor = speed;
    c->timeScale = 600;
    c->currentDuration = c->duration;
    return c;
}

// The clip's transition into the next clip and its fades, of kinds 7, 8 and 9.
void setTransitions(VideoImage &clip, double transition, double fadeIn, double fadeOut)
{
    // The three kinds differ so that a line of tableOf() shows which setting it came from: kind 7
    // goes with tag 0 for a transition, 8 with tag 1 for a fade-in and 9 with tag 2 for a
    // fade-out.
    clip.transitionEndDuration = transition;
    clip.transitionFadeInDuration = fadeIn;
    clip.transitionFadeOutDuration = fadeOut;
    clip.transitionType = 7;
    clip.transitionFadeInType = 8;
    clip.transitionFadeOutType = 9;
}

// The main medium's sound: 48 kHz stereo in the fixtures' audio format.
CompositionBuildInput inputFor(QList<VideoImageRef> clips)
{
    // The main sound is read from ten.mov whatever the list holds, so an empty list or one without
    // sound still has a main format. The list holds shared references, so a build on this input
    // changes the caller's clips.
    CompositionBuildInput input;
    input.clips = std::move(clips);
    const std::shared_ptr<Asset> main = CompositionFixtures::assetOf(tenSeconds());
    const AudioStreamBasicDescription &asbd =
        main->tracksWithMediaType(MediaTypeAudio).front()->formatDescriptions().front()->streamBasicDescription();
    input.mainAudioTrackSampleRate = asbd.mSampleRate;
    input.mainAudioTrackNumChannels = asbd.mChannelsPerFrame;
    input.mainAudioTrackFormatID = asbd.mFormatID;
    return input;
}

QString secondsText(const MediaTime &t)
{
    // Two decimals keep the expected texts short but hide differences below a hundredth of a
    // second; one tick at time scale 600 is about 0.0017 s. Tests that need finer checks compare
    // seconds with EXPECT_NEAR instead.
    return QString::number(t.seconds(), 'f', 2);
}

QString rangeText(const TimeRange &r)
{
    // The second number is a duration, not an end: "8.00+2.00" runs from 8 to 10 s.
    return secondsText(r.start) + "+" + secondsText(r.duration);
}

// A track's segments: "file source-range @ target-range", or "gap @ target-range".
QStringList segmentsOf(const AssetTrack *track)
{
    QStringList out;
    // The cast gives null for a null track as well as for a track that is not a composition's, so
    // both show up as a readable mismatch in the compared lists instead of a crash.
    const auto *composed = dynamic_cast<const CompositionTrack *>(track);
    if (!composed)
        return {"no track"};
    for (const CompositionTrackSegment &segment : composed->segments()) {
        const QString target = rangeText(segment.timeMapping().target);
        // A gap has no source, so it prints its target alone. For a clip played at a speed the two
        // durations differ: 4 s of source in 2 s of the composition reads "0.00+4.00 @ 8.00+2.00".
        out << (segment.isEmpty() ? "gap @ " + target
                                  : QFileInfo(segment.sourceURL().path()).fileName() + " "
                                        + rangeText(segment.timeMapping().source) + " @ " + target);
    }
    return out;
}

const AssetTrack *trackOf(const MutableCompositionRef &composition, int32_t id)
{
    // A bare pointer that owns nothing: use it while the composition still holds the track.
    return composition->trackWithTrackID(id).get();
}

QStringList tableOf(const CompositionBuildResult &built)
{
    QStringList out;
    // Entries are listed in the order the build stored them, which is not order of time: a
    // transition at 3 s can stand before the fade-in at 0 s of the same clip.
    for (const TransitionTableEntry &entry : built.tables->entries)
        out << QStringLiteral("%1 kind %2 tag %3").arg(rangeText(entry.timeRange)).arg(entry.type).arg(entry.frameTransition);
    return out;
}

QStringList contextOf(const CompositionBuildResult &built)
{
    QStringList out;
    // Each record maps its keys to time ranges. The text joins all the key names but takes the
    // range from the first key in the map's sorted order, so a record whose keys had different
    // ranges would show just that one.
    for (const QVariant &record : built.contextTimeRanges()) {
        const QVariantMap map = record.toMap();
        QStringList keys = map.keys();
        keys.sort();
        out << keys.join(",") + " " + rangeText(map.first().value<TimeRange>());
    }
    return out;
}

} // namespace

TEST(CompositionBuild, AnEmptyListGivesEmptyTracksOneAudioEntryAndOneLayer)
{
    // With no clips there is still a main sound format, and a compositor class is named as
    // installed so that the build has something to give up.
    CompositionBuildInput input = inputFor({});
    input.installedCompositorClass = QStringLiteral("GLVideoCompositor"); // no longer needed
    const CompositionBuildResult built = buildComposition(input);
    // The video and the audio track exist even with nothing on them, so callers can look them up
    // by id without a special case for an empty list.
    EXPECT_EQ(built.composition->tracks().size(), 2u);
    EXPECT_TRUE(segmentsOf(trackOf(built.composition, built.videoTrackID)).isEmpty());
    EXPECT_TRUE(segmentsOf(trackOf(built.composition, built.audioTrackID)).isEmpty());
    EXPECT_EQ(built.playerAsset->tracks().size(), 2u);
    ASSERT_EQ(built.audioTracks.size(), 1u);
    EXPECT_EQ(built.audioTracks.front().parameters->trackID(), built.audioTrackID);
    EXPECT_EQ(built.instructionTimeRange, TimeRange::zero());
    EXPECT_EQ(built.layerInstructions().size(), 1u);
    EXPECT_EQ(built.compositorClass, QString());
    EXPECT_FALSE(built.transitionVideoTrackID);
    EXPECT_TRUE(built.tables->entries.empty());
}

TEST(CompositionBuild, TrimsSpeedsAndSilence)
{
    // The length is what the clip takes in the composition, (end - start) / speed: 2 to 12 s at
    // speed 2 gives 10 / 2 = 5 s, and 1 to 4 s at speed 0.5 gives 3 / 0.5 = 6 s. currentStart and
    // currentDuration stay in seconds of the source, so the speed leaves them alone.
    const struct Case
    {
        const char *what;
        QString path;
        double start, end, speed;
        double currentStart, currentDuration, length;
    } cases[] = {
        {"trim 2 to 12 s", twentySeconds(), 2, 12, 1, 2, 10, 10},
        {"the same at speed 2", twentySeconds(), 2, 12, 2, 2, 10, 5},
        {"no sound, 10 s at speed 2", tenSilent(), 0, 10, 2, 0, 10, 5},
        {"no sound, 3 s at speed 0.5", tenSilent(), 1, 4, 0.5, 1, 3, 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const VideoImageRef one = clip(c.path, c.start, c.end, c.speed);
        const CompositionBuildResult built = buildComposition(inputFor({one}));
        EXPECT_DOUBLE_EQ(one->currentStart, c.currentStart);
        EXPECT_DOUBLE_EQ(one->currentDuration, c.currentDuration);
        // The clip's own time range is in composition time, so it starts at 0 even when the trim
        // starts at 2 s.
        EXPECT_EQ(rangeText(one->timeRange()), "0.00+" + QString::number(c.length, 'f', 2));
        EXPECT_NEAR(built.composition->duration().seconds(), c.length, 1e-6);
        EXPECT_NEAR(built.playerAsset->duration().seconds(), c.length, 1e-6);
        // Sound (or silence) as long as the picture, in the main and in the flat composition.
        const AssetTrack *mainAudio = trackOf(built.composition, built.audioTrackID);
        ASSERT_NE(mainAudio, nullptr);
        // For the silent medium this proves that the filler silence follows the speed too: 10 s of
        // picture at speed 2 needs 5 s of sound, not 10.
        EXPECT_NEAR(mainAudio->timeRange().duration.seconds(), c.length, 1e-6);
        EXPECT_NEAR(built.playerAsset->tracksWithMediaType(MediaTypeAudio).front()->timeRange().duration.seconds(),
                    c.length, 1e-6);
        EXPECT_EQ(built.instructionTimeRange.duration.seconds(), c.length);
    }
    // A reversed clip whose reversed medium is not loaded plays its source.
    const VideoImageRef reversed = clip(tenSeconds(), 0, 4);
    // The flag alone is set and no reversed medium is given, so the segment must name ten.mov and
    // run over its source range as for a forward clip.
    reversed->isReversed = true;
    const CompositionBuildResult built = buildComposition(inputFor({reversed}));
    EXPECT_EQ(segmentsOf(trackOf(built.composition, built.videoTrackID)), QStringList{"ten.mov 0.00+4.00 @ 0.00+4.00"});
}

TEST(CompositionBuild, SoundOfOtherFormatsPlaysOnSharedAudioGroupTracks)
{
    // Five clips of 2 s put the sounds at known places: 44.1 kHz at 0 and 6 s, mono at 2 s, the
    // main format at 4 s and the silent medium at 8 s. The 44.1 kHz medium comes twice so that
    // sharing of one group track can be seen.
    const QList<VideoImageRef> clips{clip(tenCD(), 0, 2), clip(tenMono(), 0, 2), clip(tenSeconds(), 0, 2),
                                     clip(tenCD(), 0, 2), clip(tenSilent(), 0, 2)};
    CompositionBuildInput input = inputFor(clips);
    input.currentVolume = 0.7;
    QList<AudioTapSettings> taps;
    // Records the settings of every tap the build asks for, in order, in place of setting up real
    // ones.
    input.setUpAudioTap = [&](const MutableAudioMixInputParametersRef &, const AudioTapSettings &s) { taps << s; };
    const CompositionBuildResult built = buildComposition(input);

    QList<double> keys;
    for (const VideoImageRef &c : clips)
        keys << c->audioSpecificSampleRate;
    // The mono medium gets the key 4800 although it runs at 48 kHz, which keeps it off the main
    // track and its 48000 key. The clip without sound takes the main key, since its silence lies
    // on the main track.
    EXPECT_EQ(keys, (QList<double>{44100, 4800, 48000, 44100, 48000}));

    // Main entry first, then one group per key in the order the keys first occur.
    ASSERT_EQ(built.audioTracks.size(), 3u);
    EXPECT_EQ(built.audioTracks[0].sampleRate, 48000);
    EXPECT_EQ(built.audioTracks[1].sampleRate, 44100);
    EXPECT_EQ(built.audioTracks[2].sampleRate, 4800);
    // One tap for each audio entry and in the same order, which is what lets the loop compare them
    // by index.
    ASSERT_EQ(taps.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(taps[i].gain, 0.7);
        EXPECT_FALSE(taps[i].isTransition);
        EXPECT_EQ(taps[i].trackSampleRate, built.audioTracks[size_t(i)].sampleRate);
    }
    // Both 44.1 kHz clips lie on one track, with a single gap from 2 to 6 s for the two clips
    // between them. Nothing follows the last sound at 8 s, while the main track below is filled to
    // the end at 10 s.
    EXPECT_EQ(segmentsOf(trackOf(built.composition, built.audioTracks[1].parameters->trackID())),
              (QStringList{"ten-44100.mov 0.00+2.00 @ 0.00+2.00", "gap @ 2.00+4.00",
                           "ten-44100.mov 0.00+2.00 @ 6.00+2.00"}));
    EXPECT_EQ(segmentsOf(trackOf(built.composition, built.audioTrackID)),
              (QStringList{"gap @ 0.00+4.00", "ten.mov 0.00+2.00 @ 4.00+2.00", "gap @ 6.00+4.00"}));
    // The flat composition holds every clip's sound on its one audio track.
    EXPECT_EQ(built.playerAsset->tracksWithMediaType(MediaTypeAudio).front()->timeRange().duration.seconds(), 10);
    // The taps' state describes the same three entries and all five clips, including the one
    // without sound, so it can be matched to the clip list by position.
    EXPECT_EQ(built.tapState->audioTracks.size(), 3u);
    EXPECT_EQ(built.tapState->clips.size(), 5u);
    EXPECT_EQ(built.tapState->clips[1].audioSpecificSampleRate, 4800);
}

TEST(CompositionBuild, TheCompositorIsChosenByNeedAndKeptWhileNeeded)
{
    // Each row sets the needs, the working pixel format and the class already installed, then
    // names the class expected. An empty expected class means that none is wanted, even when one
    // was installed. The last column is 1 when there is just the main layer and 2 when the
    // transition tracks are needed as well.
    const struct Case
    {
        const char *what;
        bool hdr, prores, fades;
        OSType format;
        QString installed, expected;
        size_t layers;
    } cases[] = {
        {"nothing needs one", false, false, false, kCVPixelFormatType_32BGRA, "GLVideoCompositorProRes", "", 1},
        {"a fade, 8-bit working format", false, false, true, kCVPixelFormatType_32BGRA, "", "GLVideoCompositor8Bit", 2},
        {"a fade, half-float", false, false, true, kCVPixelFormatType_64RGBAHalf, "", "GLVideoCompositorProRes", 2},
        {"a fade, another format", false, false, true, fourCC("420v"), "", "GLVideoCompositor", 2},
        {"a fade keeps the installed class", false, false, true, kCVPixelFormatType_32BGRA,
         "GLVideoCompositorProRes", "GLVideoCompositorProRes", 2},
        {"HDR alone: no transition tracks", true, false, false, kCVPixelFormatType_32BGRA, "", "GLVideoCompositor8Bit", 1},
        {"ProRes alone", false, true, false, kCVPixelFormatType_64RGBAHalf, "", "GLVideoCompositorProRes", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const VideoImageRef one = clip(tenSeconds(), 0, 4);
        // A fade-in stands for every need of transition tracks here; one clip is enough, as a fade
        // needs no neighbour.
        one->transitionFadeInDuration = c.fades ? 1 : 0;
        CompositionBuildInput input = inputFor({one});
        input.needsConversionFromHDRTo8Bit = c.hdr;
        input.needsProResCompositor = c.prores;
        input.pixelFormat = c.format;
        input.installedCompositorClass = c.installed;
        const CompositionBuildResult built = buildComposition(input);
        EXPECT_EQ(built.compositorClass, c.expected);
        EXPECT_EQ(built.layerInstructions().size(), c.layers);
        // The transition layer, the transition video track and the second audio entry come and go
        // together, so one number checks all three.
        EXPECT_EQ(built.transitionVideoTrackID.has_value(), c.layers == 2);
        EXPECT_EQ(built.audioTracks.size(), c.layers);
    }
    // A wide-gamut clip needs one with the 8-bit working format only.
    const QString wide = MediaFixtures::hevc10Hlg();
    // An empty path means the fixture could not be made; stopping here keeps that from looking
    // like a wrong choice of compositor.
    ASSERT_FALSE(wide.isEmpty());
    CompositionBuildInput input = inputFor({clip(wide, 0, 0.3)});
    EXPECT_EQ(buildComposition(input).compositorClass, "GLVideoCompositor8Bit");
    // The same input is built again with just the format changed, so the different result comes
    // from the format and not from the clip.
    input.pixelFormat = kCVPixelFormatType_64RGBAHalf;
    const CompositionBuildResult halfFloat = buildComposition(input);
    // The wide colour is still reported though no compositor is chosen, so the flag must not be
    // read as a sign that one is installed.
    EXPECT_TRUE(halfFloat.atLeastOneTrackWideColor);
    EXPECT_EQ(halfFloat.compositorClass, QString());
}

TEST(CompositionBuild, TransitionsAndFadesAreClampedByTheirNeighbours)
{
    // Lengths and durations in seconds as a user would enter them, before any clamping.
    struct Part
    {
        double length, transition, fadeIn, fadeOut;
    };
    // In the first row 5 s is cut to 3, half of the 6 s clip, and starts at 6 - 3 = 3 s. In the
    // second row the first overlap is again 3 s, at 10 - 3 = 7 s. It uses up 3 s of the middle
    // clip, which then has 3 s left, from 10 to 13 s, so the next transition gets half of that,
    // 1.5 s, and starts at 11.5 s.
    const struct Case
    {
        const char *what;
        QList<Part> parts;
        // On a 4 s clip a 3 s fade-in is kept whole and what follows gets the remaining second: a
        // fade-out of 3 s or a transition of 2 s is cut to 1 s and starts at 3 s. In the last row
        // the overlap shortens the whole to 19 s, so the closing fade-out of 2 s starts at 17 s.
        QStringList table;
    } cases[] = {
        {"6 s and 10 s, 5 s transition", {{6, 5, 0, 0}, {10, 0, 0, 0}}, {"3.00+3.00 kind 7 tag 0"}},
        {"10, 6, 10 s with 4 s and 4 s",
         {{10, 4, 0, 0}, {6, 4, 0, 0}, {10, 0, 0, 0}},
         {"7.00+3.00 kind 7 tag 0", "11.50+1.50 kind 7 tag 0"}},
        {"one 4 s clip, fades 3 and 3", {{4, 0, 3, 3}}, {"0.00+3.00 kind 8 tag 1", "3.00+1.00 kind 9 tag 2"}},
        {"first 4 s clip, fade-in 3 s, transition 2 s",
         {{4, 2, 3, 0}, {10, 0, 0, 0}},
         {"3.00+1.00 kind 7 tag 0", "0.00+3.00 kind 8 tag 1"}},
        {"an outgoing transition drops the fade-out, an incoming one the fade-in",
         {{10, 1, 0, 2}, {10, 0, 2, 2}},
         {"9.00+1.00 kind 7 tag 0", "17.00+2.00 kind 9 tag 2"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QList<VideoImageRef> clips;
        for (const Part &part : c.parts) {
            // Each part is cut from the start of ten.mov, so a length in the table above must not
            // be over 10.
            const VideoImageRef one = clip(tenSeconds(), 0, part.length);
            setTransitions(*one, part.transition, part.fadeIn, part.fadeOut);
            clips << one;
        }
        const CompositionBuildResult built = buildComposition(inputFor(clips));
        EXPECT_EQ(tableOf(built), c.table);
        // The clips keep what was entered.
        EXPECT_EQ(clips.first()->transitionEndDuration, c.parts.first().transition);
    }
}

TEST(CompositionBuild, ATransitionPlaysTheNextClipsHeadOverTheEndOfTheClip)
{
    // Both speeds give the same times in the composition, so the expected targets are shared and
    // just the source ranges of the second clip grow with the speed.
    for (const double speed : {1.0, 2.0}) {
        SCOPED_TRACE(speed);
        const VideoImageRef first = clip(tenSeconds(), 0, 10);
        // At speed 2 a 20 s trim lasts 10 s.
        const VideoImageRef second = clip(twentySeconds(), 0, 10 * speed, speed);
        first->transitionEndDuration = 2;
        first->transitionType = 5;
        const CompositionBuildResult built = buildComposition(inputFor({first, second}));

        // 10 s and 10 s with 2 s played at once leave 18 s, in the main and in the flat
        // composition alike.
        EXPECT_NEAR(built.composition->duration().seconds(), 18, 1e-6);
        EXPECT_NEAR(built.playerAsset->duration().seconds(), 18, 1e-6);
        // Both ids are optional and are dereferenced below, so the test has to stop here if either
        // is missing.
        ASSERT_TRUE(built.transitionVideoTrackID && built.transitionAudioTrackID);
        // The head fills 2 s of the composition from 8 s, where the overlap starts. It uses 2 *
        // speed seconds of the source, so at speed 2 it reads "0.00+4.00 @ 8.00+2.00".
        const QString head = QStringLiteral("twenty.mov 0.00+%1 @ 8.00+2.00").arg(2 * speed, 0, 'f', 2);
        EXPECT_EQ(segmentsOf(trackOf(built.composition, *built.transitionVideoTrackID)),
                  (QStringList{"gap @ 0.00+8.00", head}));
        EXPECT_EQ(segmentsOf(trackOf(built.composition, *built.transitionAudioTrackID)),
                  (QStringList{"gap @ 0.00+8.00", head}));
        EXPECT_EQ(rangeText(first->timeRange()), "0.00+10.00");
        // The second clip's own range starts where the first ends and leaves out the head already
        // played on the transition track. Its source start moves on to match: at speed 2 it starts
        // at 4 s with 20 - 4 = 16 s left, which play in 8 s.
        EXPECT_EQ(rangeText(second->timeRange()), "10.00+8.00");
        EXPECT_DOUBLE_EQ(second->currentStart, 2 * speed);
        EXPECT_DOUBLE_EQ(second->currentDuration, 10 * speed - 2 * speed);
        EXPECT_EQ(tableOf(built), QStringList{"8.00+2.00 kind 5 tag 0"});
        // The entry refers to the outgoing clip through a weak pointer, so the table does not keep
        // a clip alive; lock it before use.
        EXPECT_EQ(built.tables->entries.front().clip.lock(), first);
        // During the overlap the main track and the transition track both sound, so one record
        // carries both keys for 8 to 10 s.
        EXPECT_EQ(contextOf(built), QStringList{"volumeIsMainTrack,volumeIsTransitionTrack 8.00+2.00"});
        // The transition layer carries the tables; the transition sound has its own tap.
        ASSERT_EQ(built.layerInstructions().size(), 2u);
        EXPECT_EQ(built.transitionLayerInstruction->tables(), built.tables);
        EXPECT_EQ(built.transitionLayerInstruction->trackID(), *built.transitionVideoTrackID);
        ASSERT_EQ(built.audioTracks.size(), 2u);
        EXPECT_TRUE(built.audioTracks[1].trackIsTransition);
    }
}

TEST(CompositionBuild, OverlapsIntoAForeignAudioGroupShareATransitionGroupTrack)
{
    // The overlaps take 1 s each, so the clips end at 4, 7, 11 and 14 s. Both transitions go from
    // the main sound into the 44.1 kHz one.
    QList<VideoImageRef> clips{clip(tenSeconds(), 0, 4), clip(tenCD(), 0, 4), clip(tenSeconds(), 0, 4),
                               clip(tenCD(), 0, 4)};
    clips[0]->transitionEndDuration = 1;
    clips[2]->transitionEndDuration = 1;
    const CompositionBuildResult built = buildComposition(inputFor(clips));
    QStringList entries;
    for (const AudioTrackEntry &entry : built.audioTracks)
        entries << QStringLiteral("%1%2").arg(entry.sampleRate).arg(entry.trackIsTransition ? " transition" : "");
    // The main sound keeps its transition entry although nothing is played on it here. The foreign
    // sound has two entries, one for the overlaps and one for the rest of its clips, and the
    // checks below rely on this order when they take index 2.
    EXPECT_EQ(entries, (QStringList{"48000", "48000 transition", "44100 transition", "44100"}));
    // Both overlaps (3 to 4 s and 10 to 11 s) on the one transition group track.
    EXPECT_EQ(segmentsOf(trackOf(built.composition, built.audioTracks[2].parameters->trackID())),
              (QStringList{"gap @ 0.00+3.00", "ten-44100.mov 0.00+1.00 @ 3.00+1.00", "gap @ 4.00+6.00",
                           "ten-44100.mov 0.00+1.00 @ 10.00+1.00"}));
    // Nothing of the foreign sound on the main transition track.
    EXPECT_EQ(segmentsOf(trackOf(built.composition, *built.transitionAudioTrackID)), QStringList{});
}

TEST(CompositionBuild, ATransitionOfNoTicksAddsNothingButCountsForTheCompositor)
{
    const VideoImageRef first = clip(tenSeconds(), 0, 4);
    // 0.0001 * 600 is 0.06 of a tick. The need for a compositor follows from the duration entered,
    // not from the rounded one, so the class and the transition track are there while the tables
    // and ranges stay empty.
    first->transitionEndDuration = 0.0001; // rounds to zero at time scale 600
    const CompositionBuildResult built = buildComposition(inputFor({first, clip(tenSeconds(), 0, 4)}));
    EXPECT_EQ(built.compositorClass, "GLVideoCompositor8Bit");
    EXPECT_TRUE(built.transitionVideoTrackID.has_value());
    EXPECT_TRUE(built.tables->entries.empty());
    EXPECT_TRUE(built.contextRanges.empty());
    // Nothing overlaps, so the two 4 s clips keep their full 8 s.
    EXPECT_NEAR(built.composition->duration().seconds(), 8, 1e-6);
}

// A clip whose file is missing holds its recorded part as a gap: read as the export reads the
// composition, every frame of it is opaque black, and the clips around it show their pictures.
TEST(CompositionBuild, AMissingClipsPartIsReadAsBlackFrames)
{
    // There is no asset at all, so the clip's part has to come from its recorded trim and speed:
    // (7 - 1) / 2 = 3 s, placed after the first 2 s.
    auto offline = std::make_shared<VideoImage>();
    offline->isOffline = true;
    offline->startTime = 1;
    offline->endTime = 7;
    offline->scaleFactor = 2;
    offline->timeScale = 600;
    const CompositionBuildResult built =
        buildComposition(inputFor({clip(tenSeconds(), 0, 2), offline, clip(tenSeconds(), 0, 2)}));
    ASSERT_TRUE(built.compositorClass.isEmpty()) << "the built-in compositor draws it";
    EXPECT_EQ(rangeText(offline->timeRange()), "2.00+3.00");

    // The build gives layers and a time range but no finished video composition, so one is put
    // together here around its results. The instruction covers the whole range the build reported,
    // gap included.
    auto instruction = MutableVideoCompositionInstruction::videoCompositionInstruction();
    instruction->setTimeRange(built.instructionTimeRange);
    instruction->setLayerInstructions(built.layerInstructions());
    auto videoComposition = MutableVideoComposition::videoComposition();
    videoComposition->setRenderSize(Size{32, 32});
    // Ten frames a second over 2 + 3 + 2 s makes the counts at the end easy to foresee: 20, 30 and
    // 20 frames.
    videoComposition->setFrameDuration(MediaTime::make(1, 10));
    videoComposition->setInstructions({instruction});
    const AssetReaderRef reader = AssetReader::assetReaderWithAsset(built.composition);
    ASSERT_TRUE(reader);
    std::vector<AssetTrackRef> tracks;
    for (const AssetTrackRef &track : built.composition->tracks())
        if (track->mediaType() == MediaTypeVideo)
            tracks.push_back(track);
    // The pixel format is fixed to BGRA because the loop below reads four bytes a pixel, with the
    // colours in the first three and alpha in the fourth.
    auto output = AssetReaderVideoCompositionOutput::assetReaderVideoCompositionOutputWithVideoTracks(
        tracks,
        {{QString::fromLatin1(kCVPixelBufferPixelFormatTypeKey), qulonglong(kCVPixelFormatType_32BGRA)}});
    ASSERT_TRUE(output);
    output->setVideoComposition(videoComposition->copy());
    reader->addOutput(output);
    ASSERT_TRUE(reader->startReading());
    int gapFrames = 0, clipFrames = 0;
    // A null sample ends the loop whether the reader is done or has failed, so the status is
    // checked afterwards to tell the two apart.
    while (SampleBufferRef sample = output->copyNextSampleBuffer()) {
        const double t = sample->presentationTimeStamp().seconds();
        const PixelBufferRef picture = sample->imageBuffer();
        ASSERT_TRUE(picture);
        // The base address may be read just between the lock and the unlock. Rows are stepped by
        // bytesPerRow, which can be larger than four times the width.
        picture->lockBaseAddress(kCVPixelBufferLock_ReadOnly);
        // Starting from the lowest brightness and the highest alpha means that a single coloured
        // or partly transparent pixel is enough to fail a gap frame.
        int brightest = 0, leastAlpha = 255;
        for (size_t y = 0; y < size_t(picture->height()); ++y) {
            const auto *row = static_cast<const uint8_t *>(picture->baseAddress()) + y * picture->bytesPerRow();
            for (size_t x = 0; x < size_t(picture->width()); ++x) {
                brightest = std::max({brightest, int(row[4 * x]), int(row[4 * x + 1]), int(row[4 * x + 2])});
                leastAlpha = std::min(leastAlpha, int(row[4 * x + 3]));
            }
        }
        picture->unlockBaseAddress(kCVPixelBufferLock_ReadOnly);
        // Half-open, as time ranges are: the frame at 2.0 s is the first of the gap and the one at
        // 5.0 s already belongs to the next clip.
        if (t >= 2.0 && t < 5.0) {
            ++gapFrames;
            EXPECT_EQ(brightest, 0) << "at " << t;
            EXPECT_EQ(leastAlpha, 255) << "at " << t;
        } else {
            ++clipFrames;
            EXPECT_GT(brightest, 100) << "at " << t;
        }
    }
    EXPECT_EQ(reader->status(), AssetReader::Status::Completed);
    // 3 s at ten frames a second. An exact count shows that the gap gives frames of its own and is
    // not skipped by the reader.
    EXPECT_EQ(gapFrames, 30);
    EXPECT_GT(clipFrames, 30);
}

// Missing clips among others, with speeds, transitions into and out of them and fades: each
// holds its part as a gap on every track, the clips after it keep their times, and an
// overlap into a missing clip plays its gap on the transition tracks.
TEST(CompositionBuild, MissingClipsKeepTheirPlacesThroughSpeedsTransitionsAndFades)
{
    struct Part
    {
        bool missing;
        double start, end, speed, transition, fadeIn, fadeOut;
    };
    // In the first row the missing clip lasts 6 / 2 = 3 s; the overlap takes 1 s, or 2 s of its
    // source, leaving "4.00+2.00 from 3.00 for 4.00". Its own transition starts at 5 s, so the
    // last clip goes on from 6 s. In the third row the clip of no length takes no time, 3 s at
    // speed 0.5 last 6 s, and the overlap from 4 to 6 s leaves 2 s of the last clip: 8 s in all.
    const struct Case
    {
        const char *what;
        QList<Part> parts;
        // The head of a missing clip joins the empty stretch before it, so both print as one gap.
        // In the second row the fades need no segments: the transition tracks read as empty text
        // while the table still lists both fades.
        QStringList expected;
    } cases[] = {
        {"a missing clip at speed 2 between two transitions",
         {{false, 0, 4, 1, 1, 0, 0}, {true, 1, 7, 2, 1, 0, 0}, {false, 0, 4, 1, 0, 0, 0}},
         {"main video: ten.mov 0.00+4.00 @ 0.00+4.00 | gap @ 4.00+2.00 | ten.mov 1.00+3.00 @ 6.00+3.00",
          "main audio: ten.mov 0.00+4.00 @ 0.00+4.00 | gap @ 4.00+2.00 | ten.mov 1.00+3.00 @ 6.00+3.00",
          "transition video: gap @ 0.00+5.00 | ten.mov 0.00+1.00 @ 5.00+1.00",
          "transition audio: gap @ 0.00+5.00 | ten.mov 0.00+1.00 @ 5.00+1.00",
          "flat video: ten.mov 0.00+4.00 @ 0.00+4.00 | gap @ 4.00+2.00 | ten.mov 1.00+3.00 @ 6.00+3.00",
          "flat audio: ten.mov 0.00+4.00 @ 0.00+4.00 | gap @ 4.00+2.00 | ten.mov 1.00+3.00 @ 6.00+3.00",
          "clip 0: 0.00+4.00 from 0.00 for 4.00", "clip 1: 4.00+2.00 from 3.00 for 4.00",
          "clip 2: 6.00+3.00 from 1.00 for 3.00", "table: 3.00+1.00 kind 7 tag 0 | 5.00+1.00 kind 7 tag 0"}},
        {"a missing first clip with fades, then a clip",
         {{true, 0, 6, 1, 0, 2, 2}, {false, 0, 4, 1, 0, 0, 0}},
         {"main video: gap @ 0.00+6.00 | ten.mov 0.00+4.00 @ 6.00+4.00",
          "main audio: gap @ 0.00+6.00 | ten.mov 0.00+4.00 @ 6.00+4.00", "transition video: ", "transition audio: ",
          "flat video: gap @ 0.00+6.00 | ten.mov 0.00+4.00 @ 6.00+4.00",
          "flat audio: gap @ 0.00+6.00 | ten.mov 0.00+4.00 @ 6.00+4.00", "clip 0: 0.00+6.00 from 0.00 for 6.00",
          "clip 1: 6.00+4.00 from 0.00 for 4.00", "table: 0.00+2.00 kind 8 tag 1 | 4.00+2.00 kind 9 tag 2"}},
        {"missing clips only, one of no length, at speed 0.5 and with a transition",
         {{true, 2, 2, 1, 0, 0, 0}, {true, 0, 3, 0.5, 2, 0, 0}, {true, 0, 4, 1, 0, 0, 0}},
         {"main video: gap @ 0.00+8.00", "main audio: gap @ 0.00+8.00", "transition video: gap @ 0.00+6.00",
          "transition audio: gap @ 0.00+6.00", "flat video: gap @ 0.00+8.00", "flat audio: gap @ 0.00+8.00",
          "clip 0: 0.00+0.00 from 2.00 for 0.00", "clip 1: 0.00+6.00 from 0.00 for 3.00",
          "clip 2: 6.00+2.00 from 2.00 for 2.00", "table: 4.00+2.00 kind 7 tag 0"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QList<VideoImageRef> clips;
        for (const Part &part : c.parts) {
            VideoImageRef one;
            if (part.missing) {
                // Made by hand because clip() reads an asset, which a missing file does not have;
                // the recorded end stands in for the medium's length.
                one = std::make_shared<VideoImage>();
                one->isOffline = true;
                one->startTime = part.start;
                one->endTime = part.end;
                one->scaleFactor = part.speed;
                one->timeScale = 600;
                one->duration = part.end;
            } else {
                one = clip(tenSeconds(), part.start, part.end, part.speed);
            }
            setTransitions(*one, part.transition, part.fadeIn, part.fadeOut);
            clips << one;
        }
        const CompositionBuildResult built = buildComposition(inputFor(clips));
        const auto track = [](const AssetTrack *t) { return t ? segmentsOf(t).join(" | ") : QStringLiteral("none"); };
        // A transition track that was not built prints as empty text, the same as one without
        // segments. The order of these lines has to match the expected lists.
        QStringList got{
            "main video: " + track(trackOf(built.composition, built.videoTrackID)),
            "main audio: " + track(trackOf(built.composition, built.audioTrackID)),
            "transition video: "
                + (built.transitionVideoTrackID ? track(trackOf(built.composition, *built.transitionVideoTrackID)) : QString()),
            "transition audio: "
                + (built.transitionAudioTrackID ? track(trackOf(built.composition, *built.transitionAudioTrackID)) : QString()),
            "flat video: " + track(built.playerAsset->tracksWithMediaType(MediaTypeVideo).front().get()),
            "flat audio: " + track(built.playerAsset->tracksWithMediaType(MediaTypeAudio).front().get()),
        };
        for (qsizetype i = 0; i < clips.size(); ++i)
            got << QStringLiteral("clip %1: %2 from %3 for %4")
                       .arg(i)
                       .arg(rangeText(clips.at(i)->timeRange()))
                       .arg(clips.at(i)->currentStart, 0, 'f', 2)
                       .arg(clips.at(i)->currentDuration, 0, 'f', 2);
        got << "table: " + tableOf(built).join(" | ");
        // The whole list is compared at once and printed on failure, since a shift in one clip
        // usually moves several lines.
        EXPECT_EQ(got, c.expected) << qPrintable(got.join("\n"));
        // Only the main sound's group: a missing clip's silence is the main medium's.
        EXPECT_EQ(built.audioTracks.size(), built.transitionAudioTrackID ? 2u : 1u);
    }
}

// The window's build on two clips with a transition: the build kept by the player, the taps
// set up with the global volume before it is kept, the clip list's own snapshot the same as
// the taps', one audio mix for the window's life, and the first instruction made with both
// layers. Without the transition the compositor and its layer go again; without a clip list
// or a video composition nothing is asked at all.
TEST(CompositionBuild, TheWindowsBuildKeepsItsResultsInThePlayer)
{
    // The player supplies the facts of the build and logs what it is asked to do, so the log gives
    // the order of the calls. The clip list in the facts is empty; the clips come from the
    // controller.
    FakeCompositionPlayer player;
    player.facts = inputFor({});
    player.facts.currentVolume = 0.25;
    FakeClock clock;
    FakeTransport transport;
    // The rebuild asks for the clip list at each use, so the test can show and hide one by setting
    // this pointer. `clips` is destroyed before `rebuild`, and the QPointer then reads null
    // instead of dangling.
    QPointer<VideoCompositionController> shownClips;
    CompositionRebuild rebuild({[&] { return shownClips.data(); }, {}}, clock, transport, player);
    VideoCompositionController clips;
    // Three calls that must do nothing: with neither a clip list nor a video composition, with the
    // list alone, and with the video composition alone.
    rebuild.updateCompositionsWithNewAssetTracks();
    shownClips = &clips;
    rebuild.updateCompositionsWithNewAssetTracks();
    shownClips = nullptr;
    player.videoComposition = MutableVideoComposition::videoComposition();
    rebuild.updateCompositionsWithNewAssetTracks();
    EXPECT_TRUE(player.log.isEmpty());
    EXPECT_FALSE(player.kept);
    EXPECT_TRUE(player.videoComposition->instructions().empty());

    shownClips = &clips;
    const VideoImageRef first = clip(tenSeconds(), 0, 10);
    const VideoImageRef second = clip(tenSeconds(), 0, 10);
    first->transitionEndDuration = 2;
    clips.setVideoImages({first, second});
    rebuild.updateCompositionsWithNewAssetTracks();

    // One tap for the main sound and one for the transition, both set up before the result is
    // kept. The mix is made last, and once.
    EXPECT_EQ(player.log, (QStringList{"tap", "tap", "keep", "new mix"}));
    ASSERT_TRUE(player.kept && player.kept->composition && player.kept->playerAsset);
    EXPECT_NEAR(player.kept->playerAsset->duration().seconds(), 18, 1e-6);
    EXPECT_TRUE(player.kept->transitionVideoTrackID);
    EXPECT_TRUE(player.kept->transitionAudioTrackID);
    EXPECT_FALSE(player.kept->atLeastOneTrackWideColor);
    ASSERT_EQ(player.taps.size(), 2);
    for (const AudioTapSettings &tap : std::as_const(player.taps))
        EXPECT_DOUBLE_EQ(tap.gain, 0.25);
    EXPECT_EQ(player.taps.at(1).isTransition, true);
    ASSERT_TRUE(player.audioMix);
    ASSERT_EQ(player.audioMix->inputParameters().size(), 2u);
    // The mix holds the parameters that were given taps, in the same order; with others in it the
    // taps would not be heard.
    EXPECT_EQ(player.audioMix->inputParameters().at(0), player.tapped.at(0));
    EXPECT_EQ(player.audioMix->inputParameters().at(1), player.tapped.at(1));
    EXPECT_EQ(player.kept->audioTrackIDs().size(), 2);
    EXPECT_EQ(player.kept->contextTimeRanges().size(), 1);
    ASSERT_TRUE(player.kept->tapState);
    // The clip list must publish the very snapshot the taps use, not an equal copy, so that both
    // see the same state.
    EXPECT_EQ(clips.tapSnapshot().published(), player.kept->tapState);
    EXPECT_EQ(player.kept->tapState->clips.size(), 2u);
    EXPECT_FALSE(player.videoComposition->customVideoCompositorClass().isEmpty());
    ASSERT_EQ(player.videoComposition->instructions().size(), 1u);
    EXPECT_EQ(player.videoComposition->instructions().front()->layerInstructions().size(), 2u);
    EXPECT_NEAR(player.videoComposition->instructions().front()->timeRange().duration.seconds(), 18, 1e-6);

    // Keeping references to the old mix and composition also keeps them alive, so the comparisons
    // below cannot be misled by a new object made at the same address.
    const MutableAudioMixRef mix = player.audioMix;
    const MutableCompositionRef before = player.kept->composition;
    first->transitionEndDuration = 0;
    player.log.clear();
    rebuild.updateCompositionsWithNewAssetTracks();
    // One tap now that there is no transition sound, and no "new mix": the existing mix is reused
    // and gets a shorter list of parameters.
    EXPECT_EQ(player.log, (QStringList{"tap", "keep"}));
    EXPECT_EQ(player.audioMix, mix);
    EXPECT_EQ(player.audioMix->inputParameters().size(), 1u);
    EXPECT_NE(player.kept->composition, before);
    // Without the overlap the clips follow each other in full, 10 + 10 s, and the compositor class
    // set by the build before is cleared.
    EXPECT_NEAR(player.kept->playerAsset->duration().seconds(), 20, 1e-6);
    EXPECT_EQ(player.videoComposition->customVideoCompositorClass(), QString());
    ASSERT_EQ(player.videoComposition->instructions().size(), 1u);
    EXPECT_EQ(player.videoComposition->instructions().front()->layerInstructions().size(), 1u);
}

// A project's build made on the window's queue is the build made on the main thread: the same
// tracks, tables, taps' ranges and clip fields, adopted and published in the same order, the
// clips untouched until the result comes back to the main thread. A build made on the clips
// meanwhile (an edit while the project opens) stands, and the one made apart is dropped.
TEST(CompositionBuild, TheProjectsBuildMadeApartIsTheBuildMadeOnTheMainThread)
{
    // Speeds, a transition into a clip of foreign sound, fades, a clip without sound.
    const auto makeClips = [] {
        // Made afresh for each window because a build writes into its clips. With their speeds
        // they last 8, 4, 8, 12 and 10 s before the overlaps. The third and fourth have no
        // transition between them, so the fade-out of one and the fade-in of the other both apply.
        QList<VideoImageRef> clips{clip(tenSeconds(), 1, 9), clip(tenCD(), 0, 8, 2.0), clip(tenSilent(), 2, 6, 0.5),
                                   clip(twentySeconds(), 0, 12), clip(tenMono(), 0, 10)};
        clips[0]->transitionEndDuration = 1.5;
        clips[1]->transitionEndDuration = 0.5;
        clips[2]->transitionFadeOutDuration = 1;
        clips[3]->transitionFadeInDuration = 2;
        clips[3]->transitionEndDuration = 1;
        clips[4]->transitionFadeOutDuration = 3;
        return clips;
    };
    // Everything one build needs, so that two can be run without sharing state. The members are
    // initialised in the order written, and `rebuild` refers to those before it, so it has to stay
    // last. It also captures `this`, so a Window must not be copied or moved.
    struct Window
    {
        FakeCompositionPlayer player;
        FakeClock clock;
        FakeTransport transport;
        VideoCompositionController clips;
        CompositionRebuild rebuild{{[this] { return &clips; }, {}}, clock, transport, player};
        explicit Window(const QList<VideoImageRef> &list)
        {
            player.facts = inputFor({});
            player.videoComposition = MutableVideoComposition::videoComposition();
            clips.setVideoImages(list);
        }
    };
    const auto allTracksOf = [](const CompositionBuildResult &built) {
        QStringList out;
        // Track ids are part of the text: the two ways of building must number their tracks alike,
        // not just fill them alike.
        for (const MutableCompositionRef &composition : {built.composition, built.playerAsset})
            for (const AssetTrackRef &track : composition->tracks())
                out << QString::number(track->trackID()) + ": " + segmentsOf(track.get()).join(" | ");
        return out;
    };
    // The fields a build writes back into its clips, taken as text so that the values before and
    // after can be compared.
    const auto fieldsOf = [](const QList<VideoImageRef> &clips) {
        QStringList out;
        for (const VideoImageRef &c : clips)
            out << QStringLiteral("%1 %2 %3 %4")
                       .arg(c->currentStart)
                       .arg(c->currentDuration)
                       .arg(c->audioSpecificSampleRate)
                       .arg(rangeText(c->timeRange()));
        return out;
    };

    const QList<VideoImageRef> mainClips = makeClips();
    Window onMain(mainClips);
    onMain.rebuild.updateDocumentComposition();

    const QList<VideoImageRef> apartClips = makeClips();
    // Taken before the build is asked for, as the state the clips must keep until its result is
    // adopted.
    const QStringList untouched = fieldsOf(apartClips);
    Window apart(apartClips);
    bool done = false;
    apart.rebuild.updateDocumentCompositionApart([&] { done = true; });
    // The call returns before the work is adopted. The result comes through the main thread's
    // event loop, which does not run until qWaitFor(), so these checks do not race with the build.
    EXPECT_FALSE(done);
    EXPECT_TRUE(apart.player.log.isEmpty());
    EXPECT_EQ(fieldsOf(apartClips), untouched);
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 20000));

    // Equal logs mean the same taps, keep and mix in the same order, wherever the build was made.
    EXPECT_EQ(apart.player.log, onMain.player.log);
    ASSERT_TRUE(onMain.player.kept && apart.player.kept);
    const CompositionBuildResult &a = *apart.player.kept, &m = *onMain.player.kept;
    EXPECT_EQ(allTracksOf(a), allTracksOf(m));
    EXPECT_EQ(tableOf(a), tableOf(m));
    EXPECT_EQ(contextOf(a), contextOf(m));
    EXPECT_EQ(a.compositorClass, m.compositorClass);
    EXPECT_EQ(a.transitionVideoTrackID, m.transitionVideoTrackID);
    ASSERT_EQ(a.tables->entries.size(), m.tables->entries.size());
    // The two windows have different clip objects, so entries are compared by their clip's place
    // in the list. -1 stands for a clip that is gone or not in the list; the cast gives both
    // returns the one type the lambda needs.
    const auto indexOf = [](const QList<VideoImageRef> &clips, const TransitionTableEntry &entry) {
        const std::shared_ptr<const void> named = entry.clip.lock();
        for (qsizetype i = 0; i < clips.size(); ++i)
            if (clips[i].get() == named.get())
                return i;
        return qsizetype(-1);
    };
    for (size_t i = 0; i < a.tables->entries.size(); ++i)
        EXPECT_EQ(indexOf(apartClips, a.tables->entries[i]), indexOf(mainClips, m.tables->entries[i]));
    // The sizes have to agree before the loop reads both lists by index.
    ASSERT_EQ(apart.player.taps.size(), onMain.player.taps.size());
    for (qsizetype i = 0; i < apart.player.taps.size(); ++i) {
        EXPECT_EQ(apart.player.taps[i].isTransition, onMain.player.taps[i].isTransition);
        EXPECT_EQ(apart.player.taps[i].trackSampleRate, onMain.player.taps[i].trackSampleRate);
    }
    EXPECT_EQ(fieldsOf(apartClips), fieldsOf(mainClips));
    // Without this the comparison above would also pass if neither build had written anything to
    // its clips.
    EXPECT_NE(fieldsOf(apartClips), untouched);

    // An edit's build while the project's is made apart: the edit's stands.
    Window edited(makeClips());
    done = false;
    edited.rebuild.updateDocumentCompositionApart([&] { done = true; });
    // The controller's list shares its clips with the build under way, so this is an edit made
    // after the build was asked for and before its result is back.
    edited.clips.videoImages().first()->transitionEndDuration = 0;
    edited.rebuild.updateCompositionsWithNewAssetTracks();
    // Holding the edit's composition keeps it alive, so finding the same pointer later proves that
    // it was not replaced.
    const MutableCompositionRef editsBuild = edited.player.kept->composition;
    // The completion is called for a dropped build too, so a caller waiting for the project to
    // open is not left hanging.
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 20000));
    EXPECT_EQ(edited.player.kept->composition, editsBuild);
    // The one "keep" is the edit's; the build made apart must not reach the player, even briefly.
    EXPECT_EQ(edited.player.log.count("keep"), 1);
}
