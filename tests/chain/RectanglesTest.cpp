/*
 * Tests how the chain editor keeps the video view's list of rectangle entries in step with the
 * effects through time changes, moves, removals, undo, pausing and parameter edits. An entry
 * points to its effect with objectRef, and the effect's positionDictionary points back to the
 * entry. A test fills the list by hand with entryOf or lets updateCompositingRectMoveForAllFilters
 * build it, then calls the editor and compares rectangles or the order of the effects. EditText
 * and EditVignette place rectangles, while EditPlain places nothing.
 */
#include <gtest/gtest.h>

#include "ChainEditFixture.h"
#include "support/TestEnvironment.h"

using namespace chainedit;

namespace {

// A timescale of 600 holds the times used here exactly: 2 seconds become 1200 / 600.
MediaTime at(double seconds)
{
    return MediaTime::makeWithSeconds(seconds, 600);
}

// Holds one editor with its chain and video view, and the pads that the effects point to.
class Rectangles : public ::testing::Test
{
protected:
    // A panel of `name` whose effect has its own pad and the rectangle `rect`.
    QWidget *add(const QString &name, Rect rect = Rect(1, 2, 3, 4))
    {
        QWidget *panel = c.editor.addFilterFrom(name);
        EditEffect *effect = c.effectOf(panel);
        // A new pad for each call matters because the pad identifies a placement: effects that
        // share one are treated as the same placement.
        pads.append(std::make_shared<QObject>());
        effect->pad = pads.last().get();
        effect->rect = rect;
        return panel;
    }
    // Lists the effects behind the view's entries in entry order, so one comparison checks both
    // which effects are listed and where.
    QList<Filter *> entryFilters() const
    {
        QList<Filter *> filters;
        for (const VideoRectangleEntryRef &entry : std::as_const(c.video->entries))
            filters.append(entry->objectRef.data());
        return filters;
    }
    // Appends an entry without going through the editor. It starts with an empty rectangle, and
    // the effect's positionDictionary is not touched here.
    VideoRectangleEntryRef entryOf(Filter *filter)
    {
        auto entry = std::make_shared<VideoRectangleEntry>(VideoRectangleEntry{Rect(), filter});
        c.video->entries.append(entry);
        return entry;
    }

