#pragma once

// How loud a tone is in a movie's sound: the sound read back through the project's own
// reader, and the level of one frequency over a stretch of it, for the tests of what an
// audio effect does to the sound the preview plays and the export writes.

#include "platform/media/AVSettings.h"
#include "platform/media/Asset.h"
#include "platform/media/AssetReader.h"
#include "platform/media/AssetReaderAudioMixOutput.h"
#include "platform/media/MediaFormat.h"
#include "platform/media/SampleBuffer.h"

#include <QUrl>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace tonelevels {

// The left channel of the sound of `asset` (a movie or a composition), at `rate`; empty when
// it has none.
inline std::vector<float> decodedSound(const AssetRef &asset, double rate)
{
    std::vector<float> left;
    if (!asset || asset->tracksWithMediaType(MediaTypeAudio).empty())
        return left;
    const AssetReaderRef reader = AssetReader::assetReaderWithAsset(asset);
    const auto output = AssetReaderAudioMixOutput::assetReaderAudioMixOutputWithAudioTracks(
        asset->tracksWithMediaType(MediaTypeAudio), {{SampleRateKey, rate}, {NumberOfChannelsKey, 2}});
    if (!reader || !output || !reader->canAddOutput(output))
        return left;
    reader->addOutput(output);
    if (!reader->startReading())
        return left;
    while (const SampleBufferRef sample = output->copyNextSampleBuffer()) {
        const float *data = sample->audioChannelData(0);
        left.insert(left.end(), data, data + sample->numSamples());
    }
    return left;
}

// The left channel of the sound of the movie at `path`, at `rate`; empty when it has none.
inline std::vector<float> decodedSound(const QString &path, double rate)
{
    return decodedSound(Asset::assetWithURL(QUrl::fromLocalFile(path)), rate);
}

// The level in dB of the tone at `frequency` over [from, to) seconds of `samples` (at
// `rate`): 0 for a full-scale sine, about -12 for one of amplitude 1/4. A Hann-windowed
// Goertzel filter, so neighbouring tones a few hundred hertz away do not count.
inline double toneLevel(const std::vector<float> &samples, double rate, double frequency, double from, double to)
{
    const size_t a = size_t(std::max(0.0, from) * rate), b = std::min(samples.size(), size_t(to * rate));
    if (b < a + 2)
        return -200.0;
    const double coefficient = 2.0 * std::cos(2.0 * std::numbers::pi * frequency / rate);
    const double n = double(b - a);
    double s1 = 0, s2 = 0, window = 0;
    for (size_t i = a; i < b; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * double(i - a) / (n - 1));
        window += w;
        const double s = double(samples[i]) * w + coefficient * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    const double power = std::max(0.0, s1 * s1 + s2 * s2 - coefficient * s1 * s2);
    const double amplitude = 2.0 * std::sqrt(power) / window;
    return 20.0 * std::log10(std::max(amplitude, 1e-10));
}

} // namespace tonelevels
