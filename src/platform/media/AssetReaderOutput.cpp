/*
 * Hands out samples one at a time, pulling each from the subclass's nextOutputSample() and
 * reporting a null one to the reader as the end or a failure.
 */
#include "platform/media/AssetReaderOutput.h"

#include "platform/media/AssetReader.h"

AssetReaderOutput::~AssetReaderOutput() = default;

SampleBufferRef AssetReaderOutput::copyNextSampleBuffer()
{
    std::lock_guard lock(m_readLock);
    const std::shared_ptr<AssetReader> reader = m_reader.lock();
    if (!reader || reader->status() != AssetReader::Status::Reading || m_ended)
        return {};
    SampleBufferRef sample = nextOutputSample();
    if (!sample) {
        // Once set, later calls stop at the test above and do not report the end again.
        m_ended = true;
        reader->outputEnded(this, outputError());
        return {};
    }
    // A cancel that arrived while this sample was being made wins.
    if (reader->status() == AssetReader::Status::Cancelled)
        return {};
    return sample;
}
