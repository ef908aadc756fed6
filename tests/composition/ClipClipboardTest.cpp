// The clip clipboard: copy order, paste positions with one undo step, independent pastes,
// duplicates whole and with their trim, the cut editor's range copy, and the busy flag.

#include <gtest/gtest.h>

#include "CompositionFixtures.h"
#include "StripFixture.h"
#include "composition/CutCompositionController.h"
#include "platform/media/Asset.h"

namespace {

// Clips of a real (small) movie: the clipboard and the clip maker need an asset.
struct ClipboardWindow : StripFixture
{
    // Gives each clip values that tell where a copy came from. Clip 4, for instance, has "bookmark
    // 4", a trim from 0.4 to 1.4, speed 5 and the name "name 4". The movie is 2 seconds long, so
    // the trims of up to five clips lie inside it.
    explicit ClipboardWindow(int n) : StripFixture(n)
    {
        const QString path = CompositionFixtures::movie(QStringLiteral("clipboard.mov"), 2, CompositionFixtures::Sound::None);
        for (qsizetype i = 0; i < n; ++i) {
            VideoImage &c = *clip(i);
            c.asset = CompositionFixtures::assetOf(path);
            c.assetURL = QUrl::fromLocalFile(path);
            c.bookmarkData = QByteArray("bookmark ") + QByteArray::number(i);
            c.startTime = 0.1 * double(i);
            c.endTime = 1 + 0.1 * double(i);
            c.scaleFactor = 1 + double(i);
            c.customName = QStringLiteral("name %1").arg(i);
        }
        clips.setUpClipStrip(&strip);
    }
    // The clip each clipboard clip was copied from, by its bookmark.
    QList<QByteArray> clipboardSources() const
    {
        QList<QByteArray> sources;
        for (const QVariant &value : clips.clipboard().pasteboardVideoImages())
            sources << value.value<VideoImageRef>()->bookmarkData;
        return sources;
    }
    // Ends the turn and then lowers the busy flag by hand. Pasting and duplicating are ignored
    // while that flag is up, so a test calls this between two edits.
    void settle()
    {
        endTurn();
        clips.setVideoCompositionIsWorking(false);
    }
    VideoCompositionBrowserView strip;
};

// Replaces the cut editor's dragged range with a fixed one; an empty optional stands for no range.
struct RangeEditor : CutCompositionController
{
    std::optional<std::pair<double, double>> range;
    std::optional<std::pair<double, double>> getStartAndEndTimeVideo() override { return range; }
};

} // namespace

TEST(ClipClipboard, CopiesKeepListOrderAndPastesFollowTheSelectionWithOneUndo)
{
    ClipboardWindow w(5);
    w.strip.setSelectionIndexes({4}, false);
    // Extends the selection that holds 4, so the clips are picked as 4, 1, 2. The copy must still
    // come out as 1, 2, 4.
    w.strip.setSelectionIndexes({1, 2}, true);
    w.clips.clipboard().copyVideoFrom(nullptr);
    EXPECT_EQ(w.clipboardSources(), (QList<QByteArray>{"bookmark 1", "bookmark 2", "bookmark 4"}));
    // Copying changes no clip, so it must not leave the window busy.
    EXPECT_FALSE(w.clips.videoCompositionIsWorking());
    EXPECT_EQ(w.host->clipboardPosts, 1);
    EXPECT_TRUE(w.clips.clipboard().pasteboardVideoFilters().isEmpty());

    w.strip.setSelectionIndexes({0}, false);
    w.clips.clipboard().pasteVideoFrom(nullptr);
    ASSERT_EQ(w.clips.videoImages().size(), 8);
    // The three copies stand right after the selected clip 0. They share its movie, but a custom
    // name is not carried over.
    for (qsizetype i : {1, 2, 3}) {
        EXPECT_EQ(w.clip(i)->assetURL, w.clip(0)->assetURL);
        EXPECT_TRUE(w.clip(i)->customName.isEmpty());
    }
    EXPECT_EQ(w.clip(1)->bookmarkData, "bookmark 1");
    // Index 3 is the copy of clip 4: speed 1 + 4 = 5 and start 0.1 * 4 = 0.4. Speed and trim are
    // pasted as they were.
    EXPECT_EQ(w.clip(3)->scaleFactor, 5);
    EXPECT_DOUBLE_EQ(w.clip(3)->startTime, 0.4);
    // Three clips pasted together cause one rebuild, not three.
    EXPECT_EQ(w.host->rebuilds, 1);
    w.settle();
    w.undo.undo();
    EXPECT_EQ(w.order(), QStringList({"c0", "c1", "c2", "c3", "c4"}));

    // Nothing selected: appended; 2 and 5 selected: after 5.
    w.clips.clipboard().setPasteboardVideoImages({w.clips.clipboard().pasteboardVideoImages().first()});
    w.strip.setSelectionIndexes({}, false);
    w.clips.clipboard().pasteVideoFrom(nullptr);
    w.settle();
    ASSERT_EQ(w.clips.videoImages().size(), 6);
    EXPECT_EQ(w.clip(5)->bookmarkData, "bookmark 1");
    // The strip has to load the clip just pasted before its index 5 can be selected.
    w.strip.reloadData();
    w.strip.setSelectionIndexes({2, 5}, false);
    w.clips.clipboard().pasteVideoFrom(nullptr);
    w.settle();
    ASSERT_EQ(w.clips.videoImages().size(), 7);
    EXPECT_EQ(w.clip(6)->bookmarkData, "bookmark 1");
    // Two pastes are two clips: editing one leaves the other and the clipboard.
    w.clip(6)->startTime = 0.5;
    // 0.1 is the start of clip 1, from which both pastes came.
    EXPECT_DOUBLE_EQ(w.clip(5)->startTime, 0.1);
    EXPECT_DOUBLE_EQ(w.clips.clipboard().pasteboardVideoImages().first().value<VideoImageRef>()->startTime, 0.1);
}

