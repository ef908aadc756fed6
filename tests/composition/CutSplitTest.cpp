// Cut and split of clips: the precision editor's and the timeline's decision table with the
// clipboard, the strip's simple cut and split, the four undo/redo pairs (same records,
// stale indexes), and what pieces keep of the clip.

#include <gtest/gtest.h>

#include <optional>

#include "CompositionFixtures.h"
#include "StripFixture.h"
#include "composition/CutCompositionController.h"
#include "composition/ImageBrowserForegroundLayer.h"
#include "composition/ImageBrowserView.h"
#include "composition/VideoCompositionForegroundLayer.h"

namespace cutsplittest {

using Range = std::pair<double, double>;

// `n` clips of one small movie, each [0, 10] of its source at speed 1, and the window's
// precision editor on a row of ten thumbnails (1100 points wide), the clip strip of cells
// 100 wide with spacing 10.
struct CutWindow : StripFixture
{
    explicit CutWindow(int n, bool withMedia = true) : StripFixture(n)
    {
        const QString path = CompositionFixtures::movie(QStringLiteral("cuts.mov"), 2, CompositionFixtures::Sound::None);
        QList<QImage> pictures;
        auto times = std::make_shared<QList<MediaTime>>();
        for (int i = 0; i < 10; ++i) {
            QImage image(16, 12, QImage::Format_RGB32);
            image.fill(Qt::gray);
            pictures.append(image);
            times->append(MediaTime::make(i, 1));
        }
        const ClipFrames frames = ClipFrameList::withPictures(pictures);
        for (qsizetype i = 0; i < n; ++i) {
            VideoImage &c = *clip(i);
            if (withMedia) {
                c.asset = CompositionFixtures::assetOf(path);
                c.assetURL = QUrl::fromLocalFile(path);
            }
            c.bookmarkData = QByteArray("bookmark ") + QByteArray::number(i);
            c.customName = QStringLiteral("name %1").arg(i);
            c.videoFrames = frames;
            c.videoTimes = times;
            c.timeScale = 600;
        }
        editor.setVideoCompositionController(&clips);
        editor.setImageBrowserView(&row);
        editor.awakeFromNib();
        views.cutEditor = &editor;
        clips.setViews(views);
        clips.setUpClipStrip(&strip);
        for (ImageBrowser *b : {static_cast<ImageBrowser *>(&row), static_cast<ImageBrowser *>(&strip)}) {
            b->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            b->resize(500, 100);
            b->setCellSize({100, 80});
            b->setIntercellSpacing({10, 0});
        }
        strip.reloadData();
        clips.setIndexOfMenuItem(0);
        editor.showClip(0);
    }
    // The editor's handles at source seconds a and b of clip 0.
    void select(double a, double b)
    {
        ImageBrowserForegroundLayer &o = *editor.overlay();
        o.mouseStartPoint = {a / 10 * 1100, 0};
        o.mouseEndPoint = {b / 10 * 1100, 0};
    }
    QList<Range> ranges() const
    {
        QList<Range> list;
        for (const VideoImageRef &c : clips.videoImages())
            list << Range{c->startTime, c->endTime};
        return list;
    }
    std::optional<Range> clipboard() const
    {
        if (clips.clipboard().pasteboardVideoImages().size() != 1)
            return std::nullopt;
        const VideoImageRef c = clips.clipboard().pasteboardVideoImages().front().value<VideoImageRef>();
        return Range{c->startTime, c->endTime};
    }
    CutCompositionController editor;
    ImageBrowserView row;
    VideoCompositionBrowserView strip;
};

void expectRanges(const QList<Range> &actual, const QList<Range> &expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (qsizetype i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual[i].first, expected[i].first, 1e-9) << i;
        EXPECT_NEAR(actual[i].second, expected[i].second, 1e-9) << i;
    }
}


