#pragma once

#include "platform/media/AssetWriterInput.h"
#include "platform/media/MediaTime.h"

#include "platform/image/PixelBuffer.h"
#include "platform/image/PixelBufferPool.h"

#include <QVariantMap>

#include <memory>
#include <mutex>

class AssetWriterInputPixelBufferAdaptor;
using AssetWriterInputPixelBufferAdaptorRef = std::shared_ptr<AssetWriterInputPixelBufferAdaptor>;

// Appends pixel buffers to a video input with their presentation times, and offers a pool
// of buffers for the frames a caller draws itself. Buffers of any of the engine's formats
// and sizes are accepted: they are converted by their colour tags and scaled to the
// input's size.
class AssetWriterInputPixelBufferAdaptor
{
public:
    // Null for a missing or non-video input. `sourcePixelBufferAttributes` describe the
    // pool's buffers (kCVPixelBufferPixelFormatTypeKey: one format or a list whose first
    // is used, 'BGRA' when absent; width and height, the input's size when absent).
    static AssetWriterInputPixelBufferAdaptorRef
    assetWriterInputPixelBufferAdaptorWithAssetWriterInput(const AssetWriterInputRef &input,
                                                           const QVariantMap &sourcePixelBufferAttributes);

    AssetWriterInputRef assetWriterInput() const { return m_input; }
    QVariantMap sourcePixelBufferAttributes() const { return m_attributes; }

    // Null until the input's writer has started writing, and for attributes no pool can
    // be made from.
    std::shared_ptr<PixelBufferPool> pixelBufferPool() const;

    // As AssetWriterInput::appendSampleBuffer for a picture shown at `presentationTime`.
    bool appendPixelBuffer(const PixelBufferRef &pixelBuffer, const MediaTime &presentationTime);

private:
    AssetWriterInputPixelBufferAdaptor(AssetWriterInputRef input, QVariantMap attributes);

    AssetWriterInputRef m_input;
    QVariantMap m_attributes;
    mutable std::mutex m_lock;
    mutable std::shared_ptr<PixelBufferPool> m_pool;
    mutable bool m_poolMade = false;
};
