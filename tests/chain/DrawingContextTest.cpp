/*
 * Checks the life of the bitmap context that the chain holds for its drawing effects. The editor
 * makes it on request, keeps it while the size in whole pixels is the same, replaces it for
 * another size and drops it on release. Effects receive it from the editor only when it takes the
 * place of an earlier one, so the order of calls decides what they hold.
 */
#include <gtest/gtest.h>

#include "ChainTestSupport.h"
#include "platform/image/BitmapContext.h"

using namespace chaintest;

namespace {

TEST(DrawingContext, OneContextPerSizeHandedToEveryDrawingEffectWhenReplaced)
{
    EditorFake c;
    QList<FilterEntryRef> drawing{c.addEffect(QStringLiteral("AnimationFilter")),
                                  c.addEffect(QStringLiteral("TextFilter")),
                                  c.addEffect(QStringLiteral("ChromaKeyVideoFilter"))};
    FilterEntryRef other = c.addEffect(QStringLiteral("HueFilter"));

    c.editor.createCGLayerWithSize(1280, 720);
    const std::shared_ptr<BitmapContext> first = c.chain.cgLayer();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->width(), 1280);
    EXPECT_EQ(first->height(), 720);
    EXPECT_EQ(first->bytesPerRow(), 4 * 1280);
    for (const FilterEntryRef &e : drawing)
        EXPECT_FALSE(c.effect(e)->cgLayer); // the first context goes to the effect by its caller
    c.editor.createCGLayerWithSize(1280, 720);
    EXPECT_EQ(c.chain.cgLayer(), first);

    c.editor.createCGLayerWithSize(1920, 1080);
    // The test still holds the first context, so a new one cannot reuse its address and the
    // comparison is reliable.
    ASSERT_NE(c.chain.cgLayer(), first);
    EXPECT_EQ(c.chain.cgLayer()->width(), 1920);
    for (const FilterEntryRef &e : drawing)
        EXPECT_EQ(c.effect(e)->cgLayer, c.chain.cgLayer());
    EXPECT_FALSE(c.effect(other)->cgLayer);
}

TEST(DrawingContext, FractionsAreTruncatedAndReleaseClearsIt)
{
    EditorFake c;
    FilterEntryRef text = c.addEffect(QStringLiteral("TextFilter"));
    c.editor.createCGLayerWithSize(1280.5, 720.5);
    const std::shared_ptr<BitmapContext> first = c.chain.cgLayer();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->width(), 1280);
    EXPECT_EQ(first->height(), 720);
    c.editor.createCGLayerWithSize(1280, 720);
    EXPECT_EQ(c.chain.cgLayer(), first);

    c.editor.releaseCGLayer();
    EXPECT_FALSE(c.chain.cgLayer());
    c.editor.createCGLayerWithSize(640, 360);
    ASSERT_TRUE(c.chain.cgLayer());
    // After the release there was nothing to replace, so 640 by 360 counts as a first context and
    // is not handed out.
    EXPECT_FALSE(c.effect(text)->cgLayer);
    // A size that cannot be drawn into keeps the context there is.
    const std::shared_ptr<BitmapContext> kept = c.chain.cgLayer();
    c.editor.createCGLayerWithSize(0, 360);
    c.editor.createCGLayerWithSize(std::nan(""), 360);
    EXPECT_EQ(c.chain.cgLayer(), kept);
}

} // namespace
