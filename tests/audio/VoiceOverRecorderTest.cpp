// The voice-over road with the test tone for a microphone and the count-down stepped by
// hand: the file names (typed, empty, unsafe), the sheet and its cancel, the count-down, the
// recording's start time and file, no device, and a window closed midway.

#include <gtest/gtest.h>

#include "audio/VoiceOverRecorder.h"
#include "controls/Alert.h"
#include "platform/foundation/AppFolders.h"
#include "platform/media/Asset.h"
#include "platform/media/AssetTrack.h"
#include "platform/media/FormatDescription.h"
#include "support/FakeClock.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QTest>

namespace voiceoverrecordertest {
namespace {

// The window with its clock (a player that plays once played, until paused) and its
// count-down label, hearing the recorder's button states and finished recordings.
class Host : public FakeClock
{
public:
    Host()
    {
        views.recordLabel = &label;
        Alert::setPresenter([this](QWidget *, const QString &message, const QString &) { alerts << message; });
    }
    // The presenter is set through a static call and captures this Host, so it is cleared before
    // the Host goes. Otherwise a later alert would append to a destroyed list.
    ~Host() { Alert::setPresenter(nullptr); }
    struct Button
    {
        // The order of these fields is the order of the signal's three arguments, since listen()
        // assigns them as {a, r, h}.
        bool accepts = true, running = false, hidden = false;
    } button;
    QWidget video; // the label's parent, never shown
    // Declared after video, so it is destroyed first. The other way round, video would delete a
    // child that is a member and not on the heap.
    QLabel label{&video};
    VoiceOverViews views;
    QStringList alerts;
    std::function<void(bool, const QString &)> sheet;
    int sheets = 0;
    QList<std::pair<QUrl, double>> imports;

    // The recorder is both sender and context, so the connections end with it. The lambdas capture
    // this Host, which therefore has to outlive the recorder; the tests declare the Host first.
    void listen(VoiceOverRecorder &recorder)
    {
        QObject::connect(&recorder, &VoiceOverRecorder::recordButtonChanged, &recorder,
                         [this](bool a, bool r, bool h) { button = {a, r, h}; });
        QObject::connect(&recorder, &VoiceOverRecorder::recordingFinished, &recorder,
                         [this](const QUrl &file, double start) { imports.append({file, start}); });
    }
    // As video is never shown, isVisible() would be false throughout. isVisibleTo() tells whether
    // the label would show if its parent did.
    bool labelVisible() const { return label.isVisibleTo(&video); }
    // The name sheet: kept for the test to answer.
    VoiceOverRecorder::NamePrompt prompt()
    {
        // The prompt returns without an answer, as a sheet still open would. The test plays the
        // user later by calling sheet with OK or cancel and a name.
        return [this](std::function<void(bool, const QString &)> done) {
            ++sheets;
            sheet = std::move(done);
        };
    }
};

// Swaps the default capture device for as long as it lives: a 440 Hz tone at 48000 Hz, or with
// false a null device, as on a machine without a microphone. The destructor puts back an empty
// factory, so the next test starts without the tone.
struct Tone
{
    explicit Tone(bool present = true)
    {
        CaptureDevice::setDefaultDeviceFactory(
            [present] { return present ? CaptureDevice::toneDevice(440, 48000) : std::shared_ptr<CaptureDevice>(); });
    }
    ~Tone() { CaptureDevice::setDefaultDeviceFactory({}); }
};

// Files left by an earlier run would shift the numbering of names, so "Intro" would come back as
// Intro_2.m4a. The tests that check names or files therefore empty the folder first.
void emptyRecordFiles()
{
    QDir folder(VoiceOverRecorder::getAppSupportRecordFilesPath());
    for (const QString &name : folder.entryList(QDir::Files))
        folder.remove(name);
}

TEST(VoiceOverRecorder, NamesAreSafeFreeAndReserved)
{
    emptyRecordFiles();
    // The cases run in order on one folder and build on each other, because each call creates its
    // file. The three empty names take myRecord, _2 and _3; the last case has nothing usable left
    // after cleaning, so it falls back to the same default and gets _4.
    const struct
    {
        const char *typed, *file;
    } cases[] = {{"", "myRecord.m4a"},   {"", "myRecord_2.m4a"}, {"", "myRecord_3.m4a"}, {"Intro", "Intro.m4a"},
                 {"Intro", "Intro_2.m4a"}, {"../x", "x.m4a"},     {"a/b", "ab.m4a"},      {".hidden", "hidden.m4a"},
                 {"\x01..", "myRecord_4.m4a"}};
    for (const auto &c : cases) {
        const QString path = VoiceOverRecorder::recordFilePathForName(QString::fromLatin1(c.typed));
        EXPECT_EQ(QFileInfo(path).fileName(), QString::fromLatin1(c.file)) << c.typed;
        EXPECT_EQ(QFileInfo(path).dir().dirName(), QStringLiteral("Record Files"));
        EXPECT_TRUE(QFileInfo(path).isFile()) << "reserved";
    }
    // A name of 300 letters is cut to 100. The extension is not part of that count, as
    // completeBaseName() stops before the last dot.
    EXPECT_EQ(QFileInfo(VoiceOverRecorder::recordFilePathForName(QString(300, QLatin1Char('n')))).completeBaseName().size(),
              100);
    emptyRecordFiles();
}

// Clicks, confirms with `name` and waits for the count-down to show "Start: 3".
void startCounting(VoiceOverRecorder &recorder, Host &host, const QString &name)
{
    recorder.startCaptureSessionFrom(nullptr);
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_TRUE(host.sheet);
    host.sheet(true, name);
    // The session starts asynchronously, so the event loop runs until the first record call is
    // counted, for 10 seconds at the longest.
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.recordCalls() == 1; }, 10000));
}

