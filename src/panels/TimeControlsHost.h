#pragma once

#include <QVariantList>

class CutCompositionController;
class FilterTimesView;
class ImageBrowserController;
class QAbstractButton;
class QLineEdit;
class QSlider;
class QWidget;
class TimelineTimesView;
class TimelineView;
class UndoManager;
class VideoCompositionController;

// The window's controls and views that show or choose a time, as the window has them now
// (any of them may be absent: null).
struct TimeControlViews
{
    QSlider *videoSlider = nullptr;
    QSlider *videoRateSlider = nullptr;
    QSlider *audioSlider = nullptr;
    QSlider *globalVolumeTimelineSlider = nullptr;
    QAbstractButton *muteAudioCheck = nullptr;
    QAbstractButton *timeMinutesCheck = nullptr;
    QLineEdit *gotoTimeTextField = nullptr;
    // The frames strip, and the views whose time display follows the minutes switch.
    QWidget *imagesView = nullptr;
    TimelineView *timelineView = nullptr;
    TimelineTimesView *timelineTimesView = nullptr;
    FilterTimesView *filterTimesView = nullptr;
    VideoCompositionController *videoCompositionController = nullptr;
    CutCompositionController *cutCompositionController = nullptr;
    ImageBrowserController *imagesBrowserController = nullptr;
};

// What the window's time controls (TimeControls) ask of the window beyond its playback:
// its views, the frames strip's thumbnails, its undo stack, whether it is busy rebuilding,
// the time-display mode with the information field that shows it, and the volume. The
// window's controller is the host.
class TimeControlsHost
{
public:
    virtual TimeControlViews timeControlViews() const = 0;
    // The frames strip's thumbnails, and how many of them each clip has.
    virtual const QVariantList &frameStripImages() const = 0;
    virtual const QVariantList &frameStripGroups() const = 0;
    // Null without a document.
    virtual UndoManager *timeControlsUndoManager() const = 0;
    // The controller is rebuilding its composition.
    virtual bool timeControlsControllerIsWorking() const = 0;
    // Times shown as hours, minutes and seconds (else seconds).
    virtual bool timeDisplayInMinutes() const = 0;
    virtual void setTimeDisplayInMinutes(bool inMinutes) = 0;
    virtual void updateInfoTimeTextField() = 0;
    virtual void setVolume(float volume) = 0;

protected:
    ~TimeControlsHost() = default;
};
