// A project saved from a real window with further clips, reopened with one clip's file moved
// away (the window opens, the alert names that file, the clip's record survives a save), then
// reopened with the file back.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>

#include "DocumentTestSupport.h"
#include "app/AppDelegate.h"
#include "app/Document.h"
#include "app/GLVideoController.h"
#include "composition/VideoCompositionController.h"
#include "composition/VideoImage.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "support/MediaFixtures.h"
#include "support/TestEnvironment.h"

// Named after the file: unity builds compile it together with its neighbours.
namespace projectroundtriptest {

// Generous: the suite runs under the sanitizers on a shared machine.
constexpr int kWait = 60000;

class ProjectRoundTrip : public doctest::RealWindowFixture
{
protected:
    static QList<VideoImageRef> clipsOf(GLVideoController *c)
    {
        return c->videoCompositionController ? c->videoCompositionController->videoImages() : QList<VideoImageRef>();
    }
    static QVariantList storedClips(const QString &project)
    {
        return KeyedUnarchiver::unarchiveObjectWithFile(project).toMap().value("globalVideoArray").toList();
    }
    QTemporaryDir dir;
};

TEST_F(ProjectRoundTrip, AMovedClipIsReportedKeptAndBackWhenItsFileIs)
{
    const QString source = MediaFixtures::indexedFrames();
    ASSERT_FALSE(source.isEmpty());
    QStringList files;
    for (const char *name : {"main.mp4", "one.mp4", "two.mp4", "three.mp4"}) {
        files << dir.filePath(name);
        ASSERT_TRUE(QFile::copy(source, files.last()));
    }
    GLVideoController *c = open(files.at(0));
    ASSERT_TRUE(c);
    for (int k = 1; k <= 3; ++k) {
        ASSERT_TRUE(c->videoCompositionController->setupPlayerAssetWithURL(QUrl::fromLocalFile(files.at(k))));
        ASSERT_TRUE(testenv::waitUntil([&] {
            return clipsOf(c).size() == k + 1 && !c->videoCompositionController->videoCompositionIsWorking;
        }, kWait));
    }
    const QString project = dir.filePath("trip.ombrelfx");
    ASSERT_TRUE(c->saveDocumentStateToURL({QUrl::fromLocalFile(project)}));
    const QVariantList saved = storedClips(project);
    ASSERT_EQ(saved.size(), 3);
    close();

    // The second further clip's file goes away: the project still opens, says so, and keeps it.
    // Out of its folder: a bookmark follows a file renamed within it.
    ASSERT_TRUE(QDir(dir.path()).mkdir("away"));
    const QString away = dir.filePath("away/two.mp4");
    ASSERT_TRUE(QFile::rename(files.at(2), away));
    c = open(project);
    ASSERT_TRUE(c);
    ASSERT_TRUE(testenv::waitUntil([&] { return !alerts.shown.isEmpty(); }, kWait));
    EXPECT_EQ(alerts.shown.first().first, "Some media of this project could not be found.");
    EXPECT_TRUE(alerts.shown.first().second.contains(files.at(2))) << alerts.shown.first().second.toStdString();
    EXPECT_EQ(clipsOf(c).size(), 3);
    ASSERT_TRUE(c->saveDocumentStateToURL({QUrl::fromLocalFile(project)}));
    const QVariantList resaved = storedClips(project);
    ASSERT_EQ(resaved.size(), 3);
    EXPECT_TRUE(resaved.contains(saved.at(1))) << "the missing clip's record is written back unchanged";
    close();

    // With the file back every clip is there again.
    ASSERT_TRUE(QFile::rename(away, files.at(2)));
    alerts.shown.clear();
    c = open(project);
    ASSERT_TRUE(c);
    ASSERT_TRUE(testenv::waitUntil([&] { return clipsOf(c).size() == 4; }, kWait));
    testenv::spin(200);
    EXPECT_TRUE(alerts.shown.isEmpty());
}

} // namespace projectroundtriptest
