/*
 * Checks drawn buttons in two ways: by the polygons they report for a state, and by the pixels
 * they leave in a transparent image. Small factories build a sized button in a given state, and a
 * parameter table pairs each factory call with the shapes expected from it. The later tests reuse
 * those factories to look at colours, at the effect of mouse enter and leave events, and at the
 * look of a pressed button. No window is shown, so the buttons stay inactive throughout.
 */
#include <QCoreApplication>
#include <QEnterEvent>
#include <QImage>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "controls/ColoredButton.h"
#include "controls/ExpandCollapseButton.h"
#include "controls/HighlightButton.h"
#include "controls/PlayPauseButton.h"

// Named after the file: unity builds compile it together with its neighbours.
namespace drawnbuttonstest {

namespace {

QImage renderOf(QWidget &widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

bool isBlank(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                return false;
    return true;
}

// Allows three steps per channel, but the first colour, the drawn one, must be opaque. A half
// covered edge or a soft shadow therefore never counts as a match.
bool sameColour(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3
        && std::abs(a.blue() - b.blue()) <= 3 && a.alpha() == 255;
}

const QColor amber = QColor::fromRgbF(1.0f, 0.73f, 0.15f);

struct GlyphCase
{
    const char *name;
    // A factory rather than a finished button: parameters are copied, which a unique_ptr does not
    // allow, and a widget may only be built once the application object exists. Each test thus
    // gets its own fresh button.
    std::function<std::unique_ptr<HoveringButton>()> make;
    QList<QPolygonF> shapes;
};

// The flags are passed in the order pause, play, forward, rewind; the table's calls are bare
// booleans, so swapping two parameters here would silently change what the cases test.
std::unique_ptr<HoveringButton> playPause(bool pause, bool play, bool forward, bool rewind)
{
    auto button = std::make_unique<PlayPauseButton>();
    button->resize(40, 40);
    button->setIsPause(pause);
    button->setIsPlay(play);
    button->setIsFastForward(forward);
    button->setIsRewind(rewind);
    return button;
}

std::unique_ptr<HoveringButton> colored(uint state)
{
    auto button = std::make_unique<ColoredButton>();
    button->resize(40, 40);
    button->setButtonState(state);
    return button;
}

std::unique_ptr<HoveringButton> disclosure(int size, uint state)
{
    auto button = std::make_unique<ExpandCollapseButton>();
    button->resize(size, size);
    button->setButtonState(state);
    return button;
}

class GlyphTable : public ::testing::TestWithParam<GlyphCase>
{
};

// Shapes and vertices are compared in order, so a button that returns the same triangle from
// another starting corner fails. The sizes are asserted first because the loops index both lists.
TEST_P(GlyphTable, StateChoosesTheShapes)
{
    const GlyphCase &c = GetParam();
    const auto button = c.make();
    const QList<QPolygonF> shapes = button->glyphShapes();
    ASSERT_EQ(shapes.size(), c.shapes.size());
    for (qsizetype s = 0; s < shapes.size(); ++s) {
        // Rectangles come back closed; compare the distinct corners.
        QPolygonF got = shapes[s];
        QPolygonF want = c.shapes[s];
        // A polygon made from a QRectF has five points, the last repeating the first. Dropping it
        // on either side leaves four corners, whichever side was closed.
        if (got.isClosed())
            got.removeLast();
        if (want.isClosed())
            want.removeLast();
        ASSERT_EQ(got.size(), want.size()) << "shape " << s;
        for (qsizetype i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].x(), want[i].x(), 1e-9) << "shape " << s << " vertex " << i;
            EXPECT_NEAR(got[i].y(), want[i].y(), 1e-9) << "shape " << s << " vertex " << i;
        }
    }
    if (c.shapes.isEmpty()) {
        EXPECT_TRUE(isBlank(renderOf(*button))) << "draws nothing, not even a background";
    }
}

// Laid out for the 40 x 40 button of the factory: the tip is at mid height on the right, the
// upright edge at x 10.
const QPolygonF playTriangle({{30, 20}, {10, 10}, {10, 30}});

// The transport cases fix an order of precedence: pause beats play, play beats forward, forward
// beats rewind. For the disclosure button at size 20 the shape is halved but its shift of 2 is
// not: the up arrow's tip at 10 and base at 25 become 10 / 2 + 2 = 7 and 25 / 2 + 2 = 14.5. At
// size 40 the same shift gives 12 and 27.
INSTANTIATE_TEST_SUITE_P(
    Cases, GlyphTable,
    ::testing::Values(
        GlyphCase{"PlayWhenPaused", [] { return playPause(true, false, false, false); }, {playTriangle}},
        GlyphCase{"PauseFlagWinsOverPlay", [] { return playPause(true, true, false, false); }, {playTriangle}},
        GlyphCase{"PauseBarsWhilePlaying",
                  [] { return playPause(false, true, true, false); },
                  {QPolygonF(QRectF(10, 10, 8, 20)), QPolygonF(QRectF(22, 10, 8, 20))}},
        GlyphCase{"FastForward",
                  [] { return playPause(false, false, true, true); },
                  {QPolygonF({{20, 19.71}, {2, 10}, {2, 30}}), QPolygonF({{39, 19.71}, {21, 10}, {21, 30}})}},
        GlyphCase{"Rewind",
                  [] { return playPause(false, false, false, true); },
                  {QPolygonF({{2, 19.71}, {20, 10}, {20, 30}}), QPolygonF({{21, 19.71}, {39, 10}, {39, 30}})}},
        GlyphCase{"NoFlag", [] { return playPause(false, false, false, false); }, {}},
        GlyphCase{"ArrowState0", [] { return colored(0); }, {QPolygonF({{20, 10}, {28.66, 25}, {11.34, 25}})}},
        GlyphCase{"ArrowState1", [] { return colored(1); }, {QPolygonF({{20, 30}, {28.66, 15}, {11.34, 15}})}},
        GlyphCase{"ArrowState2", [] { return colored(2); }, {QPolygonF({{12.5, 17.5}, {27.5, 8.84}, {27.5, 26.16}})}},
        GlyphCase{"ArrowState3", [] { return colored(3); }, {QPolygonF({{27.5, 17.5}, {12.5, 26.16}, {12.5, 8.84}})}},
        GlyphCase{"ArrowState4", [] { return colored(4); }, {}},
        GlyphCase{"Expanded40", [] { return disclosure(40, 1); }, {QPolygonF({{20, 30}, {28.66, 15}, {11.34, 15}})}},
        GlyphCase{"Collapsed40", [] { return disclosure(40, 0); }, {QPolygonF({{20, 12}, {28.66, 27}, {11.34, 27}})}},
        GlyphCase{"Expanded20HalfSize",
                  [] { return disclosure(20, 1); },
                  {QPolygonF({{10, 15}, {14.33, 7.5}, {5.67, 7.5}})}},
        GlyphCase{"Collapsed20KeepsUnscaledOffset",
                  [] { return disclosure(20, 0); },
                  {QPolygonF({{10, 7}, {14.33, 14.5}, {5.67, 14.5}})}},
        GlyphCase{"DisclosureState2", [] { return disclosure(40, 2); }, {}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(DrawnButtons, BothTransportFlagsDrawThePlaySymbolOnly)
{
    // At x 26 the triangle only spans y 18 to 22, as its half height shrinks from 10 at x 10 to 0
    // at x 30. The points at y 12 and 28 are thus outside it, yet inside the bar from x 22 to 30.
    auto button = playPause(true, true, false, false);
    const QImage image = renderOf(*button);
    EXPECT_TRUE(sameColour(image.pixelColor(14, 20), amber)); // inside the triangle
    // Inside the second pause bar, well outside the triangle: untouched or shadow only.
    EXPECT_FALSE(sameColour(image.pixelColor(26, 12), amber));
    EXPECT_FALSE(sameColour(image.pixelColor(26, 28), amber));
}

TEST(DrawnButtons, HoverLooksChangeOnlyInTheActiveWindow)
{
    auto button = colored(1);
    ASSERT_FALSE(button->isActiveWindow());
    QEnterEvent enter(QPointF(20, 20), QPointF(20, 20), QPointF(20, 20));
    // The button was never shown, so its window is not active and the enter event must leave both
    // the flag and the amber look alone.
    QCoreApplication::sendEvent(button.get(), &enter);
    EXPECT_FALSE(button->isMouseEntered());
    EXPECT_TRUE(sameColour(renderOf(*button).pixelColor(20, 20), amber));

    // Once lit, the grey look shows until the mouse leaves.
    button->setIsMouseEntered(true);
    // Setting the flag directly goes past the active window check. The expected grey is 0.333 *
    // 255, about 85 in each channel.
    EXPECT_TRUE(sameColour(renderOf(*button).pixelColor(20, 20), QColor::fromRgbF(0.333f, 0.333f, 0.333f)));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(button.get(), &leave);
    EXPECT_FALSE(button->isMouseEntered());
}

TEST(DrawnButtons, PressedHighlightButtonTurnsExactlyItsOwnPixelsDarkGrey)
{
    HighlightButton button(QStringLiteral("Apply"));
    button.resize(80, 30);
    button.setDown(true);
    const QImage image = renderOf(button);
    int drawn = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            // Untouched pixels say nothing about the colour. At full coverage a drawn one holds
            // 255 / 3 = 85 per channel, at alpha 120 it holds 40.
            if (qAlpha(p) == 0)
                continue;
            ++drawn;
            // Premultiplied: every channel is a third of the coverage.
            ASSERT_NEAR(qRed(p), qAlpha(p) / 3.0, 2.0) << x << "," << y;
            ASSERT_EQ(qRed(p), qGreen(p));
            ASSERT_EQ(qGreen(p), qBlue(p));
        }
    }
    // Without this a button that drew nothing would pass, since the loop would skip every pixel.
    EXPECT_GT(drawn, 0);
}

} // namespace

} // namespace drawnbuttonstest
