// A project saved from a real window with further clips, reopened with one clip's file moved
// away (the window opens, the alert names that file, the clip plays as black in its place and
// its record survives a save), then reopened with the file back.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include <QColor>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSize>
#include <QTemporaryDir>

#include "DocumentTestSupport.h"
#include "app/AppDelegate.h"
#include "app/Document.h"
#include "app/GLVideoController.h"
#include "composition/VideoCompositionController.h"
#include "composition/VideoImage.h"
#include "platform/foundation/KeyedArchiver.h"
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
        return c->videoCompositionController() ? c->videoCompositionController()->videoImages() : QList<VideoImageRef>();
    }
    static QVariantList storedClips(const QString &project)
    {
        return KeyedUnarchiver::unarchiveObjectWithFile(project).toMap().value("globalVideoArray").toList();
    }

    // The keys in which two lists of clip records differ, with both values: the failure's message.
    static std::string differences(const QVariantList &a, const QVariantList &b)
    {
        QString text;
        QDebug out(&text);
        for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
            const QVariantMap x = a.value(i).toMap(), y = b.value(i).toMap();
            for (const QString &key : x.keys() + y.keys()) {
                if (x.value(key) != y.value(key))
                    out << "\nrecord" << i << key << x.value(key) << y.value(key);
            }
        }
        return text.toStdString();
    }
    QTemporaryDir dir;
};

TEST_F(ProjectRoundTrip, AMovedClipPlaysAsBlackInItsPlaceAndIsBackWhenItsFileIs)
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
    VideoCompositionController *composition = c->videoCompositionController();
    for (int k = 1; k <= 3; ++k) {
        ASSERT_TRUE(composition->setupPlayerAssetWithURL(QUrl::fromLocalFile(files.at(k))));
        ASSERT_TRUE(testenv::waitUntil([&] {
            return clipsOf(c).size() == k + 1 && !composition->videoCompositionIsWorking;
        }, kWait));
    }
    // The clip that goes missing is trimmed and plays at double speed: its black stands
    // for that length, not its file's.
    VideoImageRef second = clipsOf(c).at(2);
    second->startTime = 0.25;
    second->scaleFactor = 2.0;
    const double secondEnd = second->endTime;
    c->updateDocumentComposition();
    ASSERT_TRUE(testenv::waitUntil([&] { return !composition->videoCompositionIsWorking; }, kWait));
    testenv::spin(200);
    QList<double> starts;
    for (const VideoImageRef &clip : clipsOf(c))
        starts << clip->timeRange().start.seconds();
    ASSERT_GT(starts.at(3), starts.at(2));
    const QString project = dir.filePath("trip.ombrelfx");
    ASSERT_TRUE(c->saveDocumentStateToURL({QUrl::fromLocalFile(project)}));
    const QVariantList saved = storedClips(project);
    ASSERT_EQ(saved.size(), 3);
    close();
    ASSERT_EQ(second.use_count(), 1) << "the closed window's clips are gone";
    second.reset();

    // The second further clip's file goes away (out of its folder: a bookmark follows a file
    // renamed within it): the project opens, says so, and the clip holds its place as black.
    ASSERT_TRUE(QDir(dir.path()).mkdir("away"));
    const QString away = dir.filePath("away/two.mp4");
    ASSERT_TRUE(QFile::rename(files.at(2), away));
    c = open(project);
    ASSERT_TRUE(c);
    composition = c->videoCompositionController();
    ASSERT_TRUE(testenv::waitUntil([&] { return !alerts.shown.isEmpty(); }, kWait));
    ASSERT_TRUE(testenv::waitUntil([&] { return !composition->videoCompositionIsWorking; }, kWait));
    testenv::spin(200);
    EXPECT_EQ(alerts.shown.first().first, "Some media of this project could not be found.");
    const QString report = alerts.shown.first().second;
    EXPECT_TRUE(report.contains("Clip 3 — " + files.at(2))) << report.toStdString();
    EXPECT_TRUE(report.endsWith("They are kept in the project and play as black until the files are back."))
        << report.toStdString();
    QList<VideoImageRef> clips = clipsOf(c);
    ASSERT_EQ(clips.size(), 4);
    VideoImageRef offline = clips.at(2);
    EXPECT_TRUE(offline->isOffline);
    EXPECT_FALSE(clips.at(1)->isOffline || clips.at(3)->isOffline);
    EXPECT_EQ(offline->imageTitle(), "two.mp4 (missing)");
    ASSERT_TRUE(offline->image);
    EXPECT_EQ(offline->image->size(), QSize(640, 480));
    EXPECT_EQ(offline->image->pixelColor(320, 240), QColor(Qt::black));
    for (int k = 1; k <= 3; ++k)
        EXPECT_NEAR(clips.at(k)->timeRange().start.seconds(), starts.at(k), 0.01) << "clip " << k;
    EXPECT_NEAR(offline->timeRange().duration.seconds(), (secondEnd - 0.25) / 2.0, 0.01);
    ASSERT_TRUE(c->saveDocumentStateToURL({QUrl::fromLocalFile(project)}));
    EXPECT_EQ(storedClips(project), saved) << "every clip record, the missing one's too, is written back unchanged"
                                           << differences(storedClips(project), saved);
    close();
    // Their posters' names are free again only once nothing holds the clips.
    ASSERT_EQ(offline.use_count(), 2);
    clips.clear();
    offline.reset();

    // With the file back every clip plays again, as it was; its poster takes its stored name
    // (one this window would not have chosen itself).
    ASSERT_TRUE(QFile::rename(away, files.at(2)));
    QVariantMap whole = KeyedUnarchiver::unarchiveObjectWithFile(project).toMap();
    QVariantList renamed = whole.value("globalVideoArray").toList();
    QVariantMap record = renamed.at(1).toMap();
    record.insert("parameterVideoName", "Beach at dusk");
    renamed[1] = record;
    whole.insert("globalVideoArray", renamed);
    ASSERT_TRUE(KeyedArchiver::archiveRootObjectToFile(whole, project));
    alerts.shown.clear();
    c = open(project);
    ASSERT_TRUE(c);
    ASSERT_TRUE(testenv::waitUntil([&] {
        const QList<VideoImageRef> now = clipsOf(c);
        return now.size() == 4 && now.at(2)->asset && !c->videoCompositionController()->videoCompositionIsWorking;
    }, kWait));
    testenv::spin(200);
    EXPECT_TRUE(alerts.shown.isEmpty());
    clips = clipsOf(c);
    EXPECT_FALSE(clips.at(2)->isOffline);
    EXPECT_EQ(clips.at(2)->scaleFactor, 2.0);
    EXPECT_EQ(clips.at(2)->posterName(), "Beach at dusk");
    for (int k = 1; k <= 3; ++k)
        EXPECT_NEAR(clips.at(k)->timeRange().start.seconds(), starts.at(k), 0.01) << "clip " << k;
    ASSERT_TRUE(c->saveDocumentStateToURL({QUrl::fromLocalFile(project)}));
    EXPECT_EQ(storedClips(project), renamed) << differences(storedClips(project), renamed);
}

} // namespace projectroundtriptest
