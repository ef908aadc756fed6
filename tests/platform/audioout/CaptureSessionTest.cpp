// Audio capture with the test tone in place of the microphone: no device means no input and
// no authorisation; a session started hands the tone to its file output, which writes AAC
// stereo M4A at the settings' rate and tells its delegate of the start and the end.

#include <gtest/gtest.h>

#include "platform/audioout/CaptureSession.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/Asset.h"
#include "platform/media/AssetTrack.h"
#include "platform/media/AVSettings.h"
#include "platform/media/FormatDescription.h"
#include "support/MediaFixtures.h"

#include <QFile>
#include <QTest>

#include <atomic>

namespace capturesessiontest {
namespace {

struct Delegate : CaptureFileOutputRecordingDelegate
{
    // Atomic, so that the test can poll them even if the callbacks arrive on another thread.
    std::atomic<int> starts{0}, finishes{0};
    // Starts non-empty, so the check for an empty error passes only after a finish that reported
    // none.
    QString error = QStringLiteral("not finished");
    void captureOutputDidStartRecording(CaptureAudioFileOutput *, const QUrl &) override { ++starts; }
    void captureOutputDidFinishRecording(CaptureAudioFileOutput *, const QUrl &, const QString &e) override
    {
        // Stored before the counter goes up: the test waits for the counter and then reads the
        // string.
        error = e;
        ++finishes;
    }
};

QVariantMap settings(double rate)
{
    return {{FormatIDKey, kAudioFormatMPEG4AAC},
            {NumberOfChannelsKey, 2},
            {SampleRateKey, float(rate)},
            {ChannelLayoutKey, audioChannelLayoutData(kAudioChannelLayoutTag_Stereo)},
            {EncoderBitRateKey, 192000}};
}

// Replaces the default device factory for one scope. The destructor installs an empty factory, not
// the previous one, so two of these do not nest.
struct ToneInstalled
{
    explicit ToneInstalled(CaptureDevice::Factory f) { CaptureDevice::setDefaultDeviceFactory(std::move(f)); }
    ~ToneInstalled() { CaptureDevice::setDefaultDeviceFactory({}); }
};

TEST(CaptureSession, WithoutADeviceThereIsNoInput)
{
    // The object needs a name: an unnamed temporary would be destroyed at the end of the
    // statement, and the factory with it.
    const ToneInstalled none([] { return std::shared_ptr<CaptureDevice>(); });
    EXPECT_FALSE(CaptureDevice::defaultDeviceWithMediaType(MediaTypeAudio));
    EXPECT_EQ(authorizationStatusForMediaType(MediaTypeAudio), CaptureAuthorizationStatus::Denied);
    QString error;
    EXPECT_FALSE(CaptureDeviceInput::deviceInputWithDevice(nullptr, &error));
    EXPECT_FALSE(error.isEmpty());
    CaptureSession session;
    EXPECT_FALSE(session.canAddInput(nullptr));
    // Running without an input is a runtime error, not a start.
    QObject listener;
    QStringList heard;
    // Both names go into one list, so the single comparison below shows that the error was posted
    // once and the start not at all.
    for (const QString &name : {CaptureSessionDidStartRunningNotification, CaptureSessionRuntimeErrorNotification})
        NotificationCenter::defaultCenter().addObserver(&listener, name, &session,
                                                        [&heard, name](const Notification &) { heard << name; });
    // The list is compared straight afterwards with no event loop in between, so the notification
    // has to be delivered before this call returns.
    session.startRunning();
    EXPECT_EQ(heard, QStringList{CaptureSessionRuntimeErrorNotification});
    EXPECT_FALSE(session.isRunning());
}

TEST(CaptureSession, RecordsTheToneToAnAacFile)
{
    // The tone runs at the same 44100 Hz that the output is set to and that the file is checked
    // for.
    const ToneInstalled tone([] { return CaptureDevice::toneDevice(440, 44100); });
    EXPECT_EQ(authorizationStatusForMediaType(MediaTypeAudio), CaptureAuthorizationStatus::Authorized);
    const auto input = CaptureDeviceInput::deviceInputWithDevice(CaptureDevice::defaultDeviceWithMediaType(MediaTypeAudio));
    const auto output = CaptureAudioFileOutput::audioFileOutput();
    output->setAudioSettings(settings(44100));
    CaptureSession session;
    ASSERT_TRUE(session.canAddInput(input));
    session.addInput(input);
    ASSERT_TRUE(session.canAddOutput(output));
    session.addOutput(output);
    // An output already in the session is refused a second time.
    EXPECT_FALSE(session.canAddOutput(output));

    QObject listener;
    int started = 0;
    NotificationCenter::defaultCenter().addObserver(&listener, CaptureSessionDidStartRunningNotification, &session,
                                                    [&started](const Notification &) { ++started; });
    session.startRunning();
    EXPECT_EQ(started, 1);
    EXPECT_TRUE(session.isRunning());

    const QString path = MediaFixtures::directory() + QStringLiteral("/capture.m4a");
    // Removes what an earlier run left, so that the asset opened below can only come from this
    // recording.
    QFile::remove(path);
    // Shared ownership lets the delegate be handed to the output while the test goes on reading
    // its counters.
    const auto heard = std::make_shared<Delegate>();
    Delegate &delegate = *heard;
    output->startRecordingToOutputFileURL(QUrl::fromLocalFile(path), FileTypeM4A, heard);
    // Waits for the reported start, so that the recording time below is not used up by starting.
    // qWaitFor keeps processing events meanwhile.
    ASSERT_TRUE(QTest::qWaitFor([&] { return delegate.starts.load() == 1; }, 10000));
    // Sets the length of the recording: about 0.6 s, of which the last check asks for more than
    // 0.3 s.
    QTest::qWait(600);
    output->stopRecording();
    // Stopping is only a request here; the file is opened after the finish has been reported, not
    // right after stopRecording.
    ASSERT_TRUE(QTest::qWaitFor([&] { return delegate.finishes.load() == 1; }, 10000));
    EXPECT_TRUE(delegate.error.isEmpty()) << delegate.error.toStdString();
    session.stopRunning();
    EXPECT_FALSE(session.isRunning());

    const AssetRef asset = Asset::assetWithURL(QUrl::fromLocalFile(path));
    ASSERT_TRUE(asset);
    const auto tracks = asset->tracksWithMediaType(MediaTypeAudio);
    // ASSERT, because front() on an empty list would be undefined.
    ASSERT_EQ(tracks.size(), 1u);
    const AudioStreamBasicDescription format = tracks.front()->formatDescriptions().front()->streamBasicDescription();
    EXPECT_EQ(format.mSampleRate, 44100.0);
    EXPECT_EQ(format.mChannelsPerFrame, 2u);
    EXPECT_EQ(format.mFormatID, kAudioFormatMPEG4AAC);
    // About the time it ran; a loaded machine may deliver later, never much less.
    EXPECT_GT(asset->duration().seconds(), 0.3);
}

} // namespace
} // namespace capturesessiontest
