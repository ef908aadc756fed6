/*
 * Resamples planar float audio through libswresample, keeping the channel count. The constructor
 * leaves the context null when an argument is out of range or setup fails, and convert() then does
 * nothing. Otherwise convert() appends to the caller's vectors, while the context carries
 * unfinished input over to the next call, so blocks must come in stream order.
 */
#include "platform/media/AudioRateConverter.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>

void AudioRateConverter::Free::operator()(SwrContext *context) const
{
    swr_free(&context);
}

AudioRateConverter::AudioRateConverter(int channels, double inputRate, double outputRate) : m_channels(channels)
{
    const long long in = std::llround(inputRate), out = std::llround(outputRate);
    if (channels < 1 || channels > 8 || in < 1 || out < 1 || in > INT32_MAX || out > INT32_MAX)
        return;
    AVChannelLayout layout;
    av_channel_layout_default(&layout, channels);
    SwrContext *context = nullptr;
    const int made = swr_alloc_set_opts2(&context, &layout, AV_SAMPLE_FMT_FLTP, int(out), &layout, AV_SAMPLE_FMT_FLTP,
                                         int(in), 0, nullptr);
    av_channel_layout_uninit(&layout);
    if (made < 0 || !context || swr_init(context) < 0) {
        swr_free(&context);
        return;
    }
    m_context.reset(context);
    m_planes.resize(size_t(channels));
}

AudioRateConverter::~AudioRateConverter() = default;

void AudioRateConverter::convert(const float *const *in, int64_t frames, std::vector<std::vector<float>> &out)
{
    if (!m_context || !in || out.size() < size_t(m_channels) || frames < 0 || frames > INT32_MAX)
        return;
    const int count = int(frames);
    const int capacity = swr_get_out_samples(m_context.get(), count) + 32;
    if (capacity <= 0)
        return;
    // Channel 0 sets the append position for all channels, which therefore need equal lengths on
    // entry.
    const size_t at = out[0].size();
    for (int c = 0; c < m_channels; ++c) {
        out[size_t(c)].resize(at + size_t(capacity));
        // Taken after the resize, which may move the vector's storage.
        m_planes[size_t(c)] = out[size_t(c)].data() + at;
    }
    const int produced = swr_convert(m_context.get(), reinterpret_cast<uint8_t **>(m_planes.data()), capacity,
                                     reinterpret_cast<const uint8_t **>(const_cast<const float **>(in)), count);
    // Trims the spare capacity; a negative error code counts as 0 and restores the earlier length.
    for (int c = 0; c < m_channels; ++c)
        out[size_t(c)].resize(at + size_t(std::max(produced, 0)));
}
