// Naming what was drawn, renaming and removing it, the pop-ups that list it, and the start of
// the tracking once an object is named.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>

#include "DrawingBench.h"
#include "FakeMaskEffect.h"
#include "controls/Popover.h"
#include "model/FilterEntry.h"

namespace {

// Draws a record of `kind` and names it `typed` through its popover, closed by Return in
// its field or, `byReturn` false, by a click elsewhere.
struct NamingBench : DrawingBench
{
    void drawMask(const QString &typed, bool byReturn = true)
    {
        chain.masksArray().append(std::make_shared<MaskRecord>());
        controls().maskTextField->clear();
        editor.showMaskPopoverAfterDraw();
        controls().maskTextField->setText(typed);
        if (byReturn)
            emit controls().maskTextField->returnPressed();
        else
            controls().maskNamePopover->hide();
    }
    void drawPath(const QString &typed)
    {
        chain.pathsArray().append(std::make_shared<PathRecord>());
        controls().pathTextField->clear();
        editor.showPathPopoverAfterDraw();
        controls().pathTextField->setText(typed);
        controls().pathNamePopover->hide();
    }
    QStringList maskNames() const
    {
        QStringList names;
        for (const MaskRecordRef &mask : std::as_const(const_cast<EffectChain &>(chain).masksArray()))
            names.append(mask->name());
        return names;
    }
    QStringList pathNames() const
    {
        QStringList names;
        for (const PathRecordRef &path : std::as_const(const_cast<EffectChain &>(chain).pathsArray()))
            names.append(path->name());
        return names;
    }
    std::shared_ptr<FakeMaskEffect> addMaskEffect()
    {
        auto effect = std::make_shared<FakeMaskEffect>();
        auto entry = std::make_shared<FilterEntry>();
        entry->filterObject = effect;
        chain.appendEntry(entry);
        return effect;
    }
    // The user's pick of the item titled exactly `title`.
    void select(QComboBox *popUp, const QString &title) { popUp->setCurrentIndex(popUp->findText(title)); }
};

} // namespace

TEST(Naming, DefaultNamesCountTheListAndClashesIgnoringCaseGetANumber)
{
    NamingBench b;
    b.drawMask(QString());
    b.drawMask(QString());
    EXPECT_EQ(b.maskNames(), (QStringList{"Mask 1", "Mask 2"}));
    // Mask 1 removed, the next unnamed mask is proposed as Mask 2 and ends as Mask 2 2.
    b.select(b.controls().masksPopUpButton, QStringLiteral("Mask 1"));
    b.editor.removeMaskFrom(nullptr);
    b.drawMask(QString(), false);
    EXPECT_EQ(b.maskNames(), (QStringList{"Mask 2", "Mask 2 2"}));
    b.drawMask(QStringLiteral("mask 2"));
    // A pass past Mask 2 and one past Mask 2 2.
    EXPECT_EQ(b.maskNames().last(), QStringLiteral("mask 2 2 3"));
    // Suffixes pile up: beside A and A 2, A becomes A 2 3.
    b.drawPath(QStringLiteral("A"));
    b.drawPath(QStringLiteral("A 2"));
    b.drawPath(QStringLiteral("a"));
    EXPECT_EQ(b.pathNames(), (QStringList{"A", "A 2", "a 2 3"}));
    // The pop-up lists them all, the newest selected, enabled.
    QComboBox *paths = b.controls().pathsPopUpButton;
    EXPECT_EQ(paths->count(), 3);
    EXPECT_EQ(paths->currentText(), QStringLiteral("a 2 3"));
    EXPECT_TRUE(paths->isEnabled());
}

