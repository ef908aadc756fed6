#pragma once

#include <QVariantList>

class QPainter;
class QPainterPath;
class QWidget;

// An effect carrying a video of its own that it can show in a floating player panel and
// as a strip of frames in the timeline. Its media well is reached through MediaWellFilter.
class MediaBearingFilter
{
public:
    virtual ~MediaBearingFilter() = default;
    virtual QWidget *playerPanel() const = 0;
    // The well's video frames have been extracted.
    virtual bool framesAvailable() const = 0;
    // The timeline draws the effect's frame strip.
    virtual void setAllowsFramesDrawing(bool allows) = 0;
    virtual bool allowsFramesDrawing() const = 0;
    // Draws its thumbnails into the effect's bar (`path`, in the painter's coordinates) with
    // the bar's opacity; `proposedTimes` is what a drag of one end of the bar proposes
    // ([start seconds or null, end seconds or null, the effect]) or empty. False, and nothing
    // drawn, when the bar keeps its plain look.
    virtual bool drawFramesForPath(QPainter &painter, const QPainterPath &path, double alpha,
                                   const QVariantList &proposedTimes) const
    {
        (void)painter, (void)path, (void)alpha, (void)proposedTimes;
        return false;
    }
};
