#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <functional>
#include <numbers>

#include "platform/image/BitmapContext.h"
#include "platform/image/Color.h"
#include "platform/image/RenderContext.h"

namespace {

// Pixel (x, y) of user space (origin bottom-left) lives in memory row height − 1 − y.
int alphaAt(const BitmapContext &c, int x, int y)
{
    const uchar *row = c.data() + size_t(c.height() - 1 - y) * size_t(c.bytesPerRow());
    return c.format() == BitmapContext::Format::BGRA8 ? row[4 * x + 3] : row[x];
}

int blueAt(const BitmapContext &c, int x, int y)
{
    return c.data()[size_t(c.height() - 1 - y) * size_t(c.bytesPerRow()) + 4 * x];
}

int redAt(const BitmapContext &c, int x, int y)
{
    return c.data()[size_t(c.height() - 1 - y) * size_t(c.bytesPerRow()) + 4 * x + 2];
}

// Inked rectangle of a bitmap in memory coordinates (rows top-down).
struct Ink {
    int left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
    bool any() const { return right >= 0; }
};

Ink inkOf(const BitmapContext &c, int threshold = 128)
{
    Ink ink;
    for (int row = 0; row < c.height(); ++row)
        for (int x = 0; x < c.width(); ++x)
            if (alphaAt(c, x, c.height() - 1 - row) >= threshold) {
                ink.left = std::min(ink.left, x), ink.right = std::max(ink.right, x);
                ink.top = std::min(ink.top, row), ink.bottom = std::max(ink.bottom, row);
            }
    return ink;
}

// Number of inked pixels and their mean column in memory rows [from, to].
std::pair<int, double> rowsInk(const BitmapContext &c, int from, int to)
{
    int n = 0;
    double sum = 0;
    for (int row = from; row <= to; ++row)
        for (int x = 0; x < c.width(); ++x)
            if (alphaAt(c, x, c.height() - 1 - row) >= 128)
                ++n, sum += x;
    return {n, n ? sum / n : 0};
}

AttributedString text(const QString &s, double size, double obliqueness = 0)
{
    AttributedString::Attributes a;
    a.fontName = QStringLiteral("DejaVu Sans");
    a.fontSize = size;
    a.foregroundColor = Qt::white;
    a.alignment = AttributedString::Alignment::Center;
    a.obliqueness = obliqueness;
    return AttributedString(s, a);
}

} // namespace

TEST(BitmapContextTest, FormatAndSize)
{
    struct Case { double w, h; BitmapContext::Format format; int width, height, bytesPerRow; };
    const Case cases[] = {
        {1280.5, 720.5, BitmapContext::Format::BGRA8, 1280, 720, 4 * 1280},
        {101, 7, BitmapContext::Format::Grey8, 101, 7, 101},
    };
    for (const Case &c : cases) {
        auto ctx = BitmapContext::create(c.w, c.h, c.format);
        ASSERT_TRUE(ctx);
        EXPECT_EQ(ctx->width(), c.width);
        EXPECT_EQ(ctx->height(), c.height);
        EXPECT_EQ(ctx->bytesPerRow(), c.bytesPerRow);
    }
    for (double bad : {0.0, -5.0, std::nan(""), 1e9})
        EXPECT_FALSE(BitmapContext::create(bad, 10)) << bad;
}

TEST(BitmapContextTest, RectangleAtOriginFillsTheBottomRows)
{
    auto c = BitmapContext::create(100, 100);
    c->setRGBFillColor(1, 0, 0, 1);
    c->fillRect(QRectF(0, 0, 10, 10));
    const Ink ink = inkOf(*c);
    EXPECT_EQ(ink.top, 90);
    EXPECT_EQ(ink.bottom, 99);
    EXPECT_EQ(ink.left, 0);
    EXPECT_EQ(ink.right, 9);
    EXPECT_EQ(redAt(*c, 5, 5), 255);
    EXPECT_EQ(blueAt(*c, 5, 5), 0); // memory order blue, green, red, alpha
}

