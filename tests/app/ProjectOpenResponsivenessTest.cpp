// A project's window answers the user from the moment it appears: Save pressed at once
// writes the whole project, and a project of many effects makes them a slice at a time, the
// window answering between slices.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "DocumentTestSupport.h"
#include "app/Document.h"
#include "app/GLVideoController.h"
#include "chain/ProjectState.h"
#include "composition/VideoCompositionController.h"
#include "controls/WindowOutlets.h"
#include "store/ProjectFile.h"
#include "model/EffectChain.h"
#include "support/MediaFixtures.h"
#include "support/ProjectFixtures.h"
#include "support/ProjectGenerators.h"
#include "support/TestEnvironment.h"

// Named after the file: unity builds compile it together with its neighbours.
namespace projectopenresponsivenesstest {

class ProjectOpenResponsiveness : public doctest::RealWindowFixture
{
protected:
    // A project of `count` further clips, each a file of its own (2 s, 64 x 48), on a main
    // medium of the same kind; empty when it could not be made.
    QString writeProject(int count)
    {
        return ProjectFixtures::writeSourceClipsProject(dir.path(), MediaFixtures::indexedFrames(), 2.0, count);
    }
    // The window of `path`, opened as the Open command opens it, made the active window
    // without a turn of the event loop: its medium has not opened yet.
    Document *openAndActivate(const QString &path)
    {
        document = Document::completeOpeningOfDocumentURL(QUrl::fromLocalFile(path));
        if (document) {
            document->activateWindow();
            QApplication::setActiveWindow(document);
        }
        return document;
    }
    QTemporaryDir dir;
};

TEST_F(ProjectOpenResponsiveness, SavePressedAsTheWindowAppearsWritesTheWholeProject)
{
    const QString project = writeProject(20);
    ASSERT_FALSE(project.isEmpty());
    const std::optional<QVariantMap> asWritten = ProjectFile::readProject(project);
    ASSERT_TRUE(asWritten);
    // Dated in the past, so that a write shows.
    const QDateTime past = QDateTime::currentDateTime().addDays(-400);
    {
        QFile file(project);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite) && file.setFileTime(past, QFileDevice::FileModificationTime));
    }
    ASSERT_TRUE(openAndActivate(project));
    GLVideoController *c = document->videoController();
    ASSERT_FALSE(c->player()) << "the keys come before the project's medium has opened";
    ASSERT_TRUE(document->validateMenuItem(document->menuItem(QStringLiteral("saveDocument"))));
    QTest::keyClick(document, Qt::Key_S, Qt::ControlModifier);

    ASSERT_TRUE(testenv::waitUntil([&] { return QFileInfo(project).lastModified() != past; }, kRealWindowWait))
        << "nothing was written";
    const std::optional<QVariantMap> saved = ProjectFile::readProject(project);
    ASSERT_TRUE(saved);
    EXPECT_EQ(*saved, *asWritten) << "the project goes back whole, as read";
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_TRUE(alerts.shown.isEmpty());

    // And the window opens the project it saved, every clip in.
    ASSERT_TRUE(testenv::waitUntil([&] {
        return document->isIdle() && c->outlets().videoCompositionController->videoImages().size() == 21;
    }, kRealWindowWait));
}

TEST_F(ProjectOpenResponsiveness, AProjectOfManyEffectsMakesThemASliceAtATime)
{
    // More effects than one slice of the event loop's time makes, even on a fast machine.
    constexpr int count = 1000;
    const QString movie = MediaFixtures::indexedFrames();
    ASSERT_FALSE(movie.isEmpty());
    const QString path = dir.filePath(QStringLiteral("effects.ombrelfx"));
    namespace pg = projectgenerators;
    ASSERT_TRUE(pg::write(pg::merged(pg::project(movie), {pg::effects(count)}), path));
    GLVideoController *c = nullptr;
    const auto effects = [&]() -> qsizetype {
        if (!c || !c->chain().objectValues().allFilters)
            return 0;
        return c->chain().objectValues().allFilters->size();
    };
    // What the event loop sees of the chain on each of its turns.
    qsizetype partial = 0;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (effects() > 0 && effects() < count)
            ++partial;
    });
    look.start(0);
    ASSERT_TRUE(openAndActivate(path));
    c = document->videoController();
    ASSERT_TRUE(testenv::waitUntil([&] { return document->isIdle() && effects() == count; }, kRealWindowWait));
    look.stop();
    EXPECT_GT(partial, 0) << "the effects were all made in one turn";
    // Made whole all the same: the last effect has its stored value.
    const std::shared_ptr<Filter> last = c->chain().objectValues().allFilters->last()->filterObject;
    EXPECT_NEAR(last->valueForKey(QStringLiteral("inputSaturation")).toDouble(), 0.5 + ((count - 1) % 5) * 0.1, 1e-6);
}

} // namespace projectopenresponsivenesstest
