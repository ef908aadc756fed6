#include "MovingSquareClip.h"

#include "platform/vision/DetectedObjectObservation.h"
#include "platform/vision/ImageRequestHandler.h"
#include "platform/vision/ObjectTracker.h"
#include "platform/vision/SequenceRequestHandler.h"
#include "platform/vision/TrackObjectRequest.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const char *formatName(OSType format)
{
    switch (format) {
    case kCVPixelFormatType_32BGRA: return "BGRA";
    case kCVPixelFormatType_420YpCbCr10BiPlanarVideoRange: return "x420";
    case kCVPixelFormatType_64RGBAHalf: return "RGhA";
    case kCVPixelFormatType_128RGBAFloat: return "RGfA";
    default: return "?";
    }
}

double centreDistance(const Rect &a, const Rect &b)
{
    return std::hypot(a.midX() - b.midX(), a.midY() - b.midY());
}

// What the window does with the results: the request is started on the still frame, then
// each frame's request is chained from the previous frame's result.
struct Track
{
    QList<Rect> boxes;        // per frame from 1, empty when nothing was found
    QList<double> confidences; // 0 when nothing was found
};

Track follow(const MovingSquareClip &clip, OSType format, RequestTrackingLevel level, int frames, double tolerance)
{
    Track track;
    auto request = TrackObjectRequest::requestWithDetectedObjectObservation(
        DetectedObjectObservation::observationWithBoundingBox(clip.box(0)));
    request->setTrackingLevel(level);
    ImageRequestHandler still(clip.frame(0, format));
    EXPECT_TRUE(still.performRequests({request}));
    EXPECT_EQ(request->results().size(), 1);
    if (request->results().isEmpty())
        return track;
    DetectedObjectObservationRef last = request->results().first();
    SequenceRequestHandler sequence;
    const PixelBufferRef buffer = PixelBuffer::create(clip.width, clip.height, format);
    for (int i = 1; i < frames; ++i) {
        clip.draw(i, *buffer);
        auto next = TrackObjectRequest::requestWithDetectedObjectObservation(
            DetectedObjectObservation::observationWithBoundingBox(last->boundingBox()));
        next->setTrackingLevel(level);
        next->setInputObservation(last);
        EXPECT_TRUE(sequence.performRequests({next}, buffer));
        if (next->results().isEmpty() || next->results().first()->confidence() <= tolerance) {
            track.boxes.push_back({});
            track.confidences.push_back(next->results().isEmpty() ? 0 : next->results().first()->confidence());
            continue;
        }
        last = next->results().first();
        EXPECT_EQ(last->uuid(), request->inputObservation()->uuid());
        track.boxes.push_back(last->boundingBox());
        track.confidences.push_back(last->confidence());
    }
    return track;
}

class TrackingClipTest : public testing::TestWithParam<std::tuple<OSType, RequestTrackingLevel>>
{
};

// Both levels keep the square's centre within 0.03 of the truth while it is in the frame,
// at a high similarity, in every format the player hands out; once it has left, the object
// is lost (no similarity above the window's usual tolerance, 0.1) within five frames.
TEST_P(TrackingClipTest, FollowsTheSquareUntilItLeaves)
{
    const auto [format, level] = GetParam();
    // Small, as the sanitizers make the trackers slow: 192 × 108, a 20-pixel square.
    MovingSquareClip clip(192, 108, 20);
    clip.start = {24, 36};
    clip.step = {5.6, 0.42};
    const int frames = 40;
    const Track track = follow(clip, format, level, frames, 0.1);
    ASSERT_EQ(track.boxes.size(), frames - 1);
    int firstOutside = -1;
    int lostAt = -1;
    for (int i = 1; i < frames; ++i) {
        const Rect &box = track.boxes[i - 1];
        if (clip.whollyInside(i)) {
            ASSERT_FALSE(box.isEmpty()) << "frame " << i;
            EXPECT_LT(centreDistance(box, clip.box(i)), 0.03) << "frame " << i;
            EXPECT_GT(track.confidences[i - 1], 0.5) << "frame " << i;
        }
        if (clip.whollyOutside(i) && firstOutside < 0)
            firstOutside = i;
        if (box.isEmpty() && lostAt < 0)
            lostAt = i;
    }
    ASSERT_GT(firstOutside, 0);
    ASSERT_GT(lostAt, 0) << "never lost";
    EXPECT_LT(lostAt, firstOutside + 5);
}

