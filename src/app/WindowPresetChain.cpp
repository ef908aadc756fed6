/*
 * Gives the presets what they need of a document window: whether it is idle, the chain's
 * parameters in one map, and the current frame as an image. In the other direction it hands a
 * chosen set to the chain editor and raises the window. Each call reads the window afresh.
 */
#include "app/WindowPresetChain.h"

#include <QWidget>

#include "app/GLVideoController.h"
#include "chain/ChainEditor.h"
#include "composition/VideoCompositionController.h"
#include "model/EffectChain.h"
#include "platform/image/Image.h"
#include "platform/image/RenderContext.h"
#include "playback/PlaybackEngine.h"

bool WindowPresetChain::windowIsIdle() const
{
    const VideoCompositionController *clips = m_window.outlets().videoCompositionController;
    // A missing clip controller counts as no composition at work.
    return m_window.viewControlsEnabled() && !m_window.controllerIsWorking()
           && !(clips && clips->videoCompositionIsWorking());
}

QVariantMap WindowPresetChain::chainParameterSet()
{
    QVariantMap set;
    const auto &filters = m_window.chain().objectValues().allFilters;
    const qsizetype count = filters ? filters->size() : 0;
    for (qsizetype i = 0; i < count; ++i)
        m_window.chainEditor().copyFilterParametersAtIndex(i, set, 0);
    return set;
}

QImage WindowPresetChain::currentPreviewFrame() const
{
    const PlaybackEngine &playback = m_window.playback();
    // The drawing buffer is preferred; the original one stands in when there is none.
    const PixelBufferRef buffer = playback.drawingPixelBuffer() ? playback.drawingPixelBuffer()
                                                                : playback.originalPixelBuffer();
    if (!buffer)
        return QImage();
    const Image image = Image::imageWithPixelBuffer(buffer);
    const Rect extent = image.extent();
    // An infinite extent cannot size an image and an empty one has no pixels, so both give a null
    // image.
    if (extent.isEmpty() || extent.isInfinite())
        return QImage();
    // Made on the first call that gets this far, then shared by all windows.
    static const RenderContext context;
    return context.createQImage(image, extent);
}

void WindowPresetChain::applyPresetSet(const QVariantMap &set, const QUrl &presetURL, bool append)
{
    m_window.chainEditor().applyPresetSet(set, presetURL, append);
}

void WindowPresetChain::bringVideoWindowToFront()
{
    QWidget *view = m_window.outlets().videoView;
    if (!view || !view->window())
        return;
    view->window()->raise();
    view->window()->activateWindow();
}
