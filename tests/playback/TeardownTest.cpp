// Teardown: closing while playing leaves no player, timer, periodic update or observation
// (the chain's part, with the undo steps, is the chain editor's releaseChain, tested with the
// chain's order); closing before the medium loaded still clears everything; after
// removeAllObservers the window's controls and media wells no longer follow or reach the
// window, nor does the well of an effect let go for good; a controller destroyed while
// playing, without a teardown, is not called again.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QScrollArea>

#include "PreviewTestSupport.h"
#include "SeekingTestSupport.h"
#include "app/WindowAssembly.h"
#include "model/capabilities/MediaWellFilter.h"
#include "panels/BorderedImageView.h"
#include "panels/ControlFactory.h"
#include "panels/PanelControlInfo.h"
#include "chain/ChainEditor.h"
#include "composition/VideoCompositionController.h"
#include "platform/foundation/Binding.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/image/Filter.h"
#include "platform/image/PixelBufferPool.h"
#include "platform/media/Asset.h"
#include "platform/media/ManualPlayerClock.h"
#include "platform/media/MutableComposition.h"
#include "platform/media/Player.h"
#include "platform/media/PlayerItem.h"
#include "platform/media/WallClockAudioOutput.h"
#include "playback/PlaybackEngine.h"
#include "playback/PlayerNeighbours.h"
#include "playback/PlayerStateFollower.h"
#include "timeline/TimelineThumbnails.h"