TEST(Naming, APopoverAfterDrawingNamesHoweverItClosesARenameOnlyThroughItsField)
{
    NamingBench b;
    b.drawPath(QStringLiteral("Walk"));
    b.drawPath(QStringLiteral("Run"));
    // Renaming the selected one; closing the popover otherwise leaves the name.
    b.select(b.controls().pathsPopUpButton, QStringLiteral("Walk"));
    b.editor.showPathPopoverForRename();
    EXPECT_EQ(b.controls().pathTextField->text(), QStringLiteral("Walk"));
    EXPECT_TRUE(b.editor.ignorePopoverDidClose());
    b.controls().pathTextField->setText(QStringLiteral("Stroll"));
    b.controls().pathNamePopover->hide();
    EXPECT_EQ(b.pathNames(), (QStringList{"Walk", "Run"}));
    EXPECT_FALSE(b.editor.ignorePopoverDidClose());
    // Through the field: renamed, unique among the others, the popover closed.
    b.editor.showPathPopoverForRename();
    b.controls().pathTextField->setText(QStringLiteral("run"));
    emit b.controls().pathTextField->returnPressed();
    EXPECT_EQ(b.pathNames(), (QStringList{"run 2", "Run"}));
    EXPECT_FALSE(b.controls().pathNamePopover->isShown());
    // An empty name is taken as it is.
    b.select(b.controls().pathsPopUpButton, QStringLiteral("Run"));
    b.editor.showPathPopoverForRename();
    b.controls().pathTextField->clear();
    emit b.controls().pathTextField->returnPressed();
    EXPECT_EQ(b.pathNames(), (QStringList{"run 2", ""}));
}

TEST(Naming, RenameAndRemovalActOnTheLaterOfTwoEqualNames)
{
    NamingBench b;
    b.chain.pathsArray() = {std::make_shared<PathRecord>(), std::make_shared<PathRecord>(), std::make_shared<PathRecord>()};
    b.chain.pathsArray()[0]->pathName = QStringLiteral("Twin");
    b.chain.pathsArray()[1]->pathName = QStringLiteral("Other");
    b.chain.pathsArray()[2]->pathName = QStringLiteral("twin");
    const PathRecordRef later = b.chain.pathsArray()[2];
    b.editor.updatePathPopUpMenu();
    b.select(b.controls().pathsPopUpButton, QStringLiteral("Twin"));
    b.editor.showPathPopoverForRename();
    b.controls().pathTextField->setText(QStringLiteral("Third"));
    emit b.controls().pathTextField->returnPressed();
    EXPECT_EQ(b.pathNames(), (QStringList{"Twin", "Other", "Third"}));
    // Removing a path has no undo and leaves the effects that follow it with it.
    FakePathEffect follower;
    follower.setCurrentPath(later);
    b.editor.updatePathPopUpMenu();
    b.select(b.controls().pathsPopUpButton, QStringLiteral("Third"));
    b.editor.removePathFrom(nullptr);
    EXPECT_EQ(b.pathNames(), (QStringList{"Twin", "Other"}));
    EXPECT_EQ(follower.currentPath(), later);
    EXPECT_FALSE(b.undo.canUndo());
    EXPECT_EQ(b.controls().pathsPopUpButton->count(), 2);
    b.select(b.controls().pathsPopUpButton, QStringLiteral("Twin"));
    b.editor.removePathFrom(nullptr);
    b.editor.removePathFrom(nullptr);
    EXPECT_TRUE(b.pathNames().isEmpty());
    EXPECT_EQ(b.controls().pathsPopUpButton->itemText(0), QStringLiteral("No paths"));
    EXPECT_FALSE(b.controls().pathsPopUpButton->isEnabled());
}

