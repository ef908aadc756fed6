// The global volume (the gain of every player tap, both sliders in step, no change while
// the window works) and the mute switch (held by a new item; unmuting spares tracks that
// have no usable source).

#include <gtest/gtest.h>

#include <QCheckBox>

#include "SeekingTestSupport.h"
#include "composition/VideoCompositionController.h"
#include "model/WindowActivity.h"
#include "platform/media/AssetTrack.h"
#include "platform/media/AudioMix.h"
#include "platform/media/AudioMixInputParameters.h"
#include "platform/media/MutableAudioMix.h"
#include "platform/media/MutableAudioMixInputParameters.h"
#include "platform/media/MutableComposition.h"
#include "platform/media/MutableCompositionTrack.h"
#include "audio/PlayerAudioTap.h"
#include "playback/PlaybackEngine.h"
#include "controls/SliderDoubleValue.h"

// Named after the file: unity builds compile it together with its neighbours.
namespace volumetest {

namespace {

using seektest::RecordingWindow;

double gainOf(const AudioMixInputParametersRef &parameters)
{
    const PlayerAudioTap::Context *context =
        parameters ? PlayerAudioTap::context(parameters->audioTapProcessor()) : nullptr;
    return context ? context->gain.load() : -1.0;
}

// Enabled states of the item's tracks of one media type.
QList<bool> enabledTracks(const PlayerItem &item, MediaType type)
{
    QList<bool> states;
    for (const PlayerItemTrackRef &track : item.tracks())
        if (track->assetTrack() && track->assetTrack()->mediaType() == type)
            states << track->isEnabled();
    return states;
}

TEST(Volume, ASliderSetsEveryTapAndTheOtherSlider)
{
    GLVideoController c;
    RecordingWindow w(c);
    VideoCompositionController clips;
    QSlider preview, timeline;
    c.outlets().audioSlider = &preview;
    c.outlets().globalVolumeTimelineSlider = &timeline;
    c.outlets().videoCompositionController = &clips;
    c.assembly().handOutViews();
    ASSERT_TRUE(w.openAndWait(controllertest::twoSecondMovie()));
    ASSERT_EQ(c.playback().played().audioTrackIDs.size(), 1);
    // An entry whose parameters are not in the mix is passed over.
    PlayedComposition played = c.playback().played();
    played.audioTrackIDs.append(QVariantMap{
        {"audioMixParameters", QVariant::fromValue(MutableAudioMixInputParameters::audioMixInputParameters())}});
    c.playback().adoptPlayedComposition(std::move(played));
    const AudioMixInputParametersRef mixed = c.playback().played().audioMix->inputParameters().front();
    const AudioMixInputParametersRef playing =
        c.playback().playerState().player->currentItem()->audioMix()->inputParameters().front();

    setSliderDoubleValue(&preview, 0.3);
    c.assembly().timeControls().setAudioVolumeFrom(&preview);
    EXPECT_EQ(c.playback().playerState().currentVolume, double(0.3f));
    EXPECT_EQ(c.playback().volume(), 0.3f);
    EXPECT_EQ(gainOf(mixed), double(0.3f));
    EXPECT_EQ(gainOf(playing), double(0.3f)); // the playing item shares the tap
    EXPECT_EQ(sliderDoubleValue(&timeline), double(0.3f));

    // While the window works both sliders snap back and the sound stays.
    for (bool composition : {false, true}) {
        SCOPED_TRACE(composition ? "composition rebuilding" : "controller working");
        c.assembly().activity().setControllerIsWorking(!composition);
        clips.setVideoCompositionIsWorking(composition);
        setSliderDoubleValue(&timeline, 0.8);
        c.assembly().timeControls().setAudioVolumeFrom(&timeline);
        EXPECT_EQ(sliderDoubleValue(&timeline), double(0.3f));
        EXPECT_EQ(sliderDoubleValue(&preview), double(0.3f));
        EXPECT_EQ(gainOf(mixed), double(0.3f));
    }
}

TEST(Volume, WithoutAPlayerNothingChanges)
{
    GLVideoController c;
    c.playback().playerState().currentVolume = 0.7;
    c.playback().setVolume(0.2f);
    EXPECT_EQ(c.playback().playerState().currentVolume, 0.7);
    EXPECT_EQ(c.playback().volume(), 0.0f);
    c.playback().muteAllAudioTracks(true); // nothing to mute
}

// A re-inserted track is heard only once the item has a new mix: the renewed one holds copies
// of the current inputs (same tracks, same taps), never the inputs themselves.
TEST(Volume, ARenewedMixHoldsCopiesOfTheCurrentInputs)
{
    GLVideoController c;
    c.playback().renewPlayerAudioMix(); // neither mix nor player: nothing to renew
    RecordingWindow w(c);
    ASSERT_TRUE(w.openAndWait(controllertest::twoSecondMovie()));
    const PlayerItemRef item = c.playback().playerState().player->currentItem();
    const AudioMixRef before = item->audioMix();
    c.playback().renewPlayerAudioMix();
    const AudioMixRef after = item->audioMix();
    ASSERT_TRUE(after);
    EXPECT_NE(after, before);
    const auto &current = c.playback().played().audioMix->inputParameters();
    ASSERT_EQ(after->inputParameters().size(), current.size());
    ASSERT_FALSE(current.empty());
    for (size_t i = 0; i < current.size(); ++i) {
        EXPECT_NE(after->inputParameters().at(i), current.at(i));
        EXPECT_EQ(after->inputParameters().at(i)->trackID(), current.at(i)->trackID());
        EXPECT_EQ(gainOf(after->inputParameters().at(i)), gainOf(current.at(i)));
    }
}

// The main track's tap comes off in the engine's own mix, and the item takes a new mix of
// copies; once it is off, a second call leaves the item's mix alone.
TEST(Volume, TheMainTapComesOffOnceWithAFreshMixOfCopies)
{
    GLVideoController c;
    c.playback().removeTapProcessorFromAudioTrack(); // no mix: nothing to take off
    RecordingWindow w(c);
    ASSERT_TRUE(w.openAndWait(controllertest::twoSecondMovie()));
    const PlayerItemRef item = c.playback().playerState().player->currentItem();
    const auto &current = c.playback().played().audioMix->inputParameters();
    ASSERT_FALSE(current.empty());
    const AudioMixInputParametersRef main = current.front();
    ASSERT_EQ(main->trackID(), c.playback().played().audioTrackID);
    ASSERT_GE(gainOf(main), 0.0);
    const AudioMixRef before = item->audioMix();

    c.playback().removeTapProcessorFromAudioTrack();
    EXPECT_FALSE(main->audioTapProcessor());
    const AudioMixRef after = item->audioMix();
    ASSERT_TRUE(after);
    EXPECT_NE(after, before);
    ASSERT_EQ(after->inputParameters().size(), current.size());
    EXPECT_NE(after->inputParameters().front(), main);
    EXPECT_EQ(after->inputParameters().front()->trackID(), main->trackID());
    EXPECT_FALSE(after->inputParameters().front()->audioTapProcessor());

    c.playback().removeTapProcessorFromAudioTrack();
    EXPECT_EQ(item->audioMix(), after);
}

TEST(Volume, MutingHoldsForANewItemOfARebuiltComposition)
{
    GLVideoController c;
    RecordingWindow w(c);
    QCheckBox box;
    ASSERT_TRUE(w.openAndWait(controllertest::twoSecondMovie()));
    box.setChecked(true);
    c.assembly().timeControls().muteAllAudioTracksFrom(&box);
    EXPECT_TRUE(c.playback().playerState().globalAudioIsMuted);
    EXPECT_EQ(enabledTracks(*c.playback().playerState().player->currentItem(), MediaTypeAudio), QList<bool>{false});
    EXPECT_EQ(enabledTracks(*c.playback().playerState().player->currentItem(), MediaTypeVideo), QList<bool>{true});

    // A clip edit: a new item of a rebuilt composition, with a second audio track that is
    // one empty edit (its range is still a valid 2 s, so unmuting enables it too).
    const MutableCompositionRef composition = c.playback().played().composition->mutableCopy();
    composition->addMutableTrackWithMediaType(MediaTypeAudio)
        ->insertEmptyTimeRange(TimeRange::make(MediaTime::zero(), MediaTime::make(2, 1)));
    const PlayerItemRef item = PlayerItem::playerItemWithAsset(composition->copy());
    c.playback().playerState().player->replaceCurrentItemWithPlayerItem(item);
    c.playback().updatePlayerItemObserver();
    ASSERT_TRUE(testenv::waitUntil([&] { return item->status() == PlayerItem::StatusReadyToPlay; }, 20000));
    testenv::spin(10);
    EXPECT_EQ(enabledTracks(*item, MediaTypeAudio), (QList<bool>{false, false}));

    box.setChecked(false);
    c.assembly().timeControls().muteAllAudioTracksFrom(&box);
    EXPECT_FALSE(c.playback().playerState().globalAudioIsMuted);
    EXPECT_EQ(enabledTracks(*item, MediaTypeAudio), (QList<bool>{true, true}));
    EXPECT_EQ(enabledTracks(*item, MediaTypeVideo), QList<bool>{true});
}

} // namespace

} // namespace volumetest