TEST(VoiceOverRecorder, SheetCountDownRecordingAndImport)
{
    emptyRecordFiles();
    const Tone tone;
    Host host;
    // The player starts out playing, so the check after the click shows that opening the sheet
    // paused it.
    host.rate = 1;
    VoiceOverRecorder recorder(host, host.prompt());
    recorder.setViews(host.views);
    host.listen(recorder);
    recorder.setCountdownInterval(3600 * 1000); // stepped by hand

    // Cancel: no session, no file, a paused player.
    recorder.startCaptureSessionFrom(nullptr);
    EXPECT_EQ(host.sheets, 1);
    EXPECT_FALSE(host.isPlaying());
    recorder.startCaptureSessionFrom(nullptr);
    EXPECT_EQ(host.sheets, 1) << "one sheet at a time";
    // The cancel carries a name as well, which shows that the flag decides and that a typed name
    // alone reserves no file.
    host.sheet(false, QStringLiteral("Intro"));
    EXPECT_FALSE(recorder.hasCaptureSession());
    EXPECT_TRUE(QDir(VoiceOverRecorder::getAppSupportRecordFilesPath()).entryList(QDir::Files).isEmpty());

    // OK: the session starts, the count-down shows 3, the button hides.
    startCounting(recorder, host, QStringLiteral("Intro"));
    EXPECT_EQ(host.label.text(), QStringLiteral("Start: 3"));
    EXPECT_TRUE(host.button.hidden);
    recorder.startCaptureSessionFrom(nullptr);
    EXPECT_EQ(host.sheets, 2) << "a click while a capture exists shows nothing";
    // 2, 1, 0: recording and playback start on 0, from the player's time.
    host.now = 12.5;
    // The clock was moved to 12.5 before the first step, so the start time checked below must come
    // from the player and not from zero.
    recorder.updateRecordLabel();
    EXPECT_EQ(host.label.text(), QStringLiteral("Start: 2"));
    recorder.updateRecordLabel();
    EXPECT_EQ(host.label.text(), QStringLiteral("Start: 1"));
    EXPECT_FALSE(host.isPlaying());
    recorder.updateRecordLabel();
    EXPECT_EQ(host.label.text(), QStringLiteral("Start: 0"));
    // The step to 0 only asks for the recording. The running state arrives later through the event
    // loop, and the checks on the button and the label depend on it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.button.running; }, 10000));
    EXPECT_TRUE(host.isPlaying());
    EXPECT_TRUE(host.button.accepts);
    EXPECT_FALSE(host.button.hidden);
    EXPECT_FALSE(host.labelVisible());
    EXPECT_EQ(recorder.recordStartTime().seconds(), 12.5);

    // The second click: paused, stopped, imported from 12.5 s, back to idle.
    QTest::qWait(400);
    recorder.endCaptureSessionFrom(nullptr);
    EXPECT_FALSE(host.isPlaying());
    // Finishing the file is asynchronous too. Once the session is gone the import must already
    // have been reported, exactly once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !recorder.hasCaptureSession(); }, 10000));
    ASSERT_EQ(host.imports.size(), 1);
    EXPECT_EQ(host.imports.first().first.fileName(), QStringLiteral("Intro.m4a"));
    EXPECT_EQ(host.imports.first().second, 12.5);
    EXPECT_TRUE(host.button.accepts);
    EXPECT_FALSE(host.button.running);
    EXPECT_EQ(host.label.text(), QStringLiteral("Record Audio"));
    EXPECT_FALSE(host.labelVisible());
    // AAC stereo at the soundtrack's rate.
    const AssetRef file = Asset::assetWithURL(host.imports.first().first);
    ASSERT_TRUE(file);
    const auto tracks = file->tracksWithMediaType(MediaTypeAudio);
    ASSERT_EQ(tracks.size(), 1u);
    const auto format = tracks.front()->formatDescriptions().front()->streamBasicDescription();
    EXPECT_EQ(format.mSampleRate, 48000.0);
    EXPECT_EQ(format.mChannelsPerFrame, 2u);
    EXPECT_TRUE(host.alerts.isEmpty());
    emptyRecordFiles();
}