TEST(Naming, TheMaskEffectsMenusFollowAndARemovalUndoesInPlace)
{
    NamingBench b;
    auto shows = b.addMaskEffect();
    auto other = b.addMaskEffect();
    b.drawMask(QStringLiteral("Face"));
    b.drawMask(QStringLiteral("Sky"));
    b.drawMask(QStringLiteral("Hand"));
    EXPECT_EQ(shows->popUp.titles, (QStringList{"No mask", "Face", "Sky", "Hand"}));
    const MaskRecordRef sky = b.chain.masksArray().at(1);
    shows->setCurrentMask(sky);
    shows->popUp.selectItemAtIndex(2);
    other->setCurrentMask(b.chain.masksArray().at(2));
    other->popUp.selectItemAtIndex(3);
    // A rename keeps each menu's selected place.
    b.select(b.controls().masksPopUpButton, QStringLiteral("Face"));
    b.editor.showMaskPopoverForRename();
    b.controls().maskTextField->setText(QStringLiteral("Head"));
    emit b.controls().maskTextField->returnPressed();
    EXPECT_EQ(shows->popUp.titles, (QStringList{"No mask", "Head", "Sky", "Hand"}));
    EXPECT_EQ(shows->popUp.selected, 2);

    const int rendersBefore = b.preview.staticUpdates;
    b.select(b.controls().masksPopUpButton, QStringLiteral("Sky"));
    b.editor.removeMaskFrom(nullptr);
    EXPECT_EQ(b.maskNames(), (QStringList{"Head", "Hand"}));
    EXPECT_EQ(shows->currentMask(), nullptr);
    EXPECT_EQ(shows->popUp.selected, 0);
    EXPECT_EQ(shows->redraws, 1);
    EXPECT_EQ(other->currentMask(), b.chain.masksArray().at(1));
    EXPECT_EQ(other->popUp.selected, 2);
    EXPECT_EQ(b.preview.staticUpdates, rendersBefore + 1);

    // Undo puts the very record back at its place, the effect showing it again.
    b.undo.undo();
    EXPECT_EQ(b.maskNames(), (QStringList{"Head", "Sky", "Hand"}));
    EXPECT_EQ(b.chain.masksArray().at(1), sky);
    EXPECT_EQ(shows->currentMask(), sky);
    EXPECT_EQ(shows->popUp.selected, 2);
    EXPECT_EQ(shows->popUp.titles, (QStringList{"No mask", "Head", "Sky", "Hand"}));
    EXPECT_EQ(other->popUp.selected, 3);
    EXPECT_EQ(b.controls().masksPopUpButton->count(), 3);
    // Redo takes it out again, and so on.
    b.undo.redo();
    EXPECT_EQ(b.maskNames(), (QStringList{"Head", "Hand"}));
    EXPECT_EQ(shows->currentMask(), nullptr);
    b.undo.undo();
    EXPECT_EQ(shows->currentMask(), sky);
}

TEST(Naming, ClosingTheObjectPopoverStartsTrackingOrTakesThePathBack)
{
    for (bool found : {true, false}) {
        NamingBench b;
        b.preview.held = PixelBuffer::create(32, 32, kCVPixelFormatType_32BGRA);
        b.preview.time = MediaTime::makeWithSeconds(2, 600);
        auto box = std::make_shared<TrackingRecord>();
        box->pathPercentPoints = {QPointF(0.5, 0.5)};
        // A tolerance of 1 refuses even the box as it was placed.
        box->trackingTolerance = found ? 0.5f : 1.0f;
        ASSERT_TRUE(b.editor.tracking().addTrackingRequestWithInfo(*box));
        b.chain.trackingArray().append(box);
        b.editor.showTrackingPopoverAfterDraw();
        // A click elsewhere closes it, and names the object all the same.
        b.controls().trackingNamePopover->hide();
        EXPECT_TRUE(b.chain.trackingArray().isEmpty());
        EXPECT_EQ(b.editor.tracking().isRecordingFrameTracking(), found);
        EXPECT_EQ(b.preview.clock.isPlaying(), found);
        if (found) {
            ASSERT_EQ(b.chain.pathsArray().size(), 1);
            const PathRecordRef path = b.chain.pathsArray().front();
            EXPECT_EQ(path->name(), QStringLiteral("Object 1"));
            EXPECT_EQ(path->pathPercentPoints.size(), 1);
            EXPECT_EQ(path->pathProposedTime, MediaTime::makeWithSeconds(2, 600));
        } else {
            EXPECT_TRUE(b.chain.pathsArray().isEmpty());
            EXPECT_TRUE(b.editor.tracking().trackingRequests().isEmpty());
        }
    }
}