TEST(BitmapContextTest, TransformsTurnCounterClockwise)
{
    auto c = BitmapContext::create(100, 100);
    c->rotateCTM(std::numbers::pi / 2);
    const QPointF p = c->getCTM().map(QPointF(10, 0));
    EXPECT_NEAR(p.x(), 0, 1e-12);
    EXPECT_NEAR(p.y(), 10, 1e-12);

    // Translate then rotate: the new operation applies to user coordinates first.
    auto d = BitmapContext::create(100, 100);
    d->translateCTM(50, 50);
    d->rotateCTM(std::numbers::pi / 2);
    d->fillRect(QRectF(0, 0, 20, 2)); // becomes x ∈ [48, 50], y ∈ [50, 70]
    EXPECT_EQ(alphaAt(*d, 49, 60), 255);
    EXPECT_EQ(alphaAt(*d, 60, 49), 0);
    const QRectF box = d->convertRectToDeviceSpace(QRectF(0, 0, 20, 2));
    EXPECT_NEAR(box.x(), 48, 1e-9);
    EXPECT_NEAR(box.y(), 50, 1e-9);
    EXPECT_NEAR(box.height(), 20, 1e-9);
}

TEST(BitmapContextTest, LineCapsReachAsFarAsTheirShape)
{
    // A width-10 line from (20, 50): caps reach 5 units past the end point; the round cap's
    // corner stays empty.
    struct Case { BitmapContext::LineCap cap; int at16, at14, corner; };
    const Case cases[] = {
        {BitmapContext::LineCap::Round, 255, 0, 0},
        {BitmapContext::LineCap::Square, 255, 0, 255},
        {BitmapContext::LineCap::Butt, 0, 0, 0},
    };
    for (const Case &k : cases) {
        auto c = BitmapContext::create(100, 100);
        c->setLineWidth(10);
        c->setLineCap(k.cap);
        c->moveToPoint(20, 50);
        c->addLineToPoint(80, 50);
        c->strokePath();
        EXPECT_EQ(alphaAt(*c, 16, 50), k.at16) << int(k.cap);
        EXPECT_EQ(alphaAt(*c, 14, 50), k.at14) << int(k.cap);
        EXPECT_EQ(alphaAt(*c, 16, 54), k.corner) << int(k.cap);
        EXPECT_TRUE(c->isPathEmpty());
    }
}

TEST(BitmapContextTest, TransparencyLayerCastsOneEvenShadow)
{
    // Two overlapping squares with a half-transparent shadow straight below them. Inside a
    // layer the group casts one shadow, even across the overlap; drawn separately, each
    // square casts its own and the overlap gets darker.
    for (bool layered : {true, false}) {
        auto c = BitmapContext::create(100, 100);
        c->setShadowWithColor(QSizeF(0, -40), 0, QColor::fromRgbF(0, 0, 0, 0.5));
        if (layered)
            c->beginTransparencyLayer();
        c->setRGBFillColor(1, 1, 1, 1);
        c->fillRect(QRectF(10, 50, 30, 30));
        c->fillRect(QRectF(25, 50, 30, 30));
        if (layered)
            c->endTransparencyLayer();
        const int left = alphaAt(*c, 15, 20), overlap = alphaAt(*c, 30, 20), right = alphaAt(*c, 50, 20);
        EXPECT_NEAR(left, 128, 1);
        EXPECT_NEAR(right, 128, 1);
        if (layered) {
            EXPECT_NEAR(overlap, 128, 1);
        } else {
            EXPECT_GT(overlap, 180);
        }
        EXPECT_EQ(alphaAt(*c, 30, 60), 255); // the squares themselves stay opaque
    }
}

TEST(BitmapContextTest, ShadowOffsetBlurAndAlpha)
{
    auto c = BitmapContext::create(100, 100);
    c->setShadowWithColor(QSizeF(10, 10), 4, Qt::black); // right and up
    c->fillRect(QRectF(20, 20, 20, 20));
    EXPECT_GT(alphaAt(*c, 45, 35), 100);  // shadow to the right …
    EXPECT_GT(alphaAt(*c, 35, 45), 100);  // … and above
    EXPECT_EQ(alphaAt(*c, 15, 15), 0);    // nothing below-left
    EXPECT_LT(alphaAt(*c, 49, 35), 200);  // the blur softens the edge at x = 50
    EXPECT_GT(alphaAt(*c, 49, 35), 20);

    // A shape just outside the bitmap still casts its shadow into it.
    auto e = BitmapContext::create(40, 40);
    e->setShadowWithColor(QSizeF(20, 0), 0, Qt::black);
    e->fillRect(QRectF(-30, 10, 25, 20)); // x −30 … −5, shadow −10 … 15
    EXPECT_EQ(alphaAt(*e, 10, 20), 255);
    EXPECT_EQ(alphaAt(*e, 16, 20), 0);

    auto d = BitmapContext::create(10, 10);
    d->setAlpha(0.5);
    d->setRGBFillColor(1, 1, 1, 1);
    d->fillRect(QRectF(0, 0, 10, 10));
    EXPECT_NEAR(alphaAt(*d, 5, 5), 128, 1);
}

