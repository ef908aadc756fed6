/*
 * Runs the chain's editing operations (move, remove, pause, undo and redo) on a whole editor and
 * checks that its parallel pictures of the chain agree: the entries, the times rows, the column's
 * subviews with their y, the undo stack and the timeline's selection. Tests build on one fixture
 * that owns a fresh controller and, where three panels are needed, fills it with unlike heights so
 * that a wrong order shows in the positions. Setup steps are dropped from the undo stack before
 * the operation under test, so that an undo reaches that operation. Render counts are compared
 * with a number taken beforehand.
 */
#include <gtest/gtest.h>
#include "support/ClipFixtures.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QScrollBar>

#include "ChainEditFixture.h"
#include "app/GLVideoController.h"
#include "support/TestEnvironment.h"
#include "model/KeyFrame.h"
#include "platform/foundation/Dispatch.h"
#include "platform/image/Detector.h"

using namespace chainedit;

namespace {

// Builds a key frame for one effect at a time in seconds, kept at a scale of 600 units per second,
// so 1 becomes 600/600. The time matters where one effect has two key frames, which then differ by
// it.
KeyFrameRef keyFrame(Filter *filter, double seconds = 0)
{
    auto record = std::make_shared<KeyFrame>();
    record->filterKeyFrameFilter = filter;
    record->filterKeyFrameTime = MediaTime::makeWithSeconds(seconds, 600);
    return record;
}

// The record a drop in the times rows hands to the editor. Both numbers count rows, which are
// entries and not panels: with EditCurve first, rows 0 and 1 both belong to its panel and the next
// panel starts at row 2.
QVariantMap move(qsizetype from, qsizetype to)
{
    return {{QStringLiteral("filterBlockIndexFrom"), from}, {QStringLiteral("filterBlockIndexTo"), to}};
}

// Googletest makes a new fixture object for each test, so chain, undo stack and counters start
// afresh and no test depends on another having run.
class ChainOrder : public ::testing::Test
{
protected:
    // Three one-entry panels of heights 100, 150 and 200.
    void addThree()
    {
        // Three different heights let the y values tell the orders apart: a, b, d gives 0, 100,
        // 250, while b, d, a gives 0, 150, 350.
        c.panelHeights = {{QStringLiteral("EditPlain"), 100}, {QStringLiteral("EditText"), 150},
                          {QStringLiteral("EditVignette"), 200}};
        a = c.editor.addFilterFrom(QStringLiteral("EditPlain"));
        b = c.editor.addFilterFrom(QStringLiteral("EditText"));
        d = c.editor.addFilterFrom(QStringLiteral("EditVignette"));
        fa = c.effectOf(a);
        fb = c.effectOf(b);
        fd = c.effectOf(d);
        // Forgets the three additions, so the first undo in a test takes back the test's own
        // operation and not the last panel added.
        c.undoManager()->removeAllActions();
    }

