#pragma once

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>

#include "composition/SelectionHandleOverlay.h"

class CutCompositionController;
class VideoCompositionController;

// The overlay of a frame browser: the frames strip (with `videoController`, the window's
// clip list) or the precision editor's row (with `cutVideoController`). On the frames
// strip it draws a badge at every transition, a line and a label per marker and a caption
// and a boundary line per clip, but only while the strip's cell counts (the host's
// groupsArray) match the clips: between an edit and the thumbnails' rebuild they do not.
// On the editor's row it draws the markers inside the edited clip, or the name of the
// effect's video in filter mode (and nothing at all without a current effect). Over both
// come the selection, the handle lines and the frame. Nothing is kept between drawings.
class ImageBrowserForegroundLayer : public SelectionHandleOverlay
{
public:
    QPointer<VideoCompositionController> videoController;
    QPointer<CutCompositionController> cutVideoController;

    // A text and where it goes: drawn into `box` (a badge's fixed rectangle, or the text's
    // natural size at the stated origin), in the layer's upward coordinates.
    struct Label
    {
        QString text;
        QRectF box;
        QColor colour;
        int pointSize = 12;
    };
    // A vertical line over the visible height.
    struct Line
    {
        double x = 0;
        QColor colour;
    };
    // What one drawing puts over the cells, before the selection.
    struct Marks
    {
        QList<QRectF> badges;
        QList<Label> labels;
        QList<Line> lines;
        // Nothing at all is drawn (filter mode without a current effect).
        bool suppressed = false;
    };
    Marks marks() const;

    void drawInContext(QPainter &context) override;

private:
    void addTransitions(Marks &marks) const;
    void addMarkersForVideoComposition(Marks &marks) const;
    void addMarkersForCutVideoComposition(Marks &marks) const;
    void addInfoForVideoComposition(Marks &marks) const;
    void addMarker(Marks &marks, double x, const QString &text) const;
    void addCaption(Marks &marks, qsizetype index, const QPointF &point) const;
    // The clip list the layer reads: the frames strip's, or the editor's.
    VideoCompositionController *clipList() const;
    // The frames strip's cell counts when they match the clips; empty otherwise.
    QList<double> matchingGroups() const;
};
