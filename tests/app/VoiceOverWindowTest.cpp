// The voice-over road in a real document window, with the test tone for a microphone and
// the count-down stepped by hand: the record button's click shows the name sheet, Return
// confirms it, the count-down label counts over the video, and the second click brings the
// recording into the library and the chain as a music effect from the recording's start to
// the composition's end, whose well holds the file. Cancel, no microphone, and a window
// closed during the count-down or the recording.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "DocumentTestSupport.h"
#include "app/Document.h"
#include "app/GLVideoController.h"
#include "app/WindowVoiceOver.h"
#include "audio/VoiceOverRecorder.h"
#include "chain/ChainEditor.h"
#include "effects/audio/MusicFilter.h"
#include "model/ChainLookup.h"
#include "model/EffectChain.h"
#include "model/FilterEntry.h"
#include "overlay/RecordView.h"
#include "panels/MusicView.h"
#include "platform/audioout/CaptureSession.h"
#include "platform/media/Player.h"
#include "platform/media/WallClockAudioOutput.h"
#include "playback/PlaybackEngine.h"
#include "store/LibraryBrowserController.h"
#include "support/MediaFixtures.h"
#include "support/TestEnvironment.h"
#include "timeline/FilterTimesView.h"

namespace voiceoverwindowtest {

// Runs before and after each test, so a recording left by one test cannot upset another's check
// that the folder is empty. Only files are listed, so subfolders stay.
void emptyRecordFiles()
{
    QDir folder(VoiceOverRecorder::getAppSupportRecordFilesPath());
    for (const QString &name : folder.entryList(QDir::Files))
        folder.remove(name);
}

class VoiceOverWindow : public doctest::RealWindowFixture
{
protected:
    // The factories are static and shared by the whole program, so the output is replaced here,
    // before a test opens its window.
    VoiceOverWindow()
    {
        AudioOutput::setFactory([] { return std::make_unique<WallClockAudioOutput>(); });
        emptyRecordFiles();
    }
    // The window is closed first, while the test's devices are still in place and before its
    // recordings are deleted. The empty factories then drop the test's own, so later tests do not
    // inherit them.
    ~VoiceOverWindow() override
    {
        close();
        CaptureDevice::setDefaultDeviceFactory({});
        AudioOutput::setFactory({});
        emptyRecordFiles();
    }

    static void useMicrophone(bool present)
    {
        // The flag is captured by value because the factory is kept and called after this function
        // has returned. A null device stands for a machine without a microphone.
        CaptureDevice::setDefaultDeviceFactory(
            [present] { return present ? CaptureDevice::toneDevice(440, 48000) : std::shared_ptr<CaptureDevice>(); });
    }
    GLVideoController *openMovie()
    {
        GLVideoController *c = open(MediaFixtures::colourPatternWithTone()); // 4 s, 48 kHz
        if (c)
            c->assembly().voiceOver().recorder().setCountdownInterval(3600 * 1000); // stepped by hand
        return c;
    }
    static RecordView *button(GLVideoController *c) { return qobject_cast<RecordView *>(c->outlets().recordView.data()); }
    static QDialog *sheet(GLVideoController *c) { return c->assembly().voiceOver().recordWindow(); }
    // The sheet shown by a click, with `name` typed, confirmed by Return.
    static void clickAndName(GLVideoController *c, const QString &name)
    {
        button(c)->mouseDown();
        QDialog *dialog = sheet(c);
        // A failed ASSERT leaves only this helper, not the test that called it, so callers go on
        // to check the count-down or the alert themselves.
        ASSERT_TRUE(dialog);
        auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("recordTextField"));
        ASSERT_TRUE(field);
        EXPECT_TRUE(field->text().isEmpty());
        field->setText(name);
        QTest::keyClick(field, Qt::Key_Return);
    }
    static bool seekTo(GLVideoController *c, double seconds)
    {
        const std::shared_ptr<Player> &player = c->playback().playerState().player;
        // Zero tolerance on both sides asks for the exact time rather than a nearby frame. The
        // seek may finish later, so the next line waits until the player is within a millisecond
        // of it.
        player->seekToTime(MediaTime::makeWithSeconds(seconds, 600), MediaTime::zero(), MediaTime::zero());
        return testenv::waitUntil([&] { return std::abs(player->currentTime().seconds() - seconds) < 1e-3; }, 30000);
    }
};

