/*
 * Exports fixture assets and a small composition to MPEG-4 files and checks the result by opening
 * the written file again. exportTo turns the asynchronous export into a blocking call: it starts
 * the session, cancels it if asked, and sleeps until the completion handler has run. The tests
 * then look at the status and at the file's tracks, picture size and duration or, after a cancel,
 * at its absence.
 */
#include "ReaderFixtures.h"

#include "platform/media/AssetExportSession.h"
#include "platform/media/MutableComposition.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <condition_variable>
#include <mutex>

namespace {

AssetRef openAsset(const QString &path)
{
    return path.isEmpty() ? nullptr : Asset::assetWithURL(QUrl::fromLocalFile(path));
}

// Runs the export and waits for its handler.
AssetExportSession::Status exportTo(const AssetRef &asset, const QString &path, bool cancelAtOnce = false)
{
    // Without a session there is no handler to end the wait below, so this returns Unknown at
    // once.
    const AssetExportSessionRef session = AssetExportSession::exportSessionWithAsset(asset, ExportPreset640x480);
    if (!session)
        return AssetExportSession::Status::Unknown;
    session->setOutputURL(QUrl::fromLocalFile(path));
    session->setOutputFileType(FileTypeMPEG4);
    std::mutex lock;
    std::condition_variable changed;
    bool done = false;
    session->exportAsynchronouslyWithCompletionHandler([&] {
        // Notifying under the lock keeps the waiting thread from returning, and so destroying
        // changed, while the handler is still using it.
        std::lock_guard guard(lock);
        done = true;
        changed.notify_all();
    });
    if (cancelAtOnce)
        session->cancelExport();
    std::unique_lock guard(lock);
    // The wait has no time limit, so a cancelled or failed export must call the handler too; the
    // predicate covers a handler that ran before the wait began.
    changed.wait(guard, [&] { return done; });
    // An error text is expected exactly when the status is Failed, so a cancelled export must
    // leave it empty.
    EXPECT_EQ(session->error().isEmpty(), session->status() != AssetExportSession::Status::Failed);
    return session->status();
}

} // namespace

TEST(AssetExportSessionTest, ExportsFittedInside640x480WithSound)
{
    QTemporaryDir dir;
    const AssetRef marker = openAsset(ReaderFixtures::marker());
    ASSERT_TRUE(marker);
    // The marker fills 0 to 0.3 s, nothing 0.3 to 0.5 s, the tone 0.5 to 0.8 s: hence the 0.8 s
    // expected below.
    auto withGap = MutableComposition::composition();
    withGap->insertTimeRange(TimeRange::make(MediaTime::zero(), MediaTime::make(3, 10)), marker, MediaTime::zero());
    withGap->insertTimeRange(TimeRange::make(MediaTime::zero(), MediaTime::make(3, 10)),
                             openAsset(ReaderFixtures::tone(2)), MediaTime::make(5, 10));

    const struct {
        const char *what;
        AssetRef asset;
        // A 16:9 picture meets the box at its width: 640 * 9 / 16 = 360.
        Size size;
        bool sound;
        double duration;
    } cases[] = {
        {"16:9 scaled down", openAsset(ReaderFixtures::wideMovie()), {640, 360}, true, 0.2},
        {"small kept", openAsset(ReaderFixtures::tinyMovie()), {64, 48}, true, 0.5},
        {"composition with empty ranges", withGap->copy(), {32, 16}, true, 0.8},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.asset);
        const QString path = dir.filePath(QStringLiteral("out%1.mp4").arg(n++));
        ASSERT_EQ(exportTo(c.asset, path), AssetExportSession::Status::Completed);
        const AssetRef written = openAsset(path);
        ASSERT_TRUE(written);
        const auto video = written->tracksWithMediaType(MediaTypeVideo);
        ASSERT_EQ(video.size(), 1u);
        EXPECT_EQ(video.front()->naturalSize(), c.size);
        EXPECT_EQ(written->tracksWithMediaType(MediaTypeAudio).size(), c.sound ? 1u : 0u);
        EXPECT_NEAR(written->duration().seconds(), c.duration, 0.1);
    }
}

TEST(AssetExportSessionTest, CancelledExportLeavesNoFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cancelled.mp4"));
    EXPECT_EQ(exportTo(openAsset(ReaderFixtures::tinyMovie()), path, true), AssetExportSession::Status::Cancelled);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(AssetExportSession::exportSessionWithAsset(openAsset(ReaderFixtures::tinyMovie()),
                                                            QStringLiteral("AVAssetExportPresetHighestQuality")));
}