TEST(BitmapContextTest, StateAndClipping)
{
    auto c = BitmapContext::create(100, 100);
    c->setRGBFillColor(1, 0, 0, 1);
    c->saveGState();
    c->setRGBFillColor(0, 0, 1, 1);
    c->clipToRect(QRectF(0, 0, 10, 10));
    c->restoreGState();
    c->restoreGState(); // unbalanced: ignored
    c->fillRect(QRectF(0, 0, 100, 100));
    EXPECT_EQ(redAt(*c, 50, 50), 255); // colour and clip came back
    EXPECT_EQ(alphaAt(*c, 99, 99), 255);

    // A pentagram through its own outline: non-zero winding covers the centre, even-odd
    // leaves it out.
    for (bool evenOdd : {false, true}) {
        auto d = BitmapContext::create(100, 100);
        Path star;
        for (int k = 0; k < 5; ++k) {
            const double a = std::numbers::pi / 2 + k * 4 * std::numbers::pi / 5;
            if (k == 0)
                star.moveTo(50 + 45 * std::cos(a), 50 + 45 * std::sin(a));
            else
                star.lineTo(50 + 45 * std::cos(a), 50 + 45 * std::sin(a));
        }
        star.closeSubpath();
        d->clipToPath(star, evenOdd);
        d->fillRect(QRectF(0, 0, 100, 100));
        EXPECT_EQ(alphaAt(*d, 50, 50), evenOdd ? 0 : 255);
        EXPECT_EQ(alphaAt(*d, 50, 90), 255); // inside a point
        EXPECT_EQ(alphaAt(*d, 2, 2), 0);
    }

    // Clearing is clipped too.
    auto e = BitmapContext::create(20, 20);
    e->fillRect(QRectF(0, 0, 20, 20));
    e->saveGState();
    e->clipToRect(QRectF(0, 0, 10, 20));
    e->clearRect(QRectF(0, 0, 20, 20));
    e->restoreGState();
    EXPECT_EQ(alphaAt(*e, 5, 5), 0);
    EXPECT_EQ(alphaAt(*e, 15, 5), 255);
}

TEST(BitmapContextTest, GreyPolygonIsWhiteInsideBlackOutside)
{
    auto c = BitmapContext::create(64, 48, BitmapContext::Format::Grey8);
    c->setGrayFillColor(0, 1);
    c->fillRect(QRectF(0, 0, 64, 48));
    c->setGrayFillColor(1, 1);
    c->moveToPoint(8, 4);
    c->addLineToPoint(32, 44);
    c->addLineToPoint(56, 4);
    c->closePath();
    c->fillPath();
    EXPECT_EQ(alphaAt(*c, 32, 20), 255);
    EXPECT_EQ(alphaAt(*c, 4, 40), 0);
    EXPECT_EQ(alphaAt(*c, 60, 40), 0);
    EXPECT_EQ(alphaAt(*c, 32, 1), 0);
    EXPECT_EQ(c->makeImage().format(), QImage::Format_Grayscale8);
}

