// The display surface of the preview, and the placeholder an untitled window shows
// (playback/PlaceholderPicture).
#include "app/GLVideoController.h"

#include "platform/media/SampleBuffer.h"
#include "platform/mediaview/SampleBufferDisplayLayer.h"
#include "playback/PlaceholderPicture.h"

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

} // namespace

void GLVideoController::setupVideoLayer()
{
    if (outlets().videoLayer)
        return;
    auto *layer = new SampleBufferDisplayLayer(outlets().videoView);
    if (outlets().videoView) {
        layer->setGeometry(outlets().videoView->rect());
        // Behind whatever the view draws over the picture.
        layer->lower();
        new FillParentFilter(outlets().videoView, layer);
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
    if (outlets().videoView)
        layer->show();
    outlets().videoLayer = layer;
}

bool GLVideoController::videoLayerIsReadyForMoreMediaData() const
{
    return outlets().videoLayer && outlets().videoLayer->isReadyForMoreMediaData();
}

void GLVideoController::videoLayerEnqueueSampleBuffer(const std::shared_ptr<SampleBuffer> &sampleBuffer)
{
    if (!outlets().videoLayer)
        return;
    outlets().videoLayer->flush();
    outlets().videoLayer->enqueueSampleBuffer(sampleBuffer);
}

void GLVideoController::showWindowForFirstFrame()
{
    QWidget *window = outlets().videoView ? outlets().videoView->window() : nullptr;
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
    if (!outlets().videoLayer)
        return;
    QPointer<GLVideoController> self(this);
    PlaceholderPicture::showForUntitledDocument(*outlets().videoLayer, [self]() -> PlaceholderPicture::Target {
        if (!self)
            return {};
        return {self->outlets().videoLayer, &self->playback()};
    });
}
