// Empty black tracks: the name and bounds table, where the black clip goes (with the
// single-precision bound and a refused split), the movie made once from the base movie with
// its empty remainder first and reused by name, and the requests that are dropped.

#include <gtest/gtest.h>

#include <cmath>

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QWidget>

#include "FakeCompositionHost.h"
#include "support/ClipFixtures.h"
#include "support/MediaFixtures.h"
#include "support/TestEnvironment.h"
#include "composition/EmptyTrackMaker.h"
#include "composition/VideoCompositionController.h"
#include "support/FakeClock.h"
#include "platform/foundation/UndoManager.h"
#include "platform/image/NamedImageTable.h"
#include "platform/media/Asset.h"
#include "platform/media/AssetReader.h"
#include "platform/media/AssetReaderTrackOutput.h"
#include "platform/media/AssetTrack.h"
#include "platform/media/MediaFormat.h"
#include "platform/media/PixelBufferAttributes.h"

namespace emptytracktest {

// The window as the empty tracks see it: its clock, a ready player at `now`, and a split
// that cuts the clip in two pieces (or, with `refuseSplits`, does nothing, as the cut
// editor's rounding rules may).
struct EmptyTrackHost : FakeCompositionHost, FakeClock
{
    bool refuseSplits = false;
    QList<QPair<qsizetype, double>> splits;
    VideoCompositionController *clips = nullptr;

    void splitClipForEmptyTrack(qsizetype index, double fraction) override
    {
        splits.append({index, fraction});
        EXPECT_TRUE(clips->clipList().needsToWaitForBlackFrames()); // the split's rebuild stops after the build
        if (refuseSplits)
            return;
        QList<VideoImageRef> list = clips->videoImages();
        const VideoImageRef whole = list.at(index);
        auto second = std::make_shared<VideoImage>();
        second->originalName = whole->originalName + "b";
        second->scaleFactor = whole->scaleFactor;
        second->currentDuration = whole->currentDuration * (1 - fraction);
        whole->currentDuration *= fraction;
        list.insert(index + 1, second);
        clips->setVideoImages(list);
    }
};

struct EmptyTrackController : VideoCompositionController
{
    using VideoCompositionController::VideoCompositionController;
    QString getAppSupportOthersPath() const override { return others; }
    // The movie loads at once: what makes room for it runs first, as a finished load runs it.
    bool addVideo(const QVariantList &request) override
    {
        const std::function<void()> placing = loading().blackFramesPlacing();
        loading().setBlackFramesPlacing({});
        if (placing)
            placing();
        added.append({request.value(0).toUrl(), indexOfDroppedItem()});
        return true;
    }
    QString others;
    QList<QPair<QUrl, qsizetype>> added; // the movie and where it goes
};

struct EmptyTrackWindow
{
    explicit EmptyTrackWindow(std::initializer_list<std::pair<double, double>> parts) : clips(names)
    {
        auto fake = std::make_unique<EmptyTrackHost>();
        host = fake.get();
        host->clips = &clips;
        ClipListNeighbours neighbours{host, &undo};
        neighbours.activity = &activity;
        clips.setHost(std::move(fake), neighbours);
        clips.awakeFromNib();
        clips.setVideoImages(ClipFixtures::clipsWithParts(parts));
        for (qsizetype i = 0; i < clips.videoImages().size(); ++i)
            clips.videoImages().at(i)->originalName = QStringLiteral("c%1").arg(i);
        clips.others = folder.path();
        clips.popovers().buildEditPopovers(&window);
    }
    QStringList order() const
    {
        QStringList names;
        for (const VideoImageRef &clip : clips.videoImages())
            names << clip->originalName;
        return names;
    }
    NamedImageTable names;
    UndoManager undo;
    QTemporaryDir folder;
    QWidget window;
    // Whether the window is working.
    WindowActivity activity;
    EmptyTrackController clips;
    EmptyTrackHost *host = nullptr;
};

// A 640x480 red base movie of `seconds` with a silent track, as "EmptyTrack.mov" in `folder`.
bool makeBaseMovie(const QString &folder, double seconds)
{
    const QString d = QString::number(seconds);
    return MediaFixtures::runFfmpeg({"-f", "lavfi", "-i", QStringLiteral("color=c=red:s=640x480:r=10:d=%1").arg(d), "-f",
                                     "lavfi", "-i", QStringLiteral("anullsrc=r=44100:cl=stereo:d=%1").arg(d), "-c:v",
                                     "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-t", d,
                                     QDir(folder).filePath("EmptyTrack.mov")});
}

// The red level (luma above black) of the first and the last frame of the movie.
std::pair<int, int> firstAndLastLuma(const QString &path)
{
    const auto asset = Asset::assetWithURL(QUrl::fromLocalFile(path));
    auto reader = AssetReader::assetReaderWithAsset(asset);
    auto output = AssetReaderTrackOutput::assetReaderTrackOutputWithTrack(
        asset->tracksWithMediaType(MediaTypeVideo).front(),
        {{QString::fromLatin1(kCVPixelBufferPixelFormatTypeKey), qulonglong(kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange)}});
    reader->addOutput(output);
    reader->startReading();
    std::vector<int> luma;
    while (SampleBufferRef sample = output->copyNextSampleBuffer()) {
        const PixelBufferRef picture = sample->imageBuffer();
        luma.push_back(static_cast<const uint8_t *>(picture->baseAddressOfPlane(0))[picture->bytesPerRowOfPlane(0) * 10 + 10]);
    }
    return luma.empty() ? std::pair<int, int>{-1, -1} : std::pair<int, int>{luma.front(), luma.back()};
}

} // namespace emptytracktest

