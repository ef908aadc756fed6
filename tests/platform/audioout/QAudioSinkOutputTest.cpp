/*
 * Checks which audio output the factory picks and how the device output plays and keeps time. The
 * fixture installs the factory, each of its tests then sets or clears OMBREL_AUDIO_OUTPUT, and
 * AudioOutput::create is judged by the type it returns; tests that depend on a device being
 * present or absent skip themselves otherwise. The remaining tests build the output on a null
 * device and, apart from the one that tries to start it, call pull directly, so ring contents,
 * read position and underruns can be checked without hardware.
 */
#include "platform/audioout/QAudioSinkOutput.h"

#include "platform/media/WallClockAudioOutput.h"

#include "support/TestEnvironment.h"

#include <QMediaDevices>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Installs the device output for one test and puts the defaults back afterwards.
class AudioOutputFactoryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Kept apart from the value, because qgetenv gives an empty array both for an unset
        // variable and for an empty one.
        m_hadEnv = qEnvironmentVariableIsSet("OMBREL_AUDIO_OUTPUT");
        m_env = qgetenv("OMBREL_AUDIO_OUTPUT");
        // The tests change the variable after this call, so the choice has to fall in create(),
        // not here.
        installAudioOutput();
    }
    void TearDown() override
    {
        AudioOutput::setFactory({});
        if (m_hadEnv)
            qputenv("OMBREL_AUDIO_OUTPUT", m_env);
        else
            qunsetenv("OMBREL_AUDIO_OUTPUT");
    }

private:
    bool m_hadEnv = false;
    QByteArray m_env;
};

bool hasDevice()
{
    return !QMediaDevices::defaultAudioOutput().isNull();
}

TEST_F(AudioOutputFactoryTest, AskedForNoneGivesTheWallClockEvenWithADevice)
{
    // The second value shows that case and surrounding spaces do not matter.
    for (const char *value : {"none", " NONE "}) {
        qputenv("OMBREL_AUDIO_OUTPUT", value);
        const std::unique_ptr<AudioOutput> output = AudioOutput::create();
        EXPECT_NE(dynamic_cast<WallClockAudioOutput *>(output.get()), nullptr) << value;
    }
}

TEST_F(AudioOutputFactoryTest, WithoutADeviceGivesTheWallClock)
{
    qunsetenv("OMBREL_AUDIO_OUTPUT");
    if (hasDevice())
        GTEST_SKIP() << "this machine has an audio device";
    EXPECT_EQ(QAudioSinkOutput::createForDefaultDevice(), nullptr);
    const std::unique_ptr<AudioOutput> output = AudioOutput::create();
    EXPECT_NE(dynamic_cast<WallClockAudioOutput *>(output.get()), nullptr);
}

// A device either plays, its clock moving on and never back, or (when the device takes
// nothing) reports itself failed so that the player can move to the wall clock.
TEST_F(AudioOutputFactoryTest, WithADeviceGivesTheSinkThatPlaysAndClocksOrSaysItFailed)
{
    // A value of "none" inherited from the shell would otherwise hide the device.
    qunsetenv("OMBREL_AUDIO_OUTPUT");
    if (!hasDevice())
        GTEST_SKIP() << "no audio device here";
    std::unique_ptr<AudioOutput> output = AudioOutput::create();
    auto *sink = dynamic_cast<QAudioSinkOutput *>(output.get());
    ASSERT_NE(sink, nullptr);
    QString error;
    ASSERT_TRUE(sink->start(&error)) << error.toStdString();
    EXPECT_GT(sink->sampleRate(), 0);
    int64_t last = 0;
    bool monotonic = true;
    // A tenth of a second in frames: 4800 at 48000 Hz.
    const int64_t tenth = int64_t(sink->sampleRate() / 10);
    EXPECT_TRUE(testenv::waitUntil(
        [&] {
            const int64_t now = sink->playedFrames();
            // Accumulated over the polls, so a single step back is remembered even if the clock
            // recovers.
            monotonic = monotonic && now >= last;
            last = now;
            // Either outcome ends the wait; only a sink that neither plays nor reports failure
            // runs into the 5 s limit.
            return now > tenth || sink->failed();
        },
        5000));
    EXPECT_TRUE(monotonic);
    sink->stop();
    // After stop the clock must stand still; 50 ms of further playing would show as 2400 frames at
    // 48000 Hz.
    const int64_t stopped = sink->playedFrames();
    testenv::spin(50);
    EXPECT_EQ(sink->playedFrames(), stopped);
}

