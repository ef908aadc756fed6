/*
 * Carries out the test window's player side and the helpers that make, read and compare pictures.
 * holdFrame() copies an image into a pixel buffer and sends it through the playback engine, whose
 * output the window keeps as its display surface; shownImage() runs the event loop and copies that
 * output back into an image. sampleClip() films a bundled picture with ffmpeg, and clipFrame()
 * decodes one frame of it as input for holdFrame(). The measuring functions reduce pictures to
 * mean values on a scale of 0 to 255, which tests hold against limits.
 */
#include "LookPanelTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QUrl>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "controls/ToneCurveView.h"
#include "effects/FilterClassRegistry.h"
#include "effects/colour/BundleImages.h"
#include "platform/image/PixelBufferPool.h"
#include "platform/media/Asset.h"
#include "platform/media/AssetImageGenerator.h"
#include "support/MediaFixtures.h"
#include "panels/HandMadePanels.h"
#include "panels/LookPackPanel.h"

namespace looktest {

// Registers the filter classes and hand-made panel builders before anything asks for a filter,
// then makes this window the engine's source and surface, so that rendered frames come back to it.
LookWindow::LookWindow()
{
    FilterClassRegistry::registerFilterClasses();
    registerHandMadePanelBuilders();
    times = std::make_unique<FilterTimesView>();
    times->resize(240, 0);
    // The outlet borrows the rows; the window keeps ownership through times.
    outlets.filterTimesView = times.get();
    handOutViews();
    m_playback.collaborators().source = this;
    m_playback.collaborators().surface = this;
    // The chain's editor takes its steps in the frames shown.
    m_playback.collaborators().frameSteps = &editor;
    // A panel well's new picture goes to the player's state follower, as in the window.
    connect(&factory, &ControlFactory::mediaWellImageChanged, this,
            [this](QObject *well) { follower.imageWellImageDidChange(well); });
}

LookWindow::~LookWindow()
{
    // The undo steps call back into the editor: drop them while it is whole.
    undoManager()->removeAllActions();
    // This body runs before the members and bases are destroyed, so the engine no longer points at
    // the editor when either of them goes.
    m_playback.collaborators().frameSteps = nullptr;
}

// Replaces the buffers of the previous frame, fills a new one and displays it at time zero.
void LookWindow::holdFrame(const QImage &frame)
{
    // On a little-endian machine this format lies in memory as B, G, R, A, the layout of the
    // pool's 32BGRA buffers, so rows can be copied as they are.
    const QImage bgra = frame.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    m_playback.previewPipeline().pixelBufferPool = PixelBufferPool::create(kCVPixelFormatType_32BGRA, bgra.width(), bgra.height());
    // The old drawing buffer was made for the previous frame, whose size may differ.
    m_playback.previewPipeline().drawingPixelBuffer.reset();
    PixelBufferRef buffer = m_playback.previewPipeline().pixelBufferPool->createPixelBuffer();
    // Ends holdFrame() only; the calling test goes on with the failure recorded.
    ASSERT_TRUE(buffer);
    for (int y = 0; y < bgra.height(); ++y) {
        // Copied row by row because a buffer's rows may be padded beyond width * 4 bytes.
        std::memcpy(static_cast<uchar *>(buffer->baseAddress()) + y * buffer->bytesPerRow(), bgra.constScanLine(y),
                    size_t(bgra.width()) * 4);
    }
    // The context is prepared from the new buffer before that buffer is displayed.
    m_playback.coreImageContextForDrawingPixelBufferWithCVPixelBuffer(buffer);
    m_playback.sizes().currentPreviewSize = Size{double(bgra.width()), double(bgra.height())};
    m_playback.sizes().previewScaling = 1.0;
    m_playback.copyAndDisplayPixelBuffer(buffer, MediaTime::zero(), true, true);
}

QImage LookWindow::shownImage() const
{
    // The preview shows an edit once the event loop has run.
    testenv::spin();
    // The copy is independent of the buffer, so a picture kept by a test survives later renders.
    return shownBuffer ? imageOfBuffer(*shownBuffer) : QImage();
}

QString sampleClip()
{
    // Made once per run and then reused. A failure is remembered too: later calls get the same
    // empty path without another try.
    static const QString path = [] {
        // The application's own sample picture, filmed for a third of a second.
        const QString still = MediaFixtures::directory() + QStringLiteral("/look-sample.jpg");
        const QString clip = MediaFixtures::directory() + QStringLiteral("/look-sample.mp4");
        const QByteArray picture = BundleImages::fileDataNamed(QStringLiteral("image0.jpg"));
        QFile file(still);
        if (picture.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(picture) != picture.size())
            return QString();
        // Closing writes out what is still buffered, so ffmpeg reads the whole picture.
        file.close();
        // 0.3 s at 30 frames a second gives 9 frames of the repeated still. The -2 picks a height
        // that keeps the proportions and is even, as yuv420p needs.
        const bool made = MediaFixtures::runFfmpeg({"-loop", "1", "-i", still, "-t", "0.3", "-r", "30", "-vf",
                                                    "scale=240:-2", "-c:v", "libx264", "-pix_fmt", "yuv420p", clip});
        return made ? clip : QString();
    }();
    return path;
}

QImage clipFrame()
{
    // Decoded once and shared by all callers; null when the clip or its generator could not be
    // made.
    static const QImage frame = [] {
        const QString path = sampleClip();
        if (path.isEmpty())
            return QImage();
        AssetImageGeneratorRef generator =
            AssetImageGenerator::assetImageGeneratorWithAsset(Asset::assetWithURL(QUrl::fromLocalFile(path)));
        if (!generator)
            return QImage();
        QString error;
        // 0.1 s on a scale of 600 is 60/600, the start of frame 3 at 30 frames a second.
        return generator->copyCGImageAtTime(MediaTime::makeWithSeconds(0.1, 600), nullptr, &error)
            .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }();
    return frame;
}

QImage imageOfBuffer(const PixelBuffer &buffer)
{
    QImage image(buffer.width(), buffer.height(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < buffer.height(); ++y) {
        // The counterpart of the copy in holdFrame(): the buffer and the image each step by their
        // own row length.
        std::memcpy(image.scanLine(y), static_cast<const uchar *>(buffer.baseAddress()) + y * buffer.bytesPerRow(),
                    size_t(buffer.width()) * 4);
    }
    return image;
}

double meanDifference(const QImage &a, const QImage &b)
{
    // Pictures that cannot be compared count as entirely different, so a check for likeness fails
    // on them.
    if (a.size() != b.size() || a.isNull())
        return 255;
    // Without premultiplied alpha the channel values are the colours themselves.
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const auto *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            sum += std::abs(qRed(p[col]) - qRed(q[col])) + std::abs(qGreen(p[col]) - qGreen(q[col]))
                   + std::abs(qBlue(p[col]) - qBlue(q[col]));
        }
    }
    // Averaged over three channels: a change of 6 in red alone, everywhere, gives 2.
    return sum / (3.0 * x.width() * x.height());
}