// Every format the player hands out at the fast level; the accurate tracker, several times
// slower, on one (the intake does not depend on the level).
INSTANTIATE_TEST_SUITE_P(Formats, TrackingClipTest,
                         testing::Values(std::tuple(kCVPixelFormatType_32BGRA, RequestTrackingLevel::Accurate),
                                         std::tuple(kCVPixelFormatType_32BGRA, RequestTrackingLevel::Fast),
                                         std::tuple(kCVPixelFormatType_420YpCbCr10BiPlanarVideoRange,
                                                    RequestTrackingLevel::Fast),
                                         std::tuple(kCVPixelFormatType_64RGBAHalf, RequestTrackingLevel::Fast),
                                         std::tuple(kCVPixelFormatType_128RGBAFloat, RequestTrackingLevel::Fast)),
                         [](const auto &info) {
                             return std::string(formatName(std::get<0>(info.param)))
                                 + (std::get<1>(info.param) == RequestTrackingLevel::Fast ? "Fast" : "Accurate");
                         });

// Converting only the window each tracker reads gives, for an object moving steadily, the
// same boxes and similarities as converting every frame whole, up to and past the frame's
// edge.
TEST(ObjectTrackerTest, WindowedFramesTrackAsWholeFrames)
{
    // The square small against the frame, so that each tracker's window is a part of it.
    MovingSquareClip clip(320, 180, 16);
    clip.start = {230, 40};
    for (RequestTrackingLevel level : {RequestTrackingLevel::Accurate, RequestTrackingLevel::Fast}) {
        SCOPED_TRACE(level == RequestTrackingLevel::Fast ? "fast" : "accurate");
        const PixelBufferRef first = clip.frame(0, kCVPixelFormatType_32BGRA);
        auto windowed = ObjectTracker::start(*first, clip.box(0), level);
        auto whole = ObjectTracker::start(*first, clip.box(0), level);
        ASSERT_TRUE(windowed && whole);
        whole->setConvertsWholeFrames(true);
        const PixelBufferRef frame = PixelBuffer::create(clip.width, clip.height, kCVPixelFormatType_32BGRA);
        for (int i = 1; i < 16; ++i) {
            clip.draw(i, *frame);
            ObjectTracker::Observation a, b;
            const auto outcomeA = windowed->track(*frame, a);
            const auto outcomeB = whole->track(*frame, b);
            ASSERT_EQ(outcomeA, outcomeB) << "frame " << i;
            EXPECT_EQ(a.boundingBox, b.boundingBox) << "frame " << i;
            EXPECT_EQ(a.confidence, b.confidence) << "frame " << i;
        }
    }
}

