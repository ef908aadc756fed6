/*
 * Turns a placed box into a chain of tracker requests and writes what the tracker keeps into a
 * path. addTrackingRequestWithInfo queues an entry, prepareStillImageForTrackingRequest runs it on
 * the held frame and sets up the first follow-on request, and processTrackingPixelBuffer then runs
 * that one on a new frame and sets up the next. These steps need this order and share the last
 * entry of m_trackingRequests. endFrameTracking empties the list and has the preview update
 * itself.
 */
#include "overlay/ObjectTracking.h"

#include "model/EffectChain.h"
#include "playback/DrawingPreview.h"
#include "overlay/DrawingSpace.h"
#include "overlay/MouseEventsView.h"
#include "overlay/ShapeLayer.h"

// The chain, preview and vision requests are held by reference and must outlive this object; the
// view may go first, which the QPointer and the null tests allow for.
ObjectTracking::ObjectTracking(EffectChain &chain, DrawingPreview &preview, MouseEventsView &view, VisionRequests &vision,
                               QObject *parent)
    : QObject(parent), m_chain(chain), m_preview(preview), m_view(&view), m_vision(vision)
{
}

ObjectTracking::~ObjectTracking()
{
    removeTrackingLayer();
}

TrackObjectRequestRef ObjectTracking::requestFor(const DetectedObjectObservationRef &observation, TrackingRecord::Type type)
{
    auto request = TrackObjectRequest::requestWithDetectedObjectObservation(observation);
    request->setTrackingLevel(type == TrackingRecord::Type::Accurate ? RequestTrackingLevel::Accurate
                                                                      : RequestTrackingLevel::Fast);
    return request;
}

bool ObjectTracking::addTrackingRequestWithInfo(const TrackingRecord &info)
{
    if (info.pathPercentPoints.isEmpty())
        return false;
    const QPointF centre = info.pathPercentPoints.front();
    // A centre of (0.5, 0.4) with a size of 0.2 by 0.1 gives a box from (0.4, 0.35).
    const double w = info.trackingXPercent, h = info.trackingYPercent;
    // Fractions of the frame's width and height, as the tracker takes them; not clamped.
    const Rect box(centre.x() - w / 2, centre.y() - h / 2, w, h);
    // trackingCurrentObjectRequest stays null here, so the frame step passes the entry over until
    // the still image has been tracked.
    TrackingRequestEntry entry;
    entry.trackingObjectRequest = requestFor(DetectedObjectObservation::observationWithBoundingBox(box), info.trackingType);
    entry.trackingRequestHandler = m_vision.newSequenceRequestHandler();
    entry.trackingType = info.trackingType;
    entry.trackingTolerance = info.trackingTolerance;
    m_trackingRequests.append(entry);
    return true;
}

DetectedObjectObservationRef ObjectTracking::chooseObservation(const QList<DetectedObjectObservationRef> &results,
                                                               double tolerance)
{
    // Starting from the tolerance with a strict comparison does both jobs: at 0.5, confidences of
    // 0.5, 0.8 and 0.8 give the second, as an equal value neither passes nor replaces.
    double best = tolerance;
    DetectedObjectObservationRef chosen;
    for (const DetectedObjectObservationRef &observation : results) {
        if (observation && observation->confidence() > best) {
            best = observation->confidence();
            chosen = observation;
        }
    }
    return chosen;
}

void ObjectTracking::chain(TrackingRequestEntry &entry, const DetectedObjectObservationRef &chosen, PathRecord &record)
{
    const Rect b = chosen->boundingBox();
    // The next request continues the same tracker: its input is the observation kept.
    auto next = requestFor(DetectedObjectObservation::observationWithBoundingBox(b), entry.trackingType);
    next->setInputObservation(chosen);
    entry.trackingCurrentObjectRequest = next;
    // Only the point is added; both callers append its time right after, or the lists would no
    // longer pair up.
    record.pathPercentPoints.append(QPointF(b.x + b.width / 2, b.y + b.height / 2));
}

