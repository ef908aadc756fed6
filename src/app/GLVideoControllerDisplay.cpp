// The display surface of the preview and the placeholder an untitled window shows.
#include "app/GLVideoController.h"

#include "platform/foundation/AppIdentity.h"
#include "platform/image/Image.h"
#include "platform/image/RenderContext.h"
#include "platform/media/SampleBuffer.h"
#include "platform/media/VideoFormatDescription.h"
#include "platform/mediaview/SampleBufferDisplayLayer.h"
#include "playback/PlaybackEngine.h"

#include <QEvent>
#include <QScreen>
#include <QWidget>

namespace {

// Keeps the surface covering the whole video view as the window is resized.
class FillParentFilter : public QObject
{
public:
    FillParentFilter(QWidget *view, QWidget *surface) : QObject(surface), m_surface(surface) { view->installEventFilter(this); }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if ((event->type() == QEvent::Resize || event->type() == QEvent::Show) && m_surface)
            m_surface->setGeometry(static_cast<QWidget *>(watched)->rect());
        return false;
    }

private:
    QWidget *m_surface;
};

void markForImmediateDisplay(SampleBuffer &sample)
{
    sample.setAttachment(QLatin1String(kSampleAttachmentKey_DoNotDisplay), false);
    sample.setAttachment(QLatin1String(kSampleAttachmentKey_DisplayImmediately), true);
}

} // namespace

void GLVideoController::setupVideoLayer()
{
    if (videoLayer())
        return;
    auto *layer = new SampleBufferDisplayLayer(videoView());
    if (videoView()) {
        layer->setGeometry(videoView()->rect());
        // Behind whatever the view draws over the picture.
        layer->lower();
        new FillParentFilter(videoView(), layer);
    } else {
        // Without a view to own it, the surface goes with the controller.
        QObject::connect(this, &QObject::destroyed, layer, [layer] { delete layer; });
    }
    layer->setVideoGravity(SampleBufferDisplayLayer::VideoGravity::ResizeAspect);
    layer->setShadowColor(Qt::black);
    layer->setShadowOffset(QSizeF(0, 0));
    layer->setShadowOpacity(1.0);
    layer->setShadowRadius(6.0);
    layer->setBorderColor(Qt::black);
    layer->setBorderWidth(1.0);
    if (videoView())
        layer->show();
    setVideoLayer(layer);
}

bool GLVideoController::videoLayerIsReadyForMoreMediaData() const
{
    return videoLayer() && videoLayer()->isReadyForMoreMediaData();
}

void GLVideoController::videoLayerEnqueueSampleBuffer(const std::shared_ptr<SampleBuffer> &sampleBuffer)
{
    if (!videoLayer())
        return;
    videoLayer()->flush();
    videoLayer()->enqueueSampleBuffer(sampleBuffer);
}

void GLVideoController::showWindowForFirstFrame()
{
    QWidget *window = videoView() ? videoView()->window() : nullptr;
    if (!window || window->isVisible())
        return;
    // Shown first: the window's frame is only known once the platform has one.
    window->show();
    QRect area;
    if (const QWidget *parent = window->parentWidget())
        area = parent->geometry();
    else if (const QScreen *screen = window->screen())
        area = screen->availableGeometry();
    if (area.isValid()) {
        const QRect frame = window->frameGeometry();
        window->move(window->pos() + (area.center() - frame.center()));
    }
    window->raise();
    window->activateWindow();
}

void GLVideoController::updatePlaceholderImageForUntitledDocument()
{
    if (!videoLayer())
        return;
    QPointer<GLVideoController> self(this);
    videoLayer()->requestMediaDataWhenReadyOnQueue(DispatchQueue::main(), [self] {
        if (!self || !self->videoLayer())
            return;
        if (self->playback().placeholderImage.isNull())
            self->playback().placeholderImage = QImage(AppIdentity::pathForResource(QStringLiteral("dragAndDrop.png")));
        if (!self->playback().placeholderImage.isNull()) {
            // A context of its own for this one picture: the window's is made with the
            // medium's colour space, which an untitled window does not have.
            const Image image = Image::imageWithQImage(self->playback().placeholderImage);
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
                    self->videoLayer()->enqueueSampleBuffer(sample);
                }
            }
        }
        // Once is enough: the placeholder stays until the first real frame replaces it.
        self->videoLayer()->stopRequestingMediaData();
    });
}
