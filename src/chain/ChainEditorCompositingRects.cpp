// The chain's editor, compositing rectangles of the placed effects on the video view, kept
// in step with the chain: their order, their presence, their rectangle and whether they can
// be hit at the current time. The entry of an effect whose time range does not hold the
// current time is emptied (a zero rectangle), so it cannot be grabbed; all entries are
// refreshed from their effects when the layout changes.

#include "chain/ChainEditor.h"
#include "model/PlaybackClock.h"

#include <QAbstractButton>
#include <QScrollArea>
#include <QWidget>

#include <algorithm>

#include "chain/ChainEditSupport.h"
#include "chain/FilterPanelRecord.h"
#include "model/EffectChain.h"
#include "model/EffectTraits.h"
#include "model/FilterClass.h"
#include "model/capabilities/MediaWellFilter.h"
#include "model/capabilities/PlacedFilter.h"
#include "model/capabilities/VideoRectangleView.h"
#include "platform/image/Filter.h"
#include "platform/media/MediaTime.h"

namespace chaineditorrects {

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
void applyTimeRule(VideoRectangleView *view, const ObjectValues &objectValues, const PlaybackClock &clock,
                   const QList<Filter *> *only, bool testState)
{
    if (!view || !objectValues.allFilters || objectValues.allFilters->isEmpty())
        return;
    const int32_t timeScale = clock.videoTimeScale() > 0 ? clock.videoTimeScale() : 600;
    const MediaTime now = MediaTime::makeWithSeconds(clock.currentTime() + clock.compositionStartTime(), timeScale);
    for (const VideoRectangleEntryRef &rectangle : view->rectangleObjects()) {
        Filter *filter = rectangle ? rectangle->objectRef.data() : nullptr;
        if (!filter || (only && !only->contains(filter)))
            continue;
        for (const FilterEntryRef &entry : std::as_const(*objectValues.allFilters)) {
            if (!entry || entry->filterObject.get() != filter)
                continue;
            const bool inRange = entry->filterTime.size() >= 2 && entry->filterTime.at(0) <= now
                                 && now <= entry->filterTime.at(1);
            rectangle->objectRect = inRange && (!testState || entry->filterState) ? imageRectOf(filter) : Rect();
        }
    }
}

} // namespace chaineditorrects

using namespace chaineditorrects;

void ChainEditor::updateCompositingRectForFilter(Filter *filter, const MediaTime &start, const MediaTime &end)
{
    if (!EffectTraits::has(filter, EffectTraits::PlacedOnVideo))
        return;
    auto *placed = dynamic_cast<PlacedFilter *>(filter);
    auto *view = dynamic_cast<VideoRectangleView *>(m_views.videoView.data());
    if (!placed || !view)
        return;
    const MediaTime now = filterTimeNow();
    const bool inside = start <= now && now <= end;
    QObject *pad = placed->mousePositionView();
    for (const VideoRectangleEntryRef &entry : view->rectangleObjects()) {
        auto *other = entry ? dynamic_cast<PlacedFilter *>(entry->objectRef.data()) : nullptr;
        // Entries are matched by the effect's position pad; an effect without one matches
        // only its own entry.
        if (!other || (other != placed && (!pad || other->mousePositionView() != pad)))
            continue;
        entry->objectRect = inside ? other->imageRect() : Rect();
    }
}

void ChainEditor::updateCompositingRectForAllFilters()
{
    auto *view = dynamic_cast<VideoRectangleView *>(m_views.videoView.data());
    if (!view)
        return;
    for (const VideoRectangleEntryRef &entry : view->rectangleObjects()) {
        if (!entry)
            continue;
        auto *placed = dynamic_cast<PlacedFilter *>(entry->objectRef.data());
        entry->objectRect = placed ? placed->imageRect() : Rect();
    }
}

VideoRectangleView *ChainEditor::videoRectangleView() const
{
    return dynamic_cast<VideoRectangleView *>(m_views.videoView.data());
}

void ChainEditor::updateCompositingFilterRectsForTimeChanging()
{
    applyTimeRule(videoRectangleView(), m_chain.objectValues(), m_clock, nullptr, true);
}

void ChainEditor::updateCompositingFilterRectsForTimeChangingFilters(const QList<Filter *> &filters)
{
    applyTimeRule(videoRectangleView(), m_chain.objectValues(), m_clock, &filters, false);
}

void ChainEditor::updateCompositingRectMoveForAllFilters()
{
    VideoRectangleView *view = videoRectangleView();
    if (!view)
        return;
    QList<VideoRectangleEntryRef> &rectangles = view->rectangleObjects();
    rectangles.clear();
    const ObjectValues &objectValues = m_chain.objectValues();
    if (!objectValues.allFilters)
        return;
    for (const FilterEntryRef &entry : std::as_const(*objectValues.allFilters)) {
        if (entry && isPlaced(entry->filterObject.get()))
            rectangles.append(newEntryFor(entry->filterObject.get()));
    }
}

void ChainEditor::updateCompositingRectForUndoFilter(Filter *filter, QWidget *panel)
{
    VideoRectangleView *view = videoRectangleView();
    if (!view || !isPlaced(filter))
        return;
    // Its place among the entries: after those of its own class in the panels above it.
    qsizetype index = 0;
    const QWidget *documentView = ChainEditSupport::columnDocumentView(m_views.scrollView);
    if (const FilterPanelRecordRef record = m_panels.panelRecordForView(panel)) {
        for (const FilterPanelViewRow &row : std::as_const(record->views)) {
            if (!row.viewObject || !documentView || row.viewObject->parent() != documentView)
                continue;
            const FilterPanelRecordRef above = m_panels.panelRecordForView(row.viewObject);
            if (!above)
                continue;
            for (const FilterEntryRef &entry : std::as_const(above->filters)) {
                if (entry && FilterClass::isMemberOf(entry->filterObject.get(), filter->name()))
                    ++index;
            }
        }
    }
    QList<VideoRectangleEntryRef> &rectangles = view->rectangleObjects();
    rectangles.insert(std::min(index, rectangles.size()), newEntryFor(filter));
}

void ChainEditor::updateCompositingRectForRemoveFilter(Filter *filter)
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

void ChainEditor::updateCompositingRectForFilter(Filter *filter, QAbstractButton *pauseButton)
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

void ChainEditor::updateCompositingRectForFilter(Filter *filter)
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

void ChainEditor::updateCompositingRectForView(QObject *source)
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
