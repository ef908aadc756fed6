#include "platform/mediaview/SampleBufferDisplayLayer.h"

#include "platform/image/ColorSpace.h"
#include "platform/image/Image.h"
#include "platform/image/PixelBuffer.h"
#include "platform/image/PixelBufferPool.h"
#include "platform/image/RenderContext.h"

#include <QCoreApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <cmath>
#include <deque>
#include <mutex>

namespace {

// Frames an unpaced producer may queue ahead of the screen; older ones are dropped, so a
// producer that ignores readiness cannot make the layer hold on to frames without bound.
constexpr size_t kMaxWaitingFrames = 8;
// How often a request whose block left the layer ready is tried again.
constexpr int kRequestPollMs = 16;

bool isMainThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

bool displaysImmediately(const SampleBuffer &sample)
{
    return sample.attachment(QString::fromLatin1(kSampleAttachmentKey_DisplayImmediately)).toBool();
}

// The buffer's own memory as a bitmap; the bitmap keeps the buffer alive. Made from const
// memory, so an accidental write would detach instead of changing the frame.
QImage wrapBGRA(const PixelBufferRef &buffer)
{
    auto *hold = new PixelBufferRef(buffer);
    return QImage(static_cast<const uchar *>(buffer->baseAddress()), buffer->width(), buffer->height(),
                  qsizetype(buffer->bytesPerRow()), QImage::Format_ARGB32_Premultiplied,
                  [](void *info) { delete static_cast<PixelBufferRef *>(info); }, hold);
}

bool showsWithoutCopy(const PixelBuffer &buffer)
{
    return buffer.pixelFormatType() == kCVPixelFormatType_32BGRA
        && ColorSpace::isShownAsItIs(ColorSpace::fromAttachments(buffer));
}

bool canShow(const PixelBuffer &buffer)
{
    const OSType format = buffer.pixelFormatType();
    return format == kCVPixelFormatType_32BGRA || format == kCVPixelFormatType_420YpCbCr10BiPlanarVideoRange
        || format == kCVPixelFormatType_64RGBAHalf || format == kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange
        || format == kCVPixelFormatType_420YpCbCr8BiPlanarFullRange
        || format == kCVPixelFormatType_128RGBAFloat;
}

// Coverage of a box edge blurred by a Gaussian of deviation sigma, at distance d outside it.
double edgeCoverage(double d, double sigma)
{
    return 0.5 * std::erfc(d / (sigma * std::sqrt(2.0)));
}

} // namespace

struct SampleBufferDisplayLayer::State
{
    mutable std::mutex lock;

    // Main thread only: cleared when the widget goes, so late callbacks find no owner.
    SampleBufferDisplayLayer *owner = nullptr;

    std::deque<SampleBufferRef> waiting;
    SampleBufferRef current;
    uint64_t generation = 0; // bumped whenever `current` changes
    QImage image;            // the picture of `imageGeneration`
    uint64_t imageGeneration = 0;
    bool painted = true;     // the current frame's picture is on screen (or cannot be)

    SampleBufferRef toConvert;
    uint64_t toConvertGeneration = 0;
    bool converting = false;
    DispatchQueueRef converter = DispatchQueue::create(QStringLiteral("display layer conversion queue"));
    // The converted pictures, on the converter queue only. A picture goes back into the pool
    // once nothing shows it any more (the bitmap painted for it holds it until the next one
    // replaces it), so playback cycles through two or three buffers instead of making a
    // frame's worth of memory for each frame. Remade when the frames change size. Once a
    // conversion is done and no frame waits, a free picture is made ready for the next frame:
    // writing a new picture's memory for the first time costs the system a page fault per
    // page, tens of milliseconds at 1080p, which would keep the display busy past the next
    // frame's slot (the first frame played after a paused one was refused that way).
    std::shared_ptr<PixelBufferPool> converted;
    bool spareWanted = false; // with the lock: a conversion finished since the last spare check
    RenderContext context{QVariantMap{
        {QStringLiteral("kCIContextWorkingColorSpace"), QVariant::fromValue(ColorSpace::named(ColorSpace::Name::sRGB))}}};

    std::atomic<bool> onScreen{false};

