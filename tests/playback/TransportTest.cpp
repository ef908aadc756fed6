// Time and transport: the time accessors, the position a rebuilt player resumes at, the
// strips' positions turned into seeks, the time-display switch, play at the end, and the
// rate slider with its undo and redo.

#include <gtest/gtest.h>
#include "support/ClipFixtures.h"
#include "model/WindowActivity.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

#include "PreviewTestSupport.h"
#include "SeekingTestSupport.h"
#include "composition/CutCompositionController.h"
#include "composition/VideoCompositionController.h"
#include "model/capabilities/MediaAssetFilter.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UndoManager.h"
#include "platform/image/Filter.h"
#include "platform/media/Asset.h"
#include "platform/media/ManualPlayerClock.h"
#include "platform/media/MutableComposition.h"
#include "platform/media/MutableCompositionTrack.h"
#include "platform/media/WallClockAudioOutput.h"
#include "model/capabilities/EffectVideoSeeking.h"
#include "panels/TimeControls.h"
#include "model/ProjectSettings.h"
#include "playback/PlaybackEngine.h"
#include "playback/VideoRateStops.h"
#include "model/TimeDisplayMode.h"
#include "playback/PlayerInformationHost.h"
#include "timeline/TimelineThumbnails.h"
#include "controls/SliderDoubleValue.h"

namespace {

// The window's time controls on a playback whose seeks are recorded (with whether the
// slider is to follow); the views,
// thumbnails and undo stack are those a window would give, the information labels' range
// the frames strip's selection (none unless a test selects one).
class TimeControlsRig : public PreviewRig, public PlayerInformationHost
{
public:
    TimeControlsViews views;
    // The frames strip's thumbnails.
    TimelineThumbnails thumbnails;
    UndoManager undo;
    TimeDisplayMode timeDisplay;
    WindowActivity activity;
    ProjectSettings settings;
    TimeRange selected;
    TimeControls controls{timeDisplay, activity, &undo, playback(), thumbnails, *this, settings};
    // The seeks, each with whether the slider is to follow.
    SeekLog seeks{playback(), [this] {
        return QStringLiteral("slider=%1").arg(playback().isPending(PlaybackJob::UpdateVideoSliderFromImageView));
    }};

