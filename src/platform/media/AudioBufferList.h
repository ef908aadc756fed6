#pragma once

#include <cstdint>

// The buffers one slice of audio travels in: one buffer per channel for the non-interleaved
// float layout of the media layer (a single buffer for interleaved data). Samples are not
// owned: mData points into memory of whoever filled the list.
struct AudioBuffer
{
    uint32_t mNumberChannels = 0; // channels interleaved in this buffer
    uint32_t mDataByteSize = 0;
    void *mData = nullptr;
};

// Fixed capacity, so that render threads never allocate a list.
struct AudioBufferList
{
    static constexpr uint32_t kMaximumBuffers = 8;

    uint32_t mNumberBuffers = 0;
    AudioBuffer mBuffers[kMaximumBuffers];
};