TEST(BitmapContextTest, ShapesWithRadii)
{
    auto c = BitmapContext::create(100, 100);
    Path rounded;
    rounded.addRoundedRect(QRectF(10, 10, 80, 40), 30, 10); // x radius 30, y radius 10
    c->addPath(rounded);
    c->fillPath();
    EXPECT_EQ(alphaAt(*c, 50, 30), 255);
    EXPECT_EQ(alphaAt(*c, 11, 30), 255); // straight side between the corners
    EXPECT_EQ(alphaAt(*c, 15, 47), 0);   // cut off by the wide corner
    EXPECT_EQ(alphaAt(*c, 50, 49), 255);

    auto d = BitmapContext::create(100, 100);
    d->fillEllipseInRect(QRectF(0, 25, 100, 50));
    EXPECT_EQ(alphaAt(*d, 50, 50), 255);
    EXPECT_EQ(alphaAt(*d, 2, 27), 0);

    // A quarter arc from 0 to π/2, counter-clockwise, closed through the centre: the
    // upper-right quadrant only.
    auto e = BitmapContext::create(100, 100);
    e->moveToPoint(50, 50);
    e->addArc(50, 50, 40, 0, std::numbers::pi / 2, false);
    e->closePath();
    e->fillPath();
    EXPECT_EQ(alphaAt(*e, 70, 70), 255);
    EXPECT_EQ(alphaAt(*e, 30, 70), 0);
    EXPECT_EQ(alphaAt(*e, 70, 30), 0);
    // The clockwise arc between the same angles takes the other three quadrants.
    auto f = BitmapContext::create(100, 100);
    f->moveToPoint(50, 50);
    f->addArc(50, 50, 40, 0, std::numbers::pi / 2, true);
    f->closePath();
    f->fillPath();
    EXPECT_EQ(alphaAt(*f, 70, 70), 0);
    EXPECT_EQ(alphaAt(*f, 30, 30), 255);
}

TEST(BitmapContextTest, ImagesAreDrawnUprightAndScaled)
{
    QImage picture(1, 2, QImage::Format_ARGB32_Premultiplied);
    picture.setPixel(0, 0, qRgba(255, 0, 0, 255)); // top row red
    picture.setPixel(0, 1, qRgba(0, 0, 255, 255)); // bottom row blue
    auto c = BitmapContext::create(20, 20);
    c->setInterpolationQuality(BitmapContext::InterpolationQuality::None);
    c->drawImage(QRectF(0, 0, 20, 20), picture);
    EXPECT_EQ(redAt(*c, 10, 15), 255);
    EXPECT_EQ(blueAt(*c, 10, 4), 255);
}

