// Views of the effects that carry a video of their own (AnimationFilter and
// ChromaKeyVideoFilter): their floating player panel, their frame strip in the timeline
// and the cut editor on their video. Requests for any other effect are ignored.

#include "panels/MediaViews.h"

#include "platform/foundation/NotificationCenter.h"

#include <QAbstractButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>
#include <QWindow>

#include <algorithm>

#include "timeline/TimelineView.h"
#include "model/ChainLookup.h"
#include "model/EffectTraits.h"
#include "model/capabilities/FramesDrawingEffect.h"
#include "model/capabilities/MediaWellFilter.h"
#include "composition/CutCompositionController.h"
#include "composition/VideoCompositionController.h"
#include "platform/image/Filter.h"

namespace mediaviews {

FramesDrawingEffect *mediaBearing(Filter *filter)
{
    if (!EffectTraits::has(filter, EffectTraits::ReadsOwnVideo))
        return nullptr;
    return dynamic_cast<FramesDrawingEffect *>(filter);
}

// The document window `near` stands in (a widget of it), else the one of `host`'s timeline.
QWidget *documentWindow(QObject *near, const MediaViewNeighbours &views)
{
    if (auto *widget = qobject_cast<QWidget *>(near))
        return widget->window();
    const TimelineView *timeline = views.timelineView;
    return timeline ? timeline->window() : nullptr;
}

void bringToFront(QWidget *panel, bool makeKey, QWidget *owner)
{
    if (!panel)
        return;
    // The panel floats over its document window only: kept above every window, it hid the
    // sheets and alerts of that window (the export's progress and completion among them).
    if (owner && owner != panel) {
        panel->winId();
        owner->winId();
        if (QWindow *window = panel->windowHandle())
            window->setTransientParent(owner->windowHandle());
    }
    panel->show();
    panel->raise();
    if (makeKey)
        panel->activateWindow();
}

} // namespace mediaviews

MediaViews::MediaViews(const ObjectValues &chain)
    : m_chain(chain)
{
    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.addObserver(&m_observer, QStringLiteral("showEditorForFilterMediaView"), nullptr,
                       [this](const Notification &n) { showEditorForFilterMediaView(const_cast<QObject *>(n.object)); });
    center.addObserver(&m_observer, QStringLiteral("showFilterVideoPanelForMediaView"), nullptr,
                       [this](const Notification &n) { shoFilterVideoPanelMediaView(const_cast<QObject *>(n.object)); });
}

MediaViews::~MediaViews()
{
    NotificationCenter::defaultCenter().removeObserver(&m_observer);
}

void MediaViews::updateAllowsFilterFramesDrawingAtIndex(qsizetype index, bool state)
{
    FramesDrawingEffect *effect = mediaviews::mediaBearing(ChainLookup::effectAt(m_chain, index));
    if (!effect)
        return;
    effect->setAllowsFramesDrawing(state);
    TimelineView *timelineView = m_views.timelineView;
    if (!timelineView)
        return;
    double visible = 0;
    if (QScrollArea *timelineScrollView = m_views.timelineScrollView) {
        const QScrollBar *scroller = timelineScrollView->horizontalScrollBar();
        visible = timelineScrollView->height() - (scroller && scroller->isVisible() ? scroller->height() : 0);
    }
    const double rows = timelineView->frameHoffset() + timelineView->frameHeight() + timelineView->calculateTotalHeight();
    const int height = int(std::max(rows, visible));
    timelineView->resize(timelineView->width(), height);
    timelineView->update();
}

void MediaViews::showFilterVideoPanelAtIndex(qsizetype index)
{
    if (FramesDrawingEffect *effect = mediaviews::mediaBearing(ChainLookup::effectAt(m_chain, index)))
        mediaviews::bringToFront(effect->playerPanel(), true, mediaviews::documentWindow(nullptr, m_views));
}

void MediaViews::showFilterFramesAtIndex(qsizetype index)
{
    Filter *filter = ChainLookup::effectAt(m_chain, index);
    if (mediaviews::mediaBearing(filter) && m_views.cutEditor)
        m_views.cutEditor->addAccurateCutVideoFilter(filter);
}

// The first media-bearing effect of the chain whose well is `mediaView` and whose video
// frames are ready; null while the composition is being edited.
Filter *MediaViews::mediaBearingFilterForMediaView(QObject *mediaView, qsizetype *chainIndex) const
{
    const ObjectValues &chain = m_chain;
    if (!mediaView || !chain.allFilters || (m_views.clips && m_views.clips->videoCompositionIsWorking()))
        return nullptr;
    for (qsizetype i = 0; i < chain.allFilters->size(); ++i) {
        Filter *filter = ChainLookup::effectAt(chain, i);
        FramesDrawingEffect *effect = mediaviews::mediaBearing(filter);
        auto *owner = dynamic_cast<MediaWellFilter *>(filter);
        if (effect && owner && owner->imageView() == mediaView && effect->framesAvailable()) {
            if (chainIndex)
                *chainIndex = i;
            return filter;
        }
    }
    return nullptr;
}

void MediaViews::shoFilterVideoPanelMediaView(QObject *mediaView)
{
    if (Filter *filter = mediaBearingFilterForMediaView(mediaView, nullptr))
        mediaviews::bringToFront(mediaviews::mediaBearing(filter)->playerPanel(), false,
                                 mediaviews::documentWindow(mediaView, m_views));
}

void MediaViews::showEditorForFilterMediaView(QObject *mediaView)
{
    qsizetype index = -1;
    Filter *filter = mediaBearingFilterForMediaView(mediaView, &index);
    if (!filter)
        return;
    const QAbstractButton *timelineButton = m_views.timelineButton;
    if (timelineButton && timelineButton->isChecked() && timelineButton->isEnabled()) {
        if (CutCompositionController *editor = m_views.cutEditor) {
            // The editor holds the effect weakly: the chain entry owns it.
            const FilterEntryRef entry = ChainLookup::entryOf(m_chain, filter);
            editor->setCurrentFilter(entry ? entry->filterObject : std::shared_ptr<Filter>());
            editor->setVideoFramesRelativeToFilter(true);
        }
        showFilterFramesAtIndex(index);
    } else {
        mediaviews::bringToFront(mediaviews::mediaBearing(filter)->playerPanel(), false,
                                 mediaviews::documentWindow(mediaView, m_views));
    }
}