    DispatchQueueRef requestQueue;
    DispatchBlock requestBlock;
    uint64_t requestGeneration = 0;
    bool requesting = false;
    bool requestInFlight = false;

    // With the lock held: `sample` becomes the current frame. True when a repaint is due.
    bool makeCurrent(SampleBufferRef sample, const std::shared_ptr<State> &self);
    void startConversion(const std::shared_ptr<State> &self);
    static void convertPending(const std::weak_ptr<State> &weak);
    QImage convert(const PixelBufferRef &buffer);
    // On the converter queue: a free picture in the pool for the next conversion.
    void keepASparePicture();
    static void repaintOnMain(const std::weak_ptr<State> &weak);
};

bool SampleBufferDisplayLayer::State::makeCurrent(SampleBufferRef sample, const std::shared_ptr<State> &self)
{
    current = std::move(sample);
    ++generation;
    painted = false;
    const PixelBufferRef buffer = current->imageBuffer();
    if (showsWithoutCopy(*buffer)) {
        image = wrapBGRA(buffer);
        imageGeneration = generation;
        return true;
    }
    toConvert = current;
    toConvertGeneration = generation;
    startConversion(self);
    return false;
}

void SampleBufferDisplayLayer::State::startConversion(const std::shared_ptr<State> &self)
{
    if (converting)
        return;
    converting = true;
    std::weak_ptr<State> weak = self;
    converter->async([weak] { convertPending(weak); });
}

// Latest frame wins: a frame replaced before its turn is never converted.
void SampleBufferDisplayLayer::State::convertPending(const std::weak_ptr<State> &weak)
{
    for (;;) {
        const std::shared_ptr<State> state = weak.lock();
        if (!state)
            return;
        SampleBufferRef sample;
        uint64_t generation = 0;
        {
            std::lock_guard guard(state->lock);
            if (!state->toConvert) {
                if (!state->spareWanted) {
                    state->converting = false;
                    return;
                }
                state->spareWanted = false;
            } else {
                sample = std::move(state->toConvert);
                state->toConvert.reset();
                generation = state->toConvertGeneration;
            }
        }
        if (!sample) {
            // Nothing waits: the next frame's picture is made now rather than when that frame
            // comes (a paused frame, then play).
            state->keepASparePicture();
            continue;
        }
        const QImage converted = state->convert(sample->imageBuffer());
        {
            std::lock_guard guard(state->lock);
            if (generation != state->generation)
                continue;
            if (converted.isNull()) {
                // Nothing to paint for it: the previous picture stays, and the layer must not
                // wait for a paint that cannot come.
                state->painted = true;
            } else {
                state->image = converted;
                state->imageGeneration = generation;
                state->spareWanted = true;
            }
        }
        repaintOnMain(weak);
    }
}

QImage SampleBufferDisplayLayer::State::convert(const PixelBufferRef &buffer)
{
    if (!buffer)
        return {};
    const ColorSpaceRef sRGB = ColorSpace::named(ColorSpace::Name::sRGB);
    QVariantMap options;
    if (ColorSpace::isShownAsItIs(ColorSpace::fromAttachments(*buffer)))
        options.insert(QStringLiteral("kCIImageColorSpace"), QVariant());
    const Image image = Image::imageWithPixelBuffer(buffer, options);
    if (!converted || converted->width() != buffer->width() || converted->height() != buffer->height())
        converted = PixelBufferPool::create(kCVPixelFormatType_32BGRA, buffer->width(), buffer->height());
    // The render writes every pixel of the frame, so a recycled picture needs no clearing.
    const PixelBufferRef out = converted ? converted->createPixelBuffer() : nullptr;
    if (!out || !context.render(image, *out, Rect(0, 0, buffer->width(), buffer->height()), sRGB))
        return {};
    return wrapBGRA(out);
}

void SampleBufferDisplayLayer::State::keepASparePicture()
{
    // Handed out and let go at once: the pool keeps a free picture, made only when all it has
    // are held (the one shown, and the one a paint may still hold).
    if (converted)
        converted->createPixelBuffer();
}

void SampleBufferDisplayLayer::State::repaintOnMain(const std::weak_ptr<State> &weak)
{
    dispatchAsyncMain([weak] {
        if (const std::shared_ptr<State> state = weak.lock()) {
            if (state->owner)
                state->owner->update();
        }
    });
}

