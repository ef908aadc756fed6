// The placeholder an untitled window shows (playback/PlaceholderPicture) on the preview's
// display layer (playback/PreviewDisplay).
#include "app/GLVideoController.h"

#include "platform/mediaview/SampleBufferDisplayLayer.h"
#include "playback/PlaceholderPicture.h"

void GLVideoController::updatePlaceholderImageForUntitledDocument()
{
    if (!outlets().videoLayer)
        return;
    QPointer<GLVideoController> self(this);
    PlaceholderPicture::showForUntitledDocument(*outlets().videoLayer, [self]() -> SampleBufferDisplayLayer * {
        return self ? self->outlets().videoLayer : nullptr;
    });
}
