#pragma once

#include "platform/media/SampleCursor.h"

// What a SampleBufferGenerator is asked for: samples starting at a cursor.
struct SampleBufferRequest
{
    enum class Direction { Forward, Reverse };

    explicit SampleBufferRequest(SampleCursorRef startCursor) : startCursor(std::move(startCursor)) {}

    SampleCursorRef startCursor;
    Direction direction = Direction::Forward;
    int preferredMinSampleCount = 1;
    int maxSampleCount = 1;
};
