// The clip edits: the number-field edit of each field (accepted, refused, unchanged,
// unparsable, undo and redo), the timeline's trims and reset, transition and fade durations
// and kinds against the built tables, and the names of clips and markers.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include "FakeTimeline.h"
#include "StripFixture.h"
#include "composition/GLVideoLayerInstruction.h"
#include "composition/TimelineClipState.h"

namespace {

// A strip of `n` clips with the edit popovers built and clip 0 chosen, so an action sent from a
// field edits clip 0 until a test chooses another.
struct EditWindow : StripFixture
{
    explicit EditWindow(int n) : StripFixture(n)
    {
        clips.popovers().buildEditPopovers(&window);
        clips.setIndexOfMenuItem(0);
        // Start 2, end 8 and duration 10 leave room on both sides of each limit: a start of 0 or
        // an end of 10 fits, a start of 8 or an end of 10.5 does not. Speed 1 makes a typed "1" an
        // unchanged value. Writing the members directly registers no undo step, so the history
        // holds only what a test does.
        VideoImage &c = *clip(0);
        c.startTime = 2;
        c.endTime = 8;
        c.duration = 10;
        c.scaleFactor = 1;
    }
    // Types `text` into `field` and sends its action as Return would.
    void type(QLineEdit *field, const QString &text, void (ClipEdits::*action)(const QVariant &))
    {
        // `setText` does not emit the line edit's return or editing-finished signals, so the
        // action has to be called by hand, with the field as its sender wrapped in a QVariant.
        field->setText(text);
        (clips.edits().*action)(QVariant::fromValue<QObject *>(field));
        // Ending the turn makes each typed edit an undo step of its own; the tests that type twice
        // and then undo once rely on it.
        endTurn();
    }
    QWidget window;
};

using Action = void (ClipEdits::*)(const QVariant &);

} // namespace

