// A project's window answers the user from the moment it appears: Save pressed at once
// writes the whole project, a project of many effects makes them a slice at a time, the
// window answering between slices, play pressed at any point of the opening plays the
// project from its saved time once it is open, and play with the File menu opened right
// after neither stalls the window nor goes unanswered, however the two fall in the opening.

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

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "DocumentTestSupport.h"
#include "app/Document.h"
#include "app/GLVideoController.h"
#include "chain/ProjectState.h"
#include "composition/VideoCompositionController.h"
#include "controls/PlayPauseButton.h"
#include "controls/WindowOutlets.h"
#include "store/ProjectFile.h"
#include "model/EffectChain.h"
#include "playback/PlaybackEngine.h"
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
    // The same with media of kLongSeconds (64 x 48): a play pressed early in the opening is
    // still playing when the opening ends.
    static constexpr double kLongSeconds = 30.0;
    QString writeLongProject(int count)
    {
        const QString movie = dir.filePath(QStringLiteral("long.mp4"));
        if (!QFileInfo::exists(movie)
            && !MediaFixtures::runFfmpeg({"-f", "lavfi", "-i", QStringLiteral("testsrc=size=64x48:rate=30:duration=%1").arg(kLongSeconds),
                                          "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", movie}))
            return {};
        return ProjectFixtures::writeSourceClipsProject(dir.path(), movie, kLongSeconds, count);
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
    constexpr int count = 4000;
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
    // What the event loop sees of the chain on each of its turns, and the held frame's
    // renders while the chain was partial.
    qsizetype partial = 0;
    std::optional<quint64> rendersAtFirstSlice;
    quint64 rendersAtLastSlice = 0;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (effects() > 0 && effects() < count) {
            ++partial;
            const quint64 renders = c->playback().previewPipeline().staticPixelBufferUpdates;
            if (!rendersAtFirstSlice)
                rendersAtFirstSlice = renders;
            rendersAtLastSlice = renders;
        }
    });
    look.start(0);
    ASSERT_TRUE(openAndActivate(path));
    c = document->videoController();
    ASSERT_TRUE(testenv::waitUntil([&] { return document->isIdle() && effects() == count; }, kRealWindowWait));
    look.stop();
    EXPECT_GT(partial, 0) << "the effects were all made in one turn";
    EXPECT_EQ(rendersAtLastSlice, rendersAtFirstSlice.value_or(0)) << "the held frame was rendered between slices";
    // The held frame is shown through the whole chain once it is made.
    EXPECT_TRUE(testenv::waitUntil([&] { return c->playback().previewPipeline().staticPixelBufferUpdates > rendersAtLastSlice; },
                                   kRealWindowWait))
        << "the held frame was not rendered through the whole chain";
    // Made whole all the same: the last effect has its stored value.
    const std::shared_ptr<Filter> last = c->chain().objectValues().allFilters->last()->filterObject;
    EXPECT_NEAR(last->valueForKey(QStringLiteral("inputSaturation")).toDouble(), 0.5 + ((count - 1) % 5) * 0.1, 1e-6);
}

// Play pressed at a point of a project's opening plays the project, from its saved time,
// once it is open: the opening's last steps (the composition built with the clips, the
// player reloaded with it, the seek to the saved time) let a play pressed before them go on.
TEST_F(ProjectOpenResponsiveness, PlayPressedWhileAProjectOpensPlaysItFromItsSavedTime)
{
    // Two further clips, a saved time, and effects enough to be made over many turns of the
    // event loop, so that the opening's middle is a point the test can reach.
    constexpr int count = 1000;
    constexpr double saved = 4.0;
    const QString path = writeLongProject(2);
    ASSERT_FALSE(path.isEmpty());
    std::optional<QVariantMap> project = ProjectFile::readProject(path);
    ASSERT_TRUE(project);
    project->insert(ProjectFile::globalCurrentTime, saved);
    namespace pg = projectgenerators;
    ASSERT_TRUE(pg::write(pg::merged(*project, {pg::effects(count)}), path));

    GLVideoController *c = nullptr;
    const auto effects = [&]() -> qsizetype {
        const auto &all = c->chain().objectValues().allFilters;
        return all ? all->size() : 0;
    };
    const auto opening = [&] { return c->assembly().activity().projectIsOpening(); };
    const struct
    {
        const char *point;
        std::function<bool()> reached;
    } cases[] = {
        {"before the medium has opened", [&] { return !c->player(); }},
        {"as the medium opens", [&] { return c->player(); }},
        {"as the effects are made", [&] { return c->player() && effects() > 0 && effects() < count; }},
        {"once the project is open", [&] { return !opening() && c->playback().playerItemIsReadyToPlay(); }},
    };
    for (const auto &each : cases) {
        SCOPED_TRACE(each.point);
        ASSERT_TRUE(openAndActivate(path));
        c = document->videoController();
        ASSERT_TRUE(testenv::waitUntil(each.reached, kRealWindowWait));
        QTest::mouseClick(c->outlets().playPauseButton, Qt::LeftButton);
        ASSERT_TRUE(testenv::waitUntil([&] { return !opening(); }, kRealWindowWait));
        EXPECT_EQ(effects(), count);
        ASSERT_TRUE(testenv::waitUntil([&] {
            return c->playback().playerRate() != 0.0 && c->playback().playerCurrentTime() > saved;
        }, kRealWindowWait)) << "the project does not play on from its saved time (the player stands at "
                             << c->playback().playerCurrentTime() << " s, rate " << c->playback().playerRate() << ")";
        // And the preview follows it, frame after frame.
        int shown = 0;
        const QMetaObject::Connection counting =
            QObject::connect(&c->playback(), &PlaybackEngine::previewFrameShown, [&shown] { ++shown; });
        EXPECT_TRUE(testenv::waitUntil([&] { return shown >= 5; }, kRealWindowWait)) << shown << " frames shown";
        QObject::disconnect(counting);
        close();
    }
}

