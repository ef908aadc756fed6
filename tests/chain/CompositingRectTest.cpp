/*
 * Checks how the chain's editor keeps the video view's rectangle entries in step with the effects
 * they belong to. The tests add effects to a fake editor, append an entry for each to a fake view,
 * call the editor and read the same shared entry back. The moment tested against an effect's range
 * is the player's time plus the composition's start, and a slider edit takes another path while
 * the player is playing.
 */
#include <gtest/gtest.h>

#include "ChainTestSupport.h"

using namespace chaintest;

namespace {

bool same(const Rect &a, const Rect &b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

class CompositingRects : public ::testing::Test
{
protected:
    void SetUp() override
    {
        c.outlets.videoView = &view;
        // The editor works on the views it was last handed, so a change to the outlets reaches it
        // only through this call.
        c.handOutViews();
    }
    VideoRectangleEntryRef entryFor(const FilterEntryRef &entry, Rect rect = Rect(1, 1, 1, 1))
    {
        auto e = std::make_shared<VideoRectangleEntry>(VideoRectangleEntry{rect, entry->filterObject.get()});
        view.entries.append(e);
        return e;
    }
    static MediaTime at(double seconds) { return MediaTime::makeWithSeconds(seconds, 600); }

    EditorFake c;
    FakeVideoView view;
    QObject pad;
};

TEST_F(CompositingRects, APlacedEffectKeepsItsRectangleOnlyInsideItsRange)
{
    FilterEntryRef vignette = c.addEffect(QStringLiteral("VignetteEffectFilter"));
    c.effect(vignette)->pad = &pad;
    VideoRectangleEntryRef rect = entryFor(vignette);
    // The moment in question is 4 + 1 = 5 s: it lies on the edge of 5 to 8 and of 2 to 5, and
    // outside 5.5 to 8.
    c.now = 4.0;
    c.compositionStart = 1.0;

    c.editor.updateCompositingRectForFilter(vignette->filterObject.get(), at(5), at(8));
    EXPECT_TRUE(same(rect->objectRect, Rect(10, 20, 30, 40))); // both ends included
    c.editor.updateCompositingRectForFilter(vignette->filterObject.get(), at(2), at(5));
    EXPECT_TRUE(same(rect->objectRect, Rect(10, 20, 30, 40)));
    c.editor.updateCompositingRectForFilter(vignette->filterObject.get(), at(5.5), at(8));
    EXPECT_TRUE(rect->objectRect.isEmpty());

    // A colour effect leaves every entry as it is.
    FilterEntryRef colour = c.addEffect(QStringLiteral("HSLFilter"));
    VideoRectangleEntryRef other = entryFor(colour, Rect(3, 3, 3, 3));
    // The call before emptied this rectangle, so it gets a value of its own that a stray clearing
    // or refill would change.
    rect->objectRect = Rect(7, 7, 7, 7);
    c.editor.updateCompositingRectForFilter(colour->filterObject.get(), at(100), at(200));
    EXPECT_TRUE(same(rect->objectRect, Rect(7, 7, 7, 7)));
    EXPECT_TRUE(same(other->objectRect, Rect(3, 3, 3, 3)));
}

TEST_F(CompositingRects, TheFullUpdateTakesEveryRectangleFromItsEffectAndEmptiesGoneOnes)
{
    FilterEntryRef shine = c.addEffect(QStringLiteral("StarShine"));
    c.effect(shine)->rect = Rect(0, 0, 50, 60);
    VideoRectangleEntryRef kept = entryFor(shine);
    VideoRectangleEntryRef gone;
    {
        // The inner scope drops the test's own reference, so the effect is out of the chain and no
        // longer held here when the update runs.
        FilterEntryRef removed = c.addEffect(QStringLiteral("TextFilter"));
        gone = entryFor(removed);
        c.chain.removeEntryAt(c.chain.entries().indexOf(removed));
    }
    c.editor.updateCompositingRectForAllFilters();
    EXPECT_TRUE(same(kept->objectRect, Rect(0, 0, 50, 60)));
    EXPECT_TRUE(same(gone->objectRect, Rect()));
}

} // namespace

namespace {

// A placed effect's rectangle follows a slider edit of it at once while paused; while
// playing, the next frame the preview shows brings it.
TEST_F(CompositingRects, ASliderEditRefreshesThePlacedEffectsRectangleWhilePaused)
{
    FilterEntryRef shine = c.addEffect(QStringLiteral("StarShine"));
    auto panel = c.addPanel({shine});
    auto *slider = c.addControl(panel, new FakeSlider(0, 10), QStringLiteral("inputIntensity"), shine, 1.0);
    VideoRectangleEntryRef rect = entryFor(shine, Rect(1, 1, 1, 1));
    c.effect(shine)->rect = Rect(0, 0, 50, 60);

    slider->setFloatValue(4);
    c.edit(panel, slider);
    EXPECT_TRUE(same(rect->objectRect, Rect(0, 0, 50, 60)));

    // Put back to the marker value, so that a refresh made at once would show.
    rect->objectRect = Rect(1, 1, 1, 1);
    c.rate = 1;
    slider->setFloatValue(5);
    c.edit(panel, slider);
    EXPECT_TRUE(same(rect->objectRect, Rect(1, 1, 1, 1)));
    EXPECT_TRUE(c.needsRectWhilePlaying()) << "the next frame shows it";
}

} // namespace
