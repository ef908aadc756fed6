/*
 * Checks that an effect added through the editor reaches the chain, the time rows, the panel
 * column, the timeline's height and the undo stack, and that these stay in step. Each test drives
 * an EditController, a window built from fakes, and reads the results back from its chain, rows
 * and panels. Tests that take back a single edit call testenv::spin() before it, so that it is
 * undone apart from the edits before it. Removals made while the chain's undo is paused leave no
 * undo step, which lets a test make an older step's remembered place stale.
 */
#include <gtest/gtest.h>

#include <QScrollBar>

#include "ChainEditFixture.h"
#include "support/TestEnvironment.h"
#include "chain/ChainEditSupport.h"

using namespace chainedit;

namespace {

// A row is a QVariant map. A missing key gives an empty list, so a malformed row fails the
// comparison instead of crashing the test.
QList<double> rowTimes(const QVariant &row)
{
    QList<double> times;
    for (const QVariant &value : row.toMap().value(QStringLiteral("viewFilterTimes")).toList())
        times.append(value.toDouble());
    return times;
}

// GoogleTest makes a new fixture for each test, so every test begins with its own window, an unset
// chain and an empty undo stack.
class Adding : public ::testing::Test
{
protected:
    EditController c;
};

TEST_F(Adding, TheFirstEffectCreatesTheChainItsRowAndThePanelAtTheHeadOfTheColumn)
{
    // The list is an optional: before the first effect it is unset, which is not the same as an
    // empty list.
    ASSERT_FALSE(c.chain.objectValues().allFilters.has_value());
    c.compositionDuration = 0; // no medium
    QWidget *panel = c.editor.addFilterFrom(QStringLiteral("EditPlain"));
    ASSERT_NE(panel, nullptr);

    ASSERT_TRUE(c.chain.objectValues().allFilters.has_value());
    ASSERT_EQ(c.chain.objectValues().allFilters->size(), 1);
    ASSERT_EQ(c.times->filterObjects.size(), 1);
    const QVariantMap row = c.times->filterObjects.first().toMap();
    // No medium: the whole composition, with no division by a zero duration.
    EXPECT_EQ(rowTimes(row), (QList<double>{0.0, 1.0}));
    EXPECT_EQ(ChainEditSupport::rowFilter(row), c.chainFilters().first());
    EXPECT_EQ(row.value(QStringLiteral("viewFilterInfo")).toString(), QString());
    EXPECT_TRUE(c.times->filterTimesViewHasFilter);

    EXPECT_EQ(panel->parent(), c.documentView());
    EXPECT_EQ(panel->y(), 0);
    EXPECT_EQ(c.documentView()->height(), 100);
    EXPECT_EQ(c.rerenders(), 1);
    EXPECT_TRUE(c.undoManager()->canUndo());
    // The timeline: frame offset + frame height + content, or the visible height if larger.
    EXPECT_EQ(c.timeline->height(), 10 + 110 + 500);
    c.timeline->totalHeight = 10;
    c.editor.addFilterFrom(QStringLiteral("EditPlain"));
    // With the same offset and frame height the sum is now 10 + 110 + 10 = 130, less than the 300
    // of the scroll area, so the visible height wins.
    EXPECT_EQ(c.timeline->height(), 300);
}

TEST_F(Adding, RowsGiveTheEntrysRangeAsFractionsOfTheComposition)
{
    // The end is the entry's 10 s over the duration: 10 / 20 = 0.5 and 10 / 10 = 1. A duration of
    // 0 cannot be divided by and counts as the whole, 1.
    for (const auto &[duration, end] : {std::pair{20.0, 0.5}, std::pair{10.0, 1.0}, std::pair{0.0, 1.0}}) {
        EditController window;
        window.compositionDuration = duration;
        window.editor.addFilterFrom(QStringLiteral("EditPlain")); // its entry spans [0, 10 s]
        EXPECT_EQ(rowTimes(window.times->filterObjects.first()), (QList<double>{0.0, end})) << duration;
    }
}

TEST_F(Adding, TheFilterTimesViewIsTwentyFivePerRowAboveItsMinimum)
{
    struct Case
    {
        uint buttonState;
        int panels;
        int height;
    };
    // Each EditPlain gives one row. With button state 1 the minimum is 100, which 4 rows just fill
    // (4 * 25) and 5 exceed (125). With state 0 it is 300, filled by 12 rows and exceeded by 13
    // (325).
    for (const Case &k : {Case{1, 1, 100}, Case{0, 1, 300}, Case{1, 4, 100}, Case{1, 5, 125}, Case{0, 12, 300},
                          Case{0, 13, 325}}) {
        EditController window;
        // Set before the adds, because the view's height is worked out as rows are added.
        window.expandButton->setButtonState(k.buttonState);
        for (int i = 0; i < k.panels; ++i)
            window.editor.addFilterFrom(QStringLiteral("EditPlain"));
        EXPECT_EQ(window.times->height(), k.height) << k.buttonState << " " << k.panels;
    }
}

TEST_F(Adding, ACompanionPanelAddsTwoRowsTheCompanionsFirst)
{
    QWidget *panel = c.editor.addFilterFrom(QStringLiteral("EditCurve"));
    ASSERT_NE(panel, nullptr);
    // One panel stands for two entries here, so counts of panels and of effects can differ.
    ASSERT_EQ(c.chainFilters().size(), 2);
    EXPECT_EQ(c.chainFilters().at(0)->name(), QStringLiteral("EditCurveCompanion"));
    // Both lists hold effect pointers, so this compares identity and order: row i belongs to
    // effect i of the chain.
    EXPECT_EQ(c.rowFilters(), c.chainFilters());
}

TEST_F(Adding, AMediaEffectsRowNamesItsFileOnceLoaded)
{
    c.compositionDuration = 10;
    c.editor.addFilterFrom(QStringLiteral("EditMusic"));
    EXPECT_EQ(c.times->filterObjects.first().toMap().value(QStringLiteral("viewFilterInfo")).toString(), QString());
    EXPECT_EQ(ChainEditSupport::mediaAssetName(nullptr), QString());

    QWidget *panel = c.editor.addFilterFrom(QStringLiteral("EditMusic"));
    c.effectOf(panel)->assetURL = QUrl::fromLocalFile(QStringLiteral("/music/song.m4a"));
    EXPECT_EQ(ChainEditSupport::mediaAssetName(c.effectOf(panel)), QStringLiteral("song.m4a"));
    // A plain effect never names a file, whatever it answers.
    QWidget *plain = c.editor.addFilterFrom(QStringLiteral("EditPlain"));
    c.effectOf(plain)->assetURL = QUrl::fromLocalFile(QStringLiteral("/music/song.m4a"));
    EXPECT_EQ(ChainEditSupport::mediaAssetName(c.effectOf(plain)), QString());
}

TEST_F(Adding, AnUnknownNameAddsAndRegistersNothing)
{
    // The name is refused before anything is touched, so the chain stays unset rather than
    // becoming an empty list.
    EXPECT_EQ(c.editor.addFilterFrom(QStringLiteral("NoSuchEffect")), nullptr);
    EXPECT_FALSE(c.chain.objectValues().allFilters.has_value());
    EXPECT_TRUE(c.times->filterObjects.isEmpty());
    EXPECT_FALSE(c.undoManager()->canUndo());
    EXPECT_EQ(c.rerenders(), 0);
}

TEST_F(Adding, BulkLoadsRegisterNoUndoAndRenderOnce)
{
    c.chain.setPauseUndoRedo(true);
    // While this is on, adds do not render. Turning it off renders once for both adds, hence the
    // count of 1 rather than 2 or 0.
    c.chain.setIgnoreUpdateStaticBuffer(true);
    ASSERT_NE(c.editor.addFilterFrom(QStringLiteral("EditPlain")), nullptr);
    ASSERT_NE(c.editor.addFilterFrom(QStringLiteral("EditPlain")), nullptr);
    c.chain.setIgnoreUpdateStaticBuffer(false);
    EXPECT_FALSE(c.undoManager()->canUndo());
    EXPECT_EQ(c.rerenders(), 1) << "the preview shows the whole load once";
    EXPECT_EQ(c.times->filterObjects.size(), 2);
}

// Adds in a row (a project's load) leave the timeline's height alone until the last hold
// around them ends, then give it the height the same adds give one by one.
TEST_F(Adding, AddsInAScopeSizeTheTimelineOnceAsTheyWouldOneByOne)
{
    // A second window makes the same adds without a hold and supplies the expected heights, so no
    // number has to be spelled out.
    EditController alone;
    for (EditController *window : {&c, &alone})
        window->timeline->totalHeight = 4000; // taller than any visible part
    alone.editor.addFilterFrom(QStringLiteral("EditPlain"));
    alone.editor.addFilterFrom(QStringLiteral("EditPlain"));

    const int before = c.timeline->height();
    // If the heights were equal already, the comparison after the hold would pass even if nothing
    // had been resized.
    ASSERT_NE(before, alone.timeline->height());
    {
        // The hold lasts as long as this object, so the closing brace of the block is what sizes
        // the timeline.
        const TimelineView::HeightHold outer(c.timeline.get());
        c.editor.addFilterFrom(QStringLiteral("EditPlain"));
        {
            const TimelineView::HeightHold inner(c.timeline.get());
            c.editor.addFilterFrom(QStringLiteral("EditPlain"));
        }
        EXPECT_EQ(c.timeline->height(), before) << "an inner hold leaves it to the outer one";
    }
    EXPECT_EQ(c.timeline->height(), alone.timeline->height());
    // Outside a hold each add sizes it at once.
    c.timeline->totalHeight = 5000;
    // Both windows get the new content height, so they can only agree if the add outside the hold
    // resized c at once.
    alone.timeline->totalHeight = 5000;
    c.editor.addFilterFrom(QStringLiteral("EditPlain"));
    alone.editor.addFilterFrom(QStringLiteral("EditPlain"));
    EXPECT_EQ(c.timeline->height(), alone.timeline->height());
    EXPECT_GT(c.timeline->height(), before);
}

TEST_F(Adding, UndoAndRedoKeepTheSameEffectPanelAndValues)
{
    QWidget *panel = c.editor.addFilterFrom(QStringLiteral("EditPlain"));
    Filter *effect = c.chainFilters().first();
    effect->setValue(QStringLiteral("inputIntensity"), 1.5);
    // QPointer turns null when its object is destroyed, so it can tell whether the undo kept the
    // effect alive; a raw pointer could not.
    QPointer<Filter> watch(effect);
    testenv::spin();

    c.undoManager()->undo();
    EXPECT_TRUE(c.chainFilters().isEmpty());
    EXPECT_TRUE(c.times->filterObjects.isEmpty());
    EXPECT_FALSE(c.times->filterTimesViewHasFilter);
    // Undo takes the panel out of the column without deleting it, and the chain lists the effect
    // among its undo filters until the redo.
    EXPECT_EQ(panel->parent(), nullptr);
    EXPECT_EQ(c.chain.undoFilters().size(), 1);
    ASSERT_TRUE(watch); // kept alive for the redo

    c.undoManager()->redo();
    ASSERT_EQ(c.chainFilters().size(), 1);
    // The pointer itself is compared: a new effect of the same kind would lose the value set above
    // and break whoever still refers to the old one.
    EXPECT_EQ(c.chainFilters().first(), effect);
    EXPECT_DOUBLE_EQ(effect->numberForKey(QStringLiteral("inputIntensity")), 1.5);
    EXPECT_EQ(panel->parent(), c.documentView());
    EXPECT_TRUE(c.chain.undoFilters().isEmpty());
    EXPECT_EQ(c.rowFilters(), c.chainFilters());

    // And again, as long as the stack holds them.
    c.undoManager()->undo();
    c.undoManager()->redo();
    EXPECT_EQ(c.chainFilters(), QList<Filter *>{effect});
}

TEST_F(Adding, RemovingTheSecondOfThreeAndUndoingPutsItBackBetweenThem)
{
    QWidget *a = c.editor.addFilterFrom(QStringLiteral("EditPlain"));
    // Has to come before the add, as the panel reads its height when it is made. An unequal height
    // in the middle shows that positions are summed and not multiplied.
    c.panelHeights.insert(QStringLiteral("EditText"), 150);
    QWidget *b = c.editor.addFilterFrom(QStringLiteral("EditText"));
    QWidget *d = c.editor.addFilterFrom(QStringLiteral("EditPlain"));
    const QList<Filter *> before = c.chainFilters();
    // The tops are 0, 100 and 100 + 150 = 250. Removing b moves d up to 100 and leaves a column of
    // 200; the undo restores 250 and 350.
    EXPECT_EQ(c.panelYs({a, b, d}), (QList<int>{0, 100, 250}));
    testenv::spin();

    c.editor.removeFilterFrom(c.removeButton(b));
    EXPECT_EQ(c.chainFilters(), (QList<Filter *>{before[0], before[2]}));
    EXPECT_EQ(c.panelYs({a, d}), (QList<int>{0, 100}));
    EXPECT_EQ(c.documentView()->height(), 200);
    testenv::spin();

    c.undoManager()->undo();
    EXPECT_EQ(c.chainFilters(), before);
    EXPECT_EQ(c.rowFilters(), before);
    EXPECT_EQ(c.panelYs({a, b, d}), (QList<int>{0, 100, 250}));
    EXPECT_EQ(c.subviews(), (QList<QWidget *>{a, b, d}));
    EXPECT_EQ(c.documentView()->height(), 350);
}

TEST_F(Adding, APanelWhoseEarlierPanelsAreAllGoneReturnsAtTheHead)
{
    QWidget *a = c.editor.addFilterFrom(QStringLiteral("EditPlain"));
    QWidget *b = c.editor.addFilterFrom(QStringLiteral("EditPlain"));
    QWidget *d = c.editor.addFilterFrom(QStringLiteral("EditPlain"));
    testenv::spin();
    c.editor.removeFilterFrom(b);
    testenv::spin();
    // With undo paused, removing a registers no step, so the undo below takes back the removal of
    // b.
    c.chain.setPauseUndoRedo(true);
    c.editor.removeFilterFrom(a); // gone for good
    c.chain.setPauseUndoRedo(false);
    testenv::spin();
    ASSERT_EQ(c.subviews(), QList<QWidget *>{d});
    EXPECT_EQ(d->y(), 0);

    c.undoManager()->undo();
    // The only panel that stood above b no longer exists, so b has no neighbour to be placed after
    // and goes first.
    EXPECT_EQ(c.subviews(), (QList<QWidget *>{b, d}));
    EXPECT_EQ(b->y(), 100); // the frame it had
    EXPECT_EQ(d->y(), 100);
}

TEST_F(Adding, StaleChainPlacesFallToTheEndOfTheChain)
{
    QWidget *a = c.editor.addFilterFrom(QStringLiteral("EditPlain"));
    QWidget *b = c.editor.addFilterFrom(QStringLiteral("EditPlain"));
    QWidget *d = c.editor.addFilterFrom(QStringLiteral("EditPlain"));
    Filter *last = c.effectOf(d);
    testenv::spin();
    c.editor.removeFilterFrom(d); // was at index 2
    testenv::spin();
    // These removals register no step either. The chain is emptied while the undo step for d still
    // remembers index 2.
    c.chain.setPauseUndoRedo(true);
    c.editor.removeFilterFrom(a);
    c.editor.removeFilterFrom(b);
    c.chain.setPauseUndoRedo(false);
    ASSERT_TRUE(c.chainFilters().isEmpty());

    // Index 2 lies past the end of the empty chain, so the effect is appended instead of inserted
    // out of range.
    c.undoManager()->undo();
    EXPECT_EQ(c.chainFilters(), QList<Filter *>{last});
    EXPECT_EQ(c.rowFilters(), QList<Filter *>{last});
}

TEST_F(Adding, ReaddingTurnsTheSoundBackOnOnlyForAnActiveMediaEffect)
{
    QWidget *music = c.editor.addFilterFrom(QStringLiteral("EditMusic"));
    EditEffect *effect = c.effectOf(music);
    testenv::spin();
    c.editor.removeFilterFrom(c.removeButton(music));
    // Removing a media effect silences it, and putting it back updates the sound mix once. The two
    // counters on the fake effect record these calls.
    EXPECT_EQ(effect->mutes, 1);
    c.undoManager()->undo();
    EXPECT_EQ(effect->mixUpdates, 1);

    c.pauseButton(music)->click(); // paused
    // Reset after the click, so that only what the removal and its undo do is counted. A paused
    // effect must come back without its sound.
    effect->mixUpdates = 0;
    testenv::spin();
    c.editor.removeFilterFrom(c.removeButton(music));
    c.undoManager()->undo();
    EXPECT_EQ(effect->mixUpdates, 0);
}

TEST_F(Adding, FilterRowsFindTheirPanels)
{
    QWidget *panel = c.editor.addFilterFrom(QStringLiteral("EditCurve"));
    for (const QVariant &row : std::as_const(c.times->filterObjects))
        EXPECT_EQ(c.editor.getFilterView(row.toMap()), panel);
    EXPECT_EQ(c.editor.getFilterView({}), nullptr);
    // addEffect puts an effect into the chain without making a panel, so a row built for it has no
    // panel to find.
    const QVariantMap orphan = ChainEditSupport::filterTimesRow(0, 1, c.effect(c.addEffect(QStringLiteral("HueFilter"))), {});
    EXPECT_EQ(c.editor.getFilterView(orphan), nullptr);
    c.panelHeights.insert(QStringLiteral("EditPlain"), 400);
    QWidget *second = c.editor.addFilterFrom(QStringLiteral("EditPlain"));
    // The column is never shown, so the bar is given a range by hand; without one a value could be
    // clamped to 0.
    c.column->verticalScrollBar()->setRange(0, 1000);
    // Rows 0 and 1 belong to the two effects of the curve panel, so row 2 is the first one of the
    // second panel.
    c.editor.scrollToFilterView(c.times->filterObjects.at(2).toMap());
    EXPECT_EQ(c.column->verticalScrollBar()->value(), second->y());
    // A row without a panel leaves the scroll position where it was.
    c.editor.scrollToFilterView(orphan);
    EXPECT_EQ(c.column->verticalScrollBar()->value(), second->y());
}

} // namespace
