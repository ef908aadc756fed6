// The controller's playback operations: the frame loop, the preview step and the preview
// buffers belong to the PlaybackEngine, and each of these forwards to it.
#include "app/GLVideoController.h"

#include "playback/PlaybackEngine.h"

void GLVideoController::startVideoTimer() { m_playback->startVideoTimer(); }
void GLVideoController::invalidateVideoTimer() { m_playback->invalidateVideoTimer(); }
void GLVideoController::updateFrame() { m_playback->updateFrame(); }
void GLVideoController::outputMediaDataWillChange() { m_playback->outputMediaDataWillChange(); }
void GLVideoController::updateDynamicPixelBuffer() { m_playback->updateDynamicPixelBuffer(); }
void GLVideoController::updatePlayerItemOutput() { m_playback->updatePlayerItemOutput(); }
QVariantMap GLVideoController::playerItemOutputSettings() const { return m_playback->playerItemOutputSettings(); }

bool GLVideoController::copyAndDisplayPixelBuffer(const PixelBufferRef &buffer, const MediaTime &time,
                                                  bool hasNewPixelBuffer, bool forceEnqueue)
{
    return m_playback->copyAndDisplayPixelBuffer(buffer, time, hasNewPixelBuffer, forceEnqueue);
}

void GLVideoController::clearOriginalPixelBuffer() { m_playback->clearOriginalPixelBuffer(); }
void GLVideoController::emptyOriginalBuffer() { m_playback->emptyOriginalBuffer(); }
void GLVideoController::drawRenderedImageWithCIContext(RenderContext &context)
{
    m_playback->drawRenderedImageWithCIContext(context);
}
void GLVideoController::verifySplitPixelBuffer() { m_playback->verifySplitPixelBuffer(); }
void GLVideoController::drawRenderedSplitImageWithCIContext(RenderContext &context)
{
    m_playback->drawRenderedSplitImageWithCIContext(context);
}

void GLVideoController::setupDrawingPixelBufferWithAsset(const std::shared_ptr<Asset> &asset)
{
    m_playback->setupDrawingPixelBufferWithAsset(asset);
}
void GLVideoController::coreImageContextForDrawingPixelBufferWithCVPixelBuffer(const PixelBufferRef &buffer)
{
    m_playback->coreImageContextForDrawingPixelBufferWithCVPixelBuffer(buffer);
}
void GLVideoController::coreImageDetector() { m_playback->coreImageDetector(); }

void GLVideoController::clearPixelBufferPool() { m_playback->clearPixelBufferPool(); }
void GLVideoController::clearDrawingPixelBuffer() { m_playback->clearDrawingPixelBuffer(); }
void GLVideoController::clearSplitPixelBuffer() { m_playback->clearSplitPixelBuffer(); }
