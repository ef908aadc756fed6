#pragma once

#include "platform/media/Asset.h"
#include "platform/media/SampleBuffer.h"
#include "platform/media/SampleBufferRequest.h"

#include <QString>

#include <memory>

// Reads compressed samples of an asset's tracks directly, without a timebase: each request
// is served synchronously on the caller's thread.
class SampleBufferGenerator
{
public:
    // `timebase` is not supported: pass none (requests are then served at once).
    explicit SampleBufferGenerator(AssetRef asset);
    ~SampleBufferGenerator();

    // The compressed sample at the request's cursor (forward, one sample: the only kind of
    // request the program makes; larger counts still return that one sample, the reverse
    // direction too). Null with `error` set when the sample cannot be read.
    SampleBufferRef createSampleBufferForRequest(const SampleBufferRequest &request, QString *error = nullptr);

    SampleBufferGenerator(const SampleBufferGenerator &) = delete;
    SampleBufferGenerator &operator=(const SampleBufferGenerator &) = delete;

private:
    AssetRef m_asset;
};
