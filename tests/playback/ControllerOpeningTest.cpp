// Opening the window's medium: which files are refused at once, what a loaded medium, an
// audio-only file, a closed window and a load that never ends lead to, and the waiting of
// a caller on a worker queue.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>

#include "ControllerTestSupport.h"
#include "PlayerSetupTestSupport.h"
#include "app/GLVideoController.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/Player.h"
#include "support/MediaFixtures.h"
#include "support/StallingAsset.h"
#include "support/TestEnvironment.h"
#include "playback/MediumOpening.h"
#include "playback/PlaybackEngine.h"

namespace {

using namespace controllertest;

// Posted when a medium that was accepted could not be set up afterwards. A file refused at once
// answers through the return value and posts nothing.
const QString kNotCompleted = QStringLiteral("videoControllerSetupNotCompleted");

// Counts the set-up failures a controller posts.
struct Outcome
{
    QObject observer;
    int notifications = 0;
    explicit Outcome(const QObject &controller)
    {
        // Registered for this one controller as sender, so two controllers in a test keep separate
        // counts. The block captures `this`, so an Outcome must stay where it was built; its
        // QObject member already rules out copying.
        NotificationCenter::defaultCenter().addObserver(&observer, kNotCompleted, &controller,
                                                        [this](const Notification &) { ++notifications; });
    }
};

// Waits for the first signal, then makes sure no second one follows.
int signalsOf(const DispatchSemaphoreRef &semaphore, int firstTimeoutMs = 20000)
{
    // Polls with a zero wait, as the set-up needs the main thread that a blocking wait would hold
    // up. The successful poll uses up the signal, so the last line can succeed only on a further
    // one. 0 means no signal in time, 2 means more than one.
    if (!testenv::waitUntil([&] { return semaphore->wait(0); }, firstTimeoutMs))
        return 0;
    testenv::spin(50);
    return semaphore->wait(0) ? 2 : 1;
}

TEST(ControllerOpening, FilesThatAreNotMediaAreRefusedAtOnce)
{
    // The FIFO is the case where refusing early matters most: an ordinary open for reading would
    // block until a writer appears.
    for (const QString &path : {pngFile(), textFile(), fifoPath(), QString("/nonexistent/file.mov")}) {
        SCOPED_TRACE(path.toStdString());
        GLVideoController controller;
        Outcome outcome(controller);
        const DispatchSemaphoreRef semaphore = DispatchSemaphore::create();
        EXPECT_FALSE(controller.assembly().opening().setupVideoPlayerWithURL(QUrl::fromLocalFile(path), semaphore));
        EXPECT_FALSE(controller.playback().setupFailureReason().isEmpty());
        // Leaves 30 ms for a late signal or notification. A refusal brings neither, so a caller
        // may wait on the semaphore only after a true answer.
        testenv::spin(30);
        EXPECT_FALSE(semaphore->wait(0));
        EXPECT_EQ(outcome.notifications, 0);
        EXPECT_FALSE(controller.player());
    }
}

// A damaged movie made the window's medium (the add-video command of an empty window) is
// called damaged, as opening it is, not something other than a movie.
TEST(ControllerOpening, ADamagedMovieIsRefusedAsDamaged)
{
    for (const QString &path : {MediaFixtures::truncated(), MediaFixtures::zeroLength()}) {
        SCOPED_TRACE(path.toStdString());
        GLVideoController controller;
        EXPECT_FALSE(controller.assembly().opening().setupVideoPlayerWithURL(QUrl::fromLocalFile(path), nullptr));
        // The message carries the file name alone, not the path, and the reason is there as soon
        // as the call returns.
        EXPECT_EQ(controller.playback().setupFailureReason(),
                  QString::fromUtf8("“%1” is damaged or cannot be read.").arg(QFileInfo(path).fileName()));
    }
    GLVideoController controller;
    EXPECT_FALSE(controller.assembly().opening().setupVideoPlayerWithURL(QUrl::fromLocalFile(textFile()), nullptr));
    EXPECT_EQ(controller.playback().setupFailureReason(), QStringLiteral("It is not a movie or audio file."));
}

TEST(ControllerOpening, AMovieIsSetUpThenSignalledOnce)
{
    GLVideoController controller;
    Outcome outcome(controller);
    const DispatchSemaphoreRef semaphore = DispatchSemaphore::create();
    // Asserted, because after a refusal no signal would come and the next line would use up its
    // whole timeout.
    ASSERT_TRUE(controller.assembly().opening().setupVideoPlayerWithURL(QUrl::fromLocalFile(noAudio25Movie()), semaphore));
    EXPECT_EQ(signalsOf(semaphore), 1);
    EXPECT_EQ(outcome.notifications, 0);
    EXPECT_TRUE(controller.player());
    ASSERT_TRUE(controller.playback().playerState().player);
    EXPECT_TRUE(controller.playback().playerState().player->currentItem());
    EXPECT_TRUE(controller.playback().setupFailureReason().isEmpty());
    // Only the two early phases are excluded; how far playback has got beyond them is left open.
    EXPECT_NE(controller.playback().phase(), PlaybackPhase::NoMedium);
    EXPECT_NE(controller.playback().phase(), PlaybackPhase::SettingUp);
    EXPECT_EQ(controller.assetURL(), QUrl::fromLocalFile(noAudio25Movie()));
}

TEST(ControllerOpening, AnAudioOnlyFileIsAcceptedThenReportedAsNotSetUp)
{
    GLVideoController controller;
    Outcome outcome(controller);
    const DispatchSemaphoreRef semaphore = DispatchSemaphore::create();
    ASSERT_TRUE(controller.assembly().opening().setupVideoPlayerWithURL(QUrl::fromLocalFile(audioOnlyFile()), semaphore));
    // The signal marks the end of the set-up, not its success: here it comes along with a failure
    // notification.
    EXPECT_EQ(signalsOf(semaphore), 1);
    EXPECT_EQ(outcome.notifications, 1);
    EXPECT_FALSE(controller.playback().setupFailureReason().isEmpty());
    EXPECT_FALSE(controller.player());
    EXPECT_FALSE(controller.playback().playerState().player);

    // Without a semaphore the outcome is the same.
    GLVideoController second;
    Outcome secondOutcome(second);
    ASSERT_TRUE(second.assembly().opening().setupVideoPlayerWithURL(QUrl::fromLocalFile(audioOnlyFile()), nullptr));
    // With no semaphore the notification is the only sign that the load has ended, so the test
    // waits for that.
    EXPECT_TRUE(testenv::waitUntil([&] { return secondOutcome.notifications == 1; }));
}

TEST(ControllerOpening, AWindowClosedWhileLoadingIsNotSetUpButStillSignalled)
{
    GLVideoController controller;
    Outcome outcome(controller);
    const DispatchSemaphoreRef semaphore = DispatchSemaphore::create();
    ASSERT_TRUE(controller.assembly().opening().setupVideoPlayerWithURL(QUrl::fromLocalFile(noAudio25Movie()), semaphore));
    // Set after the file was accepted and before the test turns the event loop again. Closing is
    // no failure, so nothing is posted, but the signal must still come or a waiting caller would
    // hang.
    controller.setWindowIsClosing(true);
    EXPECT_EQ(signalsOf(semaphore), 1);
    EXPECT_EQ(outcome.notifications, 0);
    EXPECT_FALSE(controller.playback().playerState().player);
}

TEST(ControllerOpening, ALoadThatNeverEndsGivesUpAsAFailedKey)
{
    // A window whose opening gives a key loading 50 ms; its player set-up refuses an asset
    // with a key that did not load.
    SetupWindow window;
    // Built by hand so that the limit can be passed in, here 0.05 s. The window is declared first
    // and so outlives it.
    MediumOpening opening{window.windowObject, window.activity, window.playback(), window.setup(), 0.05};
    Outcome outcome(window.windowObject);
    const DispatchSemaphoreRef semaphore = DispatchSemaphore::create();
    opening.prepareVideoForAsset(std::make_shared<StallingAsset>(), semaphore);
    // The asset never finishes, so only the time limit can bring this signal. The outcome equals
    // that of an unusable file: one signal, one notification.
    EXPECT_EQ(signalsOf(semaphore), 1);
    EXPECT_EQ(outcome.notifications, 1);
    EXPECT_FALSE(window.failureReason().isEmpty());
    EXPECT_FALSE(window.playback().playerState().player);
}

TEST(ControllerOpening, AWorkerQueueWaitsForTheMainThreadsSetUp)
{
    GLVideoController controller;
    Outcome outcome(controller);
    const QUrl url = QUrl::fromLocalFile(noAudio25Movie());
    // Written by the worker and read by the main thread, hence atomic. -1 stands for no answer
    // yet, 0 for refused, 1 for accepted.
    std::atomic<int> result{-1};
    std::atomic<bool> waited{false};
    const DispatchQueueRef queue = DispatchQueue::create(QStringLiteral("test bookmark queue"));
    queue->async([&] {
        const DispatchSemaphoreRef semaphore = DispatchSemaphore::create();
        result = controller.assembly().opening().setupVideoPlayerWithURL(url, semaphore) ? 1 : 0;
        // A refused file is never signalled, so waiting without this check would block the worker
        // for good.
        if (result == 1)
            semaphore->wait();
        waited = true;
    });
    // Keeps the main thread turning while the worker blocks. A plain wait here would deadlock: the
    // worker waits for the set-up, and the set-up waits for this thread.
    ASSERT_TRUE(testenv::waitUntil([&] { return waited.load(); }, 20000));
    EXPECT_EQ(result, 1);
    EXPECT_EQ(outcome.notifications, 0);
    ASSERT_TRUE(controller.playback().playerState().player);
    // The set-up ran on the main thread: its player lives there.
    EXPECT_EQ(controller.playback().playerState().player->thread(), qApp->thread());
    // `waited` turns true while the block is still finishing. The empty block runs after it, so
    // the locals it captured by reference are no longer in use when the test returns.
    queue->sync([] {});
}

} // namespace
