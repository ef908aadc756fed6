// The compositing-operation menu: its items, the engine filter each names, the wiring of a
// layer over the chain's image with the opacity step, and the copies the effects carry.

#include "model/CompositingOperationMenu.h"
#include "support/ImageTestSupport.h"

#include <gtest/gtest.h>

namespace compositingoperationmenutest {
namespace {

using Menu = CompositingOperationMenu;

// One pixel of `image` at (0, 0): r, g, b, a, premultiplied.
std::vector<float> pixel(const Image &image)
{
    return imagetest::render(image, Rect(0, 0, 1, 1));
}

Image flat(double r, double g, double b, double a)
{
    return Image::imageWithColor(Color(r, g, b, a)).imageByCroppingToRect(Rect(0, 0, 4, 4));
}

TEST(CompositingOperationMenu, ItemsAndTheirEngineFilters)
{
    ASSERT_EQ(Menu::titles().size(), 29);
    EXPECT_EQ(Menu::titles().first(), QStringLiteral("No compositing operation"));
    EXPECT_EQ(Menu::titles().at(8), QStringLiteral("Source Over"));
    EXPECT_EQ(Menu::titles().last(), QStringLiteral("Subtract"));
    for (const auto &[index, name] : {std::pair{1ull, "CIAdditionCompositing"}, {4ull, "CIMultiplyCompositing"},
                                      {8ull, "CISourceOverCompositing"}, {11ull, "CIMultiplyBlendMode"},
                                      {28ull, "CISubtractBlendMode"}})
        EXPECT_EQ(Menu::platformFilterName(index), QLatin1String(name)) << index;
    EXPECT_TRUE(Menu::platformFilterName(0).isEmpty());
    EXPECT_TRUE(Menu::platformFilterName(29).isEmpty());
    // Every operation is a filter of the engine.
    for (quint64 i = 1; i <= Menu::lastOperation; ++i)
        EXPECT_TRUE(Filter::filterWithName(Menu::platformFilterName(i))) << i;

    // The effects' copies as data.
    ASSERT_EQ(Menu::copies().size(), 7);
    const auto *layer = Menu::copyOf(QStringLiteral("AnimationFilter"));
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->items, 30);
    EXPECT_STREQ(layer->menuTitle, "Animation Filter");
    EXPECT_EQ(Menu::menuFor(QStringLiteral("AnimationFilter")).last(), QStringLiteral("Black to Alpha"));
    EXPECT_EQ(Menu::menuFor(QStringLiteral("ChromaKeyVideoFilter")).size(), 29);
    const auto *scene = Menu::copyOf(QStringLiteral("DObjectFilter"));
    ASSERT_TRUE(scene);
    EXPECT_EQ(scene->atZero, Menu::Passing::SourceOver);
    EXPECT_TRUE(scene->sourceOverAsZero);
    EXPECT_FALSE(scene->keptByEffect);
    EXPECT_STREQ(Menu::copyOf(QStringLiteral("ChromaKeyVideoFilter"))->menuTitle, "Chroma Key Video Filter");
    EXPECT_EQ(Menu::copyOf(QStringLiteral("HueFilter")), nullptr);
}

TEST(CompositingOperationMenu, LayerOverTheChainsImage)
{
    const Image layer = flat(0.8, 0.0, 0.0, 1.0);
    const Image frame = flat(0.0, 0.0, 0.6, 1.0);

    // The opacity step: nothing at exactly 1, the alpha (premultiplied) scaled otherwise.
    EXPECT_EQ(Menu::opacityStep(layer, 1.0f), layer);
    const auto half = pixel(Menu::opacityStep(layer, 0.5f));
    EXPECT_NEAR(half[0], 0.4f, 1e-5);
    EXPECT_NEAR(half[3], 0.5f, 1e-5);

    // The layer is the operation's input and the frame its background: source over at half
    // opacity lets half the frame through.
    const auto over = pixel(Menu::composite(Menu::sourceOver, layer, frame, 0.5f));
    ASSERT_EQ(over.size(), 4u);
    EXPECT_NEAR(over[0], 0.4f, 1e-5);
    EXPECT_NEAR(over[2], 0.3f, 1e-5);
    EXPECT_NEAR(over[3], 1.0f, 1e-5);
    // "Source In" keeps the layer where the background is: the background is the frame.
    const auto in = pixel(Menu::composite(6, layer, flat(0, 0, 0, 0), 1.0f));
    EXPECT_NEAR(in[3], 0.0f, 1e-6);
    // "Subtract" takes the layer from the frame, not the frame from the layer.
    const auto subtract = pixel(Menu::composite(28, flat(0.2, 0.2, 0.2, 1), flat(0.5, 0.5, 0.5, 1), 1.0f));
    EXPECT_NEAR(subtract[0], 0.3f, 1e-5);

    // Index 0 and indexes past the operations make nothing; the effect passes its input.
    EXPECT_TRUE(Menu::composite(0, layer, frame, 1.0f).isNull());
    EXPECT_TRUE(Menu::composite(29, layer, frame, 1.0f).isNull());
}

} // namespace
} // namespace compositingoperationmenutest
