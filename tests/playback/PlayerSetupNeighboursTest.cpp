// What the player set-up hands its neighbours: the main clip to the composition
// controller, the strips' position notifications, and the playing time to the timeline
// and its ruler from the periodic observer (redrawn only while the timeline is shown).

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QPushButton>

#include "PlayerSetupTestSupport.h"
#include "composition/CutCompositionController.h"
#include "composition/VideoCompositionBrowserView.h"
#include "composition/VideoCompositionController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/Asset.h"
#include "platform/media/Player.h"
#include "platform/media/PlayerItem.h"
#include "support/TestEnvironment.h"
#include "playback/PlaybackEngine.h"
#include "playback/MediumOpening.h"

namespace {

// Records the main-clip calls, and whether the player had an item at each.
class RecordingClips : public VideoCompositionController
{
public:
    GLVideoController *controller = nullptr;
    QStringList calls;
    void setMainTrackRenderSize(const Size &size) override
    {
        calls << QStringLiteral("renderSize %1x%2 item=%3").arg(size.width).arg(size.height).arg(hasItem());
    }
    void setupMainTrackWithAsset(const std::shared_ptr<Asset> &asset) override
    {
        calls << QStringLiteral("asset %1 item=%2").arg(asset ? asset->URL().fileName() : QString()).arg(hasItem());
    }

private:
    bool hasItem() const
    {
        return controller && controller->playback().playerState().player && controller->playback().playerState().player->currentItem();
    }
};

} // namespace

TEST(PlayerSetupNeighbours, TheMainClipAndTheStripsBeforeThePlayerItem)
{
    // The window itself: what it hands its neighbours is its own wiring.
    GLVideoController c;
    RecordingClips clips;
    clips.controller = &c;
    CutCompositionController cut;
    VideoCompositionBrowserView clipStrip, cutStrip, otherStrip;
    clips.setImageBrowserView(&clipStrip);
    cut.setImageBrowserView(&cutStrip);
    c.outlets().videoCompositionController = &clips;
    c.outlets().cutCompositionController = &cut;
    c.assembly().handOutViews();

    const DispatchSemaphoreRef semaphore = DispatchSemaphore::create();
    ASSERT_TRUE(c.assembly().opening().setupVideoPlayerWithURL(QUrl::fromLocalFile(controllertest::uhdMovie()), semaphore));
    ASSERT_TRUE(testenv::waitUntil([&] { return semaphore->wait(0); }, 30000));
    ASSERT_TRUE(c.playback().playerState().player);

    // The render size first, then the clip, both before the item exists.
    const QString file = QFileInfo(controllertest::uhdMovie()).fileName();
    EXPECT_EQ(clips.calls, (QStringList{"renderSize 3840x2160 item=0", "asset " + file + " item=0"}));

    // Positions chosen on either strip seek (the seek marks the slider as the strip's to
    // move); another strip's do not reach this window.
    NotificationCenter &center = NotificationCenter::defaultCenter();
    const QString name = QStringLiteral("setCurrentTimeFromBrowserView");
    QList<const QObject *> strips;
    for (const QObject *strip : {&clipStrip, &cutStrip, &otherStrip}) {
        c.playback().setPending(PlaybackJob::UpdateVideoSliderFromImageView, false);
        center.postNotificationName(name, strip);
        if (c.playback().isPending(PlaybackJob::UpdateVideoSliderFromImageView))
            strips << strip;
    }
    EXPECT_EQ(strips, (QList<const QObject *>{&clipStrip, &cutStrip}));
    c.clearPlayer();
}

TEST(PlayerSetupNeighbours, ThePeriodicObserverMovesThePlayheadAndRedrawsOnlyAShownIdleTimeline)
{
    struct Case
    {
        const char *name;
        bool checked, enabled, working, redraw;
    };
    const Case cases[] = {
        {"timeline shown", true, true, false, true},
        {"timeline hidden", false, true, false, false},
        {"button disabled", true, false, false, false},
        {"controller working", true, true, true, false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        controllertest::SetupWindow c;
        c.playing = true;
        QPushButton button;
        button.setCheckable(true);
        button.setChecked(k.checked);
        button.setEnabled(k.enabled);
        c.views.timelineButton = &button;
        c.activity.setControllerIsWorking(k.working);

        c.setup().periodicTimeObserverFired(MediaTime::make(5, 4));
        EXPECT_EQ(c.playheadTime, 1.25);
        EXPECT_EQ(c.redraws, k.redraw ? 1 : 0);
    }

    // Paused, or while a seek holds the observer back: nothing moves.
    controllertest::SetupWindow c;
    c.playing = false;
    c.setup().periodicTimeObserverFired(MediaTime::make(1, 1));
    c.playing = true;
    c.playback().playerState().continueTimeObserver = false;
    c.setup().periodicTimeObserverFired(MediaTime::make(1, 1));
    EXPECT_FALSE(c.playheadTime);
}
