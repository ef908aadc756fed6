// Object tracking in a real window, as a user does it: a white square moves across a black
// movie; the user switches tracking on, drags the box onto the square on the paused video
// and names the object; the movie plays and the box follows the square into a path, which an
// effect that follows paths is then given from its row's menu.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QTest>

#include "DocumentTestSupport.h"
#include "app/Document.h"
#include "app/GLVideoController.h"
#include "composition/VideoCompositionController.h"
#include "controls/Popover.h"
#include "controls/SliderDoubleValue.h"
#include "model/EffectChain.h"
#include "model/FilterEntry.h"
#include "model/PathRecord.h"
#include "model/capabilities/PathFilter.h"
#include "overlay/DrawingControls.h"
#include "overlay/MouseEventsView.h"
#include "overlay/RecordView.h"
#include "overlay/ShapeLayer.h"
#include "platform/image/Filter.h"
#include "platform/mediaview/SampleBufferDisplayLayer.h"
#include "playback/PlaybackEngine.h"
#include "support/MediaFixtures.h"
#include "support/TestEnvironment.h"
#include "timeline/FilterTimesView.h"

using namespace doctest;

namespace objecttrackingwindowtest {

// A white square `side` pixels wide on black, `width` x `height`, 30 fps, `seconds` long,
// moving right at `speed` pixels a second from x `from`, its top at `top`.
QString movingSquare(int width, int height, int side, int from, int top, int speed, double seconds)
{
    const QString path = QDir(MediaFixtures::directory()).filePath(QStringLiteral("square%1.mp4").arg(width));
    if (QFile::exists(path))
        return path;
    const bool made = MediaFixtures::runFfmpeg(
        {"-f", "lavfi", "-i", QStringLiteral("color=c=black:s=%1x%2:r=30:d=%3").arg(width).arg(height).arg(seconds),
         "-f", "lavfi", "-i", QStringLiteral("color=c=white:s=%1x%1:r=30:d=%2").arg(side).arg(seconds),
         "-filter_complex", QStringLiteral("[0][1]overlay=x='%1+t*%2':y=%3").arg(from).arg(speed).arg(top),
         "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g", "15", path});
    return made ? path : QString();
}

// The white part of the picture the video view shows, in the view's points (y down).
QRect whiteOf(QWidget *view)
{
    const QImage shot = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const double scale = shot.width() / double(view->width());
    int x0 = shot.width(), x1 = -1, y0 = shot.height(), y1 = -1;
    for (int y = 0; y < shot.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(shot.constScanLine(y));
        for (int x = 0; x < shot.width(); ++x) {
            if (qRed(row[x]) > 200 && qGreen(row[x]) > 200 && qBlue(row[x]) > 200) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
        }
    }
    if (x1 < 0)
        return {};
    return QRectF(x0 / scale, y0 / scale, (x1 - x0 + 1) / scale, (y1 - y0 + 1) / scale).toAlignedRect();
}

// A shape's path (y up from the view's bottom) in the view's points, y down.
QRectF shownRect(const ShapeLayer *layer, const QWidget *view)
{
    const QRectF r = layer->path().boundingRect();
    return QRectF(r.x(), view->height() - r.bottom(), r.width(), r.height());
}

bool near(const QRectF &a, const QRectF &b, double tolerance)
{
    return std::abs(a.left() - b.left()) <= tolerance && std::abs(a.right() - b.right()) <= tolerance
           && std::abs(a.top() - b.top()) <= tolerance && std::abs(a.bottom() - b.bottom()) <= tolerance;
}

class ObjectTrackingWindowTest : public RealWindowFixture
{
protected:
    // The movie opened, its picture shown `size` large, and the square where it is shown.
    QRect openShown(const QString &movie, const QSize &size)
    {
        c = open(movie);
        view = c ? qobject_cast<MouseEventsView *>(c->outlets().videoView.data()) : nullptr;
        if (!view)
            return {};
        view->resize(size);
        testenv::spin(50);
        c->playback().updateStaticPixelBuffer();
        testenv::waitUntil([&] { return whiteOf(view).isValid(); }, kRealWindowWait);
        return whiteOf(view);
    }
    // Tracking switched on with a box `width` x `height` of the picture, as the options'
    // sliders set it; the box dragged onto `square` and let go there; the object named.
    // Returns the box as it was dragged, in the view's points.
    QRectF dragBoxOnto(const QRect &square, double width, double height)
    {
        const DrawingControls &tools = view->controls();
        setSliderDoubleValue(tools.trackingXSlider, width);
        view->updateTrackingXSizeFrom(tools.trackingXSlider);
        setSliderDoubleValue(tools.trackingYSlider, height);
        view->updateTrackingYSizeFrom(tools.trackingYSlider);
        testenv::spin(50);
        if (!view->recordTracking())
            qobject_cast<RecordView *>(c->outlets().trackingRecordView.data())->mouseDown();
        EXPECT_TRUE(view->recordTracking());
        QTest::mousePress(view, Qt::LeftButton, {}, square.center() + QPoint(6, 4));
        QTest::mouseMove(view, square.center());
        const QRectF dragged = view->linePathLayer() ? shownRect(view->linePathLayer(), view) : QRectF();
        QTest::mouseRelease(view, Qt::LeftButton, {}, square.center());
        Popover *naming = tools.trackingNamePopover;
        if (!naming || !testenv::waitUntil([&] { return naming->isShown(); }))
            return {};
        tools.trackingTextField->setText(QStringLiteral("Square"));
        naming->close();
        return dragged;
    }
    // Plays until the path holds `points` points, then pauses and waits for the tracking to end.
    bool trackFor(qsizetype points)
    {
        if (!testenv::waitUntil([&] { return c->chain().pathsArray().last()->pathPercentPoints.size() >= points; },
                                kRealWindowWait))
            return false;
        c->playback().pausePlayer();
        return testenv::waitUntil([&] { return view->sublayers().isEmpty(); }, kRealWindowWait);
    }

