#pragma once

#include <QList>
#include <QPointer>

#include "composition/SelectionHandleOverlay.h"

class VideoCompositionController;

// The overlay of the clip strip: over the cells, one per clip, an amber badge with the
// transition's length at every boundary where a clip has a transition into the next one,
// then the selection between the handles, the handle lines and the frame. Nothing is kept
// between drawings: each reads the clip list again.
class VideoCompositionForegroundLayer : public SelectionHandleOverlay
{
public:
    VideoCompositionForegroundLayer();

    // The window's clip list (the playback controller's videoCompositionController).
    QPointer<VideoCompositionController> videoController;
    QRectF cutSplitButtonFrame;

    struct Badge
    {
        QRectF rect;
        QString label;
    };
    // The badges one drawing would make, in the layer's upward coordinates.
    QList<Badge> badges() const;

    void drawInContext(QPainter &context) override;
};
