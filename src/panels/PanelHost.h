#pragma once

#include <QString>

#include <memory>

#include "chain/PanelRecordSource.h"
#include "model/FilterEntry.h"

class BorderedImageView;
class Filter;
class FilterView;
class PanelButton;
class PanelPopUpButton;
class PanelTextField;
class PlaybackEngine;
class QAbstractSlider;
class QByteArray;
class QLabel;
class QObject;
class QScrollArea;
class VideoRectangleView;
struct ControlBlockInfo;
struct SliderBlockInfo;

// What the hand-made panel builders ask of the window that builds a panel: the generic
// builder they start from, the control factories, the chain's records and the little of
// the player and the views a panel is set up with. The window's controller is the host.
class PanelHost : public PanelRecordSource
{
public:
    // The generic builder (see GLVideoController::addFilter) and a new chain entry.
    virtual FilterView *addFilter(const QString &name, FilterView *toView, quint64 maskOption, bool completeView,
                                  const QString &title = {}) = 0;
    virtual FilterEntryRef newFilterEntry(std::shared_ptr<Filter> effect) const = 0;
    // The chain's entries ("allFilters").
    virtual ObjectValues &objectValues() = 0;

    // The control factories: each makes a configured control the caller puts into a panel.
    virtual QAbstractSlider *sliderBlockWithInfo(const SliderBlockInfo &info) = 0;
    virtual QLabel *labelBlockWithInfo(const ControlBlockInfo &info, const QString &labelString) = 0;
    virtual PanelTextField *textFieldBlockWithInfo(const ControlBlockInfo &info, Filter *object,
                                                   const QString &keyPath) = 0;
    virtual PanelButton *titledButtonWithInfo(const ControlBlockInfo &info, const QString &title,
                                              const char *action) = 0;
    virtual PanelPopUpButton *popUpButtonBlockWithInfo(const ControlBlockInfo &info) = 0;
    virtual BorderedImageView *imageViewBlockWithInfo(const ControlBlockInfo &info) = 0;
    // Keeps `property` of `object` equal to the window's viewControlsEnabled.
    virtual void bindToViewControlsEnabled(QObject *object, const char *property) = 0;

    // The object that hears the panels' controls and their effects' notifications (the
    // position pads, the curves, the looks' requests).
    virtual QObject *panelObserver() = 0;
    // The filter column's scroll view; null before the window has one.
    virtual QScrollArea *filterColumnScrollView() const = 0;
    // The video view's rectangle entries; null while the video view keeps none.
    virtual VideoRectangleView *videoRectangleView() const = 0;
    // The player's state: preview size, time scale, composition start and asset.
    virtual const PlaybackEngine &playback() const = 0;
    virtual double playerCurrentTime() const = 0;

    // A look previewed the look under the pointer; a look asks for a still of the held frame.
    virtual void popUpButtonLiveUpdate() = 0;
    virtual void requestUpdatingColorFilterPresentedImage(Filter *effect) = 0;

protected:
    ~PanelHost() = default;
};
