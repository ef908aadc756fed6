#include <gtest/gtest.h>

#include "app/GLVideoController.h"
#include "support/TestEnvironment.h"

#include "platform/mediaview/SampleBufferDisplayLayer.h"
#include "playback/PlaybackEngine.h"

#include <QImage>
#include <QScreen>
#include <QTemporaryDir>
#include <QWidget>

#include <cstdlib>

namespace {

TEST(PreviewDisplayTest, SurfaceFillsTheVideoViewWithBorderAndShadow)
{
    QWidget window;
    auto *view = new QWidget(&window);
    view->resize(400, 300);
    GLVideoController controller;
    controller.setVideoView(view);
    controller.setupVideoLayer();
    ASSERT_TRUE(controller.videoLayer());
    SampleBufferDisplayLayer *layer = controller.videoLayer();
    EXPECT_EQ(layer->parentWidget(), view);
    EXPECT_EQ(layer->geometry(), QRect(0, 0, 400, 300));
    EXPECT_EQ(layer->videoGravity(), SampleBufferDisplayLayer::VideoGravity::ResizeAspect);
    EXPECT_EQ(layer->borderColor(), QColor(Qt::black));
    EXPECT_EQ(layer->borderWidth(), 1.0);
    EXPECT_EQ(layer->shadowColor(), QColor(Qt::black));
    EXPECT_EQ(layer->shadowRadius(), 6.0);
    EXPECT_EQ(layer->shadowOpacity(), 1.0);
    EXPECT_EQ(layer->shadowOffset(), QSizeF(0, 0));

    window.show();
    view->resize(640, 360);
    EXPECT_EQ(layer->geometry(), QRect(0, 0, 640, 360));

    controller.setupVideoLayer(); // once per window
    EXPECT_EQ(controller.videoLayer(), layer);
}

TEST(PreviewDisplayTest, SurfaceWithoutAViewGoesWithTheController)
{
    QPointer<SampleBufferDisplayLayer> layer;
    {
        GLVideoController controller;
        controller.setupVideoLayer();
        layer = controller.videoLayer();
        ASSERT_TRUE(layer);
        EXPECT_FALSE(layer->parentWidget());
    }
    EXPECT_FALSE(layer);
}

TEST(PreviewDisplayTest, UntitledWindowShowsThePlaceholderAtItsNaturalSize)
{
    QTemporaryDir resources;
    ASSERT_TRUE(resources.isValid());
    QImage picture(120, 68, QImage::Format_ARGB32_Premultiplied);
    picture.fill(QColor(30, 60, 90));
    ASSERT_TRUE(picture.save(resources.filePath("dragAndDrop.png")));
    const QByteArray previous = qgetenv("OMBREL_RESOURCES");
    qputenv("OMBREL_RESOURCES", resources.path().toLocal8Bit());

    QWidget view;
    view.resize(320, 180);
    GLVideoController controller;
    controller.setVideoView(&view);
    controller.setupVideoLayer();
    controller.updatePlaceholderImageForUntitledDocument();
    const bool shown = testenv::waitUntil([&] { return bool(controller.videoLayer()->currentSampleBuffer()); });
    if (previous.isEmpty())
        qunsetenv("OMBREL_RESOURCES");
    else
        qputenv("OMBREL_RESOURCES", previous);

    ASSERT_TRUE(shown);
    EXPECT_EQ(controller.playback().placeholderImage.size(), QSize(120, 68));
    const PixelBufferRef buffer = controller.videoLayer()->currentSampleBuffer()->imageBuffer();
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->width(), 120);
    EXPECT_EQ(buffer->height(), 68);
    EXPECT_EQ(buffer->pixelFormatType(), kCVPixelFormatType_32BGRA);
    const auto *px = static_cast<const uint8_t *>(buffer->baseAddress());
    EXPECT_NEAR(px[0], 90, 2); // blue
    EXPECT_NEAR(px[2], 30, 2); // red
}

TEST(PreviewDisplayTest, FirstFrameShowsAHiddenWindowCentred)
{
    QWidget window;
    window.resize(300, 200);
    auto *view = new QWidget(&window);
    GLVideoController controller;
    controller.setVideoView(view);
    ASSERT_FALSE(window.isVisible());
    controller.showWindowForFirstFrame();
    EXPECT_TRUE(window.isVisible());
    const QRect screen = window.screen()->availableGeometry();
    EXPECT_LE(std::abs(window.frameGeometry().center().x() - screen.center().x()), 1);
    EXPECT_LE(std::abs(window.frameGeometry().center().y() - screen.center().y()), 1);

    window.move(0, 0);
    controller.showWindowForFirstFrame(); // already visible: left where it is
    EXPECT_EQ(window.pos(), QPoint(0, 0));
}

} // namespace
