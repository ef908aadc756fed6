/*
 * Builds the parts around a timeline and ties them to the window's controller. The constructor
 * hands the timeline its neighbours, makes the ruler and the tool bar, sets up the thumbnail
 * passes and the watch for resizes, and lays everything out last. The window's outlets are the
 * shared state: buildRuler stores the ruler and its scroll view there, and the later steps and
 * layOut read them back. After that, layOut runs again when the timeline's background area is
 * resized, and button clicks go straight to the timeline.
 */
#include "app/TimelineAssembly.h"

#include "app/GLVideoController.h"
#include "app/WindowAssembly.h"
#include "panels/MediaViews.h"
#include "timeline/ImageBrowserController.h"
#include "chain/ChainEditor.h"
#include "composition/CutCompositionController.h"
#include "composition/VideoCompositionController.h"
#include "playback/PlaybackEngine.h"
#include "timeline/FilterTimesView.h"
#include "timeline/TimelineScrollSync.h"
#include "timeline/TimelineThumbnails.h"
#include "timeline/TimelineTimesView.h"
#include "timeline/TimelineView.h"
#include "model/TimeDisplayMode.h"

#include <QEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>

#include <cmath>

namespace timelineassembly {

constexpr int rulerHeight = 50;
// The right-hand buttons end at 72 + 48 = 120, exactly this width; a narrower column would cut
// them off.
constexpr int leftColumnWidth = 120;
// The area's height at one unit of its vertical size slider.
constexpr int unitHeight = 325;

} // namespace timelineassembly

void TimelineAssembly::assemble(GLVideoController &controller, TimelineView *timeline)
{
    // The result is not kept: the timeline is its QObject parent and deletes it.
    if (timeline)
        new TimelineAssembly(controller, timeline);
}

TimelineAssembly::TimelineAssembly(GLVideoController &controller, TimelineView *timeline)
    : QObject(timeline), m_controller(controller), m_timeline(timeline)
{
    WindowOutlets &o = controller.outlets();
    TimelineNeighbours n;
    n.clips = o.videoCompositionController;
    n.cutEditor = o.cutCompositionController;
    n.filterTimesView = o.filterTimesView;
    n.chain = &controller.chain();
    n.clock = &controller.playback();
    n.transport = &controller.playback();
    n.timeDisplay = &controller.assembly().timeDisplayMode();
    n.settings = &controller.projectSettings();
    n.player = &controller.assembly().compositionPlayer();
    n.effectRows = &controller.chainEditor();
    n.effectVideos = &controller.assembly().mediaViews();
    n.videoControlsView = o.videoControlsView;
    n.videoSlider = o.videoSlider;
    // Looked up at each call rather than now, so the timeline gets the outlet's value of that
    // moment.
    n.scrollViewInWindow = [&o] { return o.scrollViewInWindow.data(); };
    n.markers = o.imagesBrowserController;
    timeline->setNeighbours(n);
    // The effect rows redraw the timeline after an edit and open their time popover over its
    // area while it is shown.
    if (FilterTimesView *rows = o.filterTimesView) {
        FilterTimesView::Neighbours r = rows->neighbours();
        r.timelineView = timeline;
        r.timelineBackgroundView = o.timelineBackgroundView;
        r.timelineButton = o.timelineButton;
        rows->setNeighbours(r);
    }
    // The controller goes first when the window closes: the timeline keeps nothing of it.
    connect(&controller, &QObject::destroyed, timeline, [timeline] { timeline->setNeighbours({}); });
    TimelineViews views = timeline->views();
    views.timelineScrollView = o.timelineScrollView;
    timeline->setViews(views);
    // The width its duration takes at its zoom.
    timeline->resize(int(std::lround(timeline->timelineDuration() * timeline->timelineScaleFactor() * timeline->zoomValue())),
                     timeline->height());
    // The order counts: the ruler copies the width the timeline was just given, and its outlet
    // must be filled before the thumbnail neighbours below read it.
    buildRuler();
    buildToolBar();
    // The thumbnail passes size the timeline and its ruler and place the playhead.
    TimelineThumbnails::Neighbours thumbnails;
    thumbnails.clips = o.videoCompositionController;
    thumbnails.timeline = timeline;
    thumbnails.ruler = o.timelineTimesView;
    thumbnails.timelineScrollView = o.timelineScrollView;
    thumbnails.clock = &controller.playback();
    thumbnails.transport = &controller.playback();
    // If a callback runs after the controller has gone, this guarded pointer is null and the
    // callback does nothing.
    QPointer<GLVideoController> window(&controller);
    thumbnails.firstPassCompleted = [window] {
        if (!window)
            return;
        if (window->outlets().timelineButton)
            window->outlets().timelineButton->setEnabled(true);
        window->verifyInWindowControls();
    };
    thumbnails.playheadWaitsForItem = [window] {
        if (window)
            window->playback().setPending(PlaybackJob::UpdateTimeForTimelineView);
    };
    controller.assembly().timelineThumbnails().setNeighbours(thumbnails);
    // Pictures of the clips are made as the views show them: each view that shows them draws
    // again when some came in.
    if (VideoCompositionController *clips = o.videoCompositionController) {
        connect(clips, &VideoCompositionController::clipPicturesMade, timeline, [&o, timeline] {
            timeline->update();
            // Either strip may be missing: the cast of a null pointer gives null and the strip is
            // skipped. A scroll area draws its content in its viewport, so that is what must be
            // updated.
            for (QWidget *strip : {o.imagesView.data(), o.cutCompositionController ? o.cutCompositionController->imageBrowserView() : nullptr}) {
                if (auto *browser = qobject_cast<QAbstractScrollArea *>(strip))
                    browser->viewport()->update();
            }
        });
    }
    if (o.timelineBackgroundView)
        o.timelineBackgroundView->installEventFilter(this);
    // Needs the tool places recorded by buildToolBar. The area may already have its size, in which
    // case no resize would follow to trigger this.
    layOut();
}

