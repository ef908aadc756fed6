// The face effect with a detector that reports fixed faces: the gates, faces treated from the
// unprocessed frame, and the white frame.
#include "effects/keying/FaceDetector.h"
#include "support/ImageTestSupport.h"

#include "platform/image/Color.h"
#include "platform/image/Detector.h"
#include "platform/image/FilterAttributes.h"

#include <gtest/gtest.h>

namespace facedetectortest {

const Rect kFrame(0, 0, 160, 120);

Image flat(const Color &c)
{
    return Image::imageWithColor(c).imageByCroppingToRect(kFrame);
}

// A detector that finds `faces` (top-left origin, as the detector's backend reports them).
std::shared_ptr<Detector> detectorFinding(QList<QRect> faces)
{
    return Detector::detectorWithBackend([faces](const QImage &, bool) { return faces; }, nullptr);
}

std::array<float, 4> at(const Image &image, int x, int y)
{
    const auto p = imagetest::render(image, Rect(x, y, 1, 1));
    return {p[0], p[1], p[2], p[3]};
}

TEST(FaceDetector, WithoutADetectorOrFacesTheFramePasses)
{
    FaceDetector effect;
    effect.setDefaults();
    const Image frame = flat(Color(0.2, 0.4, 0.6));
    EXPECT_TRUE(imagetest::apply(effect, frame) == frame);
    auto detector = detectorFinding({});
    effect.setDetector(detector);
    effect.setValue(QStringLiteral("inputSaturation"), 0.0);
    EXPECT_EQ(imagetest::maxDifference(imagetest::render(effect.outputImage(), kFrame), imagetest::render(frame, kFrame)),
              0.0f);
    detector.reset();
    EXPECT_FALSE(effect.detector()); // the window's detector, held weakly
}

TEST(FaceDetector, EachFaceStartsFromTheUnprocessedFrame)
{
    // A half-strength blue tint: applied twice it would differ from once.
    const Image frame = flat(Color(1, 0.5, 0));
    auto render = [&](QList<QRect> faces) {
        FaceDetector effect;
        effect.setDefaults();
        effect.setValue(QStringLiteral("inputColorIntensity"), 0.5);
        effect.setValue(QStringLiteral("inputColor"), QVariant::fromValue(Color(0, 0, 1, 1)));
        const auto detector = detectorFinding(std::move(faces));
        effect.setDetector(detector);
        return imagetest::apply(effect, frame);
    };
    const QRect first(40, 30, 40, 40), second(60, 30, 40, 40); // overlapping
    const Image both = render({first, second}), alone = render({second});
    // The second face's centre (80, 50 from the top: y = 70 from the bottom).
    const auto p = at(both, 80, 70), q = at(alone, 80, 70);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(p[k], q[k], 1e-5) << k;
    EXPECT_GT(std::abs(p[0] - 1), 0.05); // tinted
    EXPECT_NEAR(at(both, 5, 5)[0], 1, 1e-5); // far from the faces
}

TEST(FaceDetector, ABorderOfHalfTheFrameWhitensTheWholeSquare)
{
    FaceDetector effect;
    effect.setDefaults();
    effect.setValue(QStringLiteral("inputBorderSize"), 0.5);
    const auto detector = detectorFinding({QRect(60, 40, 40, 40)});
    effect.setDetector(detector);
    const Image out = imagetest::apply(effect, flat(Color(0, 0, 0)));
    // The face square is 40 wide about (80, 60).
    for (const auto &[x, y] : {std::pair{80, 60}, std::pair{62, 42}, std::pair{97, 77}})
        EXPECT_NEAR(at(out, x, y)[0], 1, 1e-5) << x << "," << y;
    EXPECT_NEAR(at(out, 55, 60)[0], 0, 1e-5);
    EXPECT_EQ(out.extent(), kFrame);
}

} // namespace facedetectortest