    // Owns the editor, the views and the undo stack. The raw pointers below own nothing and dangle
    // once an effect or panel is released, which is why tests that expect a release watch it
    // through a QPointer.
    EditController c;
    QWidget *a = nullptr, *b = nullptr, *d = nullptr;
    Filter *fa = nullptr, *fb = nullptr, *fd = nullptr;
};

// Row 0 is dropped on row 2, and a downward move lands behind its target. The stack then holds the
// move and, later, the removal, so the first undo below puts the panel back and the second one
// takes back the move.
TEST_F(ChainOrder, MovingTheFirstOntoTheThirdAndUndoing)
{
    addThree();
    // Row 1 still exists after the move, so NotFound below shows that a move drops the selection
    // even when its index stays in range.
    c.timeline->drag().indexOfSelectedFilter = 1;
    const int renders = c.rerenders();
    c.editor.moveFilterFrom(move(0, 2));

    EXPECT_EQ(c.chainFilters(), (QList<Filter *>{fb, fd, fa}));
    EXPECT_EQ(c.rowFilters(), c.chainFilters());
    EXPECT_EQ(c.panelYs({b, d, a}), (QList<int>{0, 150, 350}));
    EXPECT_EQ(c.subviews(), (QList<QWidget *>{b, d, a}));
    EXPECT_EQ(c.timeline->drag().indexOfSelectedFilter, TimelineView::NotFound);
    EXPECT_EQ(c.documentView()->height(), 450);
    // One move costs exactly one render, although three panels change place.
    EXPECT_EQ(c.rerenders(), renders + 1);

    // Taken out of the column, it writes down the panels now above it, and is put back
    // below them.
    const FilterPanelRecordRef moved = c.panels.panelRecordForView(a);
    // The button is passed here, while other tests pass the panel itself; the editor has to find
    // the panel from either.
    c.editor.removeFilterFrom(c.removeButton(a));
    QList<QWidget *> above;
    for (const FilterPanelViewRow &row : std::as_const(moved->views))
        above.append(row.viewObject);
    EXPECT_EQ(above, (QList<QWidget *>{b, d}));
    // The second row written down is the panel d, with the frame it has in the moved order: y 150
    // and height 200.
    EXPECT_EQ(moved->views.at(1).viewFrame, d->geometry());
    c.undoManager()->undo();
    EXPECT_EQ(c.subviews(), (QList<QWidget *>{b, d, a}));
    EXPECT_EQ(c.panelYs({b, d, a}), (QList<int>{0, 150, 350}));

    c.undoManager()->undo();
    EXPECT_EQ(c.chainFilters(), (QList<Filter *>{fa, fb, fd}));
    EXPECT_EQ(c.panelYs({a, b, d}), (QList<int>{0, 100, 250}));
    // Redo followed by another undo checks that the step can be replayed in both directions and
    // does not rely on the state left by its first run.
    c.undoManager()->redo();
    EXPECT_EQ(c.chainFilters(), (QList<Filter *>{fb, fd, fa}));
    c.undoManager()->undo();
    EXPECT_EQ(c.rowFilters(), (QList<Filter *>{fa, fb, fd}));
}

// An upward move goes in front of its target, the opposite of a downward one. With d (200) first,
// a starts at 200 and b at 200 + 100 = 300.
TEST_F(ChainOrder, MovingUpPutsThePanelBeforeItsTarget)
{
    addThree();
    c.editor.moveFilterFrom(move(2, 0));
    EXPECT_EQ(c.chainFilters(), (QList<Filter *>{fd, fa, fb}));
    EXPECT_EQ(c.panelYs({d, a, b}), (QList<int>{0, 200, 300}));
    c.undoManager()->undo();
    EXPECT_EQ(c.chainFilters(), (QList<Filter *>{fa, fb, fd}));
}

TEST_F(ChainOrder, ATwoEntryPanelMovesWithBothEntriesAndComesBack)
{
    QWidget *curve = c.editor.addFilterFrom(QStringLiteral("EditCurve"));
    a = c.editor.addFilterFrom(QStringLiteral("EditPlain"));
    b = c.editor.addFilterFrom(QStringLiteral("EditPlain"));
    // Four entries from three panels: the companion and the curve at 0 and 1, then the two plain
    // effects at 2 and 3.
    const QList<Filter *> original = c.chainFilters();
    c.undoManager()->removeAllActions();

    // Taking hold of either row of the pair must give the same result: both entries go behind row
    // 3 and keep their order, companion first. Each round undoes its move, so the second starts
    // from the original order.
    for (const QVariantMap &record : {move(0, 3), move(1, 3)}) {
        c.editor.moveFilterFrom(record);
        EXPECT_EQ(c.subviews(), (QList<QWidget *>{a, b, curve}));
        EXPECT_EQ(c.chainFilters(),
                  (QList<Filter *>{c.effectOf(a), c.effectOf(b), original.at(0), original.at(1)}));
        c.undoManager()->undo();
        EXPECT_EQ(c.chainFilters(), original);
        EXPECT_EQ(c.rowFilters(), original);
    }
    // From below, onto either of its rows.
    c.editor.moveFilterFrom(move(3, 1));
    EXPECT_EQ(c.subviews(), (QList<QWidget *>{b, curve, a}));
    c.undoManager()->undo();
    EXPECT_EQ(c.chainFilters(), original);
}

// Whatever an observer of the chain is told, it finds the chain whole: a two-entry panel
// moved, removed and put back never shows one of its entries without the other, and a
// move never shows an entry twice or lost.
TEST_F(ChainOrder, ObserversNeverSeeAPanelsEntriesHalfMovedRemovedOrPutBack)
{
    // The pair fills entries 0 and 1 and the plain effect entry 2, so the chain's size is 3 with
    // the pair and 1 without it.
    QWidget *curve = c.editor.addFilterFrom(QStringLiteral("EditCurve"));
    a = c.editor.addFilterFrom(QStringLiteral("EditPlain"));
    const FilterPanelRecordRef pair = c.panels.panelRecordForView(curve);
    ASSERT_EQ(pair->filters.size(), 2);
    c.undoManager()->removeAllActions();
    QList<ChainChange::EntriesChange> told;
    QStringList broken;
    // The callback looks at the chain at the very moment it is told, not after the operation,
    // because a half-done state would be gone by then. What it captures by reference is declared
    // before the subscription and so outlives it.
    EffectChain::Subscription observer = c.chain.observe([&](const ChainChange &change) {
        if (change.kind != ChainChange::Kind::Entries)
            return;
        told.append(change.entries);
        const QList<FilterEntryRef> entries = c.chain.entries();
        // Counts both entries together: 0 means the panel is out, 2 means it is in, and 1 means it
        // was split. A sum of 2 could also come from one entry listed twice, which the loop below
        // catches.
        const qsizetype pairShown = entries.count(pair->filters.at(0)) + entries.count(pair->filters.at(1));
        if (pairShown != 0 && pairShown != 2)
            broken << QStringLiteral("one entry of the pair without the other");
        for (const FilterEntryRef &entry : entries) {
            if (entries.count(entry) != 1)
                broken << QStringLiteral("an entry twice");
        }
    });

    c.editor.moveFilterFrom(move(0, 2));
    // The move has to arrive as a single reordering. A removal followed by an insertion would give
    // other notices and show the chain without the pair in between.
    EXPECT_EQ(told, (QList<ChainChange::EntriesChange>{ChainChange::EntriesChange::Reordered}));
    EXPECT_EQ(c.chain.entries().size(), 3);
    testenv::spin();
    c.editor.removeFilterFrom(c.removeButton(curve));
    EXPECT_EQ(c.chain.entries().size(), 1);
    testenv::spin();
    c.undoManager()->undo();
    EXPECT_EQ(c.chain.entries().size(), 3);
    // The two removals are told one by one, yet at the first of them both entries must already be
    // gone, or the callback would count 1.
    EXPECT_EQ(told.size(), 4) << "the move, the pair's two removals and the putting back";
    EXPECT_TRUE(broken.isEmpty()) << broken.join(QStringLiteral(", ")).toStdString();
}

TEST_F(ChainOrder, MovesThatNameOnePanelOrNoRowChangeNothing)
{
    c.editor.addFilterFrom(QStringLiteral("EditCurve"));
    c.editor.addFilterFrom(QStringLiteral("EditPlain"));
    const QList<Filter *> original = c.chainFilters();
    c.undoManager()->removeAllActions();
    const int renders = c.rerenders();
    // In turn: the pair's first row onto its second and back, a row onto itself, a target one past
    // the last row (2), a source before the first, and a record with neither key. An absent key
    // must not pass for row 0.
    for (const QVariantMap &record : {move(0, 1), move(1, 0), move(2, 2), move(0, 3), move(-1, 2), QVariantMap()}) {
        c.editor.moveFilterFrom(record);
        EXPECT_EQ(c.chainFilters(), original);
    }
    EXPECT_FALSE(c.undoManager()->canUndo());
    // Reading the count runs the event loop first, so a render that was merely queued by one of
    // the moves would be noticed too.
    EXPECT_EQ(c.rerenders(), renders);
}

// The editor reads the new mode from the button's checked state, so the state is set before each
// call. The button's text and the rows' flag have to change together.
TEST_F(ChainOrder, TheReorderToggleSwitchesTheRowsMode)
{
    QPushButton toggle(QStringLiteral("Reorder"));
    toggle.setCheckable(true);
    toggle.setChecked(true);
    c.editor.activeReorderingFiltersFrom(&toggle);
    EXPECT_EQ(toggle.text(), QStringLiteral("Move"));
    EXPECT_TRUE(c.times->isReordering);
    toggle.setChecked(false);
    c.editor.activeReorderingFiltersFrom(&toggle);
    EXPECT_EQ(toggle.text(), QStringLiteral("Reorder"));
    EXPECT_FALSE(c.times->isReordering);
}

TEST_F(ChainOrder, RemovingClosesTheGapScrollsToTheTopAndClearsAStaleSelection)
{
    addThree();
    // A scroll bar clamps its value to its range, so the range is widened by hand to let 120
    // stick.
    c.column->verticalScrollBar()->setRange(0, 1000);
    c.column->verticalScrollBar()->setValue(120);
    // Index 2 is the last of three rows. After the removal rows 0 and 1 remain, so the index
    // points at nothing and has to be cleared.
    c.timeline->drag().indexOfSelectedFilter = 2;

    c.removeButton(b)->click();
    EXPECT_EQ(c.chainFilters(), (QList<Filter *>{fa, fd}));
    EXPECT_EQ(c.rowFilters(), (QList<Filter *>{fa, fd}));
    EXPECT_EQ(c.panelYs({a, d}), (QList<int>{0, 100}));
    EXPECT_EQ(c.subviews(), (QList<QWidget *>{a, d}));
    EXPECT_EQ(c.documentView()->height(), 300);
    EXPECT_EQ(c.timeline->drag().indexOfSelectedFilter, TimelineView::NotFound);
    // The removed effect is not destroyed: the chain keeps it together with its panel for undo.
    ASSERT_EQ(c.chain.undoFilters().size(), 1);
    EXPECT_EQ(c.chain.undoFilters().first().undoFiltersCIFilter.get(), fb);
    EXPECT_EQ(c.chain.undoFilters().first().undoFiltersView, b);
    // The scroll position is read after the event loop has run, so the scroll may be queued until
    // the column has its new height.
    testenv::spin();
    EXPECT_EQ(c.column->verticalScrollBar()->value(), 0);

    // Removing d leaves one row, for which index 0 is still valid, so the selection stays.
    // Removing a leaves no row and clears it.
    c.timeline->drag().indexOfSelectedFilter = 0;
    c.removeButton(d)->click();
    EXPECT_EQ(c.timeline->drag().indexOfSelectedFilter, 0);
    c.removeButton(a)->click();
    EXPECT_TRUE(c.chainFilters().isEmpty());
    EXPECT_FALSE(c.times->filterTimesViewHasFilter);
    EXPECT_EQ(c.timeline->drag().indexOfSelectedFilter, TimelineView::NotFound);
    EXPECT_EQ(c.documentView()->height(), 0);
}

TEST_F(ChainOrder, TheFaceDetectorGoesWithTheLastFaceEffect)
{
    QWidget *one = c.editor.addFilterFrom(QStringLiteral("EditFace"));
    QWidget *two = c.editor.addFilterFrom(QStringLiteral("EditFace"));
    // A backend that finds no faces is enough here, since the test asks only whether the pipeline
    // still holds a detector. Two face effects share it, so the first removal must leave it in
    // place.
    c.engine.previewPipeline().detector = Detector::detectorWithBackend([](const QImage &, bool) { return QList<QRect>(); }, nullptr);
    ASSERT_TRUE(c.engine.previewPipeline().detector);
    c.editor.removeFilterFrom(one);
    EXPECT_TRUE(c.engine.previewPipeline().detector);
    c.editor.removeFilterFrom(two);
    EXPECT_FALSE(c.engine.previewPipeline().detector);
}

TEST_F(ChainOrder, ARemovalThatCannotBeUndoneReleasesTheEffectAndItsKeyframes)
{
    addThree();
    // Raw pointers cannot tell whether their object still lives; these guarded ones turn null when
    // the effect and the panel are destroyed.
    QPointer<Filter> gone(fb);
    QPointer<QWidget> panel(b);
    // One key frame for a and two for b, at 0 and 1 second: a single one left proves that both of
    // b's went.
    c.chain.setKeyFrames({keyFrame(fa), keyFrame(fb), keyFrame(fb, 1)}, nullptr);
    // While undo is paused the removal records no step, so nothing keeps the effect alive for a
    // return and it must be released at once.
    c.chain.setPauseUndoRedo(true);
    c.editor.removeFilterFrom(c.removeButton(b));
    c.chain.setPauseUndoRedo(false);

    EXPECT_FALSE(c.undoManager()->canUndo());
    EXPECT_TRUE(c.chain.undoFilters().isEmpty());
    ASSERT_EQ(c.chain.filterKeyFrames().size(), 1);
    EXPECT_EQ(c.chain.filterKeyFrames().first()->filterKeyFrameFilter.data(), fa);
    EXPECT_FALSE(gone);
    // The panel's deletion is deferred and no event loop is running, so the pending deletion is
    // delivered by hand before the check. The effect was already gone without it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(panel);
}

TEST_F(ChainOrder, ADroppedUndoStepReleasesTheEffectAndItsKeyframes)
{
    addThree();
    QPointer<Filter> gone(fb);
    QPointer<QWidget> panel(b);
    c.chain.setKeyFrames({keyFrame(fb)}, nullptr);
    c.editor.removeFilterFrom(c.removeButton(b));
    ASSERT_TRUE(gone);
    ASSERT_EQ(c.chain.filterKeyFrames().size(), 1); // undo may still bring it back

    // The undo step was the last thing keeping effect, panel and key frames for a return, so
    // dropping the step has to release all three.
    c.undoManager()->removeAllActions();
    EXPECT_FALSE(gone);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(panel);
    EXPECT_TRUE(c.chain.undoFilters().isEmpty());
    EXPECT_TRUE(c.chain.filterKeyFrames().isEmpty());

    // A removal undone and redone keeps what it brought back.
    c.editor.removeFilterFrom(c.removeButton(a));
    // The key frame is set while its effect is out of the chain. Undo must bring the effect back
    // to the front without clearing the key frame as it would for a dropped step.
    c.chain.setKeyFrames({keyFrame(fa)}, nullptr);
    c.undoManager()->undo();
    EXPECT_EQ(c.chain.filterKeyFrames().size(), 1);
    EXPECT_EQ(c.chainFilters().first(), fa);
}

// As the window closes: the chain and its panels' records, an effect removed and kept for
// undo with its keyframes, the undo stack, the drawing context and the presets group go.
TEST_F(ChainOrder, ReleasingTheChainLetsGoOfTheRemovedEffectsAndTheUndoStack)
{
    addThree();
    QPointer<Filter> removed(fb);
    c.chain.setKeyFrames({keyFrame(fb)}, nullptr);
    c.editor.removeFilterFrom(c.removeButton(b));
    // The drawing layer and the presets group are made so that the release has something to let go
    // of; the assertions below confirm the starting state, as empty members would prove nothing.
    c.editor.createCGLayerWithSize(16, 16);
    c.chain.presetsGroup() = DispatchGroup::create();
    ASSERT_TRUE(removed);
    ASSERT_EQ(c.chain.undoFilters().size(), 1);
    ASSERT_TRUE(c.undoManager()->canUndo());
    ASSERT_EQ(c.panels.panelRecords().size(), 2);
    ASSERT_TRUE(c.chain.cgLayer());

    c.editor.releaseChain();
    EXPECT_FALSE(c.chain.objectValues().allFilters);
    EXPECT_TRUE(c.panels.panelRecords().isEmpty());
    EXPECT_TRUE(c.chain.undoFilters().isEmpty());
    EXPECT_TRUE(c.chain.filterKeyFrames().isEmpty());
    EXPECT_FALSE(c.undoManager()->canUndo());
    EXPECT_FALSE(removed);
    EXPECT_FALSE(c.chain.cgLayer());
    EXPECT_FALSE(c.chain.presetsGroup());

    c.editor.releaseChain(); // twice is harmless
    EXPECT_FALSE(c.undoManager()->canUndo());
}

// The checked button reads "Pause" and stands for an active effect; unchecked it reads "Activate".
// Button, entry state and sound must change together on click, undo and redo: pausing mutes the
// effect once, and undoing that updates its audio mix once.
TEST_F(ChainOrder, PausingWhilePlayingRendersMutesAndUndoes)
{
    QWidget *music = c.editor.addFilterFrom(QStringLiteral("EditMusic"));
    EditEffect *effect = c.effectOf(music);
    c.undoManager()->removeAllActions();
    // This is what the controller's isPlaying() answers; no player is actually running.
    c.playing = true;
    const int renders = c.rerenders();

    QAbstractButton *pause = c.pauseButton(music);
    pause->click();
    EXPECT_EQ(pause->text(), QStringLiteral("Activate"));
    EXPECT_FALSE(c.chain.objectValues().allFilters->first()->filterState);
    EXPECT_EQ(effect->mutes, 1);
    EXPECT_EQ(c.rerenders(), renders + 1);

    c.undoManager()->undo();
    EXPECT_EQ(pause->text(), QStringLiteral("Pause"));
    EXPECT_TRUE(pause->isChecked());
    EXPECT_TRUE(c.chain.objectValues().allFilters->first()->filterState);
    EXPECT_EQ(effect->mixUpdates, 1);
    c.undoManager()->redo();
    EXPECT_EQ(pause->text(), QStringLiteral("Activate"));
    EXPECT_FALSE(c.chain.objectValues().allFilters->first()->filterState);

    // Both entries of a companion pair follow the one button.
    QWidget *curve = c.editor.addFilterFrom(QStringLiteral("EditCurve"));
    c.pauseButton(curve)->click();
    for (const FilterEntryRef &entry : c.panels.panelRecordForView(curve)->filters)
        EXPECT_FALSE(entry->filterState);
}

TEST_F(ChainOrder, TheTiltShiftBandFollowsPauseAndRemoval)
{
    QWidget *panel = c.editor.addFilterFrom(QStringLiteral("EditTiltShift"));
    EditEffect *effect = c.effectOf(panel);
    // The layer starts without a parent, and its parent tells whether the band is shown: the video
    // view when it is, none when it is hidden.
    effect->layer = new QWidget;
    c.pauseButton(panel)->click();
    EXPECT_EQ(effect->layer->parent(), nullptr);
    c.pauseButton(panel)->click();
    EXPECT_EQ(effect->layer->parent(), c.video.get());
    // Switching the effect on again updates the layer with its values applied, which adds true.
    // Undoing the removal adds false: the layer returns to the view without its values being
    // applied again.
    EXPECT_EQ(effect->layerUpdates, QList<bool>{true});
    testenv::spin();
    c.editor.removeFilterFrom(panel);
    EXPECT_EQ(effect->layer->parent(), nullptr);
    c.undoManager()->undo();
    EXPECT_EQ(effect->layer->parent(), c.video.get());
    EXPECT_EQ(effect->layerUpdates, (QList<bool>{true, false}));
}

// The clipboards belong to the windows: the windows' own controllers take each other's.
TEST_F(ChainOrder, ClipboardsFollowTheOtherWindowsOnly)
{
    GLVideoController window, otherWindow;
    VideoCompositionController composition, otherComposition;
    window.outlets().videoCompositionController = &composition;
    otherWindow.outlets().videoCompositionController = &otherComposition;
    otherComposition.clipboard().setPasteboardVideoImages({QVariant::fromValue(ClipFixtures::clipWithPart(2.0, 1.0))});
    otherComposition.clipboard().setPasteboardVideoFilters({QVariantMap{{QStringLiteral("filterPasteboardName"), QStringLiteral("x")}}});
    // Three entries against the other window's one: a size of 1 after the sync shows that the list
    // was replaced, as appending would give 4.
    composition.clipboard().setPasteboardVideoImages({1, 2, 3});

    window.synchronizePasteboardVideo(&otherWindow);
    window.synchronizePasteboardFilter(&otherWindow);
    EXPECT_EQ(composition.clipboard().pasteboardVideoImages().size(), 1);
    EXPECT_EQ(composition.clipboard().pasteboardVideoFilters(), otherComposition.clipboard().pasteboardVideoFilters());

    // Its own post changes nothing; neither does a post from something that is no window.
    composition.clipboard().setPasteboardVideoImages({7});
    window.synchronizePasteboardVideo(&window);
    QObject stranger;
    window.synchronizePasteboardVideo(&stranger);
    EXPECT_EQ(composition.clipboard().pasteboardVideoImages(), QVariantList{7});
}

} // namespace
