/*
 * Checks face detection twice: through an injected backend that returns fixed rectangles, so
 * coordinates, tracking and call counts can be asserted exactly, and through the detector made by
 * type, which needs a cascade file on disk. Both feed it flat grey frames held in memory.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "platform/image/Detector.h"
#include "platform/image/RenderContext.h"

namespace {

Image frame(double grey, double width, double height)
{
    return Image::imageWithColor(Color(grey, grey, grey, 1)).imageByCroppingToRect(Rect(0, 0, width, height));
}

} // namespace

TEST(Detector, InjectedBackendBoundsAreTurnedBottomUp)
{
    int calls = 0;
    QSize seen;
    // The lambda captures the counter and size by reference, so both are declared before the
    // detector and outlive it.
    auto detector = Detector::detectorWithBackend(
        [&](const QImage &grey, bool) {
            ++calls;
            seen = grey.size();
            return QList<QRect>{QRect(10, 20, 30, 40), QRect(100, 0, 50, 50)};
        },
        nullptr, {{kCIDetectorTracking, true}});
    ASSERT_TRUE(detector);
    const auto faces = detector->featuresInImage(frame(0.5, 300, 200), {{kCIDetectorImageOrientation, 1}});
    ASSERT_TRUE(faces);
    ASSERT_EQ(faces->size(), 2);
    EXPECT_EQ(seen, QSize(300, 200));
    // Backend rectangles count y from the top, results from the bottom: 200 - 20 - 40 = 140, and
    // for the second face 200 - 0 - 50 = 150.
    EXPECT_EQ((*faces)[0].bounds, Rect(10, 140, 30, 40));
    EXPECT_EQ((*faces)[1].bounds, Rect(100, 150, 50, 50));

    // Tracking: the same faces in the next frame keep their identifiers.
    const auto again = detector->featuresInImage(frame(0.5, 300, 200));
    ASSERT_TRUE(again);
    ASSERT_EQ(again->size(), 2);
    EXPECT_TRUE((*again)[0].hasTrackingID);
    EXPECT_EQ((*again)[0].trackingID, (*faces)[0].trackingID);
    EXPECT_EQ((*again)[1].trackingID, (*faces)[1].trackingID);
    EXPECT_NE((*again)[0].trackingID, (*again)[1].trackingID);
    EXPECT_EQ((*again)[0].trackingFrameCount, 2);

    // Nothing to look at: no array, and the backend is not asked.
    EXPECT_FALSE(detector->featuresInImage(Image()));
    EXPECT_FALSE(detector->featuresInImage(Image::imageWithColor(Color(1, 1, 1, 1))));
    // Still two, one per real frame; the empty image and the uncropped, unbounded colour added
    // none.
    EXPECT_EQ(calls, 2);
}

TEST(Detector, FaceTypeAndBlankFrame)
{
    EXPECT_FALSE(Detector::detectorOfType(QStringLiteral("CIDetectorTypeRectangle"), nullptr));
    // The unsupported type is checked above this, so that check runs even where the test then
    // skips.
    if (!QFile::exists(Detector::faceCascadePath()))
        GTEST_SKIP() << "no face cascade installed";
    auto detector = Detector::detectorOfType(QString::fromLatin1(kCIDetectorTypeFace), std::make_shared<RenderContext>(),
                                             {{kCIDetectorAccuracy, QString::fromLatin1(kCIDetectorAccuracyHigh)},
                                              {kCIDetectorTracking, true}});
    ASSERT_TRUE(detector);
    EXPECT_TRUE(detector->highAccuracy());
    const auto faces = detector->featuresInImage(frame(0.4, 320, 240));
    // A searched frame without faces gives an empty list, unlike the missing result for an image
    // that cannot be searched.
    ASSERT_TRUE(faces);
    EXPECT_TRUE(faces->isEmpty());
}
