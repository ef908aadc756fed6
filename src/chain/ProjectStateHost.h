#pragma once

#include <QByteArray>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

#include <cstdint>
#include <optional>

#include "platform/image/PixelBuffer.h"

class Filter;
class PlaybackEngine;
class QObject;
class UndoManager;
struct ProjectSettings;
struct TimeRange;

// What a window's project file asks of the window above it: the main medium and its
// bookmark, the player, the composition and the timeline, the view state a project keeps
// (volume, rate, zoom, the frames strip's selection and markers), the document, and the
// steps that follow a load (the composition rebuilt, the thumbnails, the trim, one seek).
// The window's controller implements it; a test implements it without a window.
class ProjectStateHost
{
public:
    // The object whose life bounds the load's deferred work (the window's controller).
    virtual QObject *owner() = 0;
    // Set first thing when the window closes: a load's completion then does nothing. Read on
    // any thread.
    virtual bool windowIsClosing() const = 0;

    // ---- The main medium and the document ---------------------------------------------

    // Whether there is a player (a medium set up).
    virtual bool player() const = 0;
    // The document's file, or the main medium's when the window has no document.
    virtual QUrl projectDocumentURL() const = 0;
    // The main medium's bookmark data.
    virtual QByteArray playerBookmarkData() const = 0;
    virtual void setPlayerBookmarkData(const QByteArray &data) = 0;
    virtual const ProjectSettings &projectSettings() const = 0;
    // The file written at `url` becomes the document's (nothing without a document).
    virtual void documentDidSaveToURL(const QUrl &url) = 0;
    // The document's undo manager (null without a document).
    virtual UndoManager *undoManager() const = 0;

    // ---- The player, the composition and the timeline -----------------------------------

    // The preview's last frame through the chain and the last decoded frame (null when none).
    virtual PixelBufferRef drawingPixelBuffer() const = 0;
    virtual PixelBufferRef originalPixelBuffer() const = 0;
    // Whether the frames strip has been set up; until then the trim waits for it (parked
    // with the window's playback).
    virtual bool videoFramesSetupCompleted() const = 0;
    virtual PlaybackEngine &playback() = 0;
    // Seconds of the composition being played (the player's own time, record, readiness,
    // rate and pause are the playback's clock's, PlaybackClock).
    virtual double filterTimeDuration() const = 0;
    // Whether the editing controls take input, and whether the window is busy.
    virtual bool viewControlsEnabled() const = 0;
    virtual bool controllerIsWorking() const = 0;

    // ---- View state a project keeps -------------------------------------------------------

    // The player's volume, and the volume sliders with it.
    virtual float volume() const = 0;
    virtual void setVolumeWithSliders(float volume) = 0;
    // The rate slider's stop (5 without a slider), and the rate set from a stop.
    virtual float videoRateStop() const = 0;
    virtual void setVideoRateStop(double stop) = 0;
    // The frames strip's selection (start and end seconds) and markers, and the timeline's
    // zoom: the strip and timeline answer when they keep them, and take a project's.
    virtual std::optional<std::pair<double, double>> framesStripSelection() const = 0;
    virtual void setFramesStripSelection(double start, double end) = 0;
    virtual std::optional<QVariantList> markersArray() const = 0;
    virtual void setMarkersArray(const QVariantList &markers) = 0;
    virtual double timelineZoomValue() const = 0;
    virtual void setTimelineZoomValue(double zoom) = 0;

    // ---- The steps after a load or a reset -------------------------------------------------

    virtual void updateDocumentComposition() = 0;
    virtual void previewThumbnails() = 0;
    virtual void updateFramesLayerWithTimeRange(const TimeRange &range) = 0;
    virtual void setDocumentTrimTimeRange(const TimeRange &range) = 0;
    virtual void reloadPlayerFromChain(double startTime, Filter *updatingFilter, bool modifiedComposition) = 0;
    virtual double updateDocumentCurrentTime() = 0;

protected:
    ~ProjectStateHost() = default;
};
