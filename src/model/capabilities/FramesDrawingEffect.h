#pragma once

#include <QPointer>

#include "platform/image/Filter.h"

#include <optional>

class QPainter;
class QPainterPath;
class QWidget;

// Where the timeline proposes the edges of an effect's range while one of them is dragged:
// the dragged edge in seconds of the composition, the other one absent.
struct ProposedFrameTimes
{
    std::optional<double> start;
    std::optional<double> end;
    QPointer<Filter> effect;
};

// An effect that carries a second video and shows it: as frames in its timeline row instead
// of a bar, and in a floating player panel of its own (the animated compositing and the
// second-video keying effects). The timeline's filter menu offers "Trim & Edit...", "Show
// video panel" and "Show video frames" for it once its frames are ready.
class FramesDrawingEffect
{
public:
    virtual ~FramesDrawingEffect() = default;

    // Its frames are ready to be shown.
    virtual bool framesAvailable() const = 0;
    // Whether the timeline shows them (on when the effect is made).
    virtual bool allowsFramesDrawing() const = 0;
    virtual void setAllowsFramesDrawing(bool allows) = 0;
    // Draws its frames side by side inside `path` (clipped to it) at `alpha`, placed by its
    // own frame times or, when `proposed` is given, by the proposed edges; false, drawing
    // nothing, while it has no frames.
    virtual bool drawFramesForPath(QPainter &painter, const QPainterPath &path, double alpha,
                                   const ProposedFrameTimes *proposed) const = 0;
    // Its player panel (a window shown on request); null while it has no video.
    virtual QWidget *playerPanel() const = 0;
};
