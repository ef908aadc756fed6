/*
 * Builds requests by moving the observation in; level and last-frame flag start at their defaults,
 * Accurate and false.
 */
#include "platform/vision/TrackObjectRequest.h"

TrackObjectRequest::TrackObjectRequest(DetectedObjectObservationRef observation)
    : m_inputObservation(std::move(observation))
{
}

TrackObjectRequestRef TrackObjectRequest::requestWithDetectedObjectObservation(DetectedObjectObservationRef observation)
{
    return std::make_shared<TrackObjectRequest>(std::move(observation));
}
