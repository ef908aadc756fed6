#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

#include <memory>

#include "model/PathRecord.h"
#include "model/TrackingRecord.h"
#include "overlay/ShapeLayer.h"
#include "overlay/VisionRequests.h"
#include "platform/image/Geometry.h"
#include "platform/image/PixelBuffer.h"
#include "platform/media/MediaTime.h"
#include "playback/FrameTracking.h"

class DrawingPreview;
class EffectChain;
class MouseEventsView;

// One box placed around an object: the request made from the box, the handler of the frames
// that follow, the level and tolerance the box was placed with, and the request for the next
// frame, chained from the last observation kept (none before the start).
struct TrackingRequestEntry
{
    TrackObjectRequestRef trackingObjectRequest;
    std::shared_ptr<VisionRequests::Sequence> trackingRequestHandler;
    TrackingRecord::Type trackingType = TrackingRecord::Type::Accurate;
    double trackingTolerance = 0;
    TrackObjectRequestRef trackingCurrentObjectRequest;
};

// Follows a boxed object from frame to frame into a path while the movie plays. A box placed
// over the paused video becomes a request (every placement makes one; only the last is ever
// used). Once the object is named, the start tracks the box on the held frame and the path
// of that name (the last of the window's paths) gets the box's centre at time zero and the
// player's time as the time it begins; then, while the recording lasts, every frame the
// player hands out is tracked instead of going through the effects: each observation whose
// confidence exceeds the box's tolerance adds the box's centre at the frame's time from the
// path's start, and the frame is shown at once as it is. The first frame without such an
// observation loses the object for good: no more points, the box taken off the video. The
// recording ends when playback stops, keeping the points gathered.
//
// Confidence is the vision layer's: the similarity of what the tracker holds to the object as
// first boxed, 0 to 1 (see platform/vision/DetectedObjectObservation.h); the tolerance is the
// least similarity kept. Main thread only: the frame step calls it synchronously.
class ObjectTracking : public QObject, public FrameTracking
{
    Q_OBJECT

public:
    ObjectTracking(EffectChain &chain, DrawingPreview &preview, MouseEventsView &view,
                   VisionRequests &vision = VisionRequests::platformRequests(), QObject *parent = nullptr);
    ~ObjectTracking() override;

    // A request for the box of `info` (its centre, its size as fractions of the picture's
    // width and height, unclamped); false, and nothing made, for a record without a centre.
    bool addTrackingRequestWithInfo(const TrackingRecord &info);
    // Starts the last request on the held frame into `record`: its points and times anew, the
    // player's time as its start. False when there is no request, no held frame, the tracker
    // failed, or no observation exceeds the tolerance.
    bool prepareStillImageForTrackingRequest(PathRecord &record);
    // One frame while recording: false (the frame neither tracked nor shown) while the display
    // takes no frame; otherwise `buffer` becomes the held frame, is tracked into `record` and
    // shown without the effects.
    bool processTrackingPixelBuffer(const PixelBufferRef &buffer, const MediaTime &time, PathRecord *record);

    // The playback's side (FrameTracking): the frames go to the last of the window's paths.
    bool isRecordingFrameTracking() const override { return m_isRecordingFrameTracking; }
    bool processTrackingPixelBuffer(const PixelBufferRef &buffer, const MediaTime &time) override;
    void endFrameTracking() override;

    void setIsRecordingFrameTracking(bool recording) { m_isRecordingFrameTracking = recording; }
    const QList<TrackingRequestEntry> &trackingRequests() const { return m_trackingRequests; }
    void clearTrackingRequests() { m_trackingRequests.clear(); }
    // The box being followed, over the video; null when none.
    ShapeLayer *trackingLayer() const { return m_trackingLayer; }

    // Where the frame the preview renders lies in the video view (see DrawingSpace.h).
    Rect getDrawingRect() const;

    // The observation kept among `results`: the first of the highest confidence above
    // `tolerance`; null when none is above it.
    static DetectedObjectObservationRef chooseObservation(const QList<DetectedObjectObservationRef> &results,
                                                          double tolerance);

private:
    static TrackObjectRequestRef requestFor(const DetectedObjectObservationRef &observation, TrackingRecord::Type type);
    // The next frame's request from `chosen`; its centre appended to `record`.
    void chain(TrackingRequestEntry &entry, const DetectedObjectObservationRef &chosen, PathRecord &record);
    void showBox(const Rect &box);
    void removeTrackingLayer();

    EffectChain &m_chain;
    DrawingPreview &m_preview;
    QPointer<MouseEventsView> m_view;
    VisionRequests &m_vision;
    QList<TrackingRequestEntry> m_trackingRequests;
    bool m_isRecordingFrameTracking = false;
    QPointer<ShapeLayer> m_trackingLayer;
};