SampleBufferDisplayLayer::SampleBufferDisplayLayer(QWidget *parent)
    : QWidget(parent), m_state(std::make_shared<State>()), m_requestTimer(new QTimer(this))
{
    m_state->owner = this;
    m_requestTimer->setInterval(kRequestPollMs);
    connect(m_requestTimer, &QTimer::timeout, this, &SampleBufferDisplayLayer::pollRequest);
}

SampleBufferDisplayLayer::~SampleBufferDisplayLayer()
{
    std::lock_guard guard(m_state->lock);
    m_state->owner = nullptr;
    m_state->toConvert.reset();
    m_state->waiting.clear();
    m_state->requesting = false;
    m_state->requestBlock = {};
}

bool SampleBufferDisplayLayer::onScreenNow() const
{
    bool shown = isVisible();
    if (shown) {
        const QWindow *window = this->window()->windowHandle();
        shown = window && window->isExposed();
    }
    m_state->onScreen.store(shown);
    return shown;
}

void SampleBufferDisplayLayer::scheduleRepaint()
{
    if (isMainThread())
        update();
    else
        State::repaintOnMain(m_state);
}

void SampleBufferDisplayLayer::enqueueSampleBuffer(const SampleBufferRef &sampleBuffer)
{
    if (!sampleBuffer || sampleBuffer->kind() != SampleBuffer::Kind::ImageBuffer || !sampleBuffer->imageBuffer()
        || !canShow(*sampleBuffer->imageBuffer()))
        return;
    const bool onScreen = isMainThread() ? onScreenNow() : m_state->onScreen.load();
    bool repaint = false;
    {
        std::lock_guard guard(m_state->lock);
        // Off screen nothing paints, so every frame stands for all before it.
        if (displaysImmediately(*sampleBuffer) || !onScreen || (m_state->painted && m_state->waiting.empty())) {
            m_state->waiting.clear();
            repaint = m_state->makeCurrent(sampleBuffer, m_state);
        } else {
            m_state->waiting.push_back(sampleBuffer);
            if (m_state->waiting.size() > kMaxWaitingFrames)
                m_state->waiting.pop_front();
        }
    }
    if (repaint)
        scheduleRepaint();
}

void SampleBufferDisplayLayer::flush()
{
    bool repaint = false;
    {
        std::lock_guard guard(m_state->lock);
        if (m_state->waiting.empty())
            return;
        SampleBufferRef latest = std::move(m_state->waiting.back());
        m_state->waiting.clear();
        repaint = m_state->makeCurrent(std::move(latest), m_state);
    }
    if (repaint)
        scheduleRepaint();
}

bool SampleBufferDisplayLayer::isReadyForMoreMediaData() const
{
    const bool onScreen = isMainThread() ? onScreenNow() : m_state->onScreen.load();
    if (!onScreen)
        return true;
    std::lock_guard guard(m_state->lock);
    return m_state->painted && m_state->waiting.empty();
}

void SampleBufferDisplayLayer::requestMediaDataWhenReadyOnQueue(const DispatchQueueRef &queue, DispatchBlock block)
{
    if (!block)
        return;
    {
        std::lock_guard guard(m_state->lock);
        m_state->requestQueue = queue ? queue : DispatchQueue::main();
        m_state->requestBlock = std::move(block);
        m_state->requesting = true;
        ++m_state->requestGeneration;
    }
    m_requestTimer->start();
    pollRequest();
}

void SampleBufferDisplayLayer::stopRequestingMediaData()
{
    {
        std::lock_guard guard(m_state->lock);
        m_state->requesting = false;
        m_state->requestBlock = {};
        ++m_state->requestGeneration;
    }
    // Off the main thread the timer stops itself at its next tick.
    if (isMainThread())
        m_requestTimer->stop();
}