TEST(BitmapContextTest, ImagesAreMatchedToTheContextsColourSpace)
{
    // One row of codes: opaque greys and colours, and translucent pixels (premultiplied) on
    // its second row. Drawn 1:1 into a bitmap of another colour space they hold what the
    // render makes of the image in its own space; in the same space, or into a bitmap with
    // no colour space, the codes stay as they are.
    QImage picture(8, 2, QImage::Format_ARGB32_Premultiplied);
    const QRgb opaque[8] = {qRgb(0, 0, 0),     qRgb(16, 16, 16), qRgb(64, 64, 64),  qRgb(128, 128, 128),
                            qRgb(200, 40, 90), qRgb(250, 250, 250), qRgb(255, 255, 255), qRgb(10, 128, 240)};
    const QRgb translucent[8] = {qRgba(0, 0, 0, 0),      qRgba(32, 16, 8, 64),   qRgba(64, 64, 64, 128),
                                 qRgba(100, 50, 0, 128), qRgba(200, 40, 90, 250), qRgba(1, 1, 1, 1),
                                 qRgba(128, 0, 128, 200), qRgba(10, 128, 240, 255)};
    for (int x = 0; x < 8; ++x) {
        picture.setPixel(x, 0, opaque[x]);
        picture.setPixel(x, 1, translucent[x]);
    }
    const QImage untouched = picture.copy();
    const ColorSpaceRef generic = ColorSpace::named(ColorSpace::Name::GenericRGB);
    const ColorSpaceRef rec709 = ColorSpace::named(ColorSpace::Name::ITUR_709);
    const ColorSpaceRef rec2020 = ColorSpace::named(ColorSpace::Name::ITUR_2020);
    const ColorSpaceRef p3 = ColorSpace::named(ColorSpace::Name::DisplayP3);
    const ColorSpaceRef p3OnTheSRGBCurve = ColorSpace::withTags("P3_D65", "IEC_sRGB");
    const struct
    {
        const char *name;
        ColorSpaceRef image;   // the image's codes' space (null: generic RGB)
        ColorSpaceRef context; // the bitmap's
        bool changes;
    } cases[] = {
        {"P3 video into a P3 bitmap on the sRGB curve (the transfer alone)", p3, p3OnTheSRGBCurve, true},
        {"generic RGB into linear light", generic, ColorSpace::named(ColorSpace::Name::LinearSRGB), true},
        // Both shown as they are: a frame of Rec. 709 video drawn into a generic RGB bitmap
        // keeps the values the display shows of it, and the other way round.
        {"Rec. 709 into generic RGB", rec709, generic, false},
        {"generic RGB into Rec. 709", generic, rec709, false},
        {"Rec. 2020 into generic RGB (other primaries)", rec2020, generic, true},
        {"untagged into generic RGB", nullptr, generic, false},
        {"Rec. 709 into Rec. 709", rec709, rec709, false},
        {"Rec. 709 into a bitmap without colour management", rec709, nullptr, false},
    };
    const RenderContext render;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto context = BitmapContext::create(8, 2, BitmapContext::Format::BGRA8, c.context);
        context->drawImage(QRectF(0, 0, 8, 2), picture, c.image);
        // The same image twice: the matching kept for it gives the same codes.
        auto again = BitmapContext::create(8, 2, BitmapContext::Format::BGRA8, c.context);
        again->drawImage(QRectF(0, 0, 8, 2), picture, c.image);
        EXPECT_EQ(picture, untouched) << "the image drawn is left as it was";
        const QImage drawn = context->makeImage();
        EXPECT_EQ(drawn, again->makeImage());
        const ColorSpaceRef from = c.image ? c.image : generic;
        const std::vector<float> expected =
            render.renderToFloat(Image::imageWithQImage(picture, from), Rect(0, 0, 8, 2), c.context ? c.context : from);
        int largest = 0, changed = 0;
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 8; ++x) {
                const QRgb p = drawn.pixel(x, y);
                // renderToFloat's rows run bottom-up.
                const float *e = &expected[size_t(((1 - y) * 8 + x) * 4)];
                const int codes[4] = {qRed(p), qGreen(p), qBlue(p), qAlpha(p)};
                // A bitmap holds no colour outside its gamut: the render's are cut to it.
                const int alpha = int(std::lround(e[3] * 255.0f));
                for (int k = 0; k < 4; ++k)
                    largest = std::max(largest, std::abs(codes[k] - std::clamp(int(std::lround(e[k] * 255.0f)), 0, alpha)));
                changed += p != picture.pixel(x, y);
                EXPECT_LE(std::max({qRed(p), qGreen(p), qBlue(p)}), qAlpha(p)) << "premultiplied";
            }
        EXPECT_LE(largest, 1);
        EXPECT_EQ(changed > 0, c.changes);
    }
    // The two-argument form takes the codes as they are.
    auto plain = BitmapContext::create(8, 2, BitmapContext::Format::BGRA8, rec709);
    plain->drawImage(QRectF(0, 0, 8, 2), picture);
    EXPECT_EQ(plain->makeImage(), picture);
}

TEST(BitmapContextTest, MakeImageCopies)
{
    auto c = BitmapContext::create(10, 10);
    c->setRGBFillColor(1, 0, 0, 1);
    c->fillRect(QRectF(0, 0, 10, 10));
    const QImage first = c->makeImage();
    c->clearRect(QRectF(0, 0, 10, 10));
    c->setRGBFillColor(0, 0, 1, 1);
    c->fillRect(QRectF(0, 0, 5, 5));
    EXPECT_EQ(first.pixel(7, 2), qRgba(255, 0, 0, 255));
    EXPECT_EQ(first.pixel(2, 7), qRgba(255, 0, 0, 255));
    EXPECT_EQ(c->makeImage().pixel(7, 2), 0u);
}

