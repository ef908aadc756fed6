// The chain's editor, compositing rectangles of the placed effects: the video view's entry
// of an effect whose time range does not hold the current time is emptied, so it cannot be
// grabbed; all entries are refreshed from their effects when the layout changes.

#include "chain/ChainEditor.h"

#include <QWidget>

#include "chain/ChainEditorHost.h"
#include "model/EffectTraits.h"
#include "model/capabilities/PlacedFilter.h"
#include "model/capabilities/VideoRectangleView.h"
#include "platform/image/Filter.h"
#include "platform/media/MediaTime.h"

void ChainEditor::updateCompositingRectForFilter(Filter *filter, const MediaTime &start, const MediaTime &end)
{
    if (!EffectTraits::has(filter, EffectTraits::PlacedOnVideo))
        return;
    auto *placed = dynamic_cast<PlacedFilter *>(filter);
    auto *view = dynamic_cast<VideoRectangleView *>(m_host.videoView());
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
    auto *view = dynamic_cast<VideoRectangleView *>(m_host.videoView());
    if (!view)
        return;
    for (const VideoRectangleEntryRef &entry : view->rectangleObjects()) {
        if (!entry)
            continue;
        auto *placed = dynamic_cast<PlacedFilter *>(entry->objectRef.data());
        entry->objectRect = placed ? placed->imageRect() : Rect();
    }
}