TEST(CutSplit, TheEditorAndTheTimelineCutAndSplitByWholeSeconds)
{
    enum Edit { Cut, Split };
    const struct
    {
        Edit edit;
        double a, b;
        QList<Range> after;
        std::optional<Range> clipboard;
    } cases[] = {
        {Cut, 3.2, 6.7, {{0, 3.2}, {6.7, 10}}, Range{3.2, 6.7}},
        {Cut, 0.4, 2.0, {{2.0, 10}}, Range{0.4, 2.0}},
        {Cut, 7.0, 9.7, {{0, 7.0}}, Range{7.0, 9.7}},
        {Cut, 2.6, 3.4, {{0, 10}}, std::nullopt},
        {Cut, 0.3, 9.6, {{0, 10}}, Range{0.3, 9.6}},
        {Split, 0.3, 9.6, {{0, 10}}, std::nullopt},
        {Split, 2.6, 3.4, {{0, 10}}, std::nullopt},
        {Split, 3.2, 6.7, {{0, 3.2}, {3.2, 6.7}, {6.7, 10}}, std::nullopt},
        {Split, 0.4, 2.0, {{0, 2.0}, {2.0, 10}}, std::nullopt},
        {Split, 3.2, 9.7, {{0, 3.2}, {3.2, 10}}, std::nullopt},
    };
    for (const auto &c : cases) {
        for (const bool fromTimeline : {false, true}) {
            SCOPED_TRACE(testing::Message() << (c.edit == Cut ? "cut " : "split ") << c.a << "-" << c.b
                                            << (fromTimeline ? " timeline" : " editor"));
            CutWindow w(1);
            const CutSplitBand band{c.a / 10, c.b / 10, 0};
            w.select(c.a, c.b);
            if (fromTimeline) {
                // The timeline leaves the editor's handles where they were.
                w.select(1, 5);
                c.edit == Cut ? w.editor.cutVideoTimeline(band) : w.editor.splitVideoTimeline(band);
            } else {
                c.edit == Cut ? w.editor.cutVideo(nullptr) : w.editor.splitVideo(nullptr);
            }
            expectRanges(w.ranges(), c.after);
            EXPECT_EQ(w.clipboard().has_value(), c.clipboard.has_value());
            if (c.clipboard && w.clipboard()) {
                EXPECT_NEAR(w.clipboard()->first, c.clipboard->first, 1e-9);
                EXPECT_NEAR(w.clipboard()->second, c.clipboard->second, 1e-9);
            }
            const bool changed = w.ranges() != QList<Range>{{0, 10}};
            EXPECT_EQ(w.host->rebuilds, changed ? 1 : 0);
            // From the editor it shows the clip again with an empty selection.
            EXPECT_NEAR(w.editor.overlay()->mouseEndPoint.x, changed && !fromTimeline ? 0 : (fromTimeline ? 550 : c.b * 110),
                        1e-9);
            // Pieces are new records of empty name at the clip's speed.
            for (qsizetype i = 1; i < w.clips.videoImages().size(); ++i) {
                EXPECT_TRUE(w.clip(i)->customName.isEmpty());
                EXPECT_EQ(w.clip(i)->scaleFactor, 1);
            }
        }
    }
}

TEST(CutSplit, TheTimelineRefusesTheWholeBandAndABandOfAnotherClip)
{
    for (const CutSplitBand &band : {CutSplitBand{0, 1, 0}, CutSplitBand{0.32, 0.67, 1}}) {
        CutWindow w(2);
        w.editor.cutVideoTimeline(band);
        w.editor.splitVideoTimeline(band);
        expectRanges(w.ranges(), {{0, 10}, {0, 10}});
        EXPECT_FALSE(w.clipboard());
    }
}

