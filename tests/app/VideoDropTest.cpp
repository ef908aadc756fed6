/*
 * Drops files onto the video view of an untitled document window and checks what the window
 * becomes. Each test opens a window with no medium and hands a path to the view's drop. It then
 * waits for the outcome, an alert or a player, because neither is expected at once. The fixture's
 * record of alerts and of closed windows is what shows that a failed drop is reported and leaves
 * the window open.
 */
#include <gtest/gtest.h>

#include "DocumentTestSupport.h"
#include "platform/foundation/BookmarkData.h"
#include "platform/foundation/FileTypes.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

using namespace doctest;

namespace videodroptest {

class VideoDropTest : public DocumentFixture
{
};

TEST_F(VideoDropTest, AMediumThatCannotBeSetUpLeavesTheWindowEmptyAndSaysWhy)
{
    const QString sound = folder.filePath("sound.WAV");
    writeWave(sound);
    Document *document = open(QUrl());
    fakePlayer(document)->refuse = true;
    EXPECT_TRUE(dropOnVideoView(document, sound));
    ASSERT_TRUE(testenv::waitUntil([&] { return !alerts.shown.isEmpty(); }));
    EXPECT_EQ(alerts.shown.first().first, "The video could not be opened.");
    EXPECT_EQ(alerts.shown.first().second, "It is not a movie or audio file.");
    // The refused drop must leave the same window usable, since the second half of the test drops
    // onto it again.
    EXPECT_FALSE(gone.contains(document));
    EXPECT_TRUE(document->fileURL().isEmpty());

    // A file that is no movie or sound opens nothing, silently.
    alerts.shown.clear();
    fakePlayer(document)->refuse = false;
    writeFile(folder.filePath("notes.txt"), "words");
    EXPECT_TRUE(dropOnVideoView(document, folder.filePath("notes.txt")));
    // Nothing is expected to happen, so there is no condition to wait for; a short spin gives a
    // late alert the chance to show up.
    testenv::spin(20);
    EXPECT_TRUE(alerts.shown.isEmpty());
    // The one URL is the refused sound from the first drop; a count of 2 would mean the text file
    // had reached the player.
    EXPECT_EQ(fakePlayer(document)->setupURLs().size(), 1);
    document->closeDocument();
}

TEST_F(VideoDropTest, ADroppedProjectIsTheWindowsProjectWithItsStaleBookmarkRewrittenFirst)
{
    const QString movie = folder.filePath("medium.wav");
    const QString project = folder.filePath("Trip.OMBRELFX");
    writeWave(movie, 100);
    ASSERT_TRUE(KeyedArchiver::archiveRootObjectToFile(
        QVariantMap{{"fileURL", BookmarkData::bookmarkDataWithPath(movie)}, {"preferencesWantsCustomSettings", true},
                    {"preferencesFPS", 25.0}},
        project));
    writeWave(movie, 200); // another file at the path: the bookmark is stale

    Document *document = open(QUrl());
    EXPECT_TRUE(dropOnVideoView(document, project));
    ASSERT_TRUE(testenv::waitUntil([&] { return document->videoController()->player(); }, kSettleMs));
    testenv::spin(20);
    EXPECT_EQ(document->fileURL(), QUrl::fromLocalFile(project));
    EXPECT_EQ(document->fileType(), FileTypes::projectMimeType());
    EXPECT_TRUE(document->videoController()->videoURLIsFromDocument());
    EXPECT_EQ(document->videoController()->projectSettings().preferencesFPS, 25.0);
    // Starts true so that the check below passes only if resolving the stored bookmark sets it to
    // false.
    bool stale = true;
    const QVariantMap stored = KeyedUnarchiver::unarchiveObjectWithFile(project).toMap();
    EXPECT_EQ(BookmarkData::resolve(stored.value("fileURL").toByteArray(), &stale), QFileInfo(movie).absoluteFilePath());
    EXPECT_FALSE(stale);
    EXPECT_TRUE(alerts.shown.isEmpty());
    document->closeDocument();
}

TEST_F(VideoDropTest, AnUnreadableDroppedProjectPutsTheWindowBack)
{
    const QString project = folder.filePath("broken.ombrelfx");
    writeFile(project, "not a project");
    Document *document = open(QUrl());
    EXPECT_TRUE(dropOnVideoView(document, project));
    ASSERT_TRUE(testenv::waitUntil([&] { return !alerts.shown.isEmpty(); }));
    EXPECT_EQ(alerts.shown.first().first, "The video could not be opened.");
    EXPECT_FALSE(gone.contains(document));
    EXPECT_TRUE(document->fileURL().isEmpty());
    EXPECT_FALSE(document->videoController()->videoURLIsFromDocument());
    document->closeDocument();
}

} // namespace videodroptest
