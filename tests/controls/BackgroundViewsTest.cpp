/*
 * Checks the background and scroller widgets and the pop-up cell, mostly by their pixels: drawings
 * go into a transparent premultiplied image, which is then sampled for the expected colours.
 * Widgets pass through one render helper, while the cell paints straight into an image through a
 * local painter. The first test works differently: it sends simulated keys and a click to a shown
 * window, and is skipped when that window cannot become active.
 */
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <cmath>

#include "controls/ColorBackgroundView.h"
#include "controls/CustomPopUpButtonCell.h"
#include "controls/CustomScroller.h"
#include "controls/CustomTransparentScroller.h"
#include "controls/RightSquareScrollView.h"

namespace {

// The window background flag is left out, so a pixel painted by neither the widget nor its
// children keeps alpha 0. That lets the tests tell an undrawn area from a painted one.
QImage renderOf(QWidget &widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// One step of slack per channel covers rounding: a grey of 0.19 is 0.19 * 255 = 48.45, so level 48
// accepts 47 to 49. The pixel must also be fully opaque.
bool isGrey(QRgb p, int level)
{
    return std::abs(qRed(p) - level) <= 1 && std::abs(qGreen(p) - level) <= 1 && std::abs(qBlue(p) - level) <= 1
        && qAlpha(p) == 255;
}

TEST(BackgroundViews, ClickOnColorBackgroundEndsTextEditing)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *edit = new QLineEdit(&window);
    auto *background = new ColorBackgroundView(&window);
    background->setMinimumSize(100, 60);
    layout->addWidget(edit);
    layout->addWidget(background);
    window.show();
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window))
        GTEST_SKIP() << "no active window on this platform";
    edit->setFocus();
    QTest::keyClicks(edit, "abc");
    // The spy starts after the typing, so the one signal it counts comes from the click that ends
    // the editing.
    QSignalSpy finished(edit, &QLineEdit::editingFinished);
    QTest::mouseClick(background, Qt::LeftButton, {}, QPoint(50, 30));
    EXPECT_FALSE(edit->hasFocus());
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(edit->text(), "abc");
}

TEST(BackgroundViews, DisabledScrollersShowOnlyTheirTrack)
{
    CustomScroller dark(Qt::Vertical);
    dark.resize(15, 100);
    dark.setRange(0, 100);
    dark.setEnabled(false);
    const QImage track = renderOf(dark);
    for (int y = 0; y < track.height(); y += 7)
        for (int x = 0; x < track.width(); x += 3)
            ASSERT_TRUE(isGrey(track.pixel(x, y), 48)) << x << "," << y; // grey 0.19

    CustomTransparentScroller clear(Qt::Vertical);
    clear.resize(15, 100);
    clear.setRange(0, 100);
    clear.setEnabled(false);
    const QImage nothing = renderOf(clear);
    for (int y = 0; y < nothing.height(); ++y)
        for (int x = 0; x < nothing.width(); ++x)
            ASSERT_EQ(qAlpha(nothing.pixel(x, y)), 0) << x << "," << y;
}

TEST(BackgroundViews, CornerSquareOnlyWithBothScrollers)
{
    RightSquareScrollView view;
    view.resize(200, 150);
    auto *content = new QWidget;
    content->resize(500, 100); // wider only
    view.setWidget(content);
    view.show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(view.horizontalScrollBar()->isVisible());
    EXPECT_TRUE(view.cornerRect().isEmpty());

    // Now the content exceeds the 200 x 150 view both ways, so both bars are due and a corner is
    // left between them.
    content->resize(500, 500);
    QCoreApplication::processEvents();
    const QRect corner = view.cornerRect();
    ASSERT_FALSE(corner.isEmpty());
    EXPECT_EQ(corner.size(), QSize(view.verticalScrollBar()->width(), view.horizontalScrollBar()->height()));
    const QImage image = renderOf(view);
    for (const QPoint p : {corner.topLeft(), corner.center(), corner.bottomRight()})
        EXPECT_TRUE(isGrey(image.pixel(p), 48)) << p.x() << "," << p.y();
}

TEST(BackgroundViews, PopUpCellDrawsADarkBoxFromThreePointsDownAndAWhiteTitle)
{
    QComboBox popUp;
    popUp.resize(100, 26);
    for (bool highlighted : {false, true}) {
        CustomPopUpButtonCell cell;
        cell.setHighlighted(highlighted);
        QImage image(100, 26, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            // The painter's block ends before any pixel is read, so the painting is finished by
            // then.
            QPainter painter(&image);
            cell.drawBorderAndBackgroundWithFrame(painter, QRectF(0, 0, 100, 26), &popUp);
        }
        // Nothing above the box's top edge except the whitened style drawing; the box
        // reaches the full width, past the style's 97 points.
        const QColor inside = image.pixelColor(99 - 2, 20);
        if (highlighted) {
            EXPECT_NEAR(inside.red(), 33, 2);
        } else {
            EXPECT_NEAR(inside.red(), 46, 2);
            EXPECT_NEAR(inside.green(), 43, 2);
        }
        // Under the style's drawing too the box stays dark: only its strokes turn white.
        EXPECT_LT(image.pixelColor(50, 20).red(), 90);
        for (int x = 0; x < 100; ++x) {
            // pixel() returns the stored premultiplied value, in which white of any coverage has
            // all three channels equal to alpha, for example 128, 128, 128, 128. pixelColor()
            // above undoes the premultiplication, so its results compare with plain colours.
            const QRgb p = image.pixel(x, 1);
            if (qAlpha(p) != 0) {
                ASSERT_TRUE(qRed(p) == qAlpha(p) && qGreen(p) == qAlpha(p) && qBlue(p) == qAlpha(p))
                    << "only white above the box, at x " << x;
            }
        }
    }

    QImage title(100, 26, QImage::Format_ARGB32_Premultiplied);
    title.fill(Qt::transparent);
    QRectF used;
    {
        QPainter painter(&title);
        used = CustomPopUpButtonCell().drawTitle(painter, QStringLiteral("Mmmm"), QRectF(0, 0, 100, 26), &popUp);
    }
    EXPECT_FALSE(used.isEmpty());
    EXPECT_LE(used.right(), 97.0);
    int whitePixels = 0;
    for (int y = 0; y < 26; ++y)
        for (int x = 0; x < 100; ++x) {
            const QRgb p = title.pixel(x, y);
            ASSERT_TRUE(qRed(p) == qAlpha(p) && qGreen(p) == qAlpha(p) && qBlue(p) == qAlpha(p));
            // Counts fully covered pixels only; soft glyph edges are white too but have a lower
            // alpha.
            whitePixels += qAlpha(p) == 255;
        }
    EXPECT_GT(whitePixels, 0);
}

} // namespace
