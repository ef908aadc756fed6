// The controller's playback operations: the frame loop, the preview step and the preview
// buffers belong to the PlaybackEngine, and each of these forwards to it.
#include "app/GLVideoController.h"

#include "playback/PlaybackEngine.h"

void GLVideoController::updateDynamicPixelBuffer() { m_assembly->playback().updateDynamicPixelBuffer(); }

bool GLVideoController::copyAndDisplayPixelBuffer(const PixelBufferRef &buffer, const MediaTime &time,
                                                  bool hasNewPixelBuffer, bool forceEnqueue)
{
    return m_assembly->playback().copyAndDisplayPixelBuffer(buffer, time, hasNewPixelBuffer, forceEnqueue);
}

void GLVideoController::setupDrawingPixelBufferWithAsset(const std::shared_ptr<Asset> &asset)
{
    m_assembly->playback().setupDrawingPixelBufferWithAsset(asset);
}
void GLVideoController::coreImageContextForDrawingPixelBufferWithCVPixelBuffer(const PixelBufferRef &buffer)
{
    m_assembly->playback().coreImageContextForDrawingPixelBufferWithCVPixelBuffer(buffer);
}
void GLVideoController::coreImageDetector() { m_assembly->playback().coreImageDetector(); }
