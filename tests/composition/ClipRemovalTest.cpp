// Removing clips and replacing one by an empty track: the selection rule, the main-track
// clip, the clip-set undo pair with a stale index, and what a replacement asks for.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "StripFixture.h"
#include "composition/EmptyTrackMaker.h"
#include "composition/VideoCompositionBrowserView.h"
#include "support/TestEnvironment.h"

namespace clipremovaltest {

// The clips in a strip, with the empty tracks of 5, 9 and 10 s already made: a replacement
// that asks for one is served from "Other Files" and its black clip is recorded, not loaded.
struct RemovalWindow : StripFixture
{
    explicit RemovalWindow(int n) : StripFixture(n)
    {
        clips.setUpClipStrip(&strip);
        clips.others = folder.path();
        clips.recordAdds = true;
        for (double seconds : {5.0, 9.0, 10.0}) {
            QFile track(folder.filePath(EmptyTrackMaker::fileNameForDuration(seconds)));
            EXPECT_TRUE(track.open(QIODevice::WriteOnly));
        }
    }
    void select(const QList<qsizetype> &indexes) { strip.setSelectionIndexes(indexes, false); }
    // The empty tracks asked for, by file name, once the turns that serve them are over.
    // The black tracks asked for so far; `expected` of them are waited for (the track is
    // found on another thread), none for a moment.
    QStringList emptyTracksAsked(qsizetype expected = 0)
    {
        if (expected > 0)
            testenv::waitUntil([&] { return clips.added.size() >= expected; });
        else
            testenv::spin(50);
        QStringList names;
        for (const QUrl &url : clips.added)
            names << url.fileName();
        return names;
    }
    QTemporaryDir folder;
    VideoCompositionBrowserView strip;
};

} // namespace clipremovaltest

using clipremovaltest::RemovalWindow;

TEST(ClipRemoval, ASelectionGoesInOneStepThatUndoAndRedoAlternate)
{
    RemovalWindow w(4);
    w.select({1, 3});
    w.clips.removeVideoFrom(nullptr);
    w.endTurn();
    EXPECT_EQ(w.order(), (QStringList{"c0", "c2"}));
    EXPECT_EQ(w.host->rebuilds, 1);
    for (int round = 0; round < 2; ++round) {
        w.undo.undo();
        w.endTurn();
        EXPECT_EQ(w.order(), (QStringList{"c0", "c1", "c2", "c3"}));
        w.undo.redo();
        w.endTurn();
        EXPECT_EQ(w.order(), (QStringList{"c0", "c2"}));
    }
    w.undo.undo();
    w.endTurn();
    EXPECT_FALSE(w.undo.canUndo()); // one step for the whole selection
}

TEST(ClipRemoval, TheMainTrackClipStays)
{
    RemovalWindow w(3);
    w.clip(1)->isMainTrack = true;
    QWidget popover;
    w.clips.popovers().setPopover(&popover);
    popover.show();

    // Alone: the popovers close and nothing else happens.
    w.clips.setIndexOfMenuItem(1);
    w.clips.removeVideo(nullptr);
    EXPECT_FALSE(popover.isVisible());
    EXPECT_EQ(w.order(), (QStringList{"c0", "c1", "c2"}));
    EXPECT_FALSE(w.undo.canUndo());
    EXPECT_EQ(w.host->rebuilds, 0);
    // Replace does nothing at all.
    w.clips.removeAndReplaceEmptyVideo(nullptr);
    EXPECT_TRUE(w.emptyTracksAsked().isEmpty());
    EXPECT_EQ(w.order(), (QStringList{"c0", "c1", "c2"}));

    // In a selection it is skipped and the others go.
    w.select({0, 1, 2});
    w.clips.removeVideoFrom(nullptr);
    w.endTurn();
    EXPECT_EQ(w.order(), (QStringList{"c1"}));
    w.undo.undo();
    w.endTurn();
    EXPECT_EQ(w.order(), (QStringList{"c0", "c1", "c2"}));
}

TEST(ClipRemoval, RefusalsChangeNothing)
{
    RemovalWindow w(3);
    w.select({1});
    w.clips.setVideoControllerAcceptsMouseEvents(false);
    w.clips.removeVideoFrom(nullptr);
    w.clips.removeAndReplaceEmptyVideoFrom(nullptr);
    w.clips.setVideoControllerAcceptsMouseEvents(true);
    w.clips.setVideoCompositionIsWorking(true);
    w.clips.removeVideoFrom(nullptr);
    w.clips.setIndexOfMenuItem(1);
    w.clips.removeVideo(nullptr);
    w.clips.removeAndReplaceEmptyVideo(nullptr);
    w.clips.setVideoCompositionIsWorking(false);
    w.select({});
    w.clips.setIndexOfMenuItem(7);
    w.clips.removeVideo(nullptr);
    w.clips.removeAndReplaceEmptyVideo(nullptr);
    EXPECT_EQ(w.order(), (QStringList{"c0", "c1", "c2"}));
    EXPECT_FALSE(w.undo.canUndo());
    EXPECT_TRUE(w.emptyTracksAsked().isEmpty());
}

