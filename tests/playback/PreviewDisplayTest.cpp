/*
 * Checks the layer that shows the video: its place and style in the video view, its lifetime, the
 * placeholder of an untitled document and the way a window appears for its first frame. Most tests
 * go through a whole controller, where the outlet is set first, then the views are handed out, and
 * then the layer is set up. One test drives the placeholder picture directly with layers of its
 * own. The picture may arrive after the call returns, so the tests wait for it before they read
 * the layer.
 */
#include <gtest/gtest.h>

#include "app/GLVideoController.h"
#include "playback/PreviewDisplay.h"
#include "support/PlaceholderResource.h"
#include "support/TestEnvironment.h"

#include "platform/mediaview/SampleBufferDisplayLayer.h"
#include "playback/PlaceholderPicture.h"
#include "playback/PlaybackEngine.h"
#include "PreviewTestSupport.h"

#include <QImage>
#include <QScreen>
#include <QTemporaryDir>
#include <QWidget>

#include <cstdlib>
#include <optional>

namespace {

TEST(PreviewDisplayTest, SurfaceFillsTheVideoViewWithBorderAndShadow)
{
    QWidget window;
    auto *view = new QWidget(&window);
    view->resize(400, 300);
    // Declared after the window, so it is destroyed first, while the view it was given still
    // exists.
    GLVideoController controller;
    controller.outlets().videoView = view;
    controller.assembly().handOutViews();
    controller.assembly().display().setupVideoLayer();
    ASSERT_TRUE(controller.assembly().display().videoLayer());
    SampleBufferDisplayLayer *layer = controller.assembly().display().videoLayer();
    EXPECT_EQ(layer->parentWidget(), view);
    EXPECT_EQ(layer->geometry(), QRect(0, 0, 400, 300));
    EXPECT_EQ(layer->videoGravity(), SampleBufferDisplayLayer::VideoGravity::ResizeAspect);
    EXPECT_EQ(layer->borderColor(), QColor(Qt::black));
    EXPECT_EQ(layer->borderWidth(), 1.0);
    EXPECT_EQ(layer->shadowColor(), QColor(Qt::black));
    EXPECT_EQ(layer->shadowRadius(), 6.0);
    EXPECT_EQ(layer->shadowOpacity(), 1.0);
    EXPECT_EQ(layer->shadowOffset(), QSizeF(0, 0));

    // Qt holds back resize events of hidden widgets until they are shown, so the window has to be
    // visible for the layer to follow the resize at once.
    window.show();
    view->resize(640, 360);
    EXPECT_EQ(layer->geometry(), QRect(0, 0, 640, 360));

    controller.assembly().display().setupVideoLayer(); // once per window
    EXPECT_EQ(controller.assembly().display().videoLayer(), layer);
}

TEST(PreviewDisplayTest, SurfaceWithoutAViewGoesWithTheController)
{
    // A QPointer turns null when its object is deleted, so it can still be asked after the
    // controller's scope has ended. With no parent widget, no view could have deleted the layer.
    QPointer<SampleBufferDisplayLayer> layer;
    {
        GLVideoController controller;
        controller.assembly().display().setupVideoLayer();
        layer = controller.assembly().display().videoLayer();
        ASSERT_TRUE(layer);
        EXPECT_FALSE(layer->parentWidget());
    }
    EXPECT_FALSE(layer);
}

TEST(PreviewDisplayTest, UntitledWindowShowsThePlaceholderAtItsNaturalSize)
{
    std::optional<PlaceholderResource> resource(std::in_place);
    ASSERT_TRUE(resource->saved);

    QWidget view;
    view.resize(320, 180);
    GLVideoController controller;
    controller.outlets().videoView = &view;
    controller.assembly().handOutViews();
    controller.assembly().display().setupVideoLayer();
    controller.updatePlaceholderImageForUntitledDocument();
    const bool shown = testenv::waitUntil([&] { return bool(controller.assembly().display().videoLayer()->currentSampleBuffer()); });
    // The resource is kept until the wait is over, since the picture may be loaded at some point
    // during it.
    resource.reset();

    ASSERT_TRUE(shown);
    const PixelBufferRef buffer = controller.assembly().display().videoLayer()->currentSampleBuffer()->imageBuffer();
    ASSERT_TRUE(buffer);
    // The picture keeps its own 120 by 68 pixels although the view is 320 by 180.
    EXPECT_EQ(buffer->width(), 120);
    EXPECT_EQ(buffer->height(), 68);
    EXPECT_EQ(buffer->pixelFormatType(), kCVPixelFormatType_32BGRA);
    // In BGRA order blue is at index 0 and red at index 2. The tolerance of 2 leaves room for
    // rounding when the image is converted.
    const auto *px = static_cast<const uint8_t *>(buffer->baseAddress());
    EXPECT_NEAR(px[0], 90, 2); // blue
    EXPECT_NEAR(px[2], 30, 2); // red
}

// The placeholder on its own: it goes at its natural size to the layer the window has, and a window gone
// before its layer asks shows nothing.
TEST(PreviewDisplayTest, ThePlaceholderGoesToTheWindowOnlyWhileItIsThere)
{
    PlaceholderResource resource;
    ASSERT_TRUE(resource.saved);
    QWidget view;
    // Lives on the stack although it has a parent: declared after the view, it is destroyed first
    // and leaves the view's children, so the view doesn't delete it again.
    SampleBufferDisplayLayer layer(&view);
    PlaceholderPicture::showForUntitledDocument(layer, [&] { return &layer; });
    ASSERT_TRUE(testenv::waitUntil([&] { return bool(layer.currentSampleBuffer()); }));
    const PixelBufferRef shown = layer.currentSampleBuffer()->imageBuffer();
    ASSERT_TRUE(shown);
    EXPECT_EQ(QSize(shown->width(), shown->height()), QSize(120, 68));

    // An orphan layer that stays empty gives nothing to wait for, so the calls are counted
    // instead. Without the count the last check could pass just because the picture had not
    // arrived yet.
    int asks = 0;
    SampleBufferDisplayLayer orphan(&view);
    PlaceholderPicture::showForUntitledDocument(orphan, [&] {
        ++asks;
        return static_cast<SampleBufferDisplayLayer *>(nullptr);
    });
    ASSERT_TRUE(testenv::waitUntil([&] { return asks > 0; }));
    EXPECT_FALSE(orphan.currentSampleBuffer());
}

TEST(PreviewDisplayTest, FirstFrameShowsAHiddenWindowCentred)
{
    QWidget window;
    window.resize(300, 200);
    auto *view = new QWidget(&window);
    GLVideoController controller;
    controller.outlets().videoView = view;
    controller.assembly().handOutViews();
    ASSERT_FALSE(window.isVisible());
    controller.assembly().display().showWindowForFirstFrame();
    EXPECT_TRUE(window.isVisible());
    const QRect screen = window.screen()->availableGeometry();
    // The centre of a rectangle is rounded to whole pixels, so a difference of one is allowed.
    EXPECT_LE(std::abs(window.frameGeometry().center().x() - screen.center().x()), 1);
    EXPECT_LE(std::abs(window.frameGeometry().center().y() - screen.center().y()), 1);

    // Moved off centre first, so that a second centring would show in the position.
    window.move(0, 0);
    controller.assembly().display().showWindowForFirstFrame(); // already visible: left where it is
    EXPECT_EQ(window.pos(), QPoint(0, 0));
}

} // namespace