// Ends the test executable when the main thread's event loop stops answering for longer
// than a window may ever keep the user waiting (a wait for work that needs the main thread,
// a lost call, a wait on a lock): a hang fails at once rather than at the suite's time limit.
class EventLoopWatch
{
public:
    explicit EventLoopWatch(std::chrono::seconds limit) : m_limit(limit)
    {
        m_beat.start(50);
        QObject::connect(&m_beat, &QTimer::timeout, [this] { m_lastBeat = now(); });
        m_lastBeat = now();
        m_thread = std::thread([this] {
            std::unique_lock guard(m_lock);
            while (!m_done) {
                m_stop.wait_for(guard, std::chrono::milliseconds(200));
                if (!m_done && now() - m_lastBeat > m_limit.count() * 1000) {
                    std::fprintf(stderr, "The event loop has not answered for %lld s (%s).\n",
                                 static_cast<long long>(m_limit.count()), m_step.load());
                    std::abort();
                }
            }
        });
    }
    ~EventLoopWatch()
    {
        {
            std::lock_guard guard(m_lock);
            m_done = true;
        }
        m_stop.notify_all();
        m_thread.join();
    }
    // What the test is doing, for the message.
    void step(const char *what) { m_step = what; }

private:
    static qint64 now()
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }
    std::chrono::seconds m_limit;
    QTimer m_beat;
    std::atomic<qint64> m_lastBeat{0};
    std::atomic<const char *> m_step{"starting"};
    std::mutex m_lock;
    std::condition_variable m_stop;
    bool m_done = false;
    std::thread m_thread;
};

TEST_F(ProjectOpenResponsiveness, PlayAndTheFileMenuWhileAProjectOpensAreAnsweredEveryTime)
{
    const QString project = writeLongProject(8);
    ASSERT_FALSE(project.isEmpty());
    // Generous for the sanitizers on a busy machine; a hang is not a matter of seconds.
    EventLoopWatch watch(std::chrono::seconds(30));
    constexpr int rounds = 16;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        watch.step("opening");
        ASSERT_TRUE(openAndActivate(project));
        GLVideoController *c = document->videoController();
        // Play falls at a different point of the opening each round: at once, as the medium
        // opens, as the clips come in, as the composition is built, once it is open.
        testenv::spin(round * 50);
        watch.step("clicking play");
        QTest::mouseClick(c->outlets().playPauseButton, Qt::LeftButton);
        testenv::spin(20);
        watch.step("opening the File menu");
        QMenuBar *bar = document->menuBar();
        QAction *fileItem = bar->actions().first();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(fileItem).center());
        EXPECT_TRUE(testenv::waitUntil([&] { return fileItem->menu()->isVisible(); }, kRealWindowWait))
            << "the File menu did not open";
        watch.step("closing the File menu");
        QTest::keyClick(fileItem->menu(), Qt::Key_Escape);
        EXPECT_TRUE(testenv::waitUntil([&] { return !fileItem->menu()->isVisible(); }, kRealWindowWait));
        watch.step("waiting for playback");
        EXPECT_TRUE(testenv::waitUntil([&] { return !c->assembly().activity().projectIsOpening(); }, kRealWindowWait));
        EXPECT_TRUE(testenv::waitUntil([&] { return c->playback().playerRate() != 0.0; }, kRealWindowWait))
            << "play was clicked, and the project did not play";
        watch.step("closing the window");
        close();
    }
}

} // namespace projectopenresponsivenesstest