TEST(QAudioSinkOutputTest, ANullDeviceDoesNotStart)
{
    QAudioSinkOutput output{QAudioDevice()};
    QString error;
    EXPECT_FALSE(output.start(&error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(output.playedFrames(), 0);
    // Stopping an output that never started has to be harmless.
    output.stop();
}

// Frame i carries (i, −i), so order and silence can be read off.
std::vector<float> ramp(int first, int count)
{
    std::vector<float> v;
    for (int i = first; i < first + count; ++i) {
        v.push_back(float(i));
        v.push_back(-float(i));
    }
    return v;
}

TEST(QAudioSinkOutputTest, PullPlaysTheRingInOrderThenSilenceAndTheClockGoesOn)
{
    QAudioSinkOutput output{QAudioDevice()};
    output.ring().reset(0);
    // Starts at 1, so no written sample is 0 and silence cannot be mistaken for data.
    const std::vector<float> written = ramp(1, 100);
    ASSERT_EQ(output.ring().write(written.data(), 100), 100);

    // Aligned and misaligned device buffers alike.
    for (int offset : {0, 1}) {
        SCOPED_TRACE(offset);
        if (offset == 1) {
            // The first round left the read position at 160 and 60 underrun frames; both are
            // expected afresh, so the reset has to clear them.
            output.ring().reset(0);
            ASSERT_EQ(output.ring().write(written.data(), 100), 100);
        }
        // 160 stereo frames of 8 bytes, with 8 bytes spare for the offset. The 0x7f filler makes
        // bytes that pull leaves unwritten differ from silence.
        std::vector<char> raw(160 * 8 + 8, char(0x7f));
        char *data = raw.data() + offset;
        // Asks for 160 frames with 100 in the ring: 60 are filled with silence, yet the full byte
        // count is returned.
        EXPECT_EQ(output.pull(data, 160 * 8), 160 * 8);
        std::vector<float> got(160 * 2);
        // Copied out, because at offset 1 the data is not aligned for reading as float.
        std::memcpy(got.data(), data, got.size() * sizeof(float));
        for (int i = 0; i < 100; ++i) {
            ASSERT_EQ(got[2 * i], float(i + 1)) << i;
            ASSERT_EQ(got[2 * i + 1], -float(i + 1)) << i;
        }
        for (int i = 100; i < 160; ++i) {
            ASSERT_EQ(got[2 * i], 0.0f) << i;
            ASSERT_EQ(got[2 * i + 1], 0.0f) << i;
        }
        // The silence counted as played time.
        EXPECT_EQ(output.ring().readPosition(), 160);
        EXPECT_EQ(output.ring().underrunFrames(), 60);
    }

    // What is written after an underrun is heard from the consumer's position on.
    const std::vector<float> late = ramp(500, 10);
    // The reader stands at 160 though only 100 frames were written, so these ten must land at 160
    // to be heard at once.
    ASSERT_EQ(output.ring().write(late.data(), 10), 10);
    std::vector<float> next(10 * 2);
    EXPECT_EQ(output.pull(reinterpret_cast<char *>(next.data()), 10 * 8), 10 * 8);
    EXPECT_EQ(next, late);
}

TEST(QAudioSinkOutputTest, PullHandsOutWholeFramesOnly)
{
    QAudioSinkOutput output{QAudioDevice()};
    output.ring().reset(0);
    std::vector<float> buffer(8, 1.0f);
    // 20 bytes hold two frames of 8 and 4 left over, so 16 are filled. The ring is empty, but the
    // silence still moves the position to 2.
    EXPECT_EQ(output.pull(reinterpret_cast<char *>(buffer.data()), 20), 16);
    EXPECT_EQ(output.ring().readPosition(), 2);
    // Less than one frame, or no buffer at all, yields 0 and leaves the clock alone.
    EXPECT_EQ(output.pull(reinterpret_cast<char *>(buffer.data()), 7), 0);
    EXPECT_EQ(output.pull(nullptr, 64), 0);
    EXPECT_EQ(output.ring().readPosition(), 2);
}

} // namespace
