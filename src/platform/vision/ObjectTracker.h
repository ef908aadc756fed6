#pragma once

// One object followed from frame to frame: the OpenCV tracker of the request's level on the
// frames' tracker pictures (TrackingFrame), the object's first pixels for the confidence
// (see DetectedObjectObservation.h), and the mapping between normalised boxes and tracker
// pixels.
//
// The tracker's box is a whole number of tracker pixels; the part of the drawn box that the
// rounding cut off or added is kept and given back with every result, so an object that
// does not move is reported where it was drawn. A box that reaches outside the frame is cut
// to it for the tracker; one wholly outside is not tracked.
//
// After the first frame only the window the tracker reads is converted. KCF searches a
// window twice the box's size around its last place and learns from one around the place
// it finds, at most the box's size away: everything it reads lies within twice the box's
// size either way of the last centre. CSRT does the same with its template (the box grown
// by three times the root of its area): within the template's size either way. The rest of
// the picture keeps earlier frames' pixels, which neither tracker looks at; the results are
// the very ones whole pictures give (see the tests and bench/bench_tracking).
//
// Used by one thread at a time.

#include "platform/image/Geometry.h"
#include "platform/vision/TrackObjectRequest.h"

#include <opencv2/core.hpp>

#include <memory>

class PixelBuffer;
namespace cv {
class Tracker;
}

class ObjectTracker
{
public:
    struct Observation
    {
        Rect boundingBox; // normalised, origin bottom-left
        double confidence = 0;
    };
    enum class Outcome {
        Tracked,    // `found` holds the object's box and confidence
        Lost,       // the tracker gave up, or its box left the frame: no observation
        Unreadable, // the frame's pixels could not be read: nothing changed
    };

    // Starts following `box` (normalised) in `frame`. Null when no part of the box is in the
    // frame, the frame cannot be read, or the tracker refuses the box.
    static std::shared_ptr<ObjectTracker> start(const PixelBuffer &frame, const Rect &box, RequestTrackingLevel level);
    ~ObjectTracker();

    // The box as the tracker took it (cut to the frame), with confidence 1.
    Observation startObservation() const;
    Outcome track(const PixelBuffer &frame, Observation &found);

    RequestTrackingLevel level() const { return m_level; }
    // The whole factor frames are reduced by for the tracker.
    int reduction() const { return m_reduction; }
    // The tracker's picture of the last frame, and the tracker's own box in it.
    const cv::Mat &trackerFrame() const { return m_frame; }
    cv::Rect trackerBox() const { return m_box; }
    // Whole pictures every frame instead of the trackers' windows: for the benchmark and the
    // tests that compare the two.
    void setConvertsWholeFrames(bool whole) { m_wholeFrames = whole; }

    // OpenCV's tracker for `level`, started on `frame` (tracker pixels) as this class starts
    // it. Throws what OpenCV throws.
    static cv::Ptr<cv::Tracker> startTracker(RequestTrackingLevel level, const cv::Mat &frame, const cv::Rect &box);

    ObjectTracker(const ObjectTracker &) = delete;
    ObjectTracker &operator=(const ObjectTracker &) = delete;

private:
    ObjectTracker() = default;
    bool convert(const PixelBuffer &frame);
    cv::Rect window() const;
    Rect normalised(const cv::Rect &trackerBox) const;
    double similarity(const cv::Rect &trackerBox) const;
    // `rect` of `frame`, the part beyond it repeating its edge; empty when wholly outside.
    static cv::Mat pixelsOf(const cv::Mat &frame, const cv::Rect &rect);
    // Softened, without the `pad` pixels of each side that were only there for it.
    static cv::Mat softened(const cv::Mat &pixels, int pad);

    RequestTrackingLevel m_level = RequestTrackingLevel::Accurate;
    cv::Ptr<cv::Tracker> m_tracker;
    int m_width = 0;  // the first frame's size, in its pixels
    int m_height = 0;
    int m_reduction = 1;
    cv::Mat m_frame;
    cv::Mat m_scratch;
    cv::Mat m_template;
    bool m_flatTemplate = false;
    cv::Rect m_startBox; // the tracker's first box, and its last
    cv::Rect m_box;
    cv::Point2d m_centreOffset; // drawn box − whole-pixel box, in tracker pixels
    cv::Size2d m_sizeRatio{1, 1};
    bool m_wholeFrames = false;
};