TEST(ClipRemoval, ARedoWhoseIndexNowHoldsAnotherClipLeavesThatClip)
{
    RemovalWindow w(3);
    w.clips.setIndexOfMenuItem(1);
    w.clips.removeVideo(nullptr);
    w.endTurn();
    w.undo.undo(); // c1 back at 1; the redo would take it from 1
    w.endTurn();
    ASSERT_EQ(w.order(), (QStringList{"c0", "c1", "c2"}));
    QList<VideoImageRef> moved = w.clips.videoImages();
    moved.swapItemsAt(1, 2);
    w.clips.setVideoImages(moved);
    w.undo.redo();
    w.endTurn();
    EXPECT_EQ(w.order(), (QStringList{"c0", "c2", "c1"}));
}

TEST(ClipRemoval, ReplaceAsksForABlackClipOfThePlayingLengthWhereThePartBegan)
{
    const struct
    {
        const char *what;
        double currentDuration, speed;
        bool possible;
        double requested; // 0: nothing happens
    } cases[] = {
        {"speed 2 trimmed to [0, 10]", 10, 2, true, 5},
        {"a 1 s incoming transition leaves 9 s of part", 9, 1, true, 9},
        {"a track that cannot be made keeps the clip", 10, 1, false, 0},
        {"too short for an empty track", 0.4, 1, true, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        RemovalWindow w(3);
        w.clip(0)->currentDuration = 6; // clip 1's part begins at 6 / 1.5 = 4 s
        w.clip(0)->scaleFactor = 1.5;
        w.clip(1)->currentDuration = c.currentDuration;
        w.clip(1)->scaleFactor = c.speed;
        w.clock.ready = c.possible; // no track is made while the player's item is not ready
        w.select({0, 1, 2}); // only the clip the command names goes
        w.clips.setIndexOfMenuItem(1);
        w.clips.removeAndReplaceEmptyVideo(nullptr);
        if (c.requested == 0) {
            EXPECT_EQ(w.order(), (QStringList{"c0", "c1", "c2"}));
            EXPECT_TRUE(w.emptyTracksAsked().isEmpty());
            continue;
        }
        EXPECT_EQ(w.order(), (QStringList{"c0", "c2"}));
        EXPECT_EQ(w.clips.emptyTracks().replaceTimeOfInsertion(), 4);
        EXPECT_TRUE(w.host->rebuildsWaiting.value(0)); // the removal's rebuild waits
        EXPECT_FALSE(w.clips.clipList().needsToWaitForBlackFrames());
        EXPECT_EQ(w.emptyTracksAsked(1), QStringList{EmptyTrackMaker::fileNameForDuration(c.requested)});
        w.undo.undo();
        w.endTurn();
        EXPECT_EQ(w.order(), (QStringList{"c0", "c1", "c2"}));
    }
}

// The replace command is enabled exactly where it would act on the first selected clip.
TEST(ClipRemoval, ReplaceIsOfferedOnlyWhereItActs)
{
    struct Case
    {
        const char *name;
        QList<qsizetype> selection;
        bool mainTrack, ready, working, acts;
    };
    const Case cases[] = {
        {"a clip", {1}, false, true, false, true},
        {"nothing selected", {}, false, true, false, false},
        {"the main-track clip first", {1, 2}, true, true, false, false},
        {"the player's item not ready", {1}, false, false, false, false},
        {"the clip list working", {1}, false, true, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RemovalWindow w(3);
        w.clip(1)->isMainTrack = c.mainTrack;
        w.clock.ready = c.ready;
        w.clips.setVideoCompositionIsWorking(c.working);
        w.select(c.selection);
        EXPECT_EQ(w.clips.canReplaceSelectedClipWithEmptyTrack(), c.acts);
        w.clips.removeAndReplaceEmptyVideoFrom(nullptr);
        EXPECT_EQ(w.emptyTracksAsked(c.acts ? 1 : 0).size(), c.acts ? 1 : 0);
        EXPECT_EQ(w.order().size(), c.acts ? 2 : 3);
    }
}