TEST(ClipClipboard, DuplicatesGoToTheEndWholeOrWithTheirTrimAtSpeedOne)
{
    ClipboardWindow w(5);
    w.strip.setSelectionIndexes({2}, false);
    w.clips.clipboard().addDuplicateVideoFrom(nullptr);
    ASSERT_EQ(w.clips.videoImages().size(), 6);
    const VideoImage &whole = *w.clip(5);
    // A whole duplicate goes back to the movie itself: start 0, end near 2 seconds, speed 1
    // instead of the source's 3, and no name. Only the medium is taken from clip 2.
    EXPECT_EQ(whole.bookmarkData, "bookmark 2");
    EXPECT_EQ(whole.startTime, 0);
    EXPECT_NEAR(whole.endTime, 2, 0.01);
    EXPECT_EQ(whole.scaleFactor, 1);
    EXPECT_TRUE(whole.customName.isEmpty());
    w.settle();
    w.clips.clipboard().addDuplicateVideoWithCurrentTrimFrom(nullptr);
    ASSERT_EQ(w.clips.videoImages().size(), 7);
    const VideoImage &trimmed = *w.clip(6);
    // Clip 2 is trimmed from 0.1 * 2 = 0.2 to 1.2. This kind of duplicate keeps the trim and the
    // name, but its speed is 1 as well.
    EXPECT_DOUBLE_EQ(trimmed.startTime, 0.2);
    EXPECT_DOUBLE_EQ(trimmed.endTime, 1.2);
    EXPECT_EQ(trimmed.scaleFactor, 1);
    EXPECT_EQ(trimmed.customName, "name 2");
    w.settle();
    w.undo.undo();
    // One undo takes back only the second duplicate, from 7 clips to 6.
    EXPECT_EQ(w.clips.videoImages().size(), 6);

    // While busy nothing happens.
    w.clips.setVideoCompositionIsWorking(true);
    w.clips.clipboard().addDuplicateVideo(nullptr);
    w.clips.clipboard().pasteVideo(nullptr);
    w.clips.clipboard().copyVideo(nullptr);
    EXPECT_EQ(w.clips.videoImages().size(), 6);
    // Also shows that the two duplicates above did not go through the clipboard.
    EXPECT_TRUE(w.clips.clipboard().pasteboardVideoImages().isEmpty());
}

TEST(ClipClipboard, MainAndReversedClipsPasteAsTheyWereCopied)
{
    ClipboardWindow w(2);
    w.clip(0)->isMainTrack = true;
    w.clip(1)->isReversed = true;
    w.clip(1)->reversedBookmarkData = "reversed";
    w.strip.setSelectionIndexes({0, 1}, false);
    w.clips.clipboard().copyVideo(nullptr);
    // With nothing selected the paste is appended, so the copies of clips 0 and 1 stand at 2 and
    // 3.
    w.strip.setSelectionIndexes({}, false);
    w.clips.clipboard().pasteVideo(nullptr);
    ASSERT_EQ(w.clips.videoImages().size(), 4);
    // The main-track mark is the exception to the pasting of clips as they were: the copy becomes
    // an ordinary clip, while reversal and its bookmark are kept.
    EXPECT_FALSE(w.clip(2)->isMainTrack);
    EXPECT_TRUE(w.clip(3)->isReversed);
    EXPECT_EQ(w.clip(3)->reversedBookmarkData, "reversed");
}

TEST(ClipClipboard, TheCutEditorsRangeCopyStaysInItsWindow)
{
    ClipboardWindow w(2);
    RangeEditor editor;
    editor.range = std::make_pair(0.25, 0.75);
    w.views.cutEditor = &editor;
    w.clips.setViews(w.views);
    QWidget editorPopover;
    w.clips.popovers().setAccurateCompositionPopover(&editorPopover);
    editorPopover.show();
    w.clips.setIndexOfMenuItem(1);
    // The busy flag stops an ordinary copy, but the copy made with the cut editor's popover open
    // must still go through.
    w.clips.setVideoCompositionIsWorking(true);
    w.clips.clipboard().copyVideo(nullptr);
    ASSERT_EQ(w.clips.clipboard().pasteboardVideoImages().size(), 1);
    const VideoImageRef copied = w.clips.clipboard().pasteboardVideoImages().first().value<VideoImageRef>();
    EXPECT_EQ(copied->bookmarkData, "bookmark 1");
    // The trim is the editor's range, not the 0.1 to 1.1 of clip 1.
    EXPECT_EQ(copied->startTime, 0.25);
    EXPECT_EQ(copied->endTime, 0.75);
    // An ordinary copy posts to the host once; this one must not post at all.
    EXPECT_EQ(w.host->clipboardPosts, 0);
}