TEST(BitmapContextTest, TextIsUprightAndObliquenessLeansTheTop)
{
    auto c = BitmapContext::create(120, 120);
    c->drawString(text(QStringLiteral("L"), 80), QRectF(0, 0, 120, 120));
    Ink ink = inkOf(*c);
    ASSERT_TRUE(ink.any());
    const int h = ink.bottom - ink.top;
    // An upright L has its foot (the wide part) at the bottom of the picture.
    const auto top = rowsInk(*c, ink.top, ink.top + h / 4);
    const auto foot = rowsInk(*c, ink.bottom - h / 8, ink.bottom);
    EXPECT_GT(foot.second, top.second + 5);

    double lean[2];
    for (int i = 0; i < 2; ++i) {
        auto d = BitmapContext::create(120, 120);
        d->drawString(text(QStringLiteral("l"), 80, i ? 0.5 : 0), QRectF(0, 0, 120, 120));
        const Ink k = inkOf(*d);
        ASSERT_TRUE(k.any());
        const int kh = k.bottom - k.top;
        lean[i] = rowsInk(*d, k.top, k.top + kh / 5).second - rowsInk(*d, k.bottom - kh / 5, k.bottom).second;
    }
    EXPECT_NEAR(lean[0], 0, 2);
    EXPECT_GT(lean[1], 15); // about half the glyph's height to the right
}

TEST(BitmapContextTest, TextMeasuringAndParagraphs)
{
    const AttributedString one = text(QStringLiteral("Hello wide world"), 20);
    const QSizeF natural = one.size();
    ASSERT_GT(natural.width(), 50);
    const QSizeF two = text(QStringLiteral("Hello wide world\nHello wide world"), 20).size();
    EXPECT_NEAR(two.height(), 2 * natural.height(), 0.5);
    EXPECT_NEAR(two.width(), natural.width(), 0.5);
    // A final line feed does not add a line.
    EXPECT_NEAR(text(QStringLiteral("A\nB\nC\n"), 20).size().height(), 3 * natural.height(), 0.5);

    const int fragment = AttributedString::UsesLineFragmentOrigin | AttributedString::UsesFontLeading;
    // Wrapping just wider than "Hello wide" breaks before "world".
    const double wrap = std::ceil(text(QStringLiteral("Hello wide"), 20).size().width()) + 1;
    const QRectF wrapped = one.boundingRectWithSize(QSizeF(wrap, 0), fragment);
    EXPECT_LE(wrapped.width(), wrap);
    EXPECT_GT(wrapped.width(), natural.width() / 2);
    EXPECT_NEAR(wrapped.height(), 2 * natural.height(), 0.5);

    AttributedString::Attributes spaced = one.attributes();
    spaced.lineSpacing = 10;
    EXPECT_NEAR(AttributedString(QStringLiteral("a\nb\nc"), spaced).size().height(), 3 * natural.height() + 20, 0.5);

    AttributedString::Attributes tail = one.attributes();
    tail.lineBreakMode = AttributedString::LineBreakMode::TruncatingTail;
    const AttributedString truncated(QStringLiteral("Hello wide world"), tail);
    const AttributedString::Layout l = truncated.layout(natural.width() / 2, 0, fragment);
    ASSERT_EQ(l.lines.size(), 1);
    EXPECT_TRUE(l.lines[0].text.endsWith(QChar(0x2026)));
    EXPECT_LE(l.lines[0].width, natural.width() / 2);

    // Centred: the ink of a short word sits in the middle of the box.
    auto c = BitmapContext::create(200, 60);
    c->drawString(text(QStringLiteral("ii"), 30), QRectF(0, 0, 200, 60));
    const Ink ink = inkOf(*c);
    ASSERT_TRUE(ink.any());
    EXPECT_NEAR((ink.left + ink.right) / 2.0, 100, 3);
    EXPECT_LT(ink.top, 30); // hangs from the top of the box
}

TEST(BitmapContextTest, ImageOfTheBitmapKeepsItsDrawing)
{
    // Draw, take the image, then clear and redraw the bitmap as the next drawing effect
    // would: rendering the image still shows the first drawing.
    auto c = BitmapContext::create(8, 8);
    c->setRGBFillColor(1, 0, 0, 1);
    c->fillRect(QRectF(0, 0, 4, 8));
    const Image first = c->image();
    c->clearRect(QRectF(0, 0, 8, 8));
    c->setRGBFillColor(0, 0, 1, 1);
    c->fillRect(QRectF(0, 0, 8, 8));

    RenderContext context({{QStringLiteral("kCIContextWorkingColorSpace"), QVariant()}});
    const std::vector<float> pixels = context.renderToFloat(first, Rect(0, 0, 8, 8));
    ASSERT_EQ(pixels.size(), size_t(8 * 8 * 4));
    auto at = [&](int x, int y, int k) { return pixels[(size_t(y) * 8 + size_t(x)) * 4 + size_t(k)]; };
    EXPECT_FLOAT_EQ(at(1, 5, 0), 1); // red on the left
    EXPECT_FLOAT_EQ(at(1, 5, 2), 0);
    EXPECT_FLOAT_EQ(at(6, 5, 3), 0); // nothing on the right
    EXPECT_EQ(first.extent(), Rect(0, 0, 8, 8));
    EXPECT_TRUE(first.colorSpace());
}