TEST_F(VoiceOverWindow, RecordedFromTheButtonIntoTheLibraryAndTheChain)
{
    useMicrophone(true);
    GLVideoController *c = openMovie();
    ASSERT_TRUE(c);
    RecordView *record = button(c);
    QLabel *label = c->outlets().recordLabel;
    ASSERT_TRUE(record && label);
    EXPECT_TRUE(record->isVisibleTo(record->window()));
    EXPECT_FALSE(label->isVisibleTo(label->window()));
    // A start away from zero lets the later checks tell the playhead's time from a default of 0.
    ASSERT_TRUE(seekTo(c, 1.5));
    VoiceOverRecorder &recorder = c->assembly().voiceOver().recorder();

    // Cancel: no session, no file.
    record->mouseDown();
    ASSERT_TRUE(sheet(c));
    EXPECT_EQ(sheet(c)->windowModality(), Qt::WindowModal);
    sheet(c)->findChild<QPushButton *>(QStringLiteral("recordCancelButton"))->click();
    EXPECT_FALSE(recorder.hasCaptureSession());
    EXPECT_TRUE(QDir(VoiceOverRecorder::getAppSupportRecordFilesPath()).entryList(QDir::Files).isEmpty());

    // Return confirms; the count-down shows over the video's top left with the button hidden.
    clickAndName(c, QStringLiteral("Intro"));
    // The count-down is not expected to be running as soon as Return is handled, so the label is
    // read only after this wait.
    ASSERT_TRUE(testenv::waitUntil([&] { return recorder.countdownRunning(); }, 30000));
    EXPECT_EQ(label->text(), QStringLiteral("Start: 3"));
    EXPECT_EQ(label->parentWidget(), c->outlets().videoView.data());
    EXPECT_EQ(label->pos(), QPoint(5, 42));
    EXPECT_TRUE(label->isVisibleTo(label->window()));
    EXPECT_FALSE(record->isVisibleTo(record->window()));
    // The label stands at 3 and the long interval keeps the timer out of the way, so three calls
    // bring the count to its end and the recording starts.
    for (int i = 0; i < 3; ++i)
        recorder.updateRecordLabel();
    ASSERT_TRUE(testenv::waitUntil([&] { return record->sessionIsRunning(); }, 30000));
    EXPECT_TRUE(record->isVisibleTo(record->window()));
    EXPECT_FALSE(label->isVisibleTo(label->window()));
    EXPECT_NEAR(recorder.recordStartTime().seconds(), 1.5, 0.01);

    // The second click: into the library and the chain.
    QTest::qWait(400);
    LibraryBrowserController *library = c->outlets().libraryController;
    ASSERT_TRUE(library);
    // Listed before the second click, since that click is what brings the recording into the
    // library.
    const QStringList before = QDir(library->getAppSupportMediaLibraryPath()).entryList(QDir::Files);
    // The filter list can be null, which counts as no filters here.
    const qsizetype filters = c->chain().objectValues().allFilters ? c->chain().objectValues().allFilters->size() : 0;
    record->mouseDown();
    // The session's end marks the recording as finished; the library, the button and the chain are
    // checked straight after it without another wait.
    ASSERT_TRUE(testenv::waitUntil([&] { return !recorder.hasCaptureSession(); }, 30000));
    EXPECT_FALSE(record->sessionIsRunning());
    EXPECT_TRUE(record->recordViewAcceptsMouseDown());
    EXPECT_EQ(label->text(), QStringLiteral("Record Audio"));
    EXPECT_GT(QDir(library->getAppSupportMediaLibraryPath()).entryList(QDir::Files).size(), before.size());

    const auto &all = c->chain().objectValues().allFilters;
    ASSERT_TRUE(all);
    ASSERT_EQ(all->size(), filters + 1);
    const FilterEntryRef entry = all->last();
    auto *music = dynamic_cast<MusicFilter *>(entry->filterObject.get());
    ASSERT_TRUE(music);
    ASSERT_EQ(entry->filterTime.size(), 2);
    EXPECT_NEAR(entry->filterTime.at(0).seconds(), 1.5, 0.01);
    // The effect runs to the end of the 4 s movie, although only about 0.4 s was recorded.
    EXPECT_NEAR(entry->filterTime.at(1).seconds(), 4.0, 0.05);
    EXPECT_NEAR(music->animationStart().seconds(), 1.5, 0.01);
    auto *well = dynamic_cast<MusicView *>(c->chainEditor().mediaWellOfFilter(music));
    ASSERT_TRUE(well);
    // The well loads the recording after the effect is placed, and may not have finished yet.
    EXPECT_TRUE(testenv::waitUntil([&] { return well->mediaURL().fileName() == QStringLiteral("Intro.m4a"); }, 30000))
        << well->mediaURL().toString().toStdString();
    // Without this flag the loop would pass silently if no row belonged to the new effect.
    bool rowFound = false;
    for (const QVariant &item : c->outlets().filterTimesView->filterObjects) {
        const QVariantMap row = item.toMap();
        if (ChainLookup::filterOfRow(row) != music)
            continue;
        rowFound = true;
        const QVariantList times = row.value(QStringLiteral("viewFilterTimes")).toList();
        ASSERT_EQ(times.size(), 2);
        // The row holds its times as fractions of the composition: 1.5 s of 4 s is 0.375, and the
        // end at 4 s is 1.
        EXPECT_NEAR(times.at(0).toDouble(), 1.5 / 4.0, 0.01);
        EXPECT_NEAR(times.at(1).toDouble(), 1.0, 0.01);
    }
    EXPECT_TRUE(rowFound);
    EXPECT_TRUE(alerts.shown.isEmpty());
}

