// The two kernel colour keys: the key colour's defaults and alpha reaching the kernel, the
// background cut to the frame, and the hue-band key over its background.
#include "effects/keying/ChromaKeyHSVFilter.h"
#include "effects/keying/GSChromaKeyFilter.h"
#include "support/ImageTestSupport.h"

#include "platform/image/Color.h"
#include "platform/image/FilterAttributes.h"

#include <gtest/gtest.h>

#include <array>

namespace colourkeytest {

// Renders small flat frames through two keying filters and checks the colour that comes out. One
// helper builds a frame of a single colour, the filter replaces or keeps it, and another helper
// reads one pixel back as red, green, blue and alpha. The filter objects keep their values between
// calls, so later checks in a test build on the inputs set before them.
const Rect kFrame(0, 0, 4, 4);

Image flat(const Color &c)
{
    return Image::imageWithColor(c).imageByCroppingToRect(kFrame);
}

std::array<float, 4> centre(const Image &image)
{
    const auto pixels = imagetest::render(image, kFrame);
    // Pixel (2, 2) of rows 4 pixels wide with four floats each: (2 * 4 + 2) * 4 = 40. The row
    // length must follow the width of kFrame.
    const size_t i = (2 * 4 + 2) * 4;
    return {pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
}

TEST(GSChromaKeyFilter, KeyColourIsGreenBeforeAndAfterDefaultsAndItsAlphaReachesTheKernel)
{
    GSChromaKeyFilter key;
    EXPECT_EQ(key.valueForKey(QStringLiteral("inputColor")).value<Color>(), Color(0, 1, 0, 1));
    key.setDefaults();
    EXPECT_EQ(key.valueForKey(QStringLiteral("inputColor")).value<Color>(), Color(0, 1, 0, 1));
    EXPECT_EQ(key.valueForKey(QStringLiteral("inputBackgroundColor")).value<Color>(), Color(0, 1, 0, 1));
    EXPECT_EQ(key.inputKeys(), (QStringList{QStringLiteral("inputBackgroundColor"), QStringLiteral("inputColor")}));
    EXPECT_EQ(key.customAttributes().value(kCIAttributeFilterDisplayName), QStringLiteral("Chroma Key Filter"));
    EXPECT_TRUE(key.outputImage().isNull());

    // The default background is the same green as the key, so a replaced pixel would look
    // untouched. Blue tells the two apart.
    key.setValue(QStringLiteral("inputBackgroundColor"), QVariant::fromValue(Color(0, 0, 1, 1)));
    struct Case
    {
        const char *name;
        Color pixel, keyColour;
        std::array<float, 4> want;
    };
    // In the last case a key alpha of 0.5 takes half of the green pixel and half of the blue
    // background, which gives (0, 0.5, 0.5, 1).
    const Case cases[] = {
        {"green replaced", Color(0, 1, 0, 1), Color(0, 1, 0, 1), {0, 0, 1, 1}},
        {"red kept", Color(1, 0, 0, 1), Color(0, 1, 0, 1), {1, 0, 0, 1}},
        {"a half-transparent key mixes halfway", Color(0, 1, 0, 1), Color(0, 1, 0, 0.5), {0, 0.5f, 0.5f, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        key.setValue(QStringLiteral("inputColor"), QVariant::fromValue(c.keyColour));
        const Image frame = flat(c.pixel);
        const Image out = imagetest::apply(key, frame);
        EXPECT_EQ(out.extent(), kFrame);
        const auto p = centre(out);
        for (int q = 0; q < 4; ++q)
            EXPECT_NEAR(p[q], c.want[q], 1e-5) << q;
    }
}

TEST(ChromaKeyHSVFilter, KeysTheHueBandOverItsBackgroundOrGivesTheInputWithoutOne)
{
    auto key = ChromaKeyHSVFilter::filterWithName(QStringLiteral("whatever"));
    key->setDefaults();
    EXPECT_EQ(key->inputKeys().size(), 3);
    const Image green = flat(Color(0, 1, 0, 1));
    EXPECT_TRUE(imagetest::apply(*key, green) == green);
    key->setValue(kCIInputBackgroundImageKey, QVariant::fromValue(flat(Color(1, 0, 0, 1))));
    // The green frame is still the input from the call above, so the red seen here can only come
    // from the background.
    const auto p = centre(key->outputImage());
    EXPECT_NEAR(p[0], 1, 1e-5);
    EXPECT_NEAR(p[1], 0, 1e-5);
}

} // namespace colourkeytest
