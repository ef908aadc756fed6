// The placeholder picture of an untitled window's preview.
#include "playback/PlaceholderPicture.h"

#include <QImage>

#include "platform/foundation/AppIdentity.h"
#include "platform/foundation/Dispatch.h"
#include "platform/image/Image.h"
#include "platform/image/RenderContext.h"
#include "platform/media/SampleBuffer.h"
#include "platform/media/VideoFormatDescription.h"
#include "platform/mediaview/SampleBufferDisplayLayer.h"

namespace {

void markForImmediateDisplay(SampleBuffer &sample)
{
    sample.setAttachment(QLatin1String(kSampleAttachmentKey_DoNotDisplay), false);
    sample.setAttachment(QLatin1String(kSampleAttachmentKey_DisplayImmediately), true);
}

} // namespace

void PlaceholderPicture::showForUntitledDocument(SampleBufferDisplayLayer &layer,
                                                 std::function<SampleBufferDisplayLayer *()> target)
{
    layer.requestMediaDataWhenReadyOnQueue(DispatchQueue::main(), [target = std::move(target)] {
        SampleBufferDisplayLayer *const now = target();
        if (!now)
            return;
        // Read as it is shown: once per untitled window, a small picture.
        const QImage placeholder(AppIdentity::pathForResource(QStringLiteral("dragAndDrop.png")));
        if (!placeholder.isNull()) {
            // A context of its own for this one picture: the window's is made with the
            // medium's colour space, which an untitled window does not have.
            const Image image = Image::imageWithQImage(placeholder);
            const Rect extent = image.extent();
            const int width = int(extent.width);
            const int height = int(extent.height);
            if (PixelBufferRef buffer = PixelBuffer::create(width, height, kCVPixelFormatType_32BGRA)) {
                RenderContext context;
                context.render(image, *buffer, extent, context.workingColorSpace());
                const FormatDescriptionRef description = VideoFormatDescription::createForImageBuffer(buffer);
                const SampleBufferRef sample = SampleBuffer::createForImageBuffer(
                    buffer, description, {MediaTime::invalid(), MediaTime::zero(), MediaTime::invalid()});
                if (sample) {
                    markForImmediateDisplay(*sample);
                    now->enqueueSampleBuffer(sample);
                }
            }
        }
        // Once is enough: the placeholder stays until the first real frame replaces it.
        now->stopRequestingMediaData();
    });
}