    GLVideoController *c = nullptr;
    MouseEventsView *view = nullptr;
};

// The box follows the square where the user sees it, whatever the scale the picture is
// shown at: the movie's own size (1), half of it, and a 4K movie previewed at 1080p and
// shown in a view a sixth of its size. The box dragged onto the square becomes, once named,
// the tracked box in the same place; while the movie plays the tracked box stays on the
// square; the object is then listed by the tracking's options and offered to an effect that
// follows paths in its row's menu, which makes the effect follow it.
TEST_F(ObjectTrackingWindowTest, TheTrackedBoxFollowsTheSquareWhereItIsShown)
{
    struct Case
    {
        int width, height, side, from, top, speed;
        QSize view;
        // One of the accurate tracker's cells (four of its pixels) in the movie's pixels: it
        // follows the 80-pixel square at half size; the 4K movie is previewed at 1080p and
        // the square there followed at a fifth of that.
        int cell;
    };
    const Case cases[] = {
        {640, 360, 80, 100, 140, 120, QSize(640, 360), 8},
        {640, 360, 80, 100, 140, 120, QSize(320, 180), 8},
        {3840, 2160, 480, 600, 840, 720, QSize(640, 360), 40},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(QStringLiteral("%1 shown in %2").arg(k.width).arg(k.view.width()).toStdString());
        const QString movie = movingSquare(k.width, k.height, k.side, k.from, k.top, k.speed, 3.0);
        ASSERT_FALSE(movie.isEmpty());
        const QRect square = openShown(movie, k.view);
        ASSERT_TRUE(square.isValid());
        const double shown = k.view.width() / double(k.width);
        EXPECT_NEAR(square.width(), k.side * shown, 3);

        // The box dragged onto the square, as large as the square, then named: the tracked
        // box shows where the box was dragged.
        const QRectF dragged = dragBoxOnto(square, double(k.side) / k.width, double(k.side) / k.height);
        EXPECT_TRUE(near(dragged, square, 3)) << dragged.x() << "," << dragged.y() << " " << dragged.width();
        ASSERT_EQ(view->sublayers().size(), 1);
        const QRectF tracked = shownRect(view->sublayers().last(), view);
        EXPECT_TRUE(near(tracked, dragged, 3)) << tracked.x() << "," << tracked.y() << " " << tracked.width();

        // Playing: each time the box moves it is on the square as the frame it was found in
        // shows it, within one of the tracker's cells and the frame the picture may be ahead
        // of the box.
        const double tolerance = 4 + k.cell * shown;
        const auto &points = c->chain().pathsArray().last()->pathPercentPoints;
        qsizetype seen = points.size();
        int checked = 0;
        testenv::waitUntil([&] {
            if (points.size() > seen && !view->sublayers().isEmpty()) {
                seen = points.size();
                const QRectF box = shownRect(view->sublayers().last(), view);
                const QRect white = whiteOf(view);
                EXPECT_NEAR(box.center().x(), white.center().x(), tolerance + k.speed * shown / 30.0);
                EXPECT_NEAR(box.center().y(), white.center().y(), tolerance);
                EXPECT_NEAR(box.width(), white.width(), tolerance);
                EXPECT_NEAR(box.height(), white.height(), tolerance);
                ++checked;
            }
            return checked >= 4 || !c->playback().isPlaying();
        }, kRealWindowWait);
        EXPECT_GE(checked, 1);
        c->playback().pausePlayer();
        close();
    }
}

// Once tracked, the object is listed by the tracking's options (the list said "No object
// tracking" as soon as the object was named) and offered by name to an effect that follows
// paths, in its row's menu; chosen there, the effect follows it.
TEST_F(ObjectTrackingWindowTest, ATrackedObjectIsListedAndOfferedToAnEffectThatFollowsPaths)
{
    const QString movie = movingSquare(640, 360, 80, 100, 140, 120, 3.0);
    ASSERT_FALSE(movie.isEmpty());
    const QRect square = openShown(movie, QSize(640, 360));
    ASSERT_TRUE(square.isValid());
    ASSERT_TRUE(dragBoxOnto(square, 0.125, 80.0 / 360).isValid());
    ASSERT_TRUE(trackFor(2));

    view->openTrackingOptionsPopoverFrom(nullptr);
    QComboBox *objects = view->controls().trackingPopUpButton;
    ASSERT_TRUE(objects);
    EXPECT_TRUE(objects->isEnabled());
    EXPECT_GE(objects->findText(QStringLiteral("Square")), 0);
    view->controls().trackingOptionsPopover->close();

    // A vignette, which follows paths: its row's menu offers the object's path.
    QComboBox *popUp = c->outlets().postProductionPopUp;
    int index = -1;
    for (QComboBox *menu : {c->outlets().adjustmentsPopUp.data(), c->outlets().colorsAndFiltersPopUp.data(), popUp})
        if ((index = menu->findText(QStringLiteral("Vignette Effect"))) >= 0) {
            popUp = menu;
            break;
        }
    ASSERT_GE(index, 0);
    popUp->setCurrentIndex(index);
    emit popUp->activated(index);
    ASSERT_TRUE(testenv::waitUntil([&] { return c->chain().entries().size() == 1; }, kRealWindowWait));
    auto *follower = dynamic_cast<PathFilter *>(c->chain().entries().first()->filterObject.get());
    ASSERT_TRUE(follower);
    FilterTimesView *rows = c->outlets().filterTimesView;
    rows->updateMovingRectToIndex(0);
    bool offered = false;
    for (const ContextMenuItem &item : rows->itemMenuItems()) {
        if (item.title != QStringLiteral("Assign path to filter"))
            continue;
        for (const ContextMenuItem &path : item.submenu) {
            if (path.title != QStringLiteral("Square"))
                continue;
            offered = true;
            rows->runCommand(path.command, path.representedObject);
        }
    }
    EXPECT_TRUE(offered);
    ASSERT_TRUE(follower->currentPath());
    EXPECT_EQ(follower->currentPath()->name(), QStringLiteral("Square"));
}

} // namespace objecttrackingwindowtest
