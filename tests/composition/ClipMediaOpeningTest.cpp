// The media of many clips opened at once in the background: results in the order asked,
// each medium checked as a new clip's is, handed over once on the main thread, and a
// cancelled opening that still hands over what it has.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include "CompositionFixtures.h"
#include "composition/ClipMediaOpening.h"
#include "platform/foundation/BookmarkData.h"
#include "platform/media/Asset.h"
#include "support/TestEnvironment.h"

namespace clipmediaopeningtest {

using CompositionFixtures::Sound;

// Three bookmarks that cannot become clips come first and good ones follow, so a result that was
// dropped or moved would show up at the wrong index.
TEST(ClipMediaOpening, EachMediumIsOpenedAndCheckedInTheOrderAsked)
{
    QTemporaryDir dir;
    const QString movie = CompositionFixtures::movie(QStringLiteral("opening.mp4"), 1, Sound::Stereo48000);
    ASSERT_FALSE(movie.isEmpty());
    // The name ends in .mov but the content is plain text, so the file is found and only the check
    // of the medium can turn it down.
    const QString text = dir.filePath(QStringLiteral("notes.mov"));
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("not a movie") > 0);
    file.close();
    const QString gone = dir.filePath(QStringLiteral("gone.mp4"));
    ASSERT_TRUE(QFile::copy(movie, gone));
    // The bookmark has to be made while the file still exists; removing the file afterwards leaves
    // a real bookmark that leads nowhere, unlike the empty one at index 1.
    const QByteArray goneBookmark = BookmarkData::bookmarkDataWithPath(gone);
    ASSERT_TRUE(QFile::remove(gone));

    // Many of the same movie, between the ones that cannot be clips.
    QList<QByteArray> bookmarks{BookmarkData::bookmarkDataWithPath(text), QByteArray(), goneBookmark};
    // With the three above this makes 15 entries, the movies at indexes 3 to 14.
    for (int i = 0; i < 12; ++i)
        bookmarks << BookmarkData::bookmarkDataWithPath(movie);
    QList<ClipMediaOpening::Opened> opened;
    int handed = 0;
    bool onMain = false;
    // The callback writes to this test's locals by reference, so the test must not go on to its
    // end before the hand-over has come.
    ClipMediaOpening::open(bookmarks, 30, DispatchCancellationToken::create(), [&](QList<ClipMediaOpening::Opened> all) {
        ++handed;
        onMain = QThread::currentThread() == qApp->thread();
        opened = std::move(all);
    });
    EXPECT_EQ(handed, 0) << "nothing is opened on the caller's thread";
    ASSERT_TRUE(testenv::waitUntil([&] { return handed == 1; }, 60000));
    // A little more time for the event loop, so that a second hand-over would be counted.
    testenv::spin(50);
    EXPECT_EQ(handed, 1);
    EXPECT_TRUE(onMain);
    ASSERT_EQ(opened.size(), bookmarks.size());
    // The address is filled in even though the medium was refused; in the next two entries both
    // are empty.
    EXPECT_EQ(opened.at(0).url, QUrl::fromLocalFile(text));
    EXPECT_FALSE(opened.at(0).asset) << "not a movie";
    EXPECT_TRUE(opened.at(1).url.isEmpty() && !opened.at(1).asset) << "no bookmark";
    EXPECT_TRUE(opened.at(2).url.isEmpty() && !opened.at(2).asset) << "a file that is gone";
    for (qsizetype i = 3; i < opened.size(); ++i) {
        ASSERT_TRUE(opened.at(i).asset) << i;
        EXPECT_EQ(opened.at(i).asset->URL(), QUrl::fromLocalFile(movie));
        EXPECT_EQ(opened.at(i).asset->statusOfValueForKey(AssetKeyTracks), Asset::KeyValueStatus::Loaded);
        EXPECT_NEAR(opened.at(i).asset->duration().seconds(), 1.0, 0.05);
    }
    EXPECT_GE(ClipMediaOpening::openingThreads(), 2);
}

TEST(ClipMediaOpening, ACancelledOpeningStopsAndStillHandsOverOnce)
{
    const QString movie = CompositionFixtures::movie(QStringLiteral("opening.mp4"), 1, Sound::Stereo48000);
    ASSERT_FALSE(movie.isEmpty());
    const QList<QByteArray> bookmarks(200, BookmarkData::bookmarkDataWithPath(movie));
    const DispatchCancellationTokenRef token = DispatchCancellationToken::create();
    // Cancelled before the opening starts, so the outcome does not depend on how fast media open.
    token->cancel();
    int handed = 0;
    QList<ClipMediaOpening::Opened> opened;
    ClipMediaOpening::open(bookmarks, 30, token, [&](QList<ClipMediaOpening::Opened> all) {
        ++handed;
        opened = std::move(all);
    });
    ASSERT_TRUE(testenv::waitUntil([&] { return handed == 1; }, 60000));
    // Checked before the assets, since none_of is also true for an empty list: all 200 entries
    // must be there, each without an asset.
    ASSERT_EQ(opened.size(), bookmarks.size());
    EXPECT_TRUE(std::none_of(opened.begin(), opened.end(), [](const ClipMediaOpening::Opened &o) { return o.asset != nullptr; }));
}

} // namespace clipmediaopeningtest