bool ObjectTracking::prepareStillImageForTrackingRequest(PathRecord &record)
{
    if (m_trackingRequests.isEmpty())
        return false;
    TrackingRequestEntry &entry = m_trackingRequests.last();
    // Emptied before the tracker is tried, so a failure below leaves the record without points.
    record.pathPercentPoints.clear();
    record.pathTimes.clear();
    record.pathProposedTime = m_preview.playerItemTime();
    const PixelBufferRef frame = m_preview.originalPixelBuffer();
    if (!frame || !entry.trackingObjectRequest || !m_vision.performOnStillFrame(entry.trackingObjectRequest, frame))
        return false;
    const DetectedObjectObservationRef chosen =
        chooseObservation(entry.trackingObjectRequest->results(), entry.trackingTolerance);
    if (!chosen)
        return false;
    chain(entry, chosen, record);
    record.pathTimes.append(MediaTime::zero());
    showBox(chosen->boundingBox());
    return true;
}

bool ObjectTracking::processTrackingPixelBuffer(const PixelBufferRef &buffer, const MediaTime &time, PathRecord *record)
{
    // Tested before the tracker runs, so that a refused frame has not moved the track on. A
    // missing buffer, by contrast, counts as dealt with.
    if (!m_preview.isReadyForMoreMediaData())
        return false;
    if (!buffer)
        return true;
    TrackingRequestEntry *entry = m_trackingRequests.isEmpty() ? nullptr : &m_trackingRequests.last();
    const TrackObjectRequestRef current = entry ? entry->trackingCurrentObjectRequest : nullptr;
    // A failed perform adds nothing; the same request is tried on the next frame.
    if (current && !current->isLastFrame() && entry->trackingRequestHandler
        && entry->trackingRequestHandler->performRequests({current}, buffer)) {
        const DetectedObjectObservationRef chosen = chooseObservation(current->results(), entry->trackingTolerance);
        if (!chosen) {
            // Lost: this track gets no further point, even should the object come back.
            current->setLastFrame(true);
            removeTrackingLayer();
        } else if (record) {
            chain(*entry, chosen, *record);
            // A path without a valid start counts from time zero.
            const MediaTime start = record->pathProposedTime.isNumeric() ? record->pathProposedTime : MediaTime::zero();
            record->pathTimes.append(MediaTime::subtract(time, start));
            showBox(chosen->boundingBox());
        }
    }
    // Reached with or without a tracked object, so the movie goes on showing after the object is
    // lost.
    m_preview.showUnfilteredPixelBuffer(buffer, time);
    return true;
}

bool ObjectTracking::processTrackingPixelBuffer(const PixelBufferRef &buffer, const MediaTime &time)
{
    const QList<PathRecordRef> &paths = m_chain.pathsArray();
    return processTrackingPixelBuffer(buffer, time, paths.isEmpty() ? nullptr : paths.last().get());
}

void ObjectTracking::endFrameTracking()
{
    if (!m_isRecordingFrameTracking)
        return;
    removeTrackingLayer();
    m_trackingRequests.clear();
    // Cleared before the preview is updated, so that anyone asking during the update is told that
    // no tracking is being recorded.
    m_isRecordingFrameTracking = false;
    m_preview.updateDynamicPixelBuffer();
}

Rect ObjectTracking::getDrawingRect() const
{
    if (!m_view)
        return {};
    return DrawingSpace::drawingRectFor(Size{double(m_view->width()), double(m_view->height())},
                                        m_view->viewPixelScaling(), m_preview.currentPreviewSize());
}

void ObjectTracking::showBox(const Rect &box)
{
    if (!m_view)
        return;
    // Worked out anew for each box, so a resized view is followed. With a picture at x 50 and 400
    // wide, a box at 0.25 with width 0.1 is drawn from 150, 40 wide.
    const Rect r = getDrawingRect();
    QPainterPath path;
    path.addRect(QRectF(r.x + box.x * r.width, r.y + box.y * r.height, box.width * r.width, box.height * r.height));
    if (!m_trackingLayer) {
        m_trackingLayer = ShapeLayer::trackedBox(m_view);
        m_view->addSublayer(m_trackingLayer);
    }
    m_trackingLayer->setPath(path);
}

void ObjectTracking::removeTrackingLayer()
{
    if (m_trackingLayer && m_view)
        m_view->removeSublayer(m_trackingLayer);
    m_trackingLayer = nullptr;
}