TimelineAssembly::~TimelineAssembly() = default;

void TimelineAssembly::buildRuler()
{
    WindowOutlets &o = m_controller.outlets();
    if (!o.timelineBackgroundView)
        return;
    auto *scroll = new QScrollArea(o.timelineBackgroundView);
    scroll->setObjectName(QStringLiteral("timelineTimesScrollView"));
    scroll->setFrameShape(QFrame::NoFrame);
    // It scrolls with the timeline, never by bars of its own.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *ruler = new TimelineTimesView;
    ruler->setObjectName(QStringLiteral("timelineTimesView"));
    // A scroll area does not resize its widget by default, so the ruler keeps the size set here:
    // as wide as the timeline it scrolls with.
    ruler->resize(m_timeline->width(), timelineassembly::rulerHeight);
    scroll->setWidget(ruler);
    ruler->setTimelineView(m_timeline);
    ruler->setTimelineTimesScrollView(scroll);
    TimelineViews views = m_timeline->views();
    views.timelineTimesView = ruler;
    m_timeline->setViews(views);
    o.timelineTimesView = ruler;
    o.timelineTimesScrollView = scroll;
    new TimelineScrollSync(o.timelineScrollView, scroll, this);
}

void TimelineAssembly::buildToolBar()
{
    WindowOutlets &o = m_controller.outlets();
    QWidget *column = o.timelineBackgroundLeftView;
    if (!column)
        return;
    TimelineView *t = m_timeline;
    QFont small = column->font();
    small.setPixelSize(10);
    int slot = 0;
    // Each call takes the next slot, so the order of the calls below is the layout. Even slots go
    // left, odd ones right: slot 3 (Split) lands at x 72, y 40 + 1 * 24 = 64. The last button,
    // slot 7, starts at y 112 and ends at 133, clear of the slider at 175.
    const auto button = [&](const char *name, const QString &title, const QString &tip, bool checkable, bool on) {
        auto *b = new QPushButton(title, column);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(tip);
        b->setFont(small);
        b->setCheckable(checkable);
        b->setChecked(on);
        // Two columns either side of the height slider, four rows above it, all within the
        // area's lowest unit.
        b->setGeometry(slot % 2 == 0 ? 0 : 72, 40 + (slot / 2) * 24, 48, 21);
        ++slot;
        return b;
    };
    QPushButton *cutSplit = button("cutSplitButton", tr("Range"), tr("Cut/split range"), true, true);
    QPushButton *trim = button("trimButton", tr("Trim"), tr("Trim and move clips"), true, false);
    QPushButton *cut = button("timelineCutButton", tr("Cut"), tr("Cut the range out of its clip"), false, false);
    QPushButton *split = button("timelineSplitButton", tr("Split"), tr("Split the clip at the range"), false, false);
    QPushButton *move = button("moveFiltersButton", tr("Move"), tr("Move and resize effects"), true, true);
    QPushButton *reorder = button("reorderFiltersButton", tr("Order"), tr("Reorder effects"), true, false);
    QPushButton *magnet = button("timelineMagnetButton", tr("Magnet"), tr("Snap to markers, clips and the playhead"),
                                 true, true);
    QPushButton *zoom = button("timelineZoomButton", tr("Zoom"), tr("Zoom the timeline"), false, false);
    // Starts from the views already set: the constructor and buildRuler have put the scroll view
    // and the ruler there, and a fresh struct would drop them.
    TimelineViews views = t->views();
    views.cutSplitButton = cutSplit;
    views.trimButton = trim;
    views.timelineCutButton = cut;
    views.timelineSplitButton = split;
    views.moveFiltersButton = move;
    views.reorderFiltersButton = reorder;
    t->setViews(views);
    // `clicked` is not emitted by setChecked, so code can change a button's state without running
    // its command.
    connect(cutSplit, &QAbstractButton::clicked, t, [t, cutSplit] { t->updateCompositionCutSplitFrom(cutSplit); });
    connect(trim, &QAbstractButton::clicked, t, [t, trim] { t->updateCompositionTrimFrom(trim); });
    connect(move, &QAbstractButton::clicked, t, [t, move] { t->updateFilterMoveFrom(move); });
    connect(reorder, &QAbstractButton::clicked, t, [t, reorder] { t->updateFilterReorderingFrom(reorder); });
    connect(magnet, &QAbstractButton::clicked, t, [t, magnet] { t->timelineMagneticFrom(magnet); });
    connect(cut, &QAbstractButton::clicked, t, [t, cut] { t->timelineCutVideoFrom(cut); });
    connect(split, &QAbstractButton::clicked, t, [t, split] { t->timelineSplitVideoFrom(split); });
    connect(zoom, &QAbstractButton::clicked, t, [t, zoom] { t->showZoomPopoverFrom(zoom); });
    // Stands between the button columns, which end at x 48 and begin again at 72; its foot, 175 +
    // 150 = 325, is the foot of the lowest unit.
    if (o.timelineVerticalZoomSlider)
        o.timelineVerticalZoomSlider->setGeometry(50, 175, 20, 150);
    // Runs once the tools have their places, since layOut moves each from the place kept here and
    // not from its current one; repeated resizes therefore do not add up. The level meter is left
    // out, so layOut does not move it.
    for (QWidget *tool : column->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        if (tool != o.audioMeteringBackgroundView)
            m_columnTools.insert(tool, tool->geometry());
    if (VideoCompositionController *clips = o.videoCompositionController)
        clips->popovers().setTimelineZoomPopover(t->makeZoomPopover(column->window()));
}

bool TimelineAssembly::eventFilter(QObject *watched, QEvent *event)
{
    // The resize is only noticed, not consumed: the base class's answer lets the area handle it
    // too.
    if (event->type() == QEvent::Resize && watched == m_controller.outlets().timelineBackgroundView)
        layOut();
    return QObject::eventFilter(watched, event);
}

void TimelineAssembly::layOut()
{
    using namespace timelineassembly;
    WindowOutlets &o = m_controller.outlets();
    QWidget *area = o.timelineBackgroundView;
    if (!area || !m_timeline)
        return;
    const int width = std::max(0, area->width() - leftColumnWidth);
    if (o.timelineBackgroundLeftView) {
        o.timelineBackgroundLeftView->setGeometry(0, 0, leftColumnWidth, area->height());
        // An area 500 high moves the tools down by 175; one of 325 or less leaves them at their
        // recorded places.
        const int below = std::max(0, area->height() - unitHeight);
        for (auto it = m_columnTools.cbegin(); it != m_columnTools.cend(); ++it)
            if (it.key())
                it.key()->setGeometry(it.value().translated(0, below));
    }
    if (o.timelineTimesScrollView)
        o.timelineTimesScrollView->setGeometry(leftColumnWidth, 0, width, rulerHeight);
    if (o.timelineScrollView)
        o.timelineScrollView->setGeometry(leftColumnWidth, rulerHeight, width, std::max(0, area->height() - rulerHeight));
    // Only the height changes here; the width stands for the duration at its zoom. Rounding up
    // keeps a fractional height whole: 240.2 becomes 241.
    m_timeline->resize(m_timeline->width(), int(std::ceil(m_timeline->preferredHeight())));
    if (TimelineTimesView *ruler = o.timelineTimesView) {
        ruler->resize(ruler->width(), rulerHeight);
        ruler->viewDidEndLiveResize();
    }
}