TEST(CutSplit, PiecesKeepTheClipsSpeedTheTransitionStaysOnTheFirstAndTheMainTrackStaysFirst)
{
    CutWindow w(2);
    VideoImage &clip = *w.clip(0);
    clip.scaleFactor = 2;
    clip.transitionEndDuration = 1;
    clip.isMainTrack = true;
    w.editor.splitVideoTimeline(CutSplitBand{0.32, 0.67, 0});
    ASSERT_EQ(w.clips.videoImages().size(), 4);
    EXPECT_EQ(w.clip(0).get(), &clip);
    for (qsizetype i = 1; i < 3; ++i) {
        EXPECT_EQ(w.clip(i)->scaleFactor, 2);
        EXPECT_EQ(w.clip(i)->transitionEndDuration, 0);
        EXPECT_FALSE(w.clip(i)->isMainTrack);
    }
    EXPECT_EQ(clip.transitionEndDuration, 1);
    // Undo takes the pieces out again although the clip is the main-track clip.
    w.endTurn();
    w.undo.undo();
    EXPECT_EQ(w.clips.videoImages().size(), 2);
    expectRanges(w.ranges(), {{0, 10}, {0, 10}});
}

TEST(CutSplit, AMakerThatFallsShortLeavesTheListAndTheClipAsTheyWere)
{
    CutWindow w(2, false);
    w.clips.setVideoCompositionIsWorking(false);
    w.editor.splitVideoTimeline(CutSplitBand{0.32, 0.67, 0});
    expectRanges(w.ranges(), {{0, 10}, {0, 10}});
    EXPECT_FALSE(w.clips.videoCompositionIsWorking());
    EXPECT_FALSE(w.undo.canUndo());
    EXPECT_EQ(w.host->rebuilds, 0);
}

TEST(CutSplit, TheFourUndoRedoPairsRestoreAndReapplyTheSameRecords)
{
    // Accurate cut, accurate split, cut in place, simple cut.
    enum Kind { AccurateCut, AccurateSplit, InPlace, SimpleCut };
    for (const Kind kind : {AccurateCut, AccurateSplit, InPlace, SimpleCut}) {
        SCOPED_TRACE(int(kind));
        CutWindow w(2);
        const VideoImageRef clip = w.clip(0);
        QList<Range> after;
        switch (kind) {
        case AccurateCut:
            w.editor.cutVideoTimeline(CutSplitBand{0.32, 0.67, 0});
            after = {{0, 3.2}, {6.7, 10}, {0, 10}};
            break;
        case AccurateSplit:
            w.editor.splitVideoTimeline(CutSplitBand{0.32, 0.67, 0});
            after = {{0, 3.2}, {3.2, 6.7}, {6.7, 10}, {0, 10}};
            break;
        case InPlace:
            w.editor.cutVideoTimeline(CutSplitBand{0.04, 0.2, 0});
            after = {{2, 10}, {0, 10}};
            break;
        case SimpleCut:
            // The strip's start handle at 40 % of cell 0 and moving, the end at its right edge.
            w.clips.foregroundLayer()->mouseStartPoint = {44, 0};
            w.clips.foregroundLayer()->mouseEndPoint = {110, 0};
            w.clips.foregroundLayer()->moveStartPath = true;
            w.clips.setVideoCompositionIsWorking(false);
            w.clips.cuts().addSimpleCutVideo(nullptr);
            after = {{0, 4}, {0, 10}};
            break;
        }
        expectRanges(w.ranges(), after);
        const QList<VideoImageRef> edited = w.clips.videoImages();
        const std::optional<Range> copied = w.clipboard();
        for (int round = 0; round < 2; ++round) {
            w.endTurn();
            w.undo.undo();
            expectRanges(w.ranges(), {{0, 10}, {0, 10}});
            EXPECT_EQ(w.clip(0), clip);
            w.endTurn();
            w.undo.redo();
            expectRanges(w.ranges(), after);
            EXPECT_EQ(w.clips.videoImages(), edited);
            // Undo and redo leave the clipboard alone.
            EXPECT_EQ(w.clipboard(), copied);
        }
    }
}