TEST_F(VoiceOverWindow, NoMicrophoneIsSaidThroughTheWindowsAlert)
{
    useMicrophone(false);
    GLVideoController *c = openMovie();
    ASSERT_TRUE(c);
    clickAndName(c, QString());
    // Checked without waiting, so the alert has to be shown by the time the Return key press has
    // been handled.
    ASSERT_EQ(alerts.shown.size(), 1);
    EXPECT_EQ(alerts.shown.first().first, QStringLiteral("No microphone was found."));
    EXPECT_FALSE(c->assembly().voiceOver().recorder().hasCaptureSession());
    // The button must accept a click again, so that the user can retry after connecting a
    // microphone.
    EXPECT_TRUE(button(c)->recordViewAcceptsMouseDown());
}

TEST_F(VoiceOverWindow, AWindowClosedDuringTheCountDownOrTheRecordingKeepsTheFile)
{
    useMicrophone(true);
    // Each pass opens its own window, because the one before ends with its window closed. The
    // first closes during the count-down, the second after about 300 ms of recording.
    for (const bool duringRecording : {false, true}) {
        GLVideoController *c = openMovie();
        ASSERT_TRUE(c);
        VoiceOverRecorder &recorder = c->assembly().voiceOver().recorder();
        clickAndName(c, QStringLiteral("Closed"));
        ASSERT_TRUE(testenv::waitUntil([&] { return recorder.countdownRunning(); }, 30000));
        // The path is copied now because the recorder belongs to the window and must not be used
        // once that is closed.
        const QString file = recorder.recordFileURL().toLocalFile();
        if (duringRecording) {
            for (int i = 0; i < 3; ++i)
                recorder.updateRecordLabel();
            ASSERT_TRUE(testenv::waitUntil([&] { return button(c)->sessionIsRunning(); }, 30000));
            QTest::qWait(300);
        }
        close();
        // Gives any work still going on after the close time to run, so a file removed late would
        // be noticed too.
        QTest::qWait(800);
        EXPECT_TRUE(QFileInfo(file).isFile()) << "the file stays in Record Files";
    }
}

} // namespace voiceoverwindowtest