double meanLuma(const QImage &image)
{
    // A missing picture counts as black.
    if (image.isNull())
        return 0;
    const QImage x = image.convertToFormat(QImage::Format_ARGB32);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        // The weights add up to 1, so white gives 255.
        for (int col = 0; col < x.width(); ++col)
            sum += 0.2126 * qRed(p[col]) + 0.7152 * qGreen(p[col]) + 0.0722 * qBlue(p[col]);
    }
    return sum / (double(x.width()) * x.height());
}

void drag(ToneCurveView *view, QPointF from, QPointF to)
{
    auto send = [view](QEvent::Type type, QPointF p, Qt::MouseButton button, Qt::MouseButtons held) {
        // Qt counts y downwards from the top: in a view 100 high, a point at 30 from the bottom
        // becomes 70.
        const QPointF local(p.x(), view->height() - p.y());
        QMouseEvent event(type, local, view->mapToGlobal(local), button, held, Qt::NoModifier);
        QApplication::sendEvent(view, &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    const QPointF mid = (from + to) / 2;
    // A move names no button of its own but reports the left one as held, which marks it as part
    // of a drag. The halfway stop makes two moves of it.
    send(QEvent::MouseMove, mid, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

// The channel is picked by a function such as qRed, so one loop serves all three.
double channelChange(const QImage &a, const QImage &b, int (*channel)(QRgb))
{
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        for (int col = 0; col < x.width(); ++col)
            sum += std::abs(channel(x.pixel(col, row)) - channel(y.pixel(col, row)));
    }
    // One channel is summed, so there is no division by 3 as in meanDifference().
    return sum / (double(x.width()) * x.height());
}

QString shotsFolder()
{
    const QString folder = qEnvironmentVariable("OMBREL_LOOK_SHOTS");
    // mkpath() makes missing parent folders too and accepts a folder that is already there.
    if (!folder.isEmpty())
        QDir().mkpath(folder);
    return folder;
}

} // namespace looktest