TEST(CutSplit, AStaleRecordedIndexRemovesNothingButTheClipsRangeIsRestored)
{
    CutWindow w(2);
    w.editor.splitVideoTimeline(CutSplitBand{0.32, 0.67, 0});
    ASSERT_EQ(w.clips.videoImages().size(), 4);
    // Another clip moved into the pieces' places.
    QList<VideoImageRef> moved = w.clips.videoImages();
    moved.move(3, 1);
    w.clips.setVideoImages(moved);
    w.endTurn();
    w.undo.undo();
    expectRanges(w.ranges(), {{0, 10}, {0, 10}, {3.2, 6.7}, {6.7, 10}});
}

TEST(CutSplit, TheStripsSimpleCutFollowsTheMovingHandle)
{
    const struct
    {
        double startX, endX;
        bool startMoves;
        std::optional<Range> clip, clipboard;
    } cases[] = {
        // Clip 1 is [10, 20] of its source; its cell starts at 110, pitch 110.
        {110 + 44, 220, true, Range{10, 14}, Range{14, 20}},
        {110, 110 + 66, false, Range{16, 20}, Range{10, 16}},
        // The whole cell, an empty selection, a start handle in another clip's cell.
        {110, 220, true, std::nullopt, std::nullopt},
        {150, 150, true, std::nullopt, std::nullopt},
        {50, 150, true, std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.startX);
        CutWindow w(3);
        w.clip(1)->startTime = 10;
        w.clip(1)->endTime = 20;
        w.clip(1)->currentStart = 10;
        w.clips.setIndexOfMenuItem(1);
        w.clips.setVideoCompositionIsWorking(false);
        VideoCompositionForegroundLayer &o = *w.clips.foregroundLayer();
        o.mouseStartPoint = {c.startX, 0};
        o.mouseEndPoint = {c.endX, 0};
        o.moveStartPath = c.startMoves;
        o.moveEndPath = !c.startMoves;
        w.clips.cuts().addSimpleCutVideo(nullptr);
        const Range clip{w.clip(1)->startTime, w.clip(1)->endTime};
        EXPECT_EQ(clip, c.clip.value_or(Range{10, 20}));
        EXPECT_EQ(w.clipboard(), c.clipboard);
        EXPECT_EQ(w.undo.canUndo() || w.host->rebuilds > 0, c.clip.has_value());
    }
}

TEST(CutSplit, TheStripsSimpleSplitCopiesTheNameAndUndoes)
{
    CutWindow w(2);
    w.clip(0)->scaleFactor = 2;
    w.clips.setVideoCompositionIsWorking(false);
    VideoCompositionForegroundLayer &o = *w.clips.foregroundLayer();
    o.mouseStartPoint = {44, 0};
    o.mouseEndPoint = {110, 0};
    o.moveStartPath = true;
    w.clips.cuts().addSplitVideo(nullptr);
    expectRanges(w.ranges(), {{0, 4}, {4, 10}, {0, 10}});
    EXPECT_EQ(w.clip(1)->customName, "name 0");
    EXPECT_EQ(w.clip(1)->scaleFactor, 2);
    const VideoImageRef piece = w.clip(1);
    w.endTurn();
    w.undo.undo();
    expectRanges(w.ranges(), {{0, 10}, {0, 10}});
    w.endTurn();
    w.undo.redo();
    EXPECT_EQ(w.clip(1), piece);
    expectRanges(w.ranges(), {{0, 4}, {4, 10}, {0, 10}});

    // A split point on the clip's own start is refused.
    CutWindow start(1);
    start.clips.setVideoCompositionIsWorking(false);
    start.clips.foregroundLayer()->mouseStartPoint = {0, 0};
    start.clips.foregroundLayer()->mouseEndPoint = {50, 0};
    start.clips.foregroundLayer()->moveStartPath = true;
    start.clips.cuts().addSplitVideo(nullptr);
    EXPECT_EQ(start.clips.videoImages().size(), 1);
    EXPECT_FALSE(start.clips.videoCompositionIsWorking());
}

