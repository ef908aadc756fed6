// Media into clips: what each kind of file gives, the undo step and the rebuild, the busy
// and black-frames flags, the message for a file the user chose, and every started load
// signalling exactly once; clips from clips and the split; the clip-set undo pair.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "support/ClipFixtures.h"
#include "CompositionFixtures.h"
#include "FakeCompositionHost.h"
#include "support/MediaFixtures.h"
#include "support/StallingAsset.h"
#include "support/TestEnvironment.h"
#include "composition/VideoCompositionController.h"
#include "platform/foundation/BookmarkData.h"
#include "platform/foundation/UndoManager.h"
#include "platform/image/NamedImageTable.h"
#include "platform/media/Asset.h"

namespace {

using CompositionFixtures::Sound;

struct LoadingWindow
{
    LoadingWindow() : clips(names)
    {
        auto fake = std::make_unique<FakeCompositionHost>();
        host = fake.get();
        ClipListNeighbours neighbours{nullptr, &undo};
        neighbours.library = &library;
        neighbours.activity = &activity;
        clips.setHost(std::move(fake), neighbours);
        clips.awakeFromNib();
    }
    FakeMediaLibrary library;
    NamedImageTable names;
    UndoManager undo;
    // Whether the window is closing.
    WindowActivity activity;
    VideoCompositionController clips;
    FakeCompositionHost *host = nullptr;
};

QString movie()
{
    return CompositionFixtures::movie(QStringLiteral("load.mov"), 1, Sound::Stereo48000);
}

// Signals counted without waiting: how many the semaphore holds now.
int signalsOf(const DispatchSemaphoreRef &semaphore)
{
    int count = 0;
    while (semaphore->wait(0))
        ++count;
    return count;
}

} // namespace

