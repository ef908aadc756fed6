// The object tracking of a window over a scripted tracker: which observation is kept, the
// path it records, losing the object, and the frames it shows.

#include <gtest/gtest.h>

#include "DrawingBench.h"
#include "overlay/ObjectTracking.h"
#include "overlay/ShapeLayer.h"
#include "platform/image/PixelBuffer.h"

namespace {

// A tracker whose results the test scripts: the still frame's, then one list per frame of
// the sequence (an empty list: nothing found); a perform can be made to fail.
class ScriptedVision : public VisionRequests
{
public:
    QList<DetectedObjectObservationRef> still;
    bool stillFails = false;
    QList<QList<DetectedObjectObservationRef>> frames;
    bool frameFails = false;
    // What was asked: the boxes of the still requests, the frames of the sequences.
    QList<Rect> stillBoxes;
    QList<PixelBufferRef> framesPerformed;

    class Sequence : public VisionRequests::Sequence
    {
    public:
        explicit Sequence(ScriptedVision &vision) : m_vision(vision) {}
        bool performRequests(const QList<TrackObjectRequestRef> &requests, const PixelBufferRef &frame) override
        {
            m_vision.framesPerformed.append(frame);
            if (m_vision.frameFails)
                return false;
            for (const TrackObjectRequestRef &request : requests)
                request->setResults(m_vision.frames.isEmpty() ? QList<DetectedObjectObservationRef>()
                                                              : m_vision.frames.takeFirst());
            return true;
        }

    private:
        ScriptedVision &m_vision;
    };

    bool performOnStillFrame(const TrackObjectRequestRef &request, const PixelBufferRef &) override
    {
        stillBoxes.append(request->inputObservation()->boundingBox());
        request->setResults(still);
        return !stillFails;
    }
    std::shared_ptr<VisionRequests::Sequence> newSequenceRequestHandler() override
    {
        return std::make_shared<Sequence>(*this);
    }
};

DetectedObjectObservationRef seen(double x, double y, double confidence, double size = 0.2)
{
    return std::make_shared<const DetectedObjectObservation>(QUuid::createUuid(), Rect(x, y, size, size), confidence);
}

TrackingRecord box(QPointF centre, double tolerance, double w = 0.3, double h = 0.3)
{
    TrackingRecord record;
    record.pathPercentPoints = {centre};
    record.trackingXPercent = w;
    record.trackingYPercent = h;
    record.trackingTolerance = float(tolerance);
    return record;
}

PixelBufferRef frame()
{
    return PixelBuffer::create(16, 16, kCVPixelFormatType_32BGRA);
}


struct TrackingBench : DrawingBench
{
    ScriptedVision vision;
    ObjectTracking tracking{chain, preview, view, vision};
    PathRecordRef path = std::make_shared<PathRecord>();

    TrackingBench()
    {
        preview.held = frame();
        chain.pathsArray().append(path);
    }
};

} // namespace

TEST(ObjectTracking, TheFirstOfTheMostConfidentObservationsAboveTheToleranceIsKept)
{
    const auto a = seen(0, 0, 0.5), b = seen(0.1, 0, 0.7), c = seen(0.2, 0, 0.7), d = seen(0.3, 0, 0.3);
    struct Case
    {
        QList<DetectedObjectObservationRef> results;
        double tolerance;
        DetectedObjectObservationRef kept;
    };
    const QList<Case> cases{
        {{a, b, c, d}, 0.1, b},   // of equals, the first
        {{a}, 0.5, nullptr},      // equal to the tolerance: refused
        {{d}, 0.0, d},            // any confidence above 0 with no tolerance
        {{seen(0, 0, 0.0)}, 0.0, nullptr},
        {{}, 0.0, nullptr},
        {{d, a}, 0.4, a},
    };
    for (const Case &k : cases)
        EXPECT_EQ(ObjectTracking::chooseObservation(k.results, k.tolerance), k.kept);
}

