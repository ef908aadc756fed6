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
// After the first frame only the window the tracker reads is converted. Each tracker reads
// around the box's last place, then learns around the place it finds: KCF a window twice the
// box's size, CSRT its template (the box grown by twice the root of its area). Where it
// finds the object can lie anywhere in what it read, but from frame to frame a followed
// object moves steadily: the window reaches around the last place by what the tracker reads
// plus twice the box's last step and two tracker pixels, either way. The rest of the picture
// keeps earlier frames' pixels. While the object moves within that bound the results are the
// very ones whole pictures give (see the tests and bench/bench_tracking); the first frame, and
// the frame after a step beyond it, are converted as far as the tracker can reach (what it
// reads, twice over), so that a sudden jump is learnt in part from an earlier frame's pixels at
// the far edge of the tracker's window, where its taper weighs them least, for one frame.
//
// The trackers' settings are chosen for following an object on a video as it plays, so that
// decoding and tracking keep up with 30 frames a second (KCF within a frame's decoding time,
// CSRT within four; bench/bench_tracking), without losing it on real footage:
// - The tracker picture is reduced so that the object is at most 48 × 48 tracker pixels for
//   CSRT (at 35 to 48 pixels a side it works on 4-pixel cells, at under 35 on finer ones, which
//   costs more) and 36 × 36 for KCF, whose work grows with the object's area: enough to
//   follow a face-sized object's centre to a pixel or two of the frame.
// - CSRT: its template is the box grown by twice the root of its area (three by default,
//   about twice the work: an object still moves up to its own size a frame within it);
//   9 scales (33 by default: ±8 % a frame is ample for video); 2 ADMM iterations (4). Its
//   features (HOG, colour names, grey) and its colour segmentation stay: without the colour
//   names a still object drifts by a tracker pixel, and the segmentation keeps the background
//   in the corners of a round object's box out of what it learns. About half the default's
//   time a frame.
// - KCF: detection threshold 0.3 (0.5 by default, where it gives up on a face over a changing
//   background with a little grain and flicker within three seconds; our confidence, not the
//   tracker's peak, says when the object is lost); its colour features compressed to one
//   channel (2), which follows as closely and costs about a sixth less.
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
    // A box of the tracker's, in tracker pixels, as this object's observations give it:
    // normalised, with the start box's rounding kept.
    Rect normalised(const cv::Rect &trackerBox) const;
    // Whole pictures every frame instead of the trackers' windows: for the benchmark and the
    // tests that compare the two.
    void setConvertsWholeFrames(bool whole) { m_wholeFrames = whole; }

    // The whole factor a frame of width × height pixels is reduced by to follow an object of
    // objectWidth × objectHeight of its pixels at `level` (see the header).
    static int reductionFor(RequestTrackingLevel level, int width, int height, double objectWidth, double objectHeight);
    // OpenCV's tracker for `level`, started on `frame` (tracker pixels) as this class starts
    // it. Throws what OpenCV throws.
    static cv::Ptr<cv::Tracker> startTracker(RequestTrackingLevel level, const cv::Mat &frame, const cv::Rect &box);

    ObjectTracker(const ObjectTracker &) = delete;
    ObjectTracker &operator=(const ObjectTracker &) = delete;

private:
    ObjectTracker() = default;
    bool convert(const PixelBuffer &frame);
    cv::Rect window() const;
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
    cv::Point2d m_lastStep; // the box centre's last move, in tracker pixels
    bool m_hasStep = false; // whether the next window is bounded by it
};