    double duration() const override { return playback().duration(); }
    TimeRange currentSelectedTimeRange() const override { return selected; }
};

TEST(Transport, TimeAccessorsWithoutAPlayerOrAReadyItem)
{
    PreviewRig rig;
    PlaybackEngine &c = rig.playback();
    EXPECT_EQ(c.currentTime(), 0.0);
    EXPECT_EQ(c.duration(), 0.0);
    EXPECT_EQ(c.assetDuration(), 0.0);
    EXPECT_EQ(c.volume(), 0.0f);

    c.playerState().player = std::make_shared<Player>(std::make_unique<WallClockAudioOutput>(ManualPlayerClock::create(0.0)));
    c.playerState().player->replaceCurrentItemWithPlayerItem(
        PlayerItem::playerItemWithAsset(Asset::assetWithURL(QUrl::fromLocalFile(controllertest::twoSecondMovie()))));
    EXPECT_EQ(c.duration(), 0.0); // not ready yet
    ASSERT_TRUE(testenv::waitUntil([&] { return c.playerItemIsReadyToPlay(); }, 20000));
    EXPECT_NEAR(c.duration(), 2.0, 0.05);
}

PlayerTimeRecord timeRecord(bool valid, bool locked, bool fromDocument, double documentTime)
{
    PlayerTimeRecord record;
    record.timeIsValid = valid;
    record.timeLocked = locked;
    record.timeFromDocument = fromDocument;
    record.documentTimeValue = documentTime;
    return record;
}

TEST(Transport, TheResumePositionIsTakenOncePerRebuild)
{
    struct Case
    {
        const char *name;
        bool valid, locked, fromDocument;
        double returned;
    };
    const Case cases[] = {
        {"from the project", false, false, true, 12.0},
        {"from the player", false, false, false, 7.25},
        {"already taken", true, false, true, 0.0},
        {"locked by a bulk change", false, true, true, 0.0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        PreviewRig c;
        c.playback().playerState().player = playerStandingAt(7.25, 60);
        ASSERT_TRUE(c.playback().playerState().player);
        c.ready = false; // the seek back is parked, not made
        c.playback().setPlayerCurrentTimeRecord(timeRecord(k.valid, k.locked, k.fromDocument, 12.0));
        const PlayerTimeRecord before = c.playback().playerCurrentTimeRecord();
        EXPECT_EQ(c.playback().updateDocumentCurrentTime(), k.returned);
        EXPECT_TRUE(c.log.seeks.isEmpty()); // queued, not run
        if (k.returned == 0.0) {
            testenv::spin(30);
            EXPECT_TRUE(c.log.seeks.isEmpty());
            EXPECT_EQ(c.playback().playerCurrentTimeRecord(), before);
            continue;
        }
        // The seek back comes in a later turn of the event loop, and only one.
        testenv::waitFor([&] { return !c.log.seeks.isEmpty(); });
        testenv::spin(30);
        EXPECT_EQ(c.log.seeks, QStringList{QStringLiteral("previous %1").arg(k.returned)});
        EXPECT_EQ(c.playback().playerCurrentTimeRecord().timeValue, k.returned);
        EXPECT_TRUE(c.playback().playerCurrentTimeRecord().timeIsValid);
        EXPECT_FALSE(c.playback().playerCurrentTimeRecord().timeFromDocument);
    }

    // A loaded project: its first rebuild returns to the stored position, a later one (a
    // clip edit) to where the player stands.
    PreviewRig c;
    c.playback().playerState().player = playerStandingAt(3.5, 60);
    ASSERT_TRUE(c.playback().playerState().player);
    c.ready = false;
    c.playback().setPlayerCurrentTimeRecord(timeRecord(false, false, true, 12.0));
    EXPECT_EQ(c.playback().updateDocumentCurrentTime(), 12.0);
    editPlayerTimeRecord(c.playback(), [&](PlayerTimeRecord &record) { record.timeIsValid = false; });
    EXPECT_EQ(c.playback().updateDocumentCurrentTime(), 3.5);
    testenv::waitFor([&] { return c.log.seeks.size() >= 2; });
    testenv::spin(30);
    EXPECT_EQ(c.log.seeks, (QStringList{"previous 12", "previous 3.5"}));

    // No record before the first set-up.
    PreviewRig fresh;
    EXPECT_EQ(fresh.playback().updateDocumentCurrentTime(), 0.0);
}

// An effect with a video of its own, 10 s long.
class VideoEffect : public Filter, public MediaAssetFilter, public EffectVideoSeeking
{
public:
    QList<double> seeks;
    bool hasPlayerAsset() const override { return true; }
    MediaTime playerAssetDuration() const override { return MediaTime::make(10, 1); }
    QUrl playerAssetURL() const override { return {}; }
    void updatePlayerAssetTimeRange(int, const MediaTime &) override {}
    void seekEffectVideoToTime(double seconds) override { seeks << seconds; }
};

struct Strips
{
    TimeControlsRig c;
    VideoCompositionController clips;
    CutCompositionController cut;
    VideoCompositionBrowserView clipStrip;
    QWidget cutStrip, framesStrip;
    QLineEdit startField, endField;
    Strips()
    {
        clips.setVideoImages(ClipFixtures::clipsWithParts({{4.0, 1.0}, {4.0, 2.0}, {6.0, 1.0}})); // playing lengths 4, 2 and 6 s
        clips.setImageBrowserView(&clipStrip);
        cut.setImageBrowserView(&cutStrip);
        cut.setCutSplitStartTextField(&startField);
        cut.setCutSplitEndTextField(&endField);
        c.views.videoCompositionController = &clips;
        c.views.cutCompositionController = &cut;
        c.views.imagesView = &framesStrip;
        c.controls.setViews(c.views);
    }
    QStringList seekFrom(QWidget &strip, double p)
    {
        c.seeks.clear();
        c.playback().setPending(PlaybackJob::UpdateVideoSliderFromImageView, false);
        strip.setProperty("currentPercentTime", p);
        c.controls.setCurrentTimeFromBrowserView(&strip);
        return c.seeks.seeks;
    }
};

TEST(Transport, PositionsOnTheStripsBecomeSeeks)
{
    Strips s;
    struct Case
    {
        double p;
        const char *expected;
    };
    for (const Case &k : {Case{0.5, "exact 5 slider=1"}, Case{1.0 / 3.0, "exact 4 slider=1"},
                          Case{1.0, "exact 12 slider=1"}, Case{0.0, "exact 0 slider=1"}}) {
        SCOPED_TRACE(k.p);
        EXPECT_EQ(s.seekFrom(s.clipStrip, k.p), QStringList{k.expected});
    }

    // Frames strip: 10 and 20 thumbnails for clips of 5 and 8 s.
    s.clips.setVideoImages(ClipFixtures::clipsWithParts({{5.0, 1.0}, {8.0, 1.0}}));
    s.c.thumbnails.table().imagesArray = QList<ClipPicture>(30);
    s.c.thumbnails.table().groupsArray = {10, 20};
    EXPECT_EQ(s.seekFrom(s.framesStrip, 0.5), QStringList{"exact 7 slider=1"});
    s.c.thumbnails.table().groupsArray = {0, 20}; // a clip without thumbnails adds nothing
    EXPECT_EQ(s.seekFrom(s.framesStrip, 0.5), QStringList{"exact 6 slider=1"});

    // Cut editor on clip 1 (4 s at double speed: 2 s): the moving handle's field shows the
    // time in the clip, the seek goes to the clip's start plus that.
    s.clips.setVideoImages(ClipFixtures::clipsWithParts({{4.0, 1.0}, {4.0, 2.0}, {6.0, 1.0}}));
    s.clips.setIndexOfMenuItem(1);
    s.cutStrip.setProperty("moveStartPath", true);
    EXPECT_EQ(s.seekFrom(s.cutStrip, 0.25), QStringList{"exact 4.5 slider=1"});
    EXPECT_EQ(s.startField.text(), "0.5");
    s.cutStrip.setProperty("moveStartPath", false);
    EXPECT_EQ(s.seekFrom(s.cutStrip, 0.75), QStringList{"exact 5.5 slider=1"});
    EXPECT_EQ(s.endField.text(), "1.5");

    // The editor on an effect's own video: only the effect's player moves.
    auto effect = std::make_shared<VideoEffect>();
    s.cut.setVideoFramesRelativeToFilter(true);
    s.cut.setCurrentFilter(effect);
    EXPECT_TRUE(s.seekFrom(s.cutStrip, 0.25).isEmpty());
    EXPECT_EQ(effect->seeks, QList<double>{2.5});
    EXPECT_EQ(s.endField.text(), "2.5");
    EXPECT_FALSE(s.c.playback().isPending(PlaybackJob::UpdateVideoSliderFromImageView));
    s.cut.setCurrentFilter({});
    EXPECT_TRUE(s.seekFrom(s.cutStrip, 0.25).isEmpty());

    // Any other view: nothing.
    QWidget other;
    EXPECT_TRUE(s.seekFrom(other, 0.5).isEmpty());
}

TEST(Transport, EachOfTheWindowsOwnStripsIsHeardOnce)
{
    Strips s;
    QWidget otherStrip;
    s.c.controls.observeTimeFromBrowserViews();
    s.c.controls.observeTimeFromBrowserViews(); // registering again replaces
    NotificationCenter &center = NotificationCenter::defaultCenter();
    for (QObject *strip : {static_cast<QObject *>(&s.clipStrip), static_cast<QObject *>(&s.cutStrip),
                           static_cast<QObject *>(&otherStrip), static_cast<QObject *>(&s.framesStrip)})
        strip->setProperty("currentPercentTime", 0.5);
    s.clipStrip.setProperty("currentPercentTime", 0.25);
    s.clips.setIndexOfMenuItem(1);
    // The frames strip's handle halfway: 15 of 30 thumbnails, all 10 of the 4 s clip and 5 of
    // the 20 of the 2 s clip.
    s.c.thumbnails.table().imagesArray = QList<ClipPicture>(30);
    s.c.thumbnails.table().groupsArray = {10, 20};
    for (const QObject *strip : {static_cast<QObject *>(&s.clipStrip), static_cast<QObject *>(&s.cutStrip),
                                 static_cast<QObject *>(&otherStrip), static_cast<QObject *>(&s.framesStrip)})
        center.postNotificationName(QStringLiteral("setCurrentTimeFromBrowserView"), strip);
    EXPECT_EQ(s.c.seeks.seeks, (QStringList{"exact 3 slider=1", "exact 5 slider=1", "exact 4.5 slider=1"}));
}

TEST(Transport, TheTimeDisplaySwitchUpdatesEverythingAtOnce)
{
    // The information field, written by the playback's information labels, shows a range
    // while one is selected.
    TimeControlsRig c;
    c.selected = TimeRange::make(MediaTime::make(10, 1), MediaTime::make(75, 1));
    VideoCompositionController clips;
    clips.setVideoImages(ClipFixtures::clipsWithParts({{4.0, 1.0}, {2.0, 1.0}}));
    c.views.videoCompositionController = &clips;
    auto composition = MutableComposition::composition();
    composition->addMutableTrackWithMediaType(MediaTypeVideo)
        ->insertEmptyTimeRange(TimeRange::make(MediaTime::zero(), MediaTime::make(3700, 1)));
    {
        PlayedComposition played = c.playback().played();
        played.composition = composition;
        c.playback().adoptPlayedComposition(std::move(played));
    }
    QLabel info;
    QCheckBox box;
    c.views.information.infoTimeTextField = &info;
    c.controls.setViews(c.views);

    box.setChecked(true);
    c.controls.audioTimeDateFrom(&box);
    EXPECT_TRUE(c.timeDisplay.globalTimeIsInMinutes());
    EXPECT_EQ(info.text(), " 00:01:15 / 01:01:40");
    for (const VideoImageRef &clip : clips.videoImages())
        EXPECT_TRUE(clip->videoTimeIsInMinutes);

    box.setChecked(false);
    c.controls.audioTimeDateFrom(&box);
    EXPECT_FALSE(c.timeDisplay.globalTimeIsInMinutes());
    EXPECT_EQ(info.text(), " 75.00 / 3700.00 s ");
    EXPECT_FALSE(clips.videoImages().first()->videoTimeIsInMinutes);
}

TEST(Transport, PlayAtTheEndStartsAgainFromTheBeginning)
{
    GLVideoController c;
    seektest::RecordingWindow w(c);
    ASSERT_TRUE(w.openAndWait(controllertest::twoSecondMovie()));
    // Where playing to the end leaves the player: exactly at the item's end.
    c.playback().playerState().player->seekToTime(c.playback().playerState().player->currentItem()->duration(), MediaTime::zero(),
                                       MediaTime::zero());
    ASSERT_TRUE(testenv::waitUntil([&] { return c.playback().currentTime() == c.playback().duration(); }));
    c.playback().playPauseToggle();
    EXPECT_EQ(c.playback().playerRate(), 1.0);
    ASSERT_TRUE(w.waitUntilSettled());
    EXPECT_LT(c.playback().currentTime(), 1.0);
    EXPECT_FALSE(c.playback().playerState().videoEnded);
    c.playback().pausePlayer();
}

TEST(Transport, RateStops)
{
    struct Case
    {
        double stop;
        float rate;
    };
    for (const Case &k : {Case{0, 0.1f}, Case{1, 0.125f}, Case{2, 0.2f}, Case{4, 0.5f}, Case{5, 1}, Case{7, 4},
                          Case{10, 32}, Case{10.5, 1}, Case{-1, 1}, Case{11, 1}}) {
        SCOPED_TRACE(k.stop);
        EXPECT_EQ(videoRateForStop(k.stop), k.rate);
    }
    EXPECT_EQ(stopForVideoRate(double(0.1f)), 0);
    EXPECT_EQ(stopForVideoRate(32), 10);
    EXPECT_EQ(stopForVideoRate(3), 5);
}

struct RateFixture
{
    TimeControlsRig c;
    UndoManager &undo = c.undo;
    QSlider slider;
    RateFixture()
    {
        c.views.videoRateSlider = &slider;
        c.controls.setViews(c.views);
        setSliderDoubleRange(&slider, 0, 10);
        setSliderDoubleValue(&slider, 5);
        c.playback().playerState().player = std::make_shared<Player>(std::make_unique<WallClockAudioOutput>(ManualPlayerClock::create(0.0)));
    }
    void moveTo(double stop)
    {
        setSliderDoubleValue(&slider, stop);
        c.controls.changeVideoRateFrom(&slider);
        testenv::spin(20);
    }
    double stop() const { return sliderDoubleValue(&slider); }
};

TEST(Transport, TheRateSliderWithUndoAndRedo)
{
    RateFixture f;
    // Moving the slider while paused plays at the chosen rate.
    f.moveTo(7);
    EXPECT_EQ(f.c.playback().playerState().videoRate, 4.0);
    EXPECT_EQ(f.c.playback().playerRate(), 4.0);
    f.undo.undo();
    testenv::spin(20);
    EXPECT_EQ(f.stop(), 5);
    EXPECT_EQ(f.c.playback().playerState().videoRate, 1.0);
    EXPECT_EQ(f.c.playback().playerRate(), 1.0);
    f.undo.redo();
    testenv::spin(20);
    EXPECT_EQ(f.stop(), 7);
    EXPECT_EQ(f.c.playback().playerState().videoRate, 4.0);

    // Rates are kept in single precision.
    f.moveTo(0);
    EXPECT_EQ(f.c.playback().playerState().videoRate, double(0.1f));

    // An unchanged stop registers nothing.
    RateFixture same;
    same.moveTo(5);
    EXPECT_FALSE(same.undo.canUndo());
    EXPECT_EQ(same.c.playback().playerRate(), 1.0);

    // A rate no stop gives (an edited project) undoes to normal speed.
    RateFixture edited;
    edited.c.playback().playerState().videoRate = 3;
    edited.moveTo(9);
    EXPECT_EQ(edited.c.playback().playerState().videoRate, 16.0);
    edited.undo.undo();
    testenv::spin(20);
    EXPECT_EQ(edited.stop(), 5);
    EXPECT_EQ(edited.c.playback().playerState().videoRate, 1.0);
}

} // namespace