// Runs the request's block when the layer is ready and the previous run has returned.
void SampleBufferDisplayLayer::pollRequest()
{
    const bool ready = isReadyForMoreMediaData();
    DispatchQueueRef queue;
    DispatchBlock block;
    uint64_t generation = 0;
    {
        std::lock_guard guard(m_state->lock);
        if (!m_state->requesting) {
            m_requestTimer->stop();
            return;
        }
        if (m_state->requestInFlight || !ready)
            return;
        m_state->requestInFlight = true;
        queue = m_state->requestQueue;
        block = m_state->requestBlock;
        generation = m_state->requestGeneration;
    }
    std::weak_ptr<State> weak = m_state;
    queue->async([weak, block = std::move(block), generation] {
        const std::shared_ptr<State> state = weak.lock();
        if (!state)
            return;
        {
            std::lock_guard guard(state->lock);
            if (!state->requesting || state->requestGeneration != generation) {
                state->requestInFlight = false;
                return;
            }
        }
        block();
        std::lock_guard guard(state->lock);
        state->requestInFlight = false;
    });
}

void SampleBufferDisplayLayer::setVideoGravity(VideoGravity gravity)
{
    m_videoGravity = gravity;
    update();
}

void SampleBufferDisplayLayer::setBorderColor(const QColor &color)
{
    m_borderColor = color;
    update();
}

void SampleBufferDisplayLayer::setBorderWidth(qreal width)
{
    m_borderWidth = std::isfinite(width) ? std::max<qreal>(0, width) : 0;
    update();
}

void SampleBufferDisplayLayer::setShadowColor(const QColor &color)
{
    m_shadowColor = color;
    update();
}

void SampleBufferDisplayLayer::setShadowOpacity(qreal opacity)
{
    m_shadowOpacity = std::isfinite(opacity) ? std::clamp<qreal>(opacity, 0, 1) : 0;
    update();
}

void SampleBufferDisplayLayer::setShadowRadius(qreal radius)
{
    m_shadowRadius = std::isfinite(radius) ? std::max<qreal>(0, radius) : 0;
    update();
}

void SampleBufferDisplayLayer::setShadowOffset(const QSizeF &offset)
{
    m_shadowOffset = std::isfinite(offset.width()) && std::isfinite(offset.height()) ? offset : QSizeF(0, 0);
    update();
}

QRectF SampleBufferDisplayLayer::videoRectForSize(const QSizeF &frameSize, const QRectF &bounds, VideoGravity gravity)
{
    if (frameSize.width() <= 0 || frameSize.height() <= 0 || bounds.isEmpty())
        return {};
    if (gravity == VideoGravity::Resize)
        return bounds;
    const qreal sx = bounds.width() / frameSize.width();
    const qreal sy = bounds.height() / frameSize.height();
    const qreal scale = gravity == VideoGravity::ResizeAspect ? std::min(sx, sy) : std::max(sx, sy);
    const QSizeF size = frameSize * scale;
    return QRectF(bounds.center().x() - size.width() / 2, bounds.center().y() - size.height() / 2, size.width(),
                  size.height());
}

QRectF SampleBufferDisplayLayer::videoRect() const
{
    SampleBufferRef current = currentSampleBuffer();
    if (!current)
        return {};
    const PixelBufferRef buffer = current->imageBuffer();
    return videoRectForSize(QSizeF(buffer->width(), buffer->height()), QRectF(rect()), m_videoGravity);
}

SampleBufferRef SampleBufferDisplayLayer::currentSampleBuffer() const
{
    std::lock_guard guard(m_state->lock);
    return m_state->current;
}

QImage SampleBufferDisplayLayer::displayedImage() const
{
    std::lock_guard guard(m_state->lock);
    return m_state->imageGeneration == m_state->generation ? m_state->image : QImage();
}