// Runs one typed edit per row on clip 0. The rows fix the limits: the start must stay below the
// end, the end may equal the duration but not the start, and speed runs from 1/32 to 32 with both
// ends allowed. A transition of 500 is accepted on a 10 second clip, so its length is not held to
// the clip's.
TEST(ClipEdits, NumberFieldsAcceptTheirRangeAndRefuseTheRest)
{
    const struct
    {
        const char *what;
        // A pointer to the getter and not to a field, because each row builds its own window and
        // its fields do not exist yet when the table is written.
        QLineEdit *(CompositionPopovers::*field)() const;
        Action action;
        double VideoImage::*value;
        QString typed;
        // For a refused row this is the value from `EditWindow`, for example 2 after typing a
        // start of 8. The accepted numbers, such as 0.03125 and 1.5, are exact in binary, so they
        // can be compared without a tolerance.
        double stored; // what the clip holds afterwards
        // An accepted edit means one rebuild and one undo step. Retyping the present value counts
        // as not accepted and must cause neither.
        bool accepted;
    } cases[] = {
        {"start 0", &CompositionPopovers::startTimeTextField, &ClipEdits::updateStartTimeFrom,
         &VideoImage::startTime, "0", 0, true},
        {"start at the end", &CompositionPopovers::startTimeTextField,
         &ClipEdits::updateStartTimeFrom, &VideoImage::startTime, "8", 2, false},
        {"end at the duration", &CompositionPopovers::endTimeTextField, &ClipEdits::updateEndTimeFrom,
         &VideoImage::endTime, "10", 10, true},
        {"end past the duration", &CompositionPopovers::endTimeTextField,
         &ClipEdits::updateEndTimeFrom, &VideoImage::endTime, "10.5", 8, false},
        {"end at the start", &CompositionPopovers::endTimeTextField, &ClipEdits::updateEndTimeFrom,
         &VideoImage::endTime, "2", 8, false},
        {"speed 32", &CompositionPopovers::scaleTextField, &ClipEdits::updateScaleFactorFrom,
         &VideoImage::scaleFactor, "32", 32, true},
        {"speed 1/32", &CompositionPopovers::scaleTextField, &ClipEdits::updateScaleFactorFrom,
         &VideoImage::scaleFactor, "0.03125", 0.03125, true},
        {"speed 0.03", &CompositionPopovers::scaleTextField, &ClipEdits::updateScaleFactorFrom,
         &VideoImage::scaleFactor, "0.03", 1, false},
        {"speed 33", &CompositionPopovers::scaleTextField, &ClipEdits::updateScaleFactorFrom,
         &VideoImage::scaleFactor, "33", 1, false},
        {"speed unchanged", &CompositionPopovers::scaleTextField,
         &ClipEdits::updateScaleFactorFrom, &VideoImage::scaleFactor, "1", 1, false},
        {"speed unparsable", &CompositionPopovers::scaleTextField,
         &ClipEdits::updateScaleFactorFrom, &VideoImage::scaleFactor, "fast", 1, false},
        {"transition long", &CompositionPopovers::transitionEndTimeTextField,
         &ClipEdits::updateTransitionEndTimeFrom, &VideoImage::transitionEndDuration, "500", 500, true},
        {"transition start", &CompositionPopovers::transitionStartTimeTextField,
         &ClipEdits::updateTransitionStartTimeFrom, &VideoImage::transitionStartDuration, "1.5", 1.5,
         true},
        {"fade-in", &CompositionPopovers::fadeInOutTimeTextField,
         &ClipEdits::updateFadeInOutTransitionFrom, &VideoImage::transitionFadeInDuration, "3", 3, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A new window for each row starts the rebuild count and the undo history from nothing, so
        // no row depends on the one before it.
        EditWindow w(2);
        QLineEdit *field = (w.clips.popovers().*(c.field))();
        // Read before typing, since this is the value that each undo has to bring back to both the
        // clip and the field.
        const double before = (*w.clip(0)).*(c.value);
        w.type(field, c.typed, c.action);
        EXPECT_EQ((*w.clip(0)).*(c.value), c.stored);
        EXPECT_EQ(w.host->rebuilds, c.accepted ? 1 : 0);
        EXPECT_EQ(w.undo.canUndo(), c.accepted);
        if (!c.accepted) {
            // The field shows the clip's value again, rendered by the formatter.
            EXPECT_EQ(field->text(), CompositionPopovers::formattedNumber(c.stored));
            continue;
        }
        // The second round shows that undo and redo keep registering each other; a redo that left
        // no step behind would pass the first round and fail here.
        for (int round = 0; round < 2; ++round) {
            w.undo.undo();
            EXPECT_EQ((*w.clip(0)).*(c.value), before);
            EXPECT_EQ(field->text(), CompositionPopovers::formattedNumber(before));
            w.undo.redo();
            EXPECT_EQ((*w.clip(0)).*(c.value), c.stored);
        }
        // One rebuild for the typed edit and one for each undo and redo: 1 + 2 x 2 = 5.
        EXPECT_EQ(w.host->rebuilds, 5);
    }
}

TEST(ClipEdits, LabelsFollowOnlyForThePopoversClipAndTypedValuesStayWhole)
{
    EditWindow w(2);
    w.type(w.clips.popovers().startTimeTextField(), "3.4567", &ClipEdits::updateStartTimeFrom);
    EXPECT_EQ(w.clip(0)->startTime, 3.4567);
    // The label shows the trimmed length, 8 - 3.4567 = 4.5433, cut to two decimals, while the clip
    // above keeps all four typed decimals.
    EXPECT_EQ(w.clips.popovers().durationLabel()->text(), "4.54 / 10.00 s");
    w.type(w.clips.popovers().scaleTextField(), "2", &ClipEdits::updateScaleFactorFrom);
    EXPECT_EQ(w.clips.popovers().scaleLabel()->text(), "Speed: 2.00 x");
    // The popover moves to clip 1: undoing clip 0's speed leaves the field and label alone.
    w.clips.setIndexOfMenuItem(1);
    // A marker text that neither clip's speed explains: if the undo wrote to the field, the "7"
    // would be gone.
    w.clips.popovers().scaleTextField()->setText("7");
    w.undo.undo();
    EXPECT_EQ(w.clip(0)->scaleFactor, 1);
    EXPECT_EQ(w.clips.popovers().scaleTextField()->text(), "7");
    EXPECT_EQ(w.clips.popovers().scaleLabel()->text(), "Speed: 2.00 x");
    // An edit with no clip chosen does nothing.
    w.clips.setIndexOfMenuItem(VideoCompositionController::NotFound);
    w.type(w.clips.popovers().scaleTextField(), "3", &ClipEdits::updateScaleFactorFrom);
    // The start edit, the speed edit and the undo make three; the edit without a chosen clip adds
    // none.
    EXPECT_EQ(w.host->rebuilds, 3);
}

// Fade-in and fade-out share one text field, and the chosen type decides which duration an edit
// writes. Undo must restore the right duration whichever type shows, but may touch the field only
// when it shows that same type.
TEST(ClipEdits, UndoingAFadeInWhileTheFadeOutShowsLeavesTheField)
{
    EditWindow w(1);
    // Type 0 is the fade-in, so the "2" typed next goes to `transitionFadeInDuration`.
    w.clips.popovers().setFadeInOutType(0);
    w.type(w.clips.popovers().fadeInOutTimeTextField(), "2", &ClipEdits::updateFadeInOutTransitionFrom);
    // Switching to the fade-out refills the shared field with that duration, still 0, and sends
    // the next edit there.
    w.clips.popovers().popoverFadeOut(nullptr);
    EXPECT_EQ(w.clips.popovers().fadeInOutTimeTextField()->text(), "0");
    w.type(w.clips.popovers().fadeInOutTimeTextField(), "1", &ClipEdits::updateFadeInOutTransitionFrom);
    // Takes back the fade-out, the later of the two steps. Its type is showing, so the field
    // follows to "0".
    w.undo.undo();
    EXPECT_EQ(w.clip(0)->transitionFadeOutDuration, 0);
    EXPECT_EQ(w.clips.popovers().fadeInOutTimeTextField()->text(), "0");
    // A marker text again: the next undo changes the fade-in while the fade-out shows, so "9" has
    // to survive it.
    w.clips.popovers().fadeInOutTimeTextField()->setText("9");
    w.undo.undo();
    EXPECT_EQ(w.clip(0)->transitionFadeInDuration, 0);
    EXPECT_EQ(w.clips.popovers().fadeInOutTimeTextField()->text(), "9");
    // Redo replays a single step, the fade-in, so the fade-out stays at 0.
    w.undo.redo();
    EXPECT_EQ(w.clip(0)->transitionFadeInDuration, 2);
    EXPECT_EQ(w.clip(0)->transitionFadeOutDuration, 0);
}

// A change of transition kind takes the cheapest route that keeps the picture right: swap the kind
// in the built tables when they hold this clip's transition, rebuild when they do not, and only
// store it when the transition has no length.
TEST(ClipEdits, KindEditsReplaceBuiltEntriesRebuildOrOnlyStore)
{
    // The loop tests only for `EntryBuilt`, which ties the first entry to clip 0. The other two
    // both tie it to clip 1 and are told apart by the row's layer count.
    enum Built { NoTables, EntryBuilt, OtherEntry };
    const struct
    {
        const char *what;
        int layers;
        Built built;
        double duration;
        int rebuilds;
        // The kind expected in the first entry after the edit: 9 where it was replaced, 4 where
        // the duration of 0 left the tables alone.
        quint64 inTable;
    } cases[] = {
        {"built: replaced in place", 2, EntryBuilt, 1, 0, 9},
        {"tables without it: rebuilt", 2, OtherEntry, 1, 1, 4},
        {"no transition layer: rebuilt", 1, NoTables, 1, 1, 0},
        {"duration 0: stored only", 2, EntryBuilt, 0, 0, 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EditWindow w(2);
        w.clip(0)->transitionEndDuration = c.duration;
        // Clip and table entries all start at kind 4, so a 9 found later can only come from the
        // edit.
        w.clip(0)->transitionType = 4;
        auto instruction = GLVideoLayerInstruction::layerInstruction();
        auto tables = std::make_shared<TransitionTables>();
        TransitionTableEntry entry;
        entry.type = 4;
        // An entry knows its clip through a weak reference, so the tables do not keep a clip
        // alive.
        entry.clip = c.built == EntryBuilt ? std::weak_ptr<const void>(w.clip(0)) : std::weak_ptr<const void>(w.clip(1));
        entry.frameTransition = TransitionTableEntry::BetweenClips;
        tables->entries.push_back(entry);
        // Clip 0 has a fade-out entry in every row, so matching by clip alone is not enough. In
        // the row with another clip's transition, this entry must not be taken for the missing
        // one, and a rebuild is still expected.
        TransitionTableEntry fade = entry;
        fade.clip = w.clip(0);
        fade.frameTransition = TransitionTableEntry::FadeOut;
        tables->entries.push_back(fade);
        instruction->setTables(tables);
        // Keeps hold of the tables as they were before the edit, as a reader in the middle of a
        // frame might. They must still say 4 afterwards, so the edit has to publish a changed copy
        // and not write into the shared one.
        const TransitionTablesRef published = instruction->tables();
        w.player.setBuiltLayers(c.layers, instruction);
        // The pop-up's index is the kind itself, which is why index 9 is stored as 9 and the undo
        // puts the index back to 4.
        w.clips.popovers().transitionTypePopUpButton()->setCurrentIndex(9);
        w.clips.edits().updateTransitionTypeFrom(QVariant::fromValue<QObject *>(w.clips.popovers().transitionTypePopUpButton()));
        EXPECT_EQ(w.clip(0)->transitionType, 9u);
        EXPECT_EQ(w.host->rebuilds, c.rebuilds);
        if (c.built == EntryBuilt) {
            EXPECT_EQ(instruction->tables()->entries[0].type, c.inTable);
            // The fade-out of the same clip keeps its kind; the old tables were left whole.
            EXPECT_EQ(instruction->tables()->entries[1].type, 4u);
            EXPECT_EQ(published->entries[0].type, 4u);
        }
        // Kind edits always register, and undo restores the kind the same way.
        w.endTurn();
        w.undo.undo();
        EXPECT_EQ(w.clip(0)->transitionType, 4u);
        EXPECT_EQ(w.clips.popovers().transitionTypePopUpButton()->currentIndex(), 4);
    }
}

TEST(ClipEdits, TimelineTrimsLeaveOneStepPerGestureAndResetRestoresBoth)
{
    EditWindow w(2);
    FakeTimeline timeline;
    timeline.block = 0;
    // The press shows the whole source without a step; the release ends the gesture.
    timeline.seek = 0;
    w.clips.edits().updateStartTimeFromTimelineView(QVariant::fromValue<QObject *>(&timeline));
    timeline.seek = 3.5;
    // The value that undo has to return to. The press has already sent 0, so undoing to the last
    // value seen would land on 0 and not on 2.
    timeline.before = 2;
    timeline.endsGesture = true;
    w.clips.edits().updateStartTimeFromTimelineView(QVariant::fromValue<QObject *>(&timeline));
    w.endTurn();
    EXPECT_EQ(w.clip(0)->startTime, 3.5);
    w.undo.undo();
    EXPECT_EQ(w.clip(0)->startTime, 2);
    // Nothing is left after one undo, so the press registered no step of its own.
    EXPECT_FALSE(w.undo.canUndo());
    w.undo.redo();
    EXPECT_EQ(w.clip(0)->startTime, 3.5);

    // Reset: nothing for an untrimmed clip, both ends for a trimmed one, undone together.
    timeline.block = 1;
    // The trim, undo and redo above may have rebuilt already, so the untrimmed reset is measured
    // against the count at this point.
    const int rebuilds = w.host->rebuilds;
    w.clips.edits().resetVideoTimeFromTimelineView(QVariant::fromValue<QObject *>(&timeline));
    EXPECT_EQ(w.host->rebuilds, rebuilds);
    timeline.block = 0;
    w.clips.edits().resetVideoTimeFromTimelineView(QVariant::fromValue<QObject *>(&timeline));
    w.endTurn();
    EXPECT_EQ(w.clip(0)->startTime, 0);
    EXPECT_EQ(w.clip(0)->endTime, 10);
    w.undo.undo();
    EXPECT_EQ(w.clip(0)->startTime, 3.5);
    EXPECT_EQ(w.clip(0)->endTime, 8);
    // There is no clip 7 in a strip of two, so the edit must find no target and leave clip 0's end
    // at 8.
    timeline.block = 7;
    w.clips.edits().updateEndTimeFromTimelineView(QVariant::fromValue<QObject *>(&timeline));
    EXPECT_EQ(w.clip(0)->endTime, 8);
}

TEST(ClipEdits, NamesAreStoredInPlaceWithoutUndoOrRebuild)
{
    EditWindow w(2);
    FakeTimeline timeline;
    // Name edits find their clip through the host's timeline and not through the popovers' chosen
    // clip, which stays 0 while clip 1 gets the name below.
    w.host->timeline = &timeline;
    w.clips.popovers().videoCustomNameTextField()->setText("Intro");
    w.clips.edits().updateVideoCustomNameFrom(QVariant::fromValue<QObject *>(w.clips.popovers().videoCustomNameTextField()));
    EXPECT_EQ(w.clip(1)->customName, "");
    timeline.block = 1;
    w.clips.edits().updateVideoCustomNameFrom(QVariant::fromValue<QObject *>(w.clips.popovers().videoCustomNameTextField()));
    EXPECT_EQ(w.clip(1)->customName, "Intro");
    // An empty name is a valid entry and clears the stored one; it is not refused as an unparsable
    // number would be.
    w.clips.popovers().videoCustomNameTextField()->clear();
    w.clips.edits().updateVideoCustomNameFrom(QVariant::fromValue<QObject *>(w.clips.popovers().videoCustomNameTextField()));
    EXPECT_EQ(w.clip(1)->customName, "");

    w.markers.list = {MarkerRecord{1.5, "a"}, MarkerRecord{4.0, "b"}};
    w.markers.selected = 1;
    w.clips.popovers().markerTextField()->setText("Chorus");
    w.clips.edits().updateMarkerNameFrom(QVariant::fromValue<QObject *>(w.clips.popovers().markerTextField()));
    // Only the name changes; the marker keeps its time of 4.0.
    EXPECT_EQ(w.markers.list.at(1), (MarkerRecord{4.0, "Chorus"}));
    w.clips.popovers().markerTextField()->clear();
    w.clips.edits().updateMarkerNameFrom(QVariant::fromValue<QObject *>(w.clips.popovers().markerTextField()));
    EXPECT_EQ(w.markers.list.at(1).markerName, QString(""));
    EXPECT_EQ(w.markers.list.at(0).markerName, "a");
    // With no marker selected the typed "x" must go nowhere, so the name cleared just before stays
    // empty.
    w.markers.selected = -1;
    w.clips.popovers().markerTextField()->setText("x");
    w.clips.edits().updateMarkerNameFrom(QVariant::fromValue<QObject *>(w.clips.popovers().markerTextField()));
    EXPECT_EQ(w.markers.list.at(1).markerName, QString(""));
    // The turn is ended before the check so that a step registered by any of the name edits above
    // would show in `canUndo`.
    w.endTurn();
    EXPECT_FALSE(w.undo.canUndo());
    EXPECT_EQ(w.host->rebuilds, 0);
}