// Named after the file: unity builds compile it together with its neighbours.
namespace teardowntest {

namespace {

// Whether the controller's handler still hears the position slider's mirror (its own
// observation of the playback's sliderTimeChanged). Found by taking the observation away:
// asked last.
bool handlesSliderMirror(GLVideoController &c)
{
    return QObject::disconnect(&c.playback(), &PlaybackEngine::sliderTimeChanged, &c, &GLVideoController::sliderTimeDidChange);
}

TEST(Teardown, ClosingWhilePlayingStopsEverything)
{
    GLVideoController c;
    seektest::RecordingWindow w(c);
    ASSERT_TRUE(w.openAndWait(controllertest::twoSecondMovie()));
    c.playback().playerState().player->play();
    ASSERT_TRUE(testenv::waitUntil([&] { return c.playback().currentTime() > 0.1; }));
    ASSERT_NE(c.playback().videoTimer(), nullptr);
    // A seek in flight as the window closes never processes.
    ASSERT_TRUE(c.playback().setCurrentTimeWithMaximumPrecision(0.0));
    const std::weak_ptr<Player> player = c.playback().playerState().player;

    c.removeAllObservers();
    c.clearPlayer();
    EXPECT_FALSE(c.player());
    EXPECT_FALSE(c.playback().playerState().player);
    EXPECT_TRUE(player.expired());
    EXPECT_EQ(c.playback().videoTimer(), nullptr);
    EXPECT_EQ(c.playback().playerState().timeObserverToken, 0u);
    EXPECT_FALSE(c.playback().playerState().continueTimeObserver);
    EXPECT_FALSE(c.playback().playerState().observerAdded);
    EXPECT_FALSE(c.playback().previewPipeline().pixelBufferPool);
    EXPECT_FALSE(c.playback().originalPixelBuffer());
    EXPECT_FALSE(c.playback().drawingPixelBuffer());
    EXPECT_FALSE(c.playback().previewPipeline().coreImageContext);
    EXPECT_FALSE(c.playback().played().composition);
    EXPECT_FALSE(c.playback().played().audioMix);
    EXPECT_FALSE(c.playback().played().videoComposition);
    EXPECT_FALSE(c.chain().presetsGroup());
    EXPECT_EQ(c.playback().phase(), PlaybackPhase::NoMedium);

    // Nothing ticks, updates or processes afterwards, and the state observations are gone.
    const QString label = w.start.text();
    const quint64 pulls = c.playback().previewPipeline().pixelBufferCount;
    testenv::spin(300);
    EXPECT_EQ(w.start.text(), label);
    EXPECT_EQ(c.playback().previewPipeline().pixelBufferCount, pulls);
    EXPECT_TRUE(w.steps.isEmpty());
    EXPECT_FALSE(handlesSliderMirror(c));
    c.clearPlayer(); // twice is harmless
}

TEST(Teardown, ClosingBeforeTheMediumLoadedStillClearsEverything)
{
    GLVideoController c;
    seektest::RecordingWindow w(c);
    // Observations that were never counted as added.
    Player observed(std::make_unique<WallClockAudioOutput>(ManualPlayerClock::create(0.0)));
    c.assembly().playerState().followPlayer(observed);
    c.assembly().playerNeighbours().playerSetUp(QUrl());
    c.playback().previewPipeline().pixelBufferPool = PixelBufferPool::create(kCVPixelFormatType_32BGRA, 16, 16);
    c.playback().previewPipeline().drawingPixelBuffer = c.playback().previewPipeline().pixelBufferPool->createPixelBuffer();
    c.playback().previewPipeline().splitPixelBuffer = c.playback().previewPipeline().pixelBufferPool->createPixelBuffer();
    c.chain().setEntries({std::make_shared<FilterEntry>()}, ChainChange::EntriesChange::Added);
    c.assembly().timelineThumbnails().table().imagesArray = QList<ClipPicture>(3);
    c.assembly().timelineThumbnails().table().groupsArray = {3};
    {
        PlayedComposition played = c.playback().played();
        played.composition = MutableComposition::composition();
        c.playback().adoptPlayedComposition(std::move(played));
    }

    c.clearPlayer();
    EXPECT_FALSE(c.playback().previewPipeline().pixelBufferPool);
    EXPECT_FALSE(c.playback().drawingPixelBuffer());
    EXPECT_FALSE(c.playback().previewPipeline().splitPixelBuffer);
    EXPECT_FALSE(c.chain().objectValues().allFilters);
    EXPECT_TRUE(c.assembly().timelineThumbnails().table().imagesArray.isEmpty());
    EXPECT_TRUE(c.assembly().timelineThumbnails().table().groupsArray.isEmpty());
    EXPECT_FALSE(c.playback().played().composition);
    // Without a player nothing of the observations was touched.
    EXPECT_TRUE(handlesSliderMirror(c));
}

// An effect with a media well made as a panel makes it, by the window's control factory,
// which tells the well's changes on.
class WellEffect : public Filter, public MediaWellFilter
{
public:
    explicit WellEffect(GLVideoController &c) : well(c.assembly().controlFactory().imageViewBlockWithInfo({})) {}
    std::unique_ptr<BorderedImageView> well;
    QObject *imageView() const override { return well.get(); }
};

TEST(Teardown, AfterRemoveAllObserversNothingFollowsOrReachesTheController)
{
    GLVideoController c;
    QComboBox popUp;
    QSlider rate;
    QScrollArea column;
    auto *document = new QWidget;
    column.setWidget(document);
    auto *panel = new QWidget(document);
    auto *control = new QSlider(panel);
    c.outlets().adjustmentsPopUp = &popUp;
    c.outlets().videoRateSlider = &rate;
    c.outlets().scrollView = &column;
    for (QObject *view : {static_cast<QObject *>(&popUp), static_cast<QObject *>(&rate), static_cast<QObject *>(control)})
        ASSERT_TRUE(Binding::bind(view, "enabled", &c, "viewControlsEnabled"));
    auto effect = std::make_shared<WellEffect>(c);
    auto entry = std::make_shared<FilterEntry>();
    entry->filterObject = effect;
    c.chain().setEntries({entry}, ChainChange::EntriesChange::Added);
    int reached = 0;
    QObject::connect(&c.assembly().controlFactory(), &ControlFactory::mediaWellImageChanged, &c,
                     [&reached] { ++reached; });
    c.setViewControlsEnabled(true);
    ASSERT_TRUE(popUp.isEnabled());
    effect->well->setImage(QImage(4, 4, QImage::Format_ARGB32));
    ASSERT_EQ(reached, 1) << "the well reaches the window while it is open";

    c.removeAllObservers();
    c.setViewControlsEnabled(false);
    EXPECT_TRUE(popUp.isEnabled());
    EXPECT_TRUE(rate.isEnabled());
    EXPECT_TRUE(control->isEnabled());
    EXPECT_FALSE(Binding::hasBinding(control, "enabled"));
    effect->well->setImage(QImage(8, 8, QImage::Format_ARGB32));
    EXPECT_EQ(reached, 1);
    c.outlets().adjustmentsPopUp = nullptr;
    c.outlets().videoRateSlider = nullptr;
    c.outlets().scrollView = nullptr;
}

TEST(Teardown, AnEffectLetGoForGoodNoLongerReachesTheWindowThroughItsWell)
{
    GLVideoController c;
    WellEffect kept(c), dropped(c);
    int reached = 0;
    QObject::connect(&c.assembly().controlFactory(), &ControlFactory::mediaWellImageChanged, &c,
                     [&reached] { ++reached; });
    c.chainEditor().removeUndoAndObserverForFilter(&dropped);
    dropped.well->setImage(QImage(4, 4, QImage::Format_ARGB32));
    EXPECT_EQ(reached, 0);
    kept.well->setImage(QImage(4, 4, QImage::Format_ARGB32));
    EXPECT_EQ(reached, 1) << "the other effects' wells still do";
}

TEST(Teardown, AControllerDestroyedWhilePlayingIsNotCalledAgain)
{
    auto *c = new GLVideoController;
    auto *w = new seektest::RecordingWindow(*c);
    ASSERT_TRUE(w->openAndWait(controllertest::twoSecondMovie()));
    c->playback().playerState().player->play();
    ASSERT_TRUE(testenv::waitUntil([&] { return c->playback().currentTime() > 0.1; }));
    ASSERT_TRUE(c->playback().setCurrentTimeWithMaximumPrecision(0.2));
    const std::weak_ptr<Player> player = c->playback().playerState().player;
    delete w;
    delete c;
    EXPECT_TRUE(player.expired());
    testenv::spin(300); // completions, ticks and delayed requests would land here
}

// The playback's own part, on a stand-in window: a playing player is paused and let go once
// the engine has stopped following its item, and neither it nor the window hears from the
// player or its item again; without a player only the output goes.
TEST(Teardown, ThePlaybackLetsGoOfAPlayingPlayer)
{
    PreviewRig rig;
    PlaybackEngine &playback = rig.playback();
    auto player = std::make_shared<Player>(std::make_unique<WallClockAudioOutput>(ManualPlayerClock::create(0.0)));
    player->replaceCurrentItemWithPlayerItem(
        PlayerItem::playerItemWithAsset(Asset::assetWithURL(QUrl::fromLocalFile(controllertest::twoSecondMovie()))));
    playback.playerState().player = player;
    QObject listener;
    int heard = 0;
    QObject::connect(player.get(), &Player::rateChanged, &listener, [&heard] { ++heard; });
    playback.updatePlayerItemObserver();
    int failures = 0;
    QObject::connect(&playback, &PlaybackEngine::currentItemFailedToPlayToEnd, &listener, [&failures] { ++failures; });
    const PlayerItemRef item = player->currentItem();
    player->play();
    ASSERT_EQ(player->rate(), 1.0);
    heard = 0;
    NotificationCenter::defaultCenter().postNotificationName(PlayerItemFailedToPlayToEndTimeNotification, item.get());
    ASSERT_EQ(failures, 1);

    playback.releasePlayer(false, &listener);
    EXPECT_FALSE(playback.playerState().player);
    EXPECT_FALSE(playback.playerState().continueTimeObserver);
    EXPECT_EQ(player->rate(), 0.0);
    EXPECT_TRUE(rig.steps.isEmpty());
    NotificationCenter::defaultCenter().postNotificationName(PlayerItemFailedToPlayToEndTimeNotification, item.get());
    EXPECT_EQ(failures, 1);
    const int heardAtRelease = heard;
    player->play();
    EXPECT_EQ(heard, heardAtRelease);
    player->pause();

    // Twice, or without a player: nothing more of the window.
    rig.steps.clear();
    playback.releasePlayer(true, &listener);
    EXPECT_TRUE(rig.steps.isEmpty());
}

} // namespace

} // namespace teardowntest
