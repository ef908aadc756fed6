/*
 * Keeps one process-wide output factory behind a mutex and builds outputs from it, with a
 * wall-clock output as the fallback.
 */
#include "platform/media/AudioOutput.h"

#include "platform/media/WallClockAudioOutput.h"

#include <QByteArray>

#include <mutex>

namespace {

std::mutex &factoryLock()
{
    static std::mutex lock;
    return lock;
}

AudioOutput::Factory &factory()
{
    static AudioOutput::Factory instance;
    return instance;
}

} // namespace

AudioOutput::~AudioOutput() = default;

void AudioOutput::setFactory(Factory newFactory)
{
    std::lock_guard<std::mutex> guard(factoryLock());
    factory() = std::move(newFactory);
}

std::unique_ptr<AudioOutput> AudioOutput::create()
{
    const bool forcedNone = qgetenv("OMBREL_AUDIO_OUTPUT").trimmed().toLower() == "none";
    Factory make;
    {
        // Only the copy is made under the lock; calling the factory after release lets it call
        // setFactory() itself without deadlocking.
        std::lock_guard<std::mutex> guard(factoryLock());
        make = factory();
    }
    if (!forcedNone && make) {
        if (std::unique_ptr<AudioOutput> output = make())
            return output;
    }
    return std::make_unique<WallClockAudioOutput>();
}
