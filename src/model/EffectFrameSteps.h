#pragma once

#include <QList>

#include <optional>

#include "model/EffectFrameValues.h"
#include "platform/image/Geometry.h"
#include "platform/media/MediaTime.h"

class Filter;
class QObject;

// The effect chain's editor's steps in the frames the preview shows and the export writes:
// the values an effect's keyframes give it at the frame's time, the rectangles of the placed
// effects, the effects that read their own video opening their readers again after a seek,
// and the drawing effects' shared bitmap context of the frame's size. The chain's editor
// answers it itself. Main thread.
class EffectFrameSteps
{
public:
    // Whose frame the keyframes' values are for: the preview's, whose effects hold the values
    // of the record current at the playhead already (with the edits made since), or an
    // export's, which takes every record's own.
    enum class KeyFrameFrame { Preview, Export };
    // The values `filter`'s keyframes give it at `time`, for that frame alone: the current
    // record's (the latest at or before `time`), blended towards the next one where it
    // blends. Nothing is written into the effect, its entry or its panel. Empty before the
    // effect's first keyframe.
    virtual EffectFrameValues keyFrameValuesForFilter(Filter *filter, const MediaTime &time, KeyFrameFrame frame) = 0;
    // The compositing rectangle of one effect, of the given effects whose place changes
    // with time, and of every such effect.
    virtual void updateCompositingRectForFilter(Filter *filter) = 0;
    virtual void updateCompositingFilterRectsForTimeChangingFilters(const QList<Filter *> &filters) = 0;
    virtual void updateCompositingFilterRectsForTimeChanging() = 0;
    // The rectangles of every placed effect, once a re-render parked until the item was ready
    // has been made; and of the effects a well or position pad belongs to, once the re-render
    // of its new picture has been made.
    virtual void updateCompositingRectForAllFilters() = 0;
    virtual void updateCompositingRectForView(QObject *view) = 0;
    // A seek landed: the effects that read their own video re-open their readers (at the
    // seek's starting time for a precise seek, none for a plain one).
    virtual void updateAnimationFilterTimeFrom(std::optional<double> seekStartSeconds) = 0;
    // The drawing context shared by the drawing effects made at `size` (when its size
    // differs) and handed to every such effect of the chain.
    virtual void createCGLayerWithSize(const Size &size) = 0;

protected:
    ~EffectFrameSteps() = default;
};
