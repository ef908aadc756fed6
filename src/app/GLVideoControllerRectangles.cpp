// The rectangles of the placed effects on the video view, kept in step with the chain:
// their order, their presence, their rectangle and whether they can be hit at the current
// time (a zero rectangle cannot).
#include <QAbstractButton>
#include <QScrollArea>
#include <QWidget>

#include <algorithm>

#include "app/GLVideoController.h"
#include "chain/ChainEditSupport.h"
#include "model/EffectTraits.h"
#include "chain/FilterPanelRecord.h"
#include "model/capabilities/MediaWellFilter.h"
#include "model/capabilities/PlacedFilter.h"
#include "model/capabilities/VideoRectangleView.h"
#include "platform/image/Filter.h"
#include "model/FilterClass.h"
#include "playback/PlaybackEngine.h"

namespace {

bool isPlaced(const Filter *filter)
{
    return EffectTraits::has(filter, EffectTraits::PlacedOnVideo);
}

Rect imageRectOf(Filter *filter)
{
    auto *placed = dynamic_cast<PlacedFilter *>(filter);
    return placed ? placed->imageRect() : Rect();
}

QObject *padOf(Filter *filter)
{
    auto *placed = dynamic_cast<PlacedFilter *>(filter);
    return placed ? placed->mousePositionView() : nullptr;
}

// One placement: the same position pad (an effect without a pad is only itself).
bool samePlacement(Filter *a, Filter *b)
{
    if (!a || !b)
        return false;
    if (a == b)
        return true;
    QObject *pad = padOf(a);
    return pad && pad == padOf(b);
}

// A new entry for the effect, handed to it so that it keeps writing into the listed one.
VideoRectangleEntryRef newEntryFor(Filter *filter)
{
    auto entry = std::make_shared<VideoRectangleEntry>(VideoRectangleEntry{imageRectOf(filter), filter});
    if (auto *placed = dynamic_cast<PlacedFilter *>(filter))
        placed->setPositionDictionary(entry);
    return entry;
}

// Each entry whose effect is in the chain shows its rectangle while the composition time
// lies within the effect's range (ends included) and, with `testState`, the effect is
// active; otherwise the zero rectangle. `only`, when given, limits the walk to its effects.
void applyTimeRule(GLVideoController &controller, const QList<Filter *> *only, bool testState)
{
    VideoRectangleView *view = controller.videoRectangleView();
    if (!view || !controller.objectValues().allFilters || controller.objectValues().allFilters->isEmpty())
        return;
    const int32_t timeScale = controller.playback().videoTimeScale > 0 ? controller.playback().videoTimeScale : 600;
    const MediaTime now =
        MediaTime::makeWithSeconds(controller.currentTime() + controller.playback().compositionStartTime, timeScale);
    for (const VideoRectangleEntryRef &rectangle : view->rectangleObjects()) {
        Filter *filter = rectangle ? rectangle->objectRef.data() : nullptr;
        if (!filter || (only && !only->contains(filter)))
            continue;
        for (const FilterEntryRef &entry : std::as_const(*controller.objectValues().allFilters)) {
            if (!entry || entry->filterObject.get() != filter)
                continue;
            const bool inRange = entry->filterTime.size() >= 2 && entry->filterTime.at(0) <= now
                                 && now <= entry->filterTime.at(1);
            rectangle->objectRect = inRange && (!testState || entry->filterState) ? imageRectOf(filter) : Rect();
        }
    }
}

} // namespace

VideoRectangleView *GLVideoController::videoRectangleView() const
{
    return dynamic_cast<VideoRectangleView *>(videoView());
}

void GLVideoController::updateCompositingFilterRectsForTimeChanging()
{
    applyTimeRule(*this, nullptr, true);
}

void GLVideoController::updateCompositingFilterRectsForTimeChangingFilters(const QList<Filter *> &filters)
{
    applyTimeRule(*this, &filters, false);
}

void GLVideoController::updateCompositingRectMoveForAllFilters()
{
    VideoRectangleView *view = videoRectangleView();
    if (!view)
        return;
    QList<VideoRectangleEntryRef> &rectangles = view->rectangleObjects();
    rectangles.clear();
    if (!objectValues().allFilters)
        return;
    for (const FilterEntryRef &entry : std::as_const(*objectValues().allFilters)) {
        if (entry && isPlaced(entry->filterObject.get()))
            rectangles.append(newEntryFor(entry->filterObject.get()));
    }
}

void GLVideoController::updateCompositingRectForUndoFilter(Filter *filter, QWidget *panel)
{
    VideoRectangleView *view = videoRectangleView();
    if (!view || !isPlaced(filter))
        return;
    // Its place among the entries: after those of its own class in the panels above it.
    qsizetype index = 0;
    const QWidget *documentView = ChainEditSupport::columnDocumentView(scrollView());
    if (const FilterPanelRecordRef record = panelRecordForView(panel)) {
        for (const FilterPanelViewRow &row : std::as_const(record->views)) {
            if (!row.viewObject || !documentView || row.viewObject->parent() != documentView)
                continue;
            const FilterPanelRecordRef above = panelRecordForView(row.viewObject);
            if (!above)
                continue;
            for (const FilterEntryRef &entry : std::as_const(above->filters)) {
                if (entry && FilterClass::isKindOf(entry->filterObject.get(), filter->name()))
                    ++index;
            }
        }
    }
    QList<VideoRectangleEntryRef> &rectangles = view->rectangleObjects();
    rectangles.insert(std::min(index, rectangles.size()), newEntryFor(filter));
}

void GLVideoController::updateCompositingRectForRemoveFilter(Filter *filter)
{
    VideoRectangleView *view = videoRectangleView();
    if (!view || !isPlaced(filter))
        return;
    QList<VideoRectangleEntryRef> &rectangles = view->rectangleObjects();
    for (qsizetype i = rectangles.size() - 1; i >= 0; --i) {
        if (rectangles.at(i) && samePlacement(rectangles.at(i)->objectRef.data(), filter)) {
            rectangles.removeAt(i);
            return;
        }
    }
}

void GLVideoController::updateCompositingRectForFilter(Filter *filter, QAbstractButton *pauseButton)
{
    VideoRectangleView *view = videoRectangleView();
    if (!view || !isPlaced(filter))
        return;
    const bool active = pauseButton && pauseButton->isChecked();
    for (const VideoRectangleEntryRef &rectangle : view->rectangleObjects()) {
        Filter *other = rectangle ? rectangle->objectRef.data() : nullptr;
        if (samePlacement(other, filter))
            rectangle->objectRect = active ? imageRectOf(other) : Rect();
    }
}

void GLVideoController::updateCompositingRectForFilter(Filter *filter)
{
    VideoRectangleView *view = videoRectangleView();
    if (!view || !isPlaced(filter))
        return;
    for (const VideoRectangleEntryRef &rectangle : view->rectangleObjects()) {
        Filter *other = rectangle ? rectangle->objectRef.data() : nullptr;
        if (samePlacement(other, filter))
            rectangle->objectRect = imageRectOf(other);
    }
}

void GLVideoController::updateCompositingRectForView(QObject *source)
{
    VideoRectangleView *view = videoRectangleView();
    if (!view || !source)
        return;
    for (const VideoRectangleEntryRef &rectangle : view->rectangleObjects()) {
        Filter *filter = rectangle ? rectangle->objectRef.data() : nullptr;
        if (!filter)
            continue;
        const auto *withWell = dynamic_cast<MediaWellFilter *>(filter);
        if (padOf(filter) == source || (withWell && withWell->imageView() == source))
            rectangle->objectRect = imageRectOf(filter);
    }
}
