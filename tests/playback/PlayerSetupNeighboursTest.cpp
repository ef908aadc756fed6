// What the player set-up hands its neighbours: the main clip to the composition
// controller, the strips' position notifications, and the playing time to the timeline
// and its ruler from the periodic observer (redrawn only while the timeline is shown).

#include <gtest/gtest.h>

#include <QEvent>
#include <QFileInfo>
#include <QPushButton>

#include "PlayerSetupTestSupport.h"
#include "composition/CutCompositionController.h"
#include "timeline/TimelineTimesView.h"
#include "timeline/TimelineView.h"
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
        return controller && controller->playback().playerRef() && controller->playback().playerRef()->currentItem();
    }
};

// A window whose timeline and ruler are real views, shown while its timeline button is
// checked and enabled; it plays while told to.
class TimelineWindow : public controllertest::SetupWindow
{
public:
    TimelineView *timeline = nullptr;
    TimelineTimesView *ruler = nullptr;
    QAbstractButton *button = nullptr;
    TimelineWindow() { playing = true; }
    void setTimelinePlayheadTime(double seconds) override
    {
        if (timeline)
            timeline->setCurrentTimelineTime(seconds);
        if (ruler)
            ruler->setCurrentDynamicTimeValue(seconds);
    }
    bool timelineIsShown() const override { return button && button->isChecked() && button->isEnabled(); }
    void redrawTimelineAndRuler() override
    {
        if (timeline)
            timeline->update();
        if (ruler)
            ruler->update();
    }
};

// Counts the paints of the view it watches.
class PaintCounter : public QObject
{
public:
    int paints = 0;
    explicit PaintCounter(QWidget *view) { view->installEventFilter(this); }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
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

    const DispatchSemaphoreRef semaphore = DispatchSemaphore::create();
    ASSERT_TRUE(c.assembly().opening().setupVideoPlayerWithURL(QUrl::fromLocalFile(controllertest::uhdMovie()), semaphore));
    ASSERT_TRUE(testenv::waitUntil([&] { return semaphore->wait(0); }, 30000));
    ASSERT_TRUE(c.playback().playerRef());

    // The render size first, then the clip, both before the item exists.
    const QString file = QFileInfo(controllertest::uhdMovie()).fileName();
    EXPECT_EQ(clips.calls, (QStringList{"renderSize 3840x2160 item=0", "asset " + file + " item=0"}));

    // Positions chosen on either strip seek (the seek marks the slider as the strip's to
    // move); another strip's do not reach this window.
    NotificationCenter &center = NotificationCenter::defaultCenter();
    const QString name = QStringLiteral("setCurrentTimeFromBrowserView");
    QList<const QObject *> strips;
    for (const QObject *strip : {&clipStrip, &cutStrip, &otherStrip}) {
        c.playback().mutablePhase().updateVideoSliderFromImageView = false;
        center.postNotificationName(name, strip);
        if (c.playback().phase().updateVideoSliderFromImageView)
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
        TimelineWindow c;
        TimelineView timeline;
        TimelineTimesView ruler;
        ruler.setCurrentDynamicTimeValue(-1.0);
        timeline.setCurrentTimelineTime(-1.0);
        PaintCounter timelinePaints(&timeline), rulerPaints(&ruler);
        QPushButton button;
        button.setCheckable(true);
        button.setChecked(k.checked);
        button.setEnabled(k.enabled);
        c.timeline = &timeline;
        c.ruler = &ruler;
        c.button = &button;
        c.activity.setControllerIsWorking(k.working);
        timeline.show();
        ruler.show();
        testenv::spin(30);
        timelinePaints.paints = rulerPaints.paints = 0;

        c.setup().periodicTimeObserverFired(MediaTime::make(5, 4));
        testenv::spin(30);
        EXPECT_EQ(timeline.currentTimelineTime(), 1.25);
        EXPECT_EQ(ruler.currentDynamicTimeValue(), 1.25);
        EXPECT_EQ(timelinePaints.paints > 0, k.redraw);
        EXPECT_EQ(rulerPaints.paints > 0, k.redraw);
    }

    // Paused, or while a seek holds the observer back: nothing moves.
    TimelineWindow c;
    TimelineView timeline;
    timeline.setCurrentTimelineTime(-1.0);
    c.timeline = &timeline;
    c.playing = false;
    c.setup().periodicTimeObserverFired(MediaTime::make(1, 1));
    c.playing = true;
    c.playback().setContinueTimeObserver(false);
    c.setup().periodicTimeObserverFired(MediaTime::make(1, 1));
    EXPECT_EQ(timeline.currentTimelineTime(), -1.0);
}
