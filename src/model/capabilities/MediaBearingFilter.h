#pragma once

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
};