    EditController c;
    // Owns the pads, since an effect is given only a plain pointer. The shared pointers are needed
    // because a QObject cannot be copied into a list.
    QList<std::shared_ptr<QObject>> pads;
};

TEST_F(Rectangles, TheTimeRuleShowsARectangleOnlyInsideTheRangeOfAnActiveEffect)
{
    QWidget *panel = add(QStringLiteral("EditText"));
    EditEffect *effect = c.effectOf(panel);
    FilterEntryRef entry = c.chain.objectValues().allFilters->first();
    // The pair is start and end, not start and length: the cases below treat 4 as the last time
    // shown.
    entry->filterTime = {at(2), at(4)};
    VideoRectangleEntryRef rectangle = entryOf(effect);

    struct Case
    {
        double now, start;
        bool active;
        bool shown;
    };
    // The time tested is now + start, and both ends of the range count. 1 lies before 2; 2 and 4
    // are the ends themselves; 3.5 + 1 = 4.5 is past 4, although 3.5 alone would be inside; 3 +
    // 0.5 = 3.5 is inside. The fifth case is inside as well, but its effect is inactive.
    for (const Case &k : {Case{1, 0, true, false}, Case{2, 0, true, true}, Case{4, 0, true, true},
                          Case{3.5, 1, true, false}, Case{3, 0, false, false}, Case{3, 0.5, true, true}}) {
        c.now = k.now;
        c.compositionStart = k.start;
        entry->filterState = k.active;
        // A value that is neither expected result, so a call that writes nothing fails whether the
        // rectangle should show or be empty.
        rectangle->objectRect = Rect(9, 9, 9, 9);
        c.editor.updateCompositingFilterRectsForTimeChanging();
        EXPECT_EQ(rectangle->objectRect, k.shown ? effect->rect : Rect()) << k.now << " " << k.start;
    }

    // The frame step's variant: only the given effects, and no state test (it passes only
    // the effects it applied).
    c.now = 3;
    c.compositionStart = 0;
    entry->filterState = false;
    c.editor.updateCompositingFilterRectsForTimeChangingFilters({effect});
    EXPECT_EQ(rectangle->objectRect, effect->rect);
    rectangle->objectRect = Rect(9, 9, 9, 9);
    // An empty list must leave the marker rectangle alone, not clear it.
    c.editor.updateCompositingFilterRectsForTimeChangingFilters({});
    EXPECT_EQ(rectangle->objectRect, Rect(9, 9, 9, 9));

    // An entry whose effect left the chain keeps its rectangle.
    EditEffect stray;
    VideoRectangleEntryRef strayRectangle = entryOf(&stray);
    strayRectangle->objectRect = Rect(5, 5, 5, 5);
    c.editor.updateCompositingFilterRectsForTimeChanging();
    EXPECT_EQ(strayRectangle->objectRect, Rect(5, 5, 5, 5));
}

TEST_F(Rectangles, AMoveRebuildsTheEntriesInChainOrderPausedOnesIncluded)
{
    QWidget *text = add(QStringLiteral("EditText"), Rect(1, 1, 1, 1));
    c.editor.addFilterFrom(QStringLiteral("EditPlain"));
    QWidget *vignette = add(QStringLiteral("EditVignette"), Rect(2, 2, 2, 2));
    c.pauseButton(vignette)->click();
    // The entries start in the old order, text before vignette, so the order checked after the
    // move cannot be left over from the setup.
    entryOf(c.effectOf(text));
    entryOf(c.effectOf(vignette));

    // The chain is text 0, plain 1, vignette 2. Moving 2 to 0 gives vignette, text, plain, and
    // plain gets no entry.
    c.editor.moveFilterFrom({{QStringLiteral("filterBlockIndexFrom"), 2}, {QStringLiteral("filterBlockIndexTo"), 0}});
    ASSERT_EQ(entryFilters(), (QList<Filter *>{c.effectOf(vignette), c.effectOf(text)}));
    // New entries, handed to their effects so that what they write is what the view lists.
    EXPECT_EQ(c.effectOf(vignette)->positionDictionary, c.video->entries.at(0));
    EXPECT_EQ(c.effectOf(text)->positionDictionary, c.video->entries.at(1));
    // The paused vignette gets its real rectangle in the rebuilt list, not an empty one.
    EXPECT_EQ(c.video->entries.at(0)->objectRect, Rect(2, 2, 2, 2));
}

TEST_F(Rectangles, RemovingDropsOnlyTheRemovedPlacement)
{
    QWidget *first = add(QStringLiteral("EditText"));
    QWidget *second = add(QStringLiteral("EditText"));
    QWidget *plain = c.editor.addFilterFrom(QStringLiteral("EditPlain"));
    // Builds one entry for each of the two text effects and none for the plain one.
    c.editor.updateCompositingRectMoveForAllFilters();
    ASSERT_EQ(c.video->entries.size(), 2);

    c.editor.removeFilterFrom(plain);
    EXPECT_EQ(entryFilters(), (QList<Filter *>{c.chainFilters().at(0), c.chainFilters().at(1)}));
    // Fetched before the first panel goes, because the remaining entry is compared with this
    // effect afterwards.
    EditEffect *secondEffect = c.effectOf(second);
    c.editor.removeFilterFrom(first);
    EXPECT_EQ(entryFilters(), QList<Filter *>{secondEffect});

    // Two effects on one pad are one placement: the last entry of that pad goes.
    EditEffect other;
    other.pad = secondEffect->pad;
    entryOf(&other);
    // The list is now secondEffect, other, both on the same pad. The search takes the last match,
    // so the entry of other is dropped, although secondEffect is the one passed in.
    c.editor.updateCompositingRectForRemoveFilter(secondEffect);
    EXPECT_EQ(entryFilters(), QList<Filter *>{secondEffect});
}

TEST_F(Rectangles, UndoPutsTheEntryAfterThoseOfItsOwnClassAbove)
{
    add(QStringLiteral("EditText"));
    add(QStringLiteral("EditVignette"));
    QWidget *text = add(QStringLiteral("EditText"));
    c.editor.updateCompositingRectMoveForAllFilters();
    EditEffect *effect = c.effectOf(text);
    testenv::spin();
    c.editor.removeFilterFrom(c.removeButton(text));
    ASSERT_EQ(c.video->entries.size(), 2);

    c.undoManager()->undo();
    ASSERT_EQ(c.video->entries.size(), 3);
    // The entries were text, vignette, text. One effect of the same class stands above the
    // restored one, so its entry goes to index 1, before the vignette's, and not back to index 2.
    EXPECT_EQ(c.video->entries.at(1)->objectRef.data(), effect);
    EXPECT_EQ(effect->positionDictionary, c.video->entries.at(1));

    // A place beyond the list is kept to its end.
    c.video->entries.clear();
    // One EditText still stands above in the chain, so the computed place is 1 while the list is
    // empty; it is cut to 0.
    c.editor.updateCompositingRectForUndoFilter(effect, text);
    EXPECT_EQ(entryFilters(), QList<Filter *>{effect});
    // An effect that places nothing gets no entry.
    QWidget *plain = c.editor.addFilterFrom(QStringLiteral("EditPlain"));
    c.editor.updateCompositingRectForUndoFilter(c.effectOf(plain), plain);
    EXPECT_EQ(c.video->entries.size(), 1);
}

TEST_F(Rectangles, PausingZeroesTheRectangleAndActivatingRestoresIt)
{
    QWidget *text = add(QStringLiteral("EditText"), Rect(4, 3, 2, 1));
    c.editor.updateCompositingRectMoveForAllFilters();
    // Holding on to this entry checks that pausing and activating change it in place; a replaced
    // entry would leave the old value here.
    VideoRectangleEntryRef rectangle = c.video->entries.first();

    c.pauseButton(text)->click();
    EXPECT_EQ(rectangle->objectRect, Rect());
    c.pauseButton(text)->click();
    EXPECT_EQ(rectangle->objectRect, Rect(4, 3, 2, 1));
}

TEST_F(Rectangles, RefreshesFollowThePadOrTheImageView)
{
    QWidget *text = add(QStringLiteral("EditText"), Rect(1, 1, 1, 1));
    QWidget *vignette = add(QStringLiteral("EditVignette"), Rect(2, 2, 2, 2));
    QObject well;
    c.effectOf(vignette)->well = &well;
    VideoRectangleEntryRef textEntry = entryOf(c.effectOf(text));
    VideoRectangleEntryRef vignetteEntry = entryOf(c.effectOf(vignette));

    c.editor.updateCompositingRectForView(c.effectOf(text)->pad);
    EXPECT_EQ(textEntry->objectRect, Rect(1, 1, 1, 1));
    // The refresh for the text's pad must not reach the vignette, whose entry still has the empty
    // rectangle it started with.
    EXPECT_EQ(vignetteEntry->objectRect, Rect());
    c.editor.updateCompositingRectForView(&well);
    EXPECT_EQ(vignetteEntry->objectRect, Rect(2, 2, 2, 2));

    // A parameter edit refreshes every entry of the placement, whatever the time.
    c.effectOf(text)->rect = Rect(7, 7, 7, 7);
    c.now = 1e6;
    c.editor.updateCompositingRectForFilter(c.effectOf(text));
    EXPECT_EQ(textEntry->objectRect, Rect(7, 7, 7, 7));
    // An effect that places nothing changes nothing.
    QWidget *plain = c.editor.addFilterFrom(QStringLiteral("EditPlain"));
    // The shared pad makes the plain effect match the text's entry. Only its being an effect
    // without a placement can stop the refresh.
    c.effectOf(plain)->pad = c.effectOf(text)->pad;
    const Rect before = textEntry->objectRect;
    // Changes the source to 8 while the entry still holds 7, so that an unwanted refresh would be
    // visible.
    c.effectOf(text)->rect = Rect(8, 8, 8, 8);
    c.editor.updateCompositingRectForFilter(c.effectOf(plain));
    EXPECT_EQ(textEntry->objectRect, before);
}

} // namespace
