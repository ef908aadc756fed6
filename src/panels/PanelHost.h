#pragma once

#include <QString>

#include "chain/PanelRecordSource.h"
#include "model/FilterEntry.h"

class ControlFactory;
class EffectChain;
class Filter;
class PanelBuilder;
class PlaybackEngine;
class QObject;
class QScrollArea;
class QWidget;
class VideoRectangleView;

// What the panel builders (the generic one and the hand-made ones) ask of the window that
// builds a panel: the builder and the control factories themselves, the chain's records and
// the little of the player and the views a panel is set up with. The window's controller is
// the host.
class PanelHost : public PanelRecordSource
{
public:
    // The window's generic builder (PanelBuilder::addFilter, newFilterEntry) and control
    // factories.
    virtual PanelBuilder &panelBuilder() = 0;
    virtual ControlFactory &controlFactory() = 0;
    // The window's effect chain: a new panel's entries join it.
    virtual EffectChain &chain() = 0;
    // Files the record of a new panel view (see panelRecordForView).
    virtual void addPanelRecord(QWidget *panel, const FilterPanelRecordRef &record) = 0;

    // The object whose life bounds the panels' observations of their effects' notifications
    // (the looks' requests).
    virtual QObject *panelObserver() = 0;
    // The filter column's scroll view; null before the window has one.
    virtual QScrollArea *filterColumnScrollView() const = 0;
    // The video view (the tilt-shift guide goes over it); null before the window has one.
    virtual QWidget *panelVideoView() const = 0;
    // The video view's rectangle entries; null while the video view keeps none.
    virtual VideoRectangleView *videoRectangleView() const = 0;
    // The player's state: preview size, time scale, composition start, asset and detector.
    virtual const PlaybackEngine &playback() const = 0;
    virtual double playerCurrentTime() const = 0;

    // Whether the generic builder makes a new panel's controls later, when the panel is first
    // painted or its record's controls are first needed (FilterPanelRecord::makeControls):
    // asked while a project or set adds its effects. No, unless the host says so.
    virtual bool defersPanelControls() const { return false; }

    // A look asks for a still of the held frame.
    virtual void requestUpdatingColorFilterPresentedImage(Filter *effect) = 0;

protected:
    ~PanelHost() = default;
};