TEST(ObjectTracking, EveryBoxMakesARequestAndTheLastStartsOnTheHeldFrame)
{
    TrackingBench t;
    EXPECT_FALSE(t.tracking.prepareStillImageForTrackingRequest(*t.path));
    EXPECT_FALSE(t.tracking.addTrackingRequestWithInfo(TrackingRecord()));
    // The box where the mouse went down, then where it was let go; unclamped at the edge.
    ASSERT_TRUE(t.tracking.addTrackingRequestWithInfo(box({0.5, 0.5}, 0.1)));
    ASSERT_TRUE(t.tracking.addTrackingRequestWithInfo(box({0.95, 0.1}, 0.1, 0.3, 0.4)));
    EXPECT_EQ(t.tracking.trackingRequests().size(), 2);
    EXPECT_FALSE(t.tracking.trackingRequests().front().trackingCurrentObjectRequest);

    t.preview.time = atSeconds(5.0);
    t.vision.still = {seen(0.8, -0.1, 1.0, 0.3)};
    ASSERT_TRUE(t.tracking.prepareStillImageForTrackingRequest(*t.path));
    ASSERT_EQ(t.vision.stillBoxes.size(), 1);
    const Rect asked = t.vision.stillBoxes.front();
    EXPECT_NEAR(asked.x, 0.8, 1e-9);
    EXPECT_NEAR(asked.y, -0.1, 1e-9);
    EXPECT_NEAR(asked.width, 0.3, 1e-6);
    EXPECT_NEAR(asked.height, 0.4, 1e-6);
    ASSERT_EQ(t.path->pathPercentPoints.size(), 1);
    EXPECT_NEAR(t.path->pathPercentPoints.front().x(), 0.95, 1e-9);
    EXPECT_NEAR(t.path->pathPercentPoints.front().y(), 0.05, 1e-9);
    EXPECT_EQ(t.path->pathTimes, QList<MediaTime>{MediaTime::zero()});
    EXPECT_EQ(t.path->pathProposedTime, atSeconds(5.0));
    EXPECT_TRUE(t.tracking.trackingRequests().last().trackingCurrentObjectRequest);
    // The box over the video, mapped through the drawing rectangle (the whole view here).
    ASSERT_NE(t.tracking.trackingLayer(), nullptr);
    EXPECT_TRUE(t.view.sublayers().contains(t.tracking.trackingLayer()));
    const QRectF shown = t.tracking.trackingLayer()->path().boundingRect();
    EXPECT_NEAR(shown.x(), 0.8 * 800, 1e-6);
    EXPECT_NEAR(shown.width(), 0.3 * 800, 1e-6);
    EXPECT_NEAR(shown.height(), 0.3 * 450, 1e-6);
}

TEST(ObjectTracking, AStartWithoutAnObservationAboveTheToleranceFails)
{
    for (int failure = 0; failure < 3; ++failure) {
        TrackingBench t;
        t.tracking.addTrackingRequestWithInfo(box({0.5, 0.5}, 0.6));
        t.vision.still = {seen(0.4, 0.4, failure == 0 ? 0.6 : 1.0)};
        t.vision.stillFails = failure == 1;
        if (failure == 2)
            t.preview.held.reset();
        EXPECT_FALSE(t.tracking.prepareStillImageForTrackingRequest(*t.path)) << failure;
        EXPECT_TRUE(t.path->pathPercentPoints.isEmpty());
        EXPECT_EQ(t.tracking.trackingLayer(), nullptr);
    }
}

TEST(ObjectTracking, EachFrameAddsTheBoxCentreAtItsTimeUntilTheObjectIsLost)
{
    TrackingBench t;
    t.tracking.addTrackingRequestWithInfo(box({0.5, 0.5}, 0.5));
    t.preview.time = atSeconds(5.0);
    t.vision.still = {seen(0.4, 0.4, 1.0)};
    ASSERT_TRUE(t.tracking.prepareStillImageForTrackingRequest(*t.path));
    t.tracking.setIsRecordingFrameTracking(true);

    t.vision.frames = {{seen(0.45, 0.4, 0.9)}, {seen(0.5, 0.4, 0.5)}, {seen(0.6, 0.4, 0.95)}};
    const PixelBufferRef first = frame();
    EXPECT_TRUE(t.tracking.processTrackingPixelBuffer(first, atSeconds(5.5)));
    EXPECT_EQ(t.preview.held, first);
    EXPECT_EQ(t.preview.shownUnfiltered, 1);
    EXPECT_EQ(t.preview.lastShownTime, atSeconds(5.5));
    ASSERT_EQ(t.path->pathTimes.size(), 2);
    EXPECT_EQ(t.path->pathTimes.at(1), atSeconds(0.5));
    EXPECT_NEAR(t.path->pathPercentPoints.at(1).x(), 0.55, 1e-9);
    // The chained request continues the object the last kept observation is of.
    EXPECT_EQ(t.tracking.trackingRequests().last().trackingCurrentObjectRequest->inputObservation()->boundingBox().x,
              0.45);

    // At the tolerance: lost, and for good, though the next frame would find it.
    EXPECT_TRUE(t.tracking.processTrackingPixelBuffer(frame(), atSeconds(5.6)));
    EXPECT_EQ(t.tracking.trackingLayer(), nullptr);
    EXPECT_TRUE(t.view.sublayers().isEmpty());
    EXPECT_TRUE(t.tracking.processTrackingPixelBuffer(frame(), atSeconds(5.7)));
    EXPECT_EQ(t.path->pathPercentPoints.size(), 2);
    EXPECT_EQ(t.vision.framesPerformed.size(), 2);
    // Frames go on being shown as they come until playback stops.
    EXPECT_EQ(t.preview.shownUnfiltered, 3);
    EXPECT_TRUE(t.tracking.isRecordingFrameTracking());
}

