/*
 * Drains the audio ring at the pace of a clock, on a thread of its own. start() zeroes the ring,
 * notes the clock's time and launches run(), which takes its frame target from playedFrames() and
 * reads blocks until the ring's position reaches it. stop() clears the shared running flag and
 * joins the thread.
 */
#include "platform/media/WallClockAudioOutput.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {
// How often the output catches up with its clock. Small next to the render's lead.
constexpr auto kWakeInterval = std::chrono::milliseconds(2);
} // namespace

// A rate that is not finite or is below 8000 becomes 48000: 7999 is replaced, 8000 is kept.
WallClockAudioOutput::WallClockAudioOutput(PlayerClockRef clock, double sampleRate)
    : m_clock(clock ? std::move(clock) : PlayerClock::hostClock())
    , m_sampleRate(std::isfinite(sampleRate) && sampleRate >= 8000.0 ? sampleRate : kDefaultSampleRate)
    , m_block(size_t(AudioRingBuffer::kMaxReadFrames * kChannels), 0.0f)
{
}

WallClockAudioOutput::~WallClockAudioOutput()
{
    stop();
}

bool WallClockAudioOutput::start(QString *error)
{
    (void)error;
    stop();
    ring().reset(0);
    m_startSeconds = m_clock->seconds();
    // Set before the thread exists, because run() would leave its loop at the first test of a
    // false flag.
    m_running.store(true);
    m_thread = std::thread([this] { run(); });
    return true;
}

void WallClockAudioOutput::stop()
{
    m_running.store(false);
    if (m_thread.joinable())
        m_thread.join();
}

int64_t WallClockAudioOutput::playedFrames() const
{
    if (!m_running.load())
        return ring().readPosition();
    const double elapsed = std::max(0.0, m_clock->seconds() - m_startSeconds);
    // The tolerance keeps clock steps of whole frames (1/30 s at 48 kHz) from landing a
    // frame short through rounding.
    return int64_t(std::floor(elapsed * m_sampleRate + 1e-6));
}

void WallClockAudioOutput::consume(const float *interleaved, int64_t frames)
{
    (void)interleaved;
    (void)frames;
}

void WallClockAudioOutput::run()
{
    while (m_running.load()) {
        const int64_t target = playedFrames();
        while (m_running.load() && ring().readPosition() < target) {
            // Bounded by the size of m_block and by the target, so reading does not overtake the
            // clock.
            const int64_t n = std::min<int64_t>(AudioRingBuffer::kMaxReadFrames, target - ring().readPosition());
            ring().read(m_block.data(), n);
            consume(m_block.data(), n);
        }
        std::this_thread::sleep_for(kWakeInterval);
    }
}