// A clip whose file went missing (a project opened without it) keeps its place and range:
// every form of cut and split refuses it with nothing changed, the precision editor does not
// open on it, and its menu offers none of them. The clip next to it is edited as ever.
TEST(CutSplit, AnOfflineClipIsRefusedByEveryCutSplitAndTheEditor)
{
    CutWindow w(2);
    const VideoImageRef offline = w.clip(0);
    offline->isOffline = true;
    offline->asset.reset();
    offline->videoFrames.reset();
    offline->videoTimes.reset();
    w.editor.showClip(1);
    const qsizetype rowItems = w.editor.frameImages().size();
    ASSERT_GT(rowItems, 0);
    w.clips.setIndexOfMenuItem(0);
    const auto expectUntouched = [&](const char *what) {
        SCOPED_TRACE(what);
        expectRanges(w.ranges(), {{0, 10}, {0, 10}});
        EXPECT_EQ(w.clip(0), offline);
        EXPECT_TRUE(offline->isOffline);
        EXPECT_FALSE(w.clipboard());
        EXPECT_FALSE(w.undo.canUndo());
        EXPECT_EQ(w.host->rebuilds, 0);
        EXPECT_FALSE(w.clips.videoCompositionIsWorking());
    };
    // The timeline's band: a middle part, one at the start, one at the end.
    for (const CutSplitBand &band : {CutSplitBand{0.32, 0.67, 0}, CutSplitBand{0.04, 0.2, 0}, CutSplitBand{0.7, 0.97, 0}}) {
        w.editor.cutVideoTimeline(band);
        w.editor.splitVideoTimeline(band);
    }
    expectUntouched("timeline");
    // The editor's own buttons, with a selection in its row.
    w.select(3.2, 6.7);
    w.editor.cutVideo(nullptr);
    w.editor.splitVideo(nullptr);
    EXPECT_FALSE(w.editor.getStartAndEndTimeVideo());
    expectUntouched("editor");
    // The strip's simple cut and split, either handle moving.
    w.clips.setVideoCompositionIsWorking(false);
    for (const bool startMoves : {true, false}) {
        VideoCompositionForegroundLayer &o = *w.clips.foregroundLayer();
        o.mouseStartPoint = {44, 0};
        o.mouseEndPoint = {88, 0};
        o.moveStartPath = startMoves;
        o.moveEndPath = !startMoves;
        w.clips.cuts().addSimpleCutVideo(nullptr);
        w.clips.cuts().addSplitVideo(nullptr);
    }
    expectUntouched("strip");
    // The editor stays on what it showed.
    w.clips.cuts().addAccurateCutVideo(nullptr);
    EXPECT_EQ(w.editor.frameImages().size(), rowItems);
    expectUntouched("editor opening");
    const auto enabled = [&](qsizetype k) {
        QList<ClipCommand> on;
        for (const auto &item : w.clips.clipMenuItems(k)) {
            if (!item.isSeparator && item.enabled)
                on << item.command;
        }
        return on;
    };
    // Nor is it duplicated or reversed: its menu offers neither, where the clip next to it
    // (its range dragged, for the cut and split) offers them all.
    const QList<ClipCommand> offered = enabled(0);
    w.clips.foregroundLayer()->mouseStartPoint = {110 + 30, 0};
    w.clips.foregroundLayer()->mouseEndPoint = {110 + 70, 0};
    for (const ClipCommand command :
         {ClipCommand::AddSimpleCutVideo, ClipCommand::AddSplitVideo, ClipCommand::AddAccurateCutVideo,
          ClipCommand::AddDuplicateVideo, ClipCommand::AddDuplicateVideoWithCurrentTrim, ClipCommand::InvertVideo}) {
        EXPECT_FALSE(offered.contains(command)) << int(command);
        EXPECT_TRUE(enabled(1).contains(command)) << int(command);
    }
    EXPECT_TRUE(offered.contains(ClipCommand::RemoveVideo));
    // The clip next to it is still cut as ever.
    w.clips.setIndexOfMenuItem(1);
    w.editor.splitVideoTimeline(CutSplitBand{0.32, 0.67, 1});
    EXPECT_EQ(w.clips.videoImages().size(), 4);
    EXPECT_EQ(w.clip(0), offline);
}

} // namespace cutsplittest