using namespace emptytracktest;

TEST(EmptyTracks, NamesAndDurationBounds)
{
    const struct
    {
        double seconds;
        const char *name;
        bool accepted;
    } cases[] = {
        {30, "EmptyTrack - 30.00s.mov", true},      {30.001, "EmptyTrack - 30.00s.mov", true},
        {30.004, "EmptyTrack - 30.00s.mov", true},  {0.5, "EmptyTrack - 0.50s.mov", false},
        {0.51, "EmptyTrack - 0.51s.mov", true},     {3599.99, "EmptyTrack - 3599.99s.mov", true},
        {3600, "EmptyTrack - 3600.00s.mov", false}, {0, "EmptyTrack - 0.00s.mov", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(EmptyTrackMaker::fileNameForDuration(c.seconds), c.name);
        EXPECT_EQ(EmptyTrackMaker::acceptsDuration(c.seconds), c.accepted);
    }
}

TEST(EmptyTracks, WhereTheBlackClipGoes)
{
    const auto tenAndTwenty = ClipFixtures::clipsWithParts({{10, 1}, {20, 1}});
    const auto fastFirst = ClipFixtures::clipsWithParts({{10, 2}, {20, 1}});
    const struct
    {
        const char *what;
        QList<VideoImageRef> clips;
        double t;
        qsizetype clip;
        double fraction;
        bool split;
        qsizetype index; // with the split done (when it splits)
    } cases[] = {
        {"12 s: 2 s into the second clip", tenAndTwenty, 12, 1, 0.1, true, 2},
        {"10.5 s: f 0.025, before the second clip", tenAndTwenty, 10.5, 1, 0.025, false, 1},
        {"29.5 s: f 0.975, after it", tenAndTwenty, 29.5, 1, 0.975, false, 2},
        {"exactly 10 s: the end of the first clip", tenAndTwenty, 10, 0, 1.0, false, 1},
        {"f exactly 0.05 is below the single-precision bound", tenAndTwenty, 11, 1, 0.05, false, 1},
        {"f exactly 0.95 is above the single-precision bound", tenAndTwenty, 29, 1, 0.95, false, 2},
        {"f 0.9 splits", tenAndTwenty, 28, 1, 0.9, true, 2},
        {"0 s: the start of the first clip", tenAndTwenty, 0, 0, 0.0, false, 0},
        {"a speed-2 clip of 10 counts 5 s", fastFirst, 7, 1, 0.1, true, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const auto insertion = EmptyTrackMaker::insertionFor(c.clips, c.t);
        ASSERT_TRUE(insertion);
        EXPECT_EQ(insertion->clip, c.clip);
        EXPECT_DOUBLE_EQ(insertion->fraction, c.fraction);
        EXPECT_EQ(insertion->split, c.split);
        EXPECT_EQ(EmptyTrackMaker::dropIndexFor(*insertion, c.split), c.index);
    }
    EXPECT_FALSE(EmptyTrackMaker::insertionFor(tenAndTwenty, 30.5));
    EXPECT_FALSE(EmptyTrackMaker::insertionFor({}, 0));
    EXPECT_FALSE(EmptyTrackMaker::insertionFor(tenAndTwenty, std::nan("")));
    // The black-frames command splits within 0.05 and 0.95 themselves, ends included.
    for (const double t : {11.0, 29.0}) {
        const auto plain = EmptyTrackMaker::insertionFor(tenAndTwenty, t, EmptyTrackMaker::kBlackFramesBounds);
        ASSERT_TRUE(plain);
        EXPECT_TRUE(plain->split) << t;
    }
    // A clip whose speed is damaged counts no time: the clips after it are still found.
    const auto damaged = ClipFixtures::clipsWithParts({{10, 1}, {20, 1}, {10, 1}});
    damaged.at(1)->scaleFactor = std::nan("");
    const auto behind = EmptyTrackMaker::insertionFor(damaged, 15);
    ASSERT_TRUE(behind);
    EXPECT_EQ(behind->clip, 2);
    EXPECT_DOUBLE_EQ(behind->fraction, 0.5);
    // A split the cut editor refuses: before the clip below one half, after it from there.
    EXPECT_EQ(EmptyTrackMaker::dropIndexFor({1, 0.3, true}, false), 1);
    EXPECT_EQ(EmptyTrackMaker::dropIndexFor({1, 0.5, true}, false), 2);
}

TEST(EmptyTracks, AMovieIsMadeOnceWithItsRemainderFirstAndInsertedSplittingTheClip)
{
    EmptyTrackWindow w({{10, 1}, {20, 1}});
    ASSERT_TRUE(makeBaseMovie(w.folder.path(), 1));
    w.host->now = 12;
    w.clips.popovers().emptyTrackTextField()->setText("2");
    w.clips.popovers().emptyTrackButton()->click();
    ASSERT_TRUE(testenv::waitUntil([&] { return !w.clips.added.isEmpty(); }, 120000));
    const QString movie = w.folder.filePath("EmptyTrack - 2.00s.mov");
    EXPECT_EQ(w.clips.added.front(), (QPair<QUrl, qsizetype>{QUrl::fromLocalFile(movie), 2}));
    EXPECT_EQ(w.host->splits, (QList<QPair<qsizetype, double>>{{1, 0.1}}));
    EXPECT_EQ(w.order(), (QStringList{"c0", "c1", "c1b"}));
    EXPECT_FALSE(w.clips.clipList().needsToWaitForBlackFrames());
    EXPECT_FALSE(w.clips.videoCompositionIsWorking());

    // Black for the second that the base movie lacks, then the base movie's own frames.
    const auto asset = Asset::assetWithURL(QUrl::fromLocalFile(movie));
    EXPECT_NEAR(asset->duration().seconds(), 2.0, 0.15);
    EXPECT_EQ(asset->tracksWithMediaType(MediaTypeVideo).front()->naturalSize().width, 640);
    EXPECT_FALSE(asset->tracksWithMediaType(MediaTypeAudio).empty());
    const auto [first, last] = firstAndLastLuma(movie);
    EXPECT_LT(first, 20);
    EXPECT_GT(last, 60);

    // 2.001 s names the same movie: reused, not made again.
    const QDateTime made = QFileInfo(movie).lastModified();
    w.host->refuseSplits = true;
    w.host->now = 3; // f 0.3 of the first clip: the refused split puts the clip before it
    w.clips.popovers().emptyTrackTextField()->setText("2.001");
    w.clips.popovers().emptyTrackButton()->click();
    ASSERT_TRUE(testenv::waitUntil([&] { return w.clips.added.size() == 2; }, 5000));
    EXPECT_EQ(w.clips.added.back(), (QPair<QUrl, qsizetype>{QUrl::fromLocalFile(movie), 0}));
    EXPECT_EQ(QFileInfo(movie).lastModified(), made);
    EXPECT_EQ(QDir(w.folder.path()).entryList(QDir::Files).size(), 2);
}

TEST(EmptyTracks, RequestsThatAreDroppedInsertNothing)
{
    EmptyTrackWindow w({{10, 1}, {20, 1}});
    ASSERT_TRUE(makeBaseMovie(w.folder.path(), 1));
    w.clips.popovers().emptyTrackPopover()->show();
    const struct
    {
        const char *what;
        const char *text;
        bool working, ready;
    } cases[] = {
        {"0.5 s", "0.5", false, true},
        {"3600 s", "3600", false, true},
        {"no number", "abc", false, true},
        {"controller working", "5", true, true},
        {"item not ready", "5", false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        w.activity.setControllerIsWorking(c.working);
        w.host->ready = c.ready;
        w.clips.popovers().emptyTrackPopover()->show();
        w.clips.popovers().emptyTrackTextField()->setText(c.text);
        w.clips.popovers().emptyTrackButton()->click();
        EXPECT_FALSE(w.clips.popovers().emptyTrackPopover()->isVisible()); // closed all the same
    }
    testenv::spin(200);
    EXPECT_TRUE(w.clips.added.isEmpty());
    EXPECT_EQ(QDir(w.folder.path()).entryList(QDir::Files), QStringList{"EmptyTrack.mov"});
    EXPECT_EQ(w.host->rebuilds, 0);

    // A replacement's request that cannot be served finishes the rebuild it deferred.
    w.host->ready = false;
    w.clips.emptyTracks().exportEmptyTrackOfDuration(5.0);
    EXPECT_EQ(w.host->rebuilds, 1);
}