// A box shadow without blurring pixels: the blurred edge of a box is an error function
// across it, drawn as gradients along the sides and at the corners. Only the part outside
// the picture shows, so the inside is filled only where an offset uncovers it.
void SampleBufferDisplayLayer::paintShadow(QPainter &painter, const QRectF &pictureRect) const
{
    if (m_shadowOpacity <= 0 || m_shadowColor.alpha() == 0)
        return;
    const QRectF box = pictureRect.translated(m_shadowOffset.width(), m_shadowOffset.height());
    QColor solid = m_shadowColor;
    solid.setAlphaF(float(m_shadowColor.alphaF() * m_shadowOpacity));
    if (m_shadowRadius <= 0) {
        painter.fillRect(box, solid);
        return;
    }
    const qreal r = m_shadowRadius;
    const double sigma = r / 2.0;
    auto colourAt = [&](double coverage) {
        QColor c = solid;
        c.setAlphaF(float(solid.alphaF() * coverage));
        return c;
    };
    constexpr int kStops = 6;
    QGradientStops sideStops, cornerStops;
    for (int i = 0; i <= kStops; ++i) {
        const double t = double(i) / kStops;
        sideStops.append({t, colourAt(edgeCoverage(t * r, sigma))});
        // Inside the corner both edges are at half coverage; along the diagonal-ish
        // radius the coverage is the product of the two edges'.
        cornerStops.append({t, colourAt(edgeCoverage(t * r / std::sqrt(2.0), sigma) * edgeCoverage(t * r / std::sqrt(2.0), sigma))});
    }
    // The box itself carries the half coverage of its edges; the picture covers most of it.
    painter.fillRect(box, colourAt(edgeCoverage(0, sigma)));
    auto side = [&](const QRectF &band, QPointF from, QPointF to) {
        QLinearGradient g(from, to);
        g.setStops(sideStops);
        painter.fillRect(band, g);
    };
    side(QRectF(box.left(), box.top() - r, box.width(), r), {0, box.top()}, {0, box.top() - r});
    side(QRectF(box.left(), box.bottom(), box.width(), r), {0, box.bottom()}, {0, box.bottom() + r});
    side(QRectF(box.left() - r, box.top(), r, box.height()), {box.left(), 0}, {box.left() - r, 0});
    side(QRectF(box.right(), box.top(), r, box.height()), {box.right(), 0}, {box.right() + r, 0});
    auto corner = [&](QPointF centre, const QRectF &square) {
        QRadialGradient g(centre, r);
        g.setStops(cornerStops);
        painter.fillRect(square, g);
    };
    corner(box.topLeft(), QRectF(box.left() - r, box.top() - r, r, r));
    corner(box.topRight(), QRectF(box.right(), box.top() - r, r, r));
    corner(box.bottomLeft(), QRectF(box.left() - r, box.bottom(), r, r));
    corner(box.bottomRight(), QRectF(box.right(), box.bottom(), r, r));
}

void SampleBufferDisplayLayer::paintEvent(QPaintEvent *)
{
    QImage image;
    uint64_t imageGeneration = 0;
    {
        std::lock_guard guard(m_state->lock);
        image = m_state->image;
        imageGeneration = m_state->imageGeneration;
    }

    QPainter painter(this);
    if (!image.isNull()) {
        const QRectF target = videoRectForSize(QSizeF(image.size()), QRectF(rect()), m_videoGravity);
        if (m_videoGravity == VideoGravity::ResizeAspectFill)
            painter.setClipRect(rect());
        else
            paintShadow(painter, target);
        // Bilinear scaling of the finished bitmap is all a frame costs here.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(target, image);
    }
    if (m_borderWidth > 0 && m_borderColor.alpha() > 0) {
        // Drawn inside the bounds, over the picture, as a layer's border is.
        const qreal half = m_borderWidth / 2;
        QPen pen(m_borderColor, m_borderWidth);
        pen.setJoinStyle(Qt::MiterJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(rect()).adjusted(half, half, -half, -half));
    }
    painter.end();

    bool repaint = false;
    bool ready = false;
    {
        std::lock_guard guard(m_state->lock);
        if (!image.isNull() && imageGeneration == m_state->generation)
            m_state->painted = true;
        if (m_state->painted && !m_state->waiting.empty()) {
            SampleBufferRef next = std::move(m_state->waiting.front());
            m_state->waiting.pop_front();
            repaint = m_state->makeCurrent(std::move(next), m_state);
        }
        ready = m_state->painted && m_state->waiting.empty() && m_state->requesting && !m_state->requestInFlight;
    }
    if (repaint)
        update();
    // Answer a waiting request as soon as the frame is up, not at the next poll.
    if (ready)
        QTimer::singleShot(0, this, &SampleBufferDisplayLayer::pollRequest);
}

void SampleBufferDisplayLayer::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_state->onScreen.store(true);
}

void SampleBufferDisplayLayer::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_state->onScreen.store(false);
}
