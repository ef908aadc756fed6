#pragma once

// A request to follow one object from frame to frame, made from an observation of it (the
// box the user drew, or the observation a previous frame gave). A request handler performs
// it on a frame and leaves what it found in `results()`.
//
// Chaining: a request made for the next frame from this frame's result, with that result
// as its input observation, continues the same tracker (the handler knows the object by the
// input observation's uuid). Mark a request as the last frame and its tracker is released
// once that frame is done.

#include "platform/vision/DetectedObjectObservation.h"

#include <QList>

#include <memory>

enum class RequestTrackingLevel {
    Accurate, // OpenCV's CSRT: follows shape and scale closely, several times slower
    Fast,     // OpenCV's KCF: a fixed-size box, well within a frame's time
};

class TrackObjectRequest;
using TrackObjectRequestRef = std::shared_ptr<TrackObjectRequest>;

class TrackObjectRequest
{
public:
    // The observation becomes the input observation; the level is Accurate.
    explicit TrackObjectRequest(DetectedObjectObservationRef observation);
    static TrackObjectRequestRef requestWithDetectedObjectObservation(DetectedObjectObservationRef observation);

    DetectedObjectObservationRef inputObservation() const { return m_inputObservation; }
    void setInputObservation(DetectedObjectObservationRef observation) { m_inputObservation = std::move(observation); }

    RequestTrackingLevel trackingLevel() const { return m_trackingLevel; }
    void setTrackingLevel(RequestTrackingLevel level) { m_trackingLevel = level; }

    bool isLastFrame() const { return m_lastFrame; }
    void setLastFrame(bool lastFrame) { m_lastFrame = lastFrame; }

    // What the last perform found: one observation of the object, or none when it is lost
    // (the tracker gave up, or its box left the frame). Cleared at the start of each perform.
    const QList<DetectedObjectObservationRef> &results() const { return m_results; }
    void setResults(QList<DetectedObjectObservationRef> results) { m_results = std::move(results); }

private:
    DetectedObjectObservationRef m_inputObservation;
    RequestTrackingLevel m_trackingLevel = RequestTrackingLevel::Accurate;
    bool m_lastFrame = false;
    QList<DetectedObjectObservationRef> m_results;
};