TEST(ClipLoading, AChosenFileBecomesOneClipOrIsReportedWithItsReason)
{
    const struct Case
    {
        const char *what;
        QString path;
        bool opens;
        bool added;
        QString message;
    } cases[] = {
        {"a movie", movie(), true, true, {}},
        {"sound only", MediaFixtures::m4aWithCover(), true, false, "The medium has no video track."},
        {"text named .mov", MediaFixtures::textRenamedMov(), true, false, "The file could not be read."},
        {"protected", MediaFixtures::encryptedMp4(), true, false, "The medium is protected."},
        {"missing", QDir::temp().filePath("no-such-movie.mov"), false, false, "The file was not found."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        LoadingWindow w;
        w.clips.setupMainTrackWithAsset(CompositionFixtures::assetOf(movie()));
        w.clips.setIndexOfDroppedItem(0);
        w.clips.loading().setVideoIsBlackFrames(true);
        EXPECT_EQ(w.clips.loading().setupPlayerAssetWithURL(QUrl::fromLocalFile(c.path)), c.opens);
        ASSERT_TRUE(testenv::waitUntil([&] { return w.host->rebuilds > 0 || !w.clips.videoCompositionIsWorking(); },
                                       20000));
        testenv::spin(20);
        EXPECT_FALSE(w.clips.loading().videoIsBlackFrames()); // taken and cleared at every end
        if (c.added) {
            ASSERT_EQ(w.clips.videoImages().size(), 2);
            const VideoImageRef clip = w.clips.videoImages().first();
            EXPECT_FALSE(clip->isMainTrack);
            EXPECT_TRUE(clip->isBlackFrames);
            EXPECT_EQ(BookmarkData::resolve(clip->bookmarkData), c.path);
            EXPECT_EQ(w.host->rebuilds, 1);
            // Working until the rebuild's thumbnails are in.
            EXPECT_TRUE(w.clips.videoCompositionIsWorking());
            EXPECT_TRUE(w.undo.canUndo());
            EXPECT_TRUE(w.host->failures.isEmpty());
        } else {
            EXPECT_EQ(w.clips.videoImages().size(), 1);
            EXPECT_EQ(w.host->rebuilds, 0);
            EXPECT_FALSE(w.clips.videoCompositionIsWorking());
            EXPECT_FALSE(w.undo.canUndo());
            EXPECT_EQ(w.host->failures, QStringList{c.message});
        }
    }
}

TEST(ClipLoading, BookmarkLoadsSignalOnceWhateverHappens)
{
    const QString path = movie();
    const QByteArray bookmark = BookmarkData::bookmarkDataWithPath(path);
    const struct Case
    {
        const char *what;
        QString path;
        bool update, closing, added;
    } cases[] = {
        {"a movie, with undo and rebuild", path, true, false, true},
        {"a project's clip: no undo, no rebuild", path, false, false, true},
        {"not a movie", MediaFixtures::textRenamedMov(), true, false, false},
        {"the window closed meanwhile", path, false, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        LoadingWindow w;
        w.clips.setVideoCompositionIsWorking(c.update);
        const DispatchSemaphoreRef semaphore = DispatchSemaphore::create(0);
        ASSERT_TRUE(w.clips.loading().setupPlayerAssetWithURL(QUrl::fromLocalFile(c.path), bookmark, semaphore, nullptr, false,
                                                    c.update, nullptr));
        w.activity.setWindowIsClosing(c.closing);
        int received = 0;
        ASSERT_TRUE(testenv::waitUntil([&] { return (received += signalsOf(semaphore)) > 0; }, 20000));
        testenv::spin(50);
        received += signalsOf(semaphore);
        EXPECT_EQ(received, 1);
        EXPECT_EQ(w.clips.videoImages().size(), c.added ? 1 : 0);
        EXPECT_EQ(w.host->rebuilds, c.added && c.update ? 1 : 0);
        EXPECT_EQ(w.undo.canUndo(), c.added && c.update);
        EXPECT_TRUE(w.host->failures.isEmpty()); // loads for projects report elsewhere
        if (c.added) {
            EXPECT_EQ(w.clips.videoImages().first()->bookmarkData, bookmark);
        }
        if (!c.added && c.update) {
            EXPECT_FALSE(w.clips.videoCompositionIsWorking());
        }
    }
    // A file that cannot even be opened: false, and nothing to wait for.
    LoadingWindow w;
    const DispatchSemaphoreRef semaphore = DispatchSemaphore::create(0);
    EXPECT_FALSE(w.clips.loading().setupPlayerAssetWithURL(QUrl::fromLocalFile(QDir::temp().filePath("none.mov")), bookmark,
                                                 semaphore, nullptr, false, true, nullptr));
    testenv::spin(20);
    EXPECT_EQ(signalsOf(semaphore), 0);
}

// A load that never ends is given up at its time-out even when the window that asked for
// it has closed meanwhile: whoever waits on its semaphore (a library item's queue, a
// project's clip loader) is let go, where the time-out went with the window and the wait
// never ended.
TEST(ClipLoading, ALoadThatNeverEndsLetsItsWaiterGoAfterItsWindowHasClosed)
{
    const auto asset = std::make_shared<StallingAsset>();
    auto *clips = new VideoCompositionController;
    clips->loading().setAssetMaker([asset](const QUrl &) { return asset; });
    clips->loading().setAssetLoadingTimeout(0.3);
    const DispatchSemaphoreRef semaphore = DispatchSemaphore::create(0);
    const QString path = movie();
    ASSERT_TRUE(clips->loading().setupPlayerAssetWithURL(QUrl::fromLocalFile(path), BookmarkData::bookmarkDataWithPath(path),
                                                         semaphore, nullptr, false, true, nullptr));
    // The time-out is set going; then the window closes and its clip list goes.
    testenv::spin(50);
    delete clips;
    EXPECT_TRUE(testenv::waitUntil([&] { return signalsOf(semaphore) == 1; }, 5000));
    EXPECT_TRUE(asset->cancelled());
}

TEST(ClipLoading, AStaleLibraryBookmarkIsRenewedInTheLibraryIndex)
{
    QTemporaryDir folder;
    const QString before = folder.filePath(QStringLiteral("moved-before.mov"));
    const QString after = folder.filePath(QStringLiteral("moved-after.mov"));
    ASSERT_TRUE(QFile::copy(movie(), before));
    const QByteArray bookmark = BookmarkData::bookmarkDataWithPath(before);
    ASSERT_TRUE(QFile::rename(before, after)); // found again by its identity: stale

    LoadingWindow w;
    const QString item = QStringLiteral("/library/Media Library/mLibrary_0.tiff");
    w.clips.loading().setupLibraryAssetWithInfo(item, bookmark);
    EXPECT_TRUE(w.clips.videoCompositionIsWorking());
    ASSERT_TRUE(testenv::waitUntil([&] { return w.clips.videoImages().size() == 1; }, 20000));
    ASSERT_EQ(w.library.updates.size(), 1);
    EXPECT_EQ(w.library.updates.first().second, item);
    bool stale = true;
    EXPECT_EQ(BookmarkData::resolve(w.library.updates.first().first, &stale), after);
    EXPECT_FALSE(stale);
    EXPECT_EQ(w.clips.videoImages().first()->bookmarkData, w.library.updates.first().first);
    EXPECT_EQ(w.host->rebuilds, 1);

    // A bookmark that leads nowhere: idle again, nothing added.
    w.clips.loading().setupLibraryAssetWithInfo(item, QByteArray("damaged"));
    ASSERT_TRUE(testenv::waitUntil([&] { return !w.clips.videoCompositionIsWorking(); }, 20000));
    EXPECT_EQ(w.clips.videoImages().size(), 1);
}

TEST(ClipLoading, ClipsFromClipsShareThumbnailsAndSplitTheirSource)
{
    LoadingWindow w;
    const QString path = movie();
    const VideoImageRef source =
        w.clips.updateDataSourceWithArray(ClipSource{nullptr, QUrl::fromLocalFile(path), CompositionFixtures::assetOf(path)});
    source->videoFrames = ClipFrameList::withPictures({});
    source->videoTimes = std::make_shared<QList<MediaTime>>();
    source->reversedVideoFrames = source->videoFrames->reversed();
    source->isReversed = true;
    source->customName = QStringLiteral("intro");
    source->currentStart = 2;
    source->currentDuration = 8;
    source->startTime = 2;
    source->endTime = 10;
    source->scaleFactor = 1.5;

    // A plain copy: the whole source, no name, the same lists and reversal.
    const DispatchSemaphoreRef semaphore = DispatchSemaphore::create(0);
    EXPECT_TRUE(w.clips.loading().setupPlayerAssetWithVideoImage(source, "bm", semaphore, nullptr, false, false));
    EXPECT_EQ(signalsOf(semaphore), 1);
    const VideoImageRef copy = w.clips.videoImages().last();
    EXPECT_EQ(copy->startTime, 0);
    EXPECT_EQ(copy->endTime, copy->duration);
    EXPECT_EQ(copy->customName, QString());
    EXPECT_EQ(copy->videoFrames, source->videoFrames);
    EXPECT_EQ(copy->reversedVideoFrames, source->reversedVideoFrames);
    EXPECT_TRUE(copy->isReversed);
    EXPECT_NE(copy->image, source->image);
    EXPECT_EQ(w.host->rebuilds, 0);

    // The split at the start mark 0.25: the new clip from 4 s to 10 s at the source's speed.
    w.clips.cuts().setCutMoveStartPath(true);
    w.clips.cuts().setCutPercentStartTime(0.25);
    EXPECT_TRUE(w.clips.loading().setupPlayerAssetWithVideoImage(source, "bm", nullptr, source, true, true));
    const VideoImageRef second = w.clips.videoImages().last();
    EXPECT_EQ(second->startTime, 4);
    EXPECT_EQ(second->endTime, 10);
    EXPECT_EQ(second->scaleFactor, 1.5);
    EXPECT_EQ(second->customName, QStringLiteral("intro"));
    EXPECT_EQ(source->endTime, 4);
    EXPECT_EQ(w.host->rebuilds, 1);
    EXPECT_TRUE(w.undo.canUndo());
}

TEST(ClipLoading, ReversedCopiesAndConvertedSoundAreAttached)
{
    LoadingWindow w;
    const VideoImageRef clip = ClipFixtures::clipWithPart(1, 1);
    const DispatchSemaphoreRef semaphore = DispatchSemaphore::create(0);
    ASSERT_TRUE(w.clips.loading().setupReversedAssetWithURL(QUrl::fromLocalFile(movie()), "reversed", clip, true, semaphore));
    ASSERT_TRUE(semaphore->wait(0) || testenv::waitUntil([&] { return semaphore->wait(0); }, 20000));
    EXPECT_TRUE(clip->reversedAsset);
    EXPECT_EQ(clip->reversedBookmarkData, QByteArray("reversed"));
    EXPECT_TRUE(clip->isReversed);

    const DispatchGroupRef group = DispatchGroup::create();
    group->enter();
    group->enter(); // the test's own: a second leave would take it
    const QUrl sound = QUrl::fromLocalFile(MediaFixtures::m4aWithCover());
    ASSERT_TRUE(w.clips.loading().setupAudioAssetWithURL(sound, clip, group));
    ASSERT_TRUE(testenv::waitUntil([&] { return group->count() == 1; }, 20000));
    EXPECT_TRUE(clip->audioAsset);
    EXPECT_EQ(clip->audioAssetURL, sound);
    // A file without sound is not attached, and the group is left all the same.
    const VideoImageRef other = ClipFixtures::clipWithPart(1, 1);
    group->enter();
    ASSERT_TRUE(w.clips.loading().setupAudioAssetWithURL(QUrl::fromLocalFile(MediaFixtures::noAudio()), other, group));
    ASSERT_TRUE(testenv::waitUntil([&] { return group->count() == 1; }, 20000));
    EXPECT_FALSE(other->audioAsset);
}

TEST(ClipLoading, TheClipSetUndoPairAlternatesWithTheSameClips)
{
    LoadingWindow w;
    const QList<VideoImageRef> all = ClipFixtures::clipsOfPart(4, 1, 1);
    all[0]->isMainTrack = true;
    w.clips.setVideoImages(all);

    w.clips.removeVideoUndoOperation(ClipSet{{all[1], all[3]}, {1, 3}}.record());
    EXPECT_EQ(w.clips.videoImages(), (QList<VideoImageRef>{all[0], all[2]}));
    for (int round = 0; round < 3; ++round) {
        w.undo.undo();
        EXPECT_EQ(w.clips.videoImages(), all);
        w.undo.redo();
        EXPECT_EQ(w.clips.videoImages(), (QList<VideoImageRef>{all[0], all[2]}));
    }
    EXPECT_EQ(w.host->rebuilds, 7);
    EXPECT_EQ(w.host->stripReloads, 7);

    // A recorded index now holding another clip is skipped; the main-track clip stays.
    w.clips.setVideoImages(all);
    const QVariantMap stale = ClipSet{{all[0], all[1], all[3]}, {0, 1, 2}}.record();
    w.clips.removeVideoUndoOperation(stale);
    EXPECT_EQ(w.clips.videoImages(), (QList<VideoImageRef>{all[0], all[2], all[3]}));
    w.undo.undo();
    EXPECT_EQ(w.clips.videoImages(), all);
}
