#pragma once

#include "platform/foundation/Dispatch.h"
#include "platform/media/SampleBuffer.h"

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <memory>

class QTimer;

// The surface a player's pictures are shown on: a widget that takes decoded frames as
// sample buffers and paints the current one aspect-fit inside its bounds, with the border
// and drop shadow a video layer carries.
//
// Frames without a clock: a frame marked "DisplayImmediately" replaces whatever waits and
// shows at once; unmarked frames show one per repaint, in the order they came. `flush`
// drops everything older than the latest frame enqueued, which then shows.
//
// 'BGRA' frames in sRGB or Rec. 709 (or untagged) are painted straight from their buffer,
// without a copy. Every other frame ('x420', 'RGhA', 'BGRA' with other tags) is converted
// by its colour tags into sRGB through the image engine (HDR mapped to SDR by the engine's
// one mapping), once per frame, on a worker thread of the layer's own, so painting only
// scales a finished bitmap.
//
// enqueueSampleBuffer, flush, isReadyForMoreMediaData and stopRequestingMediaData may be
// called from any thread; everything else on the main thread.
class SampleBufferDisplayLayer : public QWidget
{
    Q_OBJECT

public:
    // How the picture fills the bounds.
    enum class VideoGravity {
        ResizeAspect,     // fit inside, aspect kept, letterboxed
        ResizeAspectFill, // fill the bounds, aspect kept, cropped
        Resize,           // stretched to the bounds
    };

    explicit SampleBufferDisplayLayer(QWidget *parent = nullptr);
    ~SampleBufferDisplayLayer() override;

    // Picture samples only; anything else (null, audio, compressed data, a picture the
    // layer cannot show) is ignored.
    void enqueueSampleBuffer(const SampleBufferRef &sampleBuffer);
    void flush();
    // False from an enqueue until the frame it made current has been painted. A layer that
    // is not on screen never paints, so it is always ready (and keeps only the latest frame).
    bool isReadyForMoreMediaData() const;

    // Runs `block` on `queue` (null = the main queue) whenever the layer is ready for more
    // data, until stopRequestingMediaData; a block that leaves the layer ready is run again
    // shortly after. A new request replaces the previous one.
    void requestMediaDataWhenReadyOnQueue(const DispatchQueueRef &queue, DispatchBlock block);
    void stopRequestingMediaData();

    VideoGravity videoGravity() const { return m_videoGravity; }
    void setVideoGravity(VideoGravity gravity);

    // Layer styling, painted by the widget. The shadow is cast by the picture onto the
    // letterbox around it: a widget cannot paint outside its own bounds.
    QColor borderColor() const { return m_borderColor; }
    void setBorderColor(const QColor &color);
    qreal borderWidth() const { return m_borderWidth; }
    void setBorderWidth(qreal width);
    QColor shadowColor() const { return m_shadowColor; }
    void setShadowColor(const QColor &color);
    qreal shadowOpacity() const { return m_shadowOpacity; }
    void setShadowOpacity(qreal opacity);
    qreal shadowRadius() const { return m_shadowRadius; }
    void setShadowRadius(qreal radius);
    QSizeF shadowOffset() const { return m_shadowOffset; }
    void setShadowOffset(const QSizeF &offset);

    // Where a picture of `frameSize` is drawn inside `bounds`; empty for an empty size.
    static QRectF videoRectForSize(const QSizeF &frameSize, const QRectF &bounds, VideoGravity gravity);
    // Where the current frame is drawn, in widget coordinates; empty without a frame.
    QRectF videoRect() const;

    // The frame currently shown (or about to be, once painted); null before the first.
    SampleBufferRef currentSampleBuffer() const;
    // The sRGB bitmap painted for the current frame; null while it is still being
    // converted. For a frame shown without a copy it holds the frame's own memory.
    QImage displayedImage() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    struct State;

    bool onScreenNow() const;
    void scheduleRepaint();
    void pollRequest();
    void paintShadow(QPainter &painter, const QRectF &pictureRect) const;

    std::shared_ptr<State> m_state;
    QTimer *m_requestTimer = nullptr;

    VideoGravity m_videoGravity = VideoGravity::ResizeAspect;
    QColor m_borderColor = Qt::black;
    qreal m_borderWidth = 1.0;
    QColor m_shadowColor = Qt::black;
    qreal m_shadowOpacity = 1.0;
    qreal m_shadowRadius = 6.0;
    QSizeF m_shadowOffset{0, 0};
};