TEST(VoiceOverRecorder, NoMicrophoneSaysSo)
{
    const Tone none(false);
    Host host;
    VoiceOverRecorder recorder(host, host.prompt());
    recorder.setViews(host.views);
    host.listen(recorder);
    recorder.startCaptureSessionFrom(nullptr);
    // Nothing is waited for here: the missing device has to be reported before this call returns.
    host.sheet(true, QString());
    EXPECT_FALSE(recorder.hasCaptureSession());
    EXPECT_EQ(host.alerts, QStringList{"No microphone was found."});
    EXPECT_TRUE(host.button.accepts);
}

TEST(VoiceOverRecorder, AWindowClosedMidwayKeepsTheFileAndHearsNothing)
{
    emptyRecordFiles();
    const Tone tone;
    // The first pass closes the window while it counts down, the second while it records.
    for (const bool duringRecording : {false, true}) {
        Host host;
        auto recorder = std::make_unique<VoiceOverRecorder>(host, host.prompt());
        recorder->setViews(host.views);
        host.listen(*recorder);
        recorder->setCountdownInterval(3600 * 1000);
        startCounting(*recorder, host, QStringLiteral("Closed"));
        // Read while the recorder still exists. The folder is not emptied between the passes, so
        // "Closed" is already taken in the second one and the name cannot be assumed.
        const QUrl file = recorder->recordFileURL();
        if (duringRecording) {
            // Three steps take the count-down from 3 to 0, where recording starts.
            for (int i = 0; i < 3; ++i)
                recorder->updateRecordLabel();
            ASSERT_TRUE(QTest::qWaitFor([&] { return host.button.running; }, 10000));
            QTest::qWait(300);
        }
        const QString label = host.label.text();
        recorder.reset();
        // The Host is still alive and listening, so a late callback within these 800 ms would show
        // as a changed label or an import.
        QTest::qWait(800);
        EXPECT_EQ(host.label.text(), label) << "nothing reaches the closed window";
        EXPECT_TRUE(host.imports.isEmpty());
        EXPECT_TRUE(QFileInfo(file.toLocalFile()).isFile()) << "the file stays in Record Files";
    }
    emptyRecordFiles();
}

} // namespace
} // namespace voiceoverrecordertest