TEST(BitmapContextTest, ClearingAndTheDrawnImageSeeOnlyWhatWasDrawn)
{
    // The same drawings on two bitmaps, one of them written through its pointer first, which
    // counts it as drawn all over: clearing it clears everything, as a bitmap that tracks
    // nothing would. Both must hold the same pixels after every step.
    auto tracked = BitmapContext::create(64, 48);
    auto whole = BitmapContext::create(64, 48);
    whole->data();
    EXPECT_EQ(tracked->drawnArea(), QRect());
    EXPECT_EQ(whole->drawnArea(), QRect(0, 0, 64, 48));
    QImage picture(10, 6, QImage::Format_ARGB32_Premultiplied);
    picture.fill(QColor(200, 40, 90));

    RenderContext context({{QStringLiteral("kCIContextWorkingColorSpace"), QVariant()}});
    const Rect all(0, 0, 64, 48);
    const std::vector<float> transparent(64 * 48 * 4, 0.0f);
    EXPECT_EQ(context.renderToFloat(tracked->drawnImage(), all), transparent);

    const std::function<void(BitmapContext &)> steps[] = {
        [](BitmapContext &c) { // a square corner, then all of it cleared
            c.setRGBFillColor(1, 0, 0, 1);
            c.fillRect(QRectF(2, 3, 7, 5));
            c.clearRect(QRectF(0, 0, 64, 48));
        },
        [&](BitmapContext &c) { // a turned picture with a shadow, part of it cleared by a turned rectangle
            c.saveGState();
            c.setShadowWithColor(QSizeF(3, -2), 4, Color(0, 0, 0, 0.5));
            c.translateCTM(30, 20);
            c.rotateCTM(0.4);
            c.drawImage(QRectF(-5, -3, 10, 6), picture);
            c.clearRect(QRectF(0, 0, 4, 4));
            c.restoreGState();
        },
        [&](BitmapContext &c) { // clipped clears, then a group drawn twice through its own clip
            c.saveGState();
            c.clipToRect(QRectF(20, 10, 30, 30));
            c.clearRect(QRectF(0, 0, 64, 24));
            c.restoreGState();
            for (double x : {8.0, 40.0}) {
                c.saveGState();
                c.setAlpha(0.6);
                c.beginTransparencyLayer();
                c.clipToRect(QRectF(x, 30, 12, 12));
                c.setRGBFillColor(0, 1, 0, 1);
                c.fillEllipseInRect(QRectF(x - 2, 28, 16, 16));
                c.endTransparencyLayer();
                c.restoreGState();
            }
        },
        [](BitmapContext &c) { // a clear with a half pixel edge leaves that column drawn
            c.clearRect(QRectF(0.5, 0, 63.5, 48));
        },
        [](BitmapContext &c) { c.clearRect(QRectF(0, 0, 64, 48)); },
    };
    int step = 0;
    for (const auto &draw : steps) {
        draw(*tracked);
        draw(*whole);
        EXPECT_EQ(tracked->makeImage(), whole->makeImage()) << "step " << step;
        // The drawn image covers only what was drawn, and shows the same.
        const QRect a = tracked->drawnArea();
        if (!a.isEmpty()) {
            EXPECT_EQ(tracked->drawnImage().extent(), Rect(a.x(), 48 - a.y() - a.height(), a.width(), a.height()));
        }
        EXPECT_EQ(context.renderToFloat(tracked->drawnImage(), all), context.renderToFloat(whole->image(), all))
            << "step " << step;
        ++step;
    }
    EXPECT_EQ(tracked->drawnArea(), QRect()) << "cleared whole";
    EXPECT_EQ(context.renderToFloat(tracked->drawnImage(), all), transparent);
}
