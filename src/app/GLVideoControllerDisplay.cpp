// The placeholder an untitled window shows (playback/PlaceholderPicture) on the preview's
// display layer (playback/PreviewDisplay).
#include "app/GLVideoController.h"

#include "platform/mediaview/SampleBufferDisplayLayer.h"
#include "playback/PlaceholderPicture.h"
#include "playback/PreviewDisplay.h"

void GLVideoController::updatePlaceholderImageForUntitledDocument()
{
    SampleBufferDisplayLayer *layer = m_assembly->display().videoLayer();
    if (!layer)
        return;
    QPointer<GLVideoController> self(this);
    PlaceholderPicture::showForUntitledDocument(*layer, [self]() -> SampleBufferDisplayLayer * {
        return self ? self->m_assembly->display().videoLayer() : nullptr;
    });
}