// Boxes come back in the drawn space exactly: a still object is reported where it was
// drawn however the tracker's whole pixels fall; a box across an edge is cut to the frame;
// one wholly outside finds nothing.
TEST(ObjectTrackerTest, BoxesMapBackExactly)
{
    // Followed at half size: a 60-pixel square (more than the fast level's 36 × 36) is brought to 30.
    MovingSquareClip clip(320, 180, 60);
    clip.start = {50, 65};
    clip.step = {0, 0};
    const double eps = 1e-9;
    struct Case
    {
        const char *name;
        Rect drawn;
        Rect taken; // empty: nothing found
    };
    // The square sits at (20…80, 35…95) of 320 × 180: drawn a little off its pixels.
    const Rect square = clip.box(0);
    const Rect offGrid(square.x + 0.0013, square.y - 0.0021, square.width - 0.0007, square.height + 0.0011);
    const Rect acrossLeft(-0.05, 0.4, 0.2, 0.2);
    const Case cases[] = {
        {"off the pixel grid", offGrid, offGrid},
        {"across the left edge", acrossLeft, Rect(0, 0.4, 0.15, 0.2)},
        {"across the top edge", Rect(0.5, 0.9, 0.1, 0.2), Rect(0.5, 0.9, 0.1, 0.1)},
        {"wholly outside", Rect(1.05, 0.2, 0.1, 0.1), Rect()},
        {"wholly below", Rect(0.3, -0.5, 0.1, 0.2), Rect()},
    };
    const PixelBufferRef first = clip.frame(0, kCVPixelFormatType_32BGRA);
    ASSERT_EQ(ObjectTracker::start(*first, clip.box(0), RequestTrackingLevel::Fast)->reduction(), 2);
    for (RequestTrackingLevel level : {RequestTrackingLevel::Accurate, RequestTrackingLevel::Fast}) {
        SCOPED_TRACE(level == RequestTrackingLevel::Fast ? "fast" : "accurate");
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            auto request = TrackObjectRequest::requestWithDetectedObjectObservation(
                DetectedObjectObservation::observationWithBoundingBox(c.drawn));
            request->setTrackingLevel(level);
            ImageRequestHandler still(first);
            ASSERT_TRUE(still.performRequests({request}));
            if (c.taken.isEmpty()) {
                EXPECT_TRUE(request->results().isEmpty());
                continue;
            }
            ASSERT_EQ(request->results().size(), 1);
            const DetectedObjectObservationRef taken = request->results().first();
            EXPECT_NEAR(taken->boundingBox().x, c.taken.x, eps);
            EXPECT_NEAR(taken->boundingBox().y, c.taken.y, eps);
            EXPECT_NEAR(taken->boundingBox().width, c.taken.width, eps);
            EXPECT_NEAR(taken->boundingBox().height, c.taken.height, eps);
            EXPECT_EQ(taken->confidence(), 1.0);
        }
        // The still square on the frames that follow stays where it was drawn.
        auto request = TrackObjectRequest::requestWithDetectedObjectObservation(
            DetectedObjectObservation::observationWithBoundingBox(offGrid));
        request->setTrackingLevel(level);
        SequenceRequestHandler sequence;
        for (int i = 0; i < 4; ++i) {
            ASSERT_TRUE(sequence.performRequests({request}, first));
            ASSERT_EQ(request->results().size(), 1);
            const Rect box = request->results().first()->boundingBox();
            EXPECT_NEAR(box.midX(), offGrid.midX(), eps) << "frame " << i;
            EXPECT_NEAR(box.midY(), offGrid.midY(), eps) << "frame " << i;
            EXPECT_GT(request->results().first()->confidence(), 0.99);
        }
    }
}

// A sequence handler continues the tracker a still frame started (the still frame's square
// is followed to where it has moved, not taken afresh on the new frame); it starts its own
// from a plain box (that box, certain); a request marked as the last frame releases it.
TEST(SequenceRequestHandlerTest, ChainsReleasesAndRefuses)
{
    MovingSquareClip clip;
    clip.step = {4, 0};
    const PixelBufferRef first = clip.frame(0, kCVPixelFormatType_32BGRA);
    const PixelBufferRef later = clip.frame(3, kCVPixelFormatType_32BGRA);

    auto request = TrackObjectRequest::requestWithDetectedObjectObservation(
        DetectedObjectObservation::observationWithBoundingBox(clip.box(0)));
    request->setTrackingLevel(RequestTrackingLevel::Fast);
    ImageRequestHandler(first).performRequests({request});
    ASSERT_EQ(request->results().size(), 1);
    const DetectedObjectObservationRef started = request->results().first();

    SequenceRequestHandler sequence;
    auto chained = TrackObjectRequest::requestWithDetectedObjectObservation(
        DetectedObjectObservation::observationWithBoundingBox(started->boundingBox()));
    chained->setTrackingLevel(RequestTrackingLevel::Fast);
    chained->setInputObservation(started);
    ASSERT_TRUE(sequence.performRequests({chained}, later));
    ASSERT_EQ(chained->results().size(), 1);
    EXPECT_LT(centreDistance(chained->results().first()->boundingBox(), clip.box(3)), 0.01);

    // A plain box on a new handler: taken on this frame as drawn.
    SequenceRequestHandler fresh;
    auto plain = TrackObjectRequest::requestWithDetectedObjectObservation(
        DetectedObjectObservation::observationWithBoundingBox(clip.box(0)));
    ASSERT_TRUE(fresh.performRequests({plain}, later));
    ASSERT_EQ(plain->results().size(), 1);
    EXPECT_EQ(plain->results().first()->confidence(), 1.0);
    EXPECT_LT(centreDistance(plain->results().first()->boundingBox(), clip.box(0)), 1e-9);

    // Marked as the last frame: performed, then released, so the same object starts afresh.
    plain->setLastFrame(true);
    ASSERT_TRUE(fresh.performRequests({plain}, clip.frame(4, kCVPixelFormatType_32BGRA)));
    EXPECT_EQ(plain->results().size(), 1);
    plain->setLastFrame(false);
    ASSERT_TRUE(fresh.performRequests({plain}, clip.frame(5, kCVPixelFormatType_32BGRA)));
    ASSERT_EQ(plain->results().size(), 1);
    EXPECT_EQ(plain->results().first()->confidence(), 1.0);

    // No frame, or no input observation: false, nothing found, the rest performed.
    auto empty = std::make_shared<TrackObjectRequest>(nullptr);
    EXPECT_FALSE(fresh.performRequests({plain}, nullptr));
    EXPECT_TRUE(plain->results().isEmpty());
    EXPECT_FALSE(fresh.performRequests({empty, plain}, later));
    EXPECT_TRUE(empty->results().isEmpty());
    EXPECT_EQ(plain->results().size(), 1);
    EXPECT_FALSE(ImageRequestHandler(nullptr).performRequests({plain}));
    EXPECT_TRUE(plain->results().isEmpty());
}

