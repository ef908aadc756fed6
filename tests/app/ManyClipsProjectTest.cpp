// Projects of many clips in a real window: saved while its clips are still opening, a
// project keeps every one of them; only the pictures shown are made; clips whose media open
// in several batches all arrive, in their order; and a window may close while its clips open.

#include <gtest/gtest.h>

#include <QAction>
#include <QTemporaryDir>

#include "DocumentTestSupport.h"
#include "app/Document.h"
#include "app/GLVideoController.h"
#include "chain/ProjectState.h"
#include "composition/ClipPictureCache.h"
#include "composition/ClipThumbnails.h"
#include "composition/VideoCompositionController.h"
#include "support/MediaFixtures.h"
#include "support/ProjectFixtures.h"
#include "support/TestEnvironment.h"

// Named after the file: unity builds compile it together with its neighbours.
namespace manyclipsprojecttest {

class ManyClipsProject : public doctest::RealWindowFixture
{
protected:
    // A project of `count` further clips, each a file of its own (2 s, 64 x 48), on a main
    // medium of the same kind; empty when it could not be made.
    QString writeProject(int count)
    {
        return ProjectFixtures::writeSourceClipsProject(dir.path(), MediaFixtures::indexedFrames(), 2.0, count);
    }
    qsizetype clipCount() const
    {
        const VideoCompositionController *clips = document ? document->videoController()->outlets().videoCompositionController : nullptr;
        return clips ? clips->videoImages().size() : 0;
    }
    QTemporaryDir dir;
};

TEST_F(ManyClipsProject, SavedAtOnceItKeepsEveryClip)
{
    const QString project = writeProject(300);
    ASSERT_FALSE(project.isEmpty());
    const qsizetype picturesBefore = ClipPictureCache::shared().count();
    GLVideoController *c = open(project);
    ASSERT_TRUE(c);
    // Save as the user does, at once: the command is offered and acts while the clips open.
    QAction *save = document->menuItem(QStringLiteral("saveDocument"));
    ASSERT_TRUE(save);
    ASSERT_TRUE(document->validateMenuItem(save));
    save->trigger();
    ASSERT_LT(clipCount(), 301) << "the clips were all in before the save";
    EXPECT_FALSE(document->isIdle()) << "no edit is taken while the project opens";
    testenv::spin(50);
    EXPECT_EQ(ProjectFixtures::clipRecordCount(project), 300);

    // Once open, the window holds them all, and saves them all again.
    ASSERT_TRUE(testenv::waitUntil([&] { return clipCount() == 301 && document->isIdle(); }, kRealWindowWait));
    ASSERT_TRUE(c->saveDocumentStateToURL({QUrl::fromLocalFile(project)}));
    EXPECT_EQ(ProjectFixtures::clipRecordCount(project), 300);

    // Pictures are made for what the window shows, not 60 for every clip (18,000 here).
    testenv::waitUntil([&] { return !c->outlets().videoCompositionController->thumbnails().isMaking(); }, kRealWindowWait);
    EXPECT_LT(ClipPictureCache::shared().count() - picturesBefore, 1000);
}

TEST_F(ManyClipsProject, ClipsWhoseMediaOpenInSeveralBatchesAllArriveInTheirOrder)
{
    // More clips than the first two batches of media take (256, then 512), their files gone:
    // each is made where its medium was found missing and placed in its record's place.
    constexpr int count = 1000;
    const QString source = MediaFixtures::indexedFrames();
    ASSERT_FALSE(source.isEmpty());
    const QString project = dir.filePath("offline.ombrelfx");
    ASSERT_TRUE(ProjectFixtures::writeOfflineClipsProject(project, source, 2.0, dir.filePath("gone"), count, 2.0));
    ASSERT_TRUE(open(project));
    ASSERT_TRUE(testenv::waitUntil([&] { return clipCount() == count + 1 && document->isIdle(); }, kRealWindowWait));
    const QList<VideoImageRef> clips = document->videoController()->outlets().videoCompositionController->videoImages();
    ASSERT_EQ(clips.size(), count + 1);
    EXPECT_TRUE(clips.first()->isMainTrack);
    const QStringList missing = document->videoController()->projectState().projectMissingItems();
    ASSERT_EQ(missing.size(), count);
    for (int i = 1; i <= count; ++i) {
        ASSERT_TRUE(clips.at(i)->isOffline) << i;
        ASSERT_EQ(clips.at(i)->posterName(), QStringLiteral("gone%1.mp4").arg(i - 1)) << i;
        ASSERT_EQ(clips.at(i)->originalName, QStringLiteral("gone%1.mp4").arg(i - 1)) << i;
        // The alert names them in the list's order, each by its number and file.
        ASSERT_EQ(missing.at(i - 1), QStringLiteral("Clip %1 — %2").arg(i + 1).arg(dir.filePath(QStringLiteral("gone/gone%1.mp4").arg(i - 1))))
            << i;
    }
}

TEST_F(ManyClipsProject, AWindowClosesWhileItsClipsOpen)
{
    const QString project = writeProject(50);
    ASSERT_FALSE(project.isEmpty());
    ASSERT_TRUE(open(project));
    document->close();
    ASSERT_TRUE(testenv::waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return document.isNull();
    }, kRealWindowWait));
    EXPECT_TRUE(alerts.shown.isEmpty());
}

} // namespace manyclipsprojecttest
