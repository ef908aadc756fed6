#include "playback/PlaybackEngine.h"

#include "platform/image/ColorSpace.h"
#include "platform/image/Detector.h"
#include "platform/image/Filter.h"
#include "platform/image/PixelBufferPool.h"
#include "platform/image/RenderContext.h"
#include "platform/media/FormatDescription.h"
#include "platform/media/MutableAudioMix.h"
#include "platform/media/MutableComposition.h"
#include "platform/media/MutableVideoComposition.h"
#include "platform/media/Player.h"
#include "platform/media/PlayerItemVideoOutput.h"

PlaybackEngine::PlaybackEngine(PreviewSource &source, PreviewSurface &surface, PreviewNeighbours &neighbours,
                               PlaybackWindow &window, const ObjectValues *chain, QObject *parent)
    : QObject(parent), m_source(&source), m_surface(&surface), m_neighbours(&neighbours), m_window(&window),
      m_chain(chain)
{
}

PlaybackEngine::~PlaybackEngine() = default;

Size PlaybackEngine::trackSize() const
{
    std::lock_guard lock(m_valueLock);
    return m_trackSize;
}

void PlaybackEngine::setTrackSize(const Size &size)
{
    std::lock_guard lock(m_valueLock);
    m_trackSize = size;
}

Size PlaybackEngine::renderSize() const
{
    std::lock_guard lock(m_valueLock);
    return m_renderSize;
}

void PlaybackEngine::setRenderSize(const Size &size)
{
    std::lock_guard lock(m_valueLock);
    m_renderSize = size;
}

void PlaybackEngine::clearPixelBufferPool()
{
    _pixelBufferPool.reset();
}

void PlaybackEngine::clearDrawingPixelBuffer()
{
    _drawingPixelBuffer.reset();
}

void PlaybackEngine::clearSplitPixelBuffer()
{
    _splitPixelBuffer.reset();
}

void PlaybackEngine::releasePreviewPipeline()
{
    clearPixelBufferPool();
    clearOriginalPixelBuffer();
    clearDrawingPixelBuffer();
    clearSplitPixelBuffer();
    _originalCIImage = Image();
    _renderedImage = Image();
    _coreImageContext.reset();
}

void PlaybackEngine::releaseCompositionsAndDetector()
{
    detector.reset();
    currentComposition.reset();
    modifiedComposition.reset();
    currentAudioMix.reset();
    currentVideoComposition.reset();
}
