/*
 * Puts the preview's frames on a display layer laid over the video view and passes scope pictures
 * to the parade view. Setup comes first: until the layer exists, and again after its release, the
 * readiness query answers false and frames are dropped. An event filter keeps the layer's size in
 * step with the view.
 */
#include "playback/PreviewDisplay.h"

#include "controls/RGBParadeView.h"
#include "platform/media/SampleBuffer.h"
#include "platform/mediaview/SampleBufferDisplayLayer.h"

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
        // The event is only watched, so the view still handles its own resize and show.
        return false;
    }

private:
    QWidget *m_surface;
};

} // namespace

PreviewDisplay::PreviewDisplay() = default;

PreviewDisplay::~PreviewDisplay()
{
    // Null when a video view was the parent, since Qt then deletes the layer with that view.
    delete m_ownLayer.data();
}

void PreviewDisplay::setupVideoLayer()
{
    if (m_videoLayer)
        return;
    auto *layer = new SampleBufferDisplayLayer(m_views.videoView);
    if (m_views.videoView) {
        // The filter acts only on later resize and show events, so the starting size is set here.
        layer->setGeometry(m_views.videoView->rect());
        // Behind whatever the view draws over the picture.
        layer->lower();
        new FillParentFilter(m_views.videoView, layer);
    } else {
        m_ownLayer = layer;
    }
    layer->setVideoGravity(SampleBufferDisplayLayer::VideoGravity::ResizeAspect);
    layer->setShadowColor(Qt::black);
    layer->setShadowOffset(QSizeF(0, 0));
    layer->setShadowOpacity(1.0);
    layer->setShadowRadius(6.0);
    layer->setBorderColor(Qt::black);
    layer->setBorderWidth(1.0);
    // Without a parent, showing the layer would open it as a top-level window of its own.
    if (m_views.videoView)
        layer->show();
    m_videoLayer = layer;
}

SampleBufferDisplayLayer *PreviewDisplay::videoLayer() const
{
    return m_videoLayer;
}

void PreviewDisplay::releaseVideoLayer()
{
    m_videoLayer = nullptr;
}

bool PreviewDisplay::videoLayerIsReadyForMoreMediaData() const
{
    return m_videoLayer && m_videoLayer->isReadyForMoreMediaData();
}

void PreviewDisplay::videoLayerEnqueueSampleBuffer(const std::shared_ptr<SampleBuffer> &sampleBuffer)
{
    if (!m_videoLayer)
        return;
    m_videoLayer->flush();
    m_videoLayer->enqueueSampleBuffer(sampleBuffer);
}

void PreviewDisplay::showWindowForFirstFrame()
{
    QWidget *window = m_views.videoView ? m_views.videoView->window() : nullptr;
    // A window already visible is left where it is, so later calls never recentre it.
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
        // Moves by the distance between centres: area centre (960, 540) and frame centre (400,
        // 300) shift the window by (560, 240).
        window->move(window->pos() + (area.center() - frame.center()));
    }
    window->raise();
    window->activateWindow();
}

bool PreviewDisplay::rgbParadeIsShown() const
{
    const QWidget *panel = m_views.rgbParadePanel;
    return panel && panel->isVisible();
}

void PreviewDisplay::showRGBParadeImage(const Image &scope)
{
    // The cast gives null for a missing view or another widget type, and the picture is then
    // ignored.
    if (auto *view = qobject_cast<RGBParadeView *>(m_views.rgbParadeView)) {
        view->setLumaImage(scope);
        view->update();
    }
}
