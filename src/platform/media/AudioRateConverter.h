#pragma once

#include <cstdint>
#include <memory>
#include <vector>

struct SwrContext;

// Planar float audio brought from one sample rate to another as a stream (libswresample):
// what goes in at the input rate comes out at the output rate in step with it from the first
// frame on; the few frames its filter still needs are held back until more input comes.
class AudioRateConverter
{
public:
    AudioRateConverter(int channels, double inputRate, double outputRate);
    ~AudioRateConverter();
    AudioRateConverter(const AudioRateConverter &) = delete;
    AudioRateConverter &operator=(const AudioRateConverter &) = delete;

    // False when the rates or the channel count were refused; nothing comes out then.
    bool isValid() const { return bool(m_context); }
    // Takes `frames` frames of `channels` planes and appends what comes out to the planes of
    // `out`.
    void convert(const float *const *in, int64_t frames, std::vector<std::vector<float>> &out);

private:
    struct Free
    {
        void operator()(SwrContext *context) const;
    };
    std::unique_ptr<SwrContext, Free> m_context;
    int m_channels = 0;
    std::vector<float *> m_planes;
};