TEST(ObjectTracking, FramesTheDisplayCannotTakeAreNeitherTrackedNorShownAndFailuresRetry)
{
    TrackingBench t;
    t.tracking.addTrackingRequestWithInfo(box({0.5, 0.5}, 0.1));
    t.vision.still = {seen(0.4, 0.4, 1.0)};
    ASSERT_TRUE(t.tracking.prepareStillImageForTrackingRequest(*t.path));
    const PixelBufferRef held = t.preview.held;
    t.preview.surfaceReady = false;
    EXPECT_FALSE(t.tracking.processTrackingPixelBuffer(frame(), atSeconds(1)));
    EXPECT_TRUE(t.vision.framesPerformed.isEmpty());
    EXPECT_EQ(t.preview.shownUnfiltered, 0);
    EXPECT_EQ(t.preview.held, held);
    // A failed perform adds nothing; the same request goes on the next frame.
    t.preview.surfaceReady = true;
    t.vision.frameFails = true;
    EXPECT_TRUE(t.tracking.processTrackingPixelBuffer(frame(), atSeconds(1)));
    EXPECT_EQ(t.path->pathPercentPoints.size(), 1);
    EXPECT_EQ(t.preview.shownUnfiltered, 1);
    EXPECT_NE(t.tracking.trackingLayer(), nullptr);
    t.vision.frameFails = false;
    t.vision.frames = {{seen(0.41, 0.4, 0.8)}};
    EXPECT_TRUE(t.tracking.processTrackingPixelBuffer(frame(), atSeconds(1.1)));
    EXPECT_EQ(t.path->pathPercentPoints.size(), 2);
    // A path without a start counts from zero.
    t.path->pathProposedTime = MediaTime::invalid();
    t.vision.frames = {{seen(0.42, 0.4, 0.8)}};
    EXPECT_TRUE(t.tracking.processTrackingPixelBuffer(frame(), atSeconds(1.2)));
    EXPECT_EQ(t.path->pathTimes.last(), atSeconds(1.2));
}

TEST(ObjectTracking, PlaybackStoppingEndsTheRecordingKeepingThePoints)
{
    TrackingBench t;
    t.tracking.addTrackingRequestWithInfo(box({0.5, 0.5}, 0.1));
    t.vision.still = {seen(0.4, 0.4, 1.0)};
    ASSERT_TRUE(t.tracking.prepareStillImageForTrackingRequest(*t.path));
    // Not recording: nothing to end.
    t.tracking.endFrameTracking();
    EXPECT_EQ(t.preview.dynamicUpdates, 0);
    EXPECT_NE(t.tracking.trackingLayer(), nullptr);
    t.tracking.setIsRecordingFrameTracking(true);
    t.tracking.endFrameTracking();
    EXPECT_FALSE(t.tracking.isRecordingFrameTracking());
    EXPECT_TRUE(t.tracking.trackingRequests().isEmpty());
    EXPECT_EQ(t.tracking.trackingLayer(), nullptr);
    EXPECT_EQ(t.preview.dynamicUpdates, 1);
    EXPECT_EQ(t.path->pathPercentPoints.size(), 1);
}