// A frame of another size than the first (the preview resized while recording) is brought to
// the tracker's picture, and the object followed on.
TEST(ObjectTrackerTest, FramesOfAnotherSizeAreFollowed)
{
    MovingSquareClip small;
    MovingSquareClip large(small.width * 2, small.height * 2, small.side * 2);
    large.start = small.start * 2;
    large.step = small.step * 2;
    cv::resize(small.background, large.background, large.background.size(), 0, 0, cv::INTER_NEAREST);
    cv::resize(small.texture, large.texture, large.texture.size(), 0, 0, cv::INTER_NEAREST);
    auto tracker = ObjectTracker::start(*small.frame(0, kCVPixelFormatType_32BGRA), small.box(0), RequestTrackingLevel::Fast);
    ASSERT_TRUE(tracker);
    ObjectTracker::Observation found;
    ASSERT_EQ(tracker->track(*small.frame(1, kCVPixelFormatType_32BGRA), found), ObjectTracker::Outcome::Tracked);
    ASSERT_EQ(tracker->track(*large.frame(2, kCVPixelFormatType_32BGRA), found), ObjectTracker::Outcome::Tracked);
    EXPECT_LT(centreDistance(found.boundingBox, small.box(2)), 0.03);
    EXPECT_GT(found.confidence, 0.5);
}

// An object of one flat colour has no pattern to correlate: it is compared by its difference
// instead, near 1 where it stays, 0 once the box holds another colour.
TEST(ObjectTrackerTest, FlatObjectsAreComparedByDifference)
{
    MovingSquareClip flat;
    flat.background.setTo(cv::Scalar(0.1, 0.2, 0.8, 1));
    flat.texture.setTo(cv::Scalar(0.9, 0.1, 0.1, 1));
    flat.step = {0, 0};
    flat.grain = 0;
    const PixelBufferRef square = flat.frame(0, kCVPixelFormatType_32BGRA);
    MovingSquareClip empty = flat;
    empty.texture.setTo(cv::Scalar(0.1, 0.2, 0.8, 1));
    const PixelBufferRef gone = empty.frame(0, kCVPixelFormatType_32BGRA);
    for (RequestTrackingLevel level : {RequestTrackingLevel::Accurate, RequestTrackingLevel::Fast}) {
        auto tracker = ObjectTracker::start(*square, flat.box(0), level);
        ASSERT_TRUE(tracker);
        ObjectTracker::Observation found;
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(tracker->track(*square, found), ObjectTracker::Outcome::Tracked);
            EXPECT_GT(found.confidence, 0.9);
        }
        if (tracker->track(*gone, found) == ObjectTracker::Outcome::Tracked) {
            EXPECT_EQ(found.confidence, 0.0);
        }
    }
}

} // namespace
