#pragma once

#include "platform/media/MediaFormat.h"

#include <cstdint>

// The platform's description of an audio stream's layout. For compressed formats only the
// rate, channel count and format identifier are meaningful.
struct AudioStreamBasicDescription
{
    enum FormatFlags : uint32_t {
        kAudioFormatFlagIsFloat = 1u << 0,
        kAudioFormatFlagIsBigEndian = 1u << 1,
        kAudioFormatFlagIsSignedInteger = 1u << 2,
        kAudioFormatFlagIsPacked = 1u << 3,
        kAudioFormatFlagIsNonInterleaved = 1u << 5,
    };

    double mSampleRate = 0;
    FourCharCode mFormatID = 0;
    uint32_t mFormatFlags = 0;
    uint32_t mBytesPerPacket = 0;
    uint32_t mFramesPerPacket = 0;
    uint32_t mBytesPerFrame = 0;
    uint32_t mChannelsPerFrame = 0;
    uint32_t mBitsPerChannel = 0;
    uint32_t mReserved = 0;

    // 32-bit float, native (little) endian, one buffer per channel: the layout every
    // decoded audio sample buffer of the media layer uses.
    static AudioStreamBasicDescription floatNonInterleaved(double sampleRate, uint32_t channels)
    {
        AudioStreamBasicDescription d;
        d.mSampleRate = sampleRate;
        d.mFormatID = kAudioFormatLinearPCM;
        d.mFormatFlags = kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked | kAudioFormatFlagIsNonInterleaved;
        d.mBytesPerPacket = 4;
        d.mFramesPerPacket = 1;
        d.mBytesPerFrame = 4;
        d.mChannelsPerFrame = channels;
        d.mBitsPerChannel = 32;
        return d;
    }

    friend bool operator==(const AudioStreamBasicDescription &, const AudioStreamBasicDescription &) = default;
};
