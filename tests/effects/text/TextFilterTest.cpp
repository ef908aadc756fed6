// "Text" as a user meets it: its inputs and menus, which frames get text, the string as it
// is stacked, sized, measured and wrapped, the timing of its animations, the box's place,
// zoom, turn and border, the font menu and what an export keeps.

#include <gtest/gtest.h>

#include <QSet>
#include <QWidget>

#include "effects/text/TextFilter.h"
#include "model/CompositingOperationMenu.h"
#include "model/capabilities/FilterTextFieldControl.h"
#include "platform/image/FilterAttributes.h"
#include "platform/image/FilterRegistry.h"
#include "platform/image/RenderContext.h"
#include "support/FakePositionPad.h"

namespace textfiltertest {
namespace {

// Times sit on a grid of 600 ticks a second, the same scale Texted gives the effect, so one tick
// is 1/600 s and the boundary tests can step just past an end.
MediaTime at(double seconds) { return MediaTime::makeWithSeconds(seconds, 600); }

// The tests write text straight into the member and send no notice of it, so the effect has to
// read the field anew for each frame if a change is to show.
class FakeField : public QObject, public FilterTextFieldControl
{
public:
    QString identifier() const override { return {}; }
    QString stringValue() const override { return text; }
    void setStringValue(const QString &value) override { text = value; }
    QString stringForObjectValue(const QVariant &) const override { return {}; }
    void setNeedsDisplay() override {}
    QString text;
};

// A fixed font list, and the machine's back afterwards.
struct Faces
{
    // Each title is paired with the one family "DejaVu Sans" and an empty style, so a test may
    // list names such as "Nimbus Sans" whether or not the machine has them.
    explicit Faces(const QStringList &titles)
    {
        // The titles are captured by value because the source is called later, when the
        // constructor's argument may be gone.
        TextFonts::setFaceSource([titles] {
            QList<TextFonts::Face> faces;
            for (const QString &title : titles)
                faces.append({title, QStringLiteral("DejaVu Sans"), QString()});
            return faces;
        });
    }
    // This clears the source instead of putting an earlier one back, so the lifetimes of two of
    // these must not overlap.
    ~Faces() { TextFonts::setFaceSource({}); }
};

// An effect as its panel leaves it: its menus, the shared layer, a pad at the centre, a text
// field, 5 s animations at 600 units a second, the range [0, 20] s at 1 s, "Source Over";
// without the default shadow.
struct Texted
{
    // Member order matters here. The font list is in place before the effect builds its menu from
    // it, and the effect, declared last, is destroyed first, while the pad and the field it was
    // given by plain pointer still exist.
    Faces faces{{QStringLiteral("DejaVu Sans")}};
    std::shared_ptr<BitmapContext> layer;
    FakePositionPad pad{QPointF(0.5, 0.5)};
    FakeField field;
    std::unique_ptr<TextFilter> effect = TextFilter::filterWithName({});

    explicit Texted(Size preview = Size{960, 540}) : layer(BitmapContext::create(preview.width, preview.height))
    {
        effect->createFontMenu();
        effect->createStartMenu();
        effect->createLiveMenu();
        effect->createEndMenu();
        effect->setCgLayer(layer);
        effect->setMousePositionView(&pad);
        effect->setTextField(&field);
        effect->setTimeScale(600);
        // At this scale the default size of 144 is drawn at 0.25 × 144 = 36. Tests that need the
        // full size set the scaling to 1.0 themselves.
        effect->setPreviewScaling(0.25);
        effect->setAnimationStart(at(0));
        effect->setAnimationEnd(at(20));
        effect->setCurrentTime(at(1));
        effect->setStartPoint(QPointF(0.5, 0.5));
        set("inputSelectedFilter", 8);
        set("inputShadowBlur", 0);
        field.text = QStringLiteral("Title");
    }
    void set(const char *key, const QVariant &value) { effect->setValue(QLatin1String(key), value); }
    Image output(const Image &frame)
    {
        // The frame goes in as the input image before the output is asked for. Where the effect
        // has nothing to show, the same frame comes back, which is what the tests of its
        // conditions compare with.
        effect->setValue(QLatin1String(kCIInputImageKey), QVariant::fromValue(frame));
        return effect->outputImage();
    }
    // A box of w × h drawn as the output would draw it.
    void drawBox(double w, double h)
    {
        // Drawing directly skips outputImage and its conditions as well as the measuring of the
        // string. The box has exactly the size passed in, so the expected rectangles can be worked
        // out by hand, whatever the font.
        effect->drawInContext(effect->attributedString(QStringLiteral("x")), QSizeF(w, h), QRectF(0, 0, w, h));
    }
    // Callers give y from the bottom of the layer, while image rows count from the top. In a layer
    // 540 high, y = 270 reads row 269 and y = 330 reads row 209.
    int alphaAt(int x, int y) const { return qAlpha(layer->makeImage().pixel(x, layer->height() - 1 - y)); }
    bool layerIsClear() const
    {
        // The layer is copied into an image once, before the loops, and the scan stops at the
        // first pixel that is not zero in colour and alpha alike.
        const QImage image = layer->makeImage();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != 0)
                    return false;
        return true;
    }
};

Image frameOf(Size size)
{
    return Image::imageWithColor(Color(0, 0, 1)).imageByCroppingToRect(Rect(0, 0, size.width, size.height));
}

TEST(TextFilter, InputsMenusAndRegistration)
{
    // The class has to be registered before the lookup by name on the next line can find it.
    TextFilter::registerFilter();
    const auto made = Filter::filterWithName(QStringLiteral("TextFilter"));
    // The cast only borrows the object. The pointer returned by the lookup owns it and has to live
    // to the end of the test.
    auto *effect = dynamic_cast<TextFilter *>(made.get());
    ASSERT_TRUE(effect);
    EXPECT_EQ(effect->menu().size(), 29) << "made with its compositing menu";
    // Texted selects this entry by its number, 8, so a change in the order of the menu would alter
    // what the other tests draw with.
    EXPECT_EQ(effect->menu().at(8), QStringLiteral("Source Over"));
    EXPECT_EQ(effect->lastPathIndex(), 0u);
    EXPECT_EQ(FilterRegistry::classAttributes(QStringLiteral("TextFilter")).value(kCIAttributeFilterDisplayName),
              QStringLiteral("Text"));

    const QStringList keys = effect->inputKeys();
    ASSERT_EQ(keys.size(), 25);
    EXPECT_EQ(keys.first(), QStringLiteral("inputBorderColor"));
    EXPECT_EQ(keys.last(), QStringLiteral("inputOpacity"));
    const QVariantMap attributes = effect->customAttributes();
    const auto attribute = [&](const char *key, const char *name) {
        return attributes.value(QLatin1String(key)).toMap().value(QLatin1String(name));
    };
    EXPECT_EQ(attribute("inputShadowBlur", kParameterGroup).toString(), QStringLiteral("Appearance"));
    EXPECT_EQ(attribute("inputRepeat", kParameterGroup).toString(), QStringLiteral("Animation"));
    EXPECT_EQ(attribute("inputVerticalPercent", kParameterGroup).toString(), QStringLiteral("Text Style"));
    EXPECT_EQ(attribute("inputSize", kCIAttributeMax).toDouble(), 576.0);
    EXPECT_EQ(attribute("inputSize", kCIAttributeDefault).toDouble(), 144.0);
    EXPECT_EQ(attribute("inputRectSize", kCIAttributeMin).toDouble(), 0.1);
    EXPECT_EQ(attribute("inputOriginY", kCIAttributeDisplayName).toString(), QStringLiteral("Text Height"));
    EXPECT_EQ(attribute("inputSelectedFilter", kCIAttributeDisplayName).toString(), QStringLiteral("Filter"));
    EXPECT_TRUE(attributes.contains(QStringLiteral("inputBlendImage")));
    EXPECT_FALSE(attributes.contains(QStringLiteral("inputSelectedFont")));
    const Color text = effect->valueForKey(QStringLiteral("inputTextColor")).value<Color>();
    // With components of at most 1, a sum of 3 is reached by white alone, so one comparison covers
    // the three channels.
    EXPECT_EQ(text.r + text.g + text.b, 3.0) << "white text on a black border and shadow";

    effect->createStartMenu();
    effect->createLiveMenu();
    effect->createEndMenu();
    EXPECT_EQ(effect->startMenu().size(), 9);
    // The timing table further down passes animations by their menu index, 4 for this one, so the
    // order of the entries is part of what is checked here.
    EXPECT_EQ(effect->startMenu().at(4), QStringLiteral("Rect Up"));
    EXPECT_EQ(effect->endMenu().at(2), QStringLiteral("Zoom Out"));
    EXPECT_EQ(effect->liveMenu().size(), 23);
    // With no path set, the 23 live entries are all enabled. Once an empty path record is set
    // below, three remain: the entries at 0, 11 and 12.
    EXPECT_EQ(effect->menuWillOpen(effect->liveMenu()), QList<bool>(23, true));
    effect->setCurrentPath(std::make_shared<PathRecord>());
    const QList<bool> enabled = effect->menuWillOpen(effect->liveMenu());
    EXPECT_EQ(enabled.count(true), 3);
    EXPECT_TRUE(enabled.at(0) && enabled.at(11) && enabled.at(12));
}

TEST(TextFilter, FontMenuLeavesOutDotNamesUnlessAllAre)
{
    const struct
    {
        QStringList available, menu;
    } cases[] = {
        {{".Hidden", "DejaVu Sans", ".Other", "Nimbus Sans"}, {"DejaVu Sans", "Nimbus Sans"}},
        {{".Hidden", ".Other"}, {".Hidden", ".Other"}},
    };
    for (const auto &c : cases) {
        Faces faces(c.available);
        TextFilter effect;
        effect.createFontMenu();
        EXPECT_EQ(effect.fontMenu(), c.menu);
        // A second call must not append the titles again, or the menu would come out with each of
        // them twice.
        effect.createFontMenu();
        EXPECT_EQ(effect.fontMenu(), c.menu) << "built once";
    }
    // The initial face: the first preferred one present, else the first item.
    EXPECT_EQ(TextFonts::initialFaceIndex({"A", "DejaVu Sans", "Liberation Sans"}), 2);
    // In the case above, "Liberation Sans" at index 2 wins although "DejaVu Sans" comes earlier in
    // the list, so the order of preference decides and not the order of the list. Here the second
    // choice is taken because the first is absent.
    EXPECT_EQ(TextFonts::initialFaceIndex({"A", "DejaVu Sans"}), 1);
    EXPECT_EQ(TextFonts::initialFaceIndex({"A", "B"}), 0);
    // A stored face is found by its title where the list has changed; by index otherwise.
    const QStringList grown{"Added", "DejaVu Sans", "Nimbus Sans"};
    // The stored index 1 now points at "DejaVu Sans" because "Added" pushed the faces down, so the
    // title has to win and give 2. With a title that is not in the list, or an empty one, the
    // stored index is kept.
    EXPECT_EQ(FontMenuFilter::resolvedFontChoice(grown, qint64(1), QStringLiteral("Nimbus Sans")), QVariant(qint64(2)));
    EXPECT_EQ(FontMenuFilter::resolvedFontChoice(grown, qint64(1), QStringLiteral("Gone")), QVariant(qint64(1)));
    EXPECT_EQ(FontMenuFilter::resolvedFontChoice(grown, qint64(1), QString()), QVariant(qint64(1)));
}

TEST(TextFilter, TheMachinesFacesAreTitledByFamilyAndStyle)
{
    // No Faces object is alive in this test, so the list is the machine's own and the checks
    // depend on the fonts installed there.
    const QList<TextFonts::Face> faces = TextFonts::installedFaces();
    ASSERT_FALSE(faces.isEmpty());
    const QStringList titles = TextFonts::titlesOf(faces);
    EXPECT_TRUE(titles.contains(QStringLiteral("DejaVu Sans"))) << "the setup installs it";
    EXPECT_TRUE(titles.contains(QStringLiteral("DejaVu Sans Bold")));
    EXPECT_FALSE(titles.contains(QStringLiteral("DejaVu Sans Book"))) << "the regular face is the family's name";
    // The position found among the titles is used to index the faces, which relies on titlesOf
    // keeping the order and giving one title for each face.
    const qsizetype plain = titles.indexOf(QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(faces.at(plain).style, QStringLiteral("Book")) << "not the condensed or light upright face";
    // Stored choices are looked up by title, so two faces with the same one could not be told
    // apart.
    EXPECT_EQ(QSet<QString>(titles.begin(), titles.end()).size(), titles.size()) << "titles are unique";
}

TEST(TextFilter, GatesLeaveTheLayerUntouched)
{
    Texted t;
    const Image frame = frameOf(Size{960, 540});
    // The layer is filled with an opaque colour first, so that clearing it would show up as well
    // as drawing into it. On an empty layer a stray clear would pass unnoticed.
    t.layer->setFillColor(QColor(10, 20, 30));
    t.layer->fillRect(QRectF(0, 0, 960, 540));
    const QImage before = t.layer->makeImage();
    const auto untouched = [&](const char *why) {
        EXPECT_EQ(t.output(frame), frame) << why;
        EXPECT_EQ(t.layer->makeImage(), before) << why;
    };
    t.field.text.clear();
    untouched("an empty field");
    // Each condition is put right again before the next is broken, so that a frame left alone can
    // be put down to one cause at a time.
    t.field.text = QStringLiteral("Title");
    t.set("inputSelectedFilter", 0);
    untouched("no compositing operation");
    t.set("inputSelectedFilter", 8);
    // These are the nearest ticks outside the range: one before 0, and 20 × 600 + 1 = 12001, one
    // after the end at 12000.
    for (const MediaTime &outside : {MediaTime::make(-1, 600), MediaTime::make(20 * 600 + 1, 600)}) {
        t.effect->setCurrentTime(outside);
        untouched("a tick outside the range");
    }
    for (double end : {0.0, 20.0}) {
        t.effect->setCurrentTime(at(end));
        EXPECT_NE(t.output(frame), frame) << "both ends are inside";
    }
    EXPECT_FALSE(t.layerIsClear()) << "the title is drawn";
}

TEST(TextFilter, EveryFrameShowsTheTextAsItIsNow)
{
    Texted t;
    const Image frame = frameOf(Size{960, 540});
    const auto drawn = [&] {
        // The returned image is dropped because the drawing itself is compared. What the effect
        // drew is read back from the shared layer.
        t.output(frame);
        return t.layer->makeImage();
    };
    const QImage title = drawn();
    // The layer must be emptied before each drawing. Laid over the frame before, the half-covered
    // pixels at the glyphs' edges would grow denser and the two images would differ.
    EXPECT_EQ(drawn(), title) << "the same text, drawn again";
    t.field.text = QStringLiteral("Other");
    EXPECT_NE(drawn(), title);
    t.field.text = QStringLiteral("Title");
    t.set("inputTextColor", QVariant::fromValue(Color(1, 0, 0)));
    EXPECT_NE(drawn(), title) << "another colour";
    t.set("inputTextColor", QVariant::fromValue(Color::white()));
    EXPECT_EQ(drawn(), title);
    // Half a pixel to the right: the glyphs are drawn at that offset, not copied a pixel off.
    t.pad.setMousePoint(QPointF(0.5 + 0.5 / 960, 0.5));
    // The pad's point is a fraction of the layer, so 0.5 / 960 is half a pixel and 1.0 / 960 a
    // whole one. The half step has to differ from the place before it and from the place after it,
    // which rules out rounding to either.
    const QImage moved = drawn();
    t.pad.setMousePoint(QPointF(0.5 + 1.0 / 960, 0.5));
    EXPECT_NE(moved, title);
    EXPECT_NE(moved, drawn());
}

// A title drawn by copying its glyphs' pixels marks only their ink as drawn: a frame lays
// over no more than what the title covers, and the pixels are those the glyphs drawn on the
// layer itself give (a full turn draws them there), at whole and half-pixel places and on
// several lines.
TEST(TextFilter, ATitleCoversItsInkAlone)
{
    const struct
    {
        const char *text;
        double x;
    } cases[] = {{"Title", 0.5}, {"Title", 0.5 + 0.5 / 960}, {"Two\nlines", 0.25}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        Texted t;
        t.set("inputSize", 300);
        t.field.text = QString::fromUtf8(c.text);
        t.pad.setMousePoint(QPointF(c.x, 0.5));
        t.output(frameOf(Size{960, 540}));
        const QImage copied = t.layer->makeImage();
        // A null rectangle joined with the first inked pixel becomes that pixel, so no starting
        // bounds are needed, and a title that drew nothing is caught by the assertion after the
        // loop.
        QRect ink;
        for (int y = 0; y < copied.height(); ++y)
            for (int x = 0; x < copied.width(); ++x)
                if (qAlpha(copied.pixel(x, y)) != 0)
                    ink |= QRect(x, y, 1, 1);
        ASSERT_FALSE(ink.isEmpty());
        // The drawing's bounds, rounded out to whole pixels.
        EXPECT_TRUE(t.layer->drawnArea().contains(ink));
        // The drawn area may exceed the ink by at most one pixel on each side. Together with the
        // check above, this holds it between the ink and that margin.
        EXPECT_TRUE(ink.adjusted(-1, -1, 1, 1).contains(t.layer->drawnArea())) << "around " << ink.width() << " x " << ink.height();
        t.set("inputRotation", 360);
        t.output(frameOf(Size{960, 540}));
        EXPECT_EQ(t.layer->makeImage(), copied);
    }
}

// An export draws a title that stands still once: the frames after the first take that
// drawing (the shared layer, which another effect may have drawn into meanwhile, is left as
// it is) until the text or a value changes; a title that moves is drawn on every frame, and
// so is any title once the export is over.
TEST(TextFilter, AnExportDrawsAStillTitleOnceUntilItChanges)
{
    Texted t;
    const Image frame = frameOf(Size{960, 540});
    const RenderContext context;
    // The finished picture is rendered and compared, not the layer, since a reused title has to
    // appear in the output while the layer holds something else.
    const auto shown = [&] { return context.createQImage(t.output(frame), Rect(0, 0, 960, 540)); };
    // This stands in for another effect's drawing: the layer is emptied, given a red corner and
    // returned as it then looks. If a later frame leaves the layer equal to that image, the effect
    // has not drawn into it.
    const auto scribble = [&] {
        t.layer->clearRect(QRectF(0, 0, 960, 540));
        t.layer->setFillColor(QColor(200, 0, 0));
        t.layer->fillRect(QRectF(0, 0, 10, 10));
        return t.layer->makeImage();
    };
    const QImage preview = shown();
    // Copying the parameters is what begins an export for the effect, and restoring them further
    // down ends it. The frame between this call and the scribble is the one that is drawn and
    // kept.
    t.effect->copyFilterParameters();
    const QImage title = shown();
    EXPECT_EQ(title, preview);
    QImage other = scribble();
    t.effect->setCurrentTime(at(2));
    EXPECT_EQ(shown(), title) << "a later frame";
    EXPECT_EQ(t.layer->makeImage(), other) << "not drawn again";

    // Nothing tells the effect that the text changed, so a kept drawing has to be checked against
    // the current text on each frame. Going back to "Title" must bring the first picture back too.
    t.field.text = QStringLiteral("Other");
    EXPECT_NE(shown(), title) << "another text";
    t.field.text = QStringLiteral("Title");
    EXPECT_EQ(shown(), title);
    t.set("inputTextColor", QVariant::fromValue(Color(1, 0, 0)));
    EXPECT_NE(shown(), title) << "another colour";
    t.set("inputTextColor", QVariant::fromValue(Color::white()));
    EXPECT_EQ(shown(), title);

    // At 2 s the fade has reached 2/5 = 0.4 and at 3 s it is at 0.6, so a drawing kept from the
    // first of these frames would be wrong for the second.
    t.set("inputSelectedStartAnimation", 1); // "Fade In" over 5 s
    const QImage fading = shown();
    t.effect->setCurrentTime(at(3));
    EXPECT_NE(shown(), fading) << "a fade goes on";
    t.set("inputSelectedStartAnimation", 0);

    t.effect->restoreFilterParameters();
    shown();
    // The scribble comes after a preview frame has been drawn, so the change seen below must come
    // from the second one.
    other = scribble();
    shown();
    EXPECT_NE(t.layer->makeImage(), other) << "the preview draws every frame";
}

TEST(TextFilter, StringSizesAndStacking)
{
    EXPECT_EQ(TextFilter::fontSize(0.25, 144), 36);
    EXPECT_EQ(TextFilter::fontSize(1.0, 144), 144);
    // 0.5 × 5 is 2.5, which becomes 3. Rounding halves to the even number would give 2.
    EXPECT_EQ(TextFilter::fontSize(0.5, 5), 3) << "halves away from zero";

    const QString eAcute = QStringLiteral("e\u0301");           // decomposed
    const QString flag = QStringLiteral("\U0001F1EB\U0001F1F7"); // two regional indicators
    // Breaks go after characters as a reader counts them, so the accented letter and the flag must
    // each stay whole. At 0.5, ten letters get breaks after the first six, and at 0.25 the four
    // characters of the last case get two. At 1.0 each one gets a break, even the last, which
    // leaves a newline at the end, and at 0.0 there are none.
    const struct
    {
        QString text;
        double v;
        QString drawn;
    } cases[] = {
        {"ABCDEFGHIJ", 0.5, "A\nB\nC\nD\nE\nF\nGHIJ"},
        {"ABC", 1.0, "A\nB\nC\n"},
        {"ABC", 0.0, "ABC"},
        {eAcute + "x", 1.0, eAcute + "\nx\n"},
        {flag + "ab" + flag, 0.25, flag + "\na\nb" + flag},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TextFilter::drawnString(c.text, c.v), c.drawn) << c.text.toStdString() << " at " << c.v;

    Texted t;
    t.effect->setPreviewScaling(0.25);
    EXPECT_EQ(t.effect->attributedString(QStringLiteral("A")).attributes().fontSize, 36);
    // An export draws at full scale, so the same input must give 144 here where the preview gave
    // 36.
    t.effect->setPreviewScaling(1.0);
    const AttributedString full = t.effect->attributedString(QStringLiteral("A"));
    EXPECT_EQ(full.attributes().fontSize, 144);
    EXPECT_EQ(full.attributes().fontName, QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(full.attributes().alignment, AttributedString::Alignment::Center);
}

TEST(TextFilter, MeasuresWithoutWrapOrWrapsAtAShareOfTheWidth)
{
    Texted t;
    const AttributedString s = t.effect->attributedString(QStringLiteral("A title wide enough to wrap"));
    const QSizeF natural = s.size();
    // The expected box is the natural size rounded up to whole pixels, since rounding down could
    // cut off the last part of a glyph.
    const QSizeF box(std::ceil(natural.width()), std::ceil(natural.height()));

    const auto whole = TextFilter::measure(s, 1.0, 0);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->stringSize, box);
    EXPECT_LE(whole->rect.width(), box.width()) << "the glyphs' ink lies within the advance";

    const auto wrapped = TextFilter::measure(s, 0.5, 0);
    ASSERT_TRUE(wrapped);
    EXPECT_LE(wrapped->stringSize.width(), std::ceil(box.width() * 0.5));
    EXPECT_GE(wrapped->stringSize.height(), 2 * box.height() - 1) << "two lines or more";
    EXPECT_EQ(wrapped->stringSize, QSizeF(std::ceil(wrapped->rect.width()), std::ceil(wrapped->rect.height())));

    // Fully stacked, "AB" becomes "A\nB\n". Its size has to match the string's own, with the final
    // newline counted and no wrapping applied.
    const AttributedString stacked = t.effect->attributedString(TextFilter::drawnString(QStringLiteral("AB"), 1));
    const auto vertical = TextFilter::measure(stacked, 1.0, 1.0);
    ASSERT_TRUE(vertical);
    EXPECT_EQ(vertical->stringSize, QSizeF(std::ceil(stacked.size().width()), std::ceil(stacked.size().height())));
    // An empty string gives no measurement at all, not one of size zero, so callers have to test
    // the result before using it.
    EXPECT_FALSE(TextFilter::measure(t.effect->attributedString(QString()), 1.0, 0)) << "nothing to measure";
}

TEST(TextFilter, TimingTable)
{
    using In = TextFilter::TimingInputs;
    const double tick = 1.0 / 600;
    // An end animation begins once the start and the movement are both over. With a 5 s fade in
    // running alongside 10 s of movement, the fade out covers 10 s to 15 s, so 12.5 s gives an
    // alpha of 0.5. The exact end still counts as running, at alpha 0, and one tick later the
    // title is finished.
    const struct
    {
        const char *what;
        In in;
        double Te;
        bool finished;
        // Empty means that no fade applies, which is not the same as an alpha of 1: the zoom cases
        // expect it empty, while the movement between two fades expects 1.
        std::optional<double> alpha;
        double k;
    } cases[] = {
        {"Fade Out 5 s alone, halfway", {2.5, 0, 1, 5, 5, 0}, 0, false, 0.5, 1},
        {"Fade Out 5 s alone, at its end", {5, 0, 1, 5, 5, 0}, 0, false, 0.0, 1},
        {"Fade Out 5 s alone, a tick later", {5 + tick, 0, 1, 5, 5, 0}, 0, true, {}, 1},
        {"fade in, move 5 s twice, fade out: fading in", {2.5, 1, 1, 5, 5, 10}, 10, false, 0.5, 1},
        {"... moving", {7, 1, 1, 5, 5, 10}, 10, false, 1.0, 1},
        {"... fading out", {12.5, 1, 1, 5, 5, 10}, 10, false, 0.5, 1},
        {"... at 15 s", {15, 1, 1, 5, 5, 10}, 10, false, 0.0, 1},
        {"... after 15 s", {15 + tick, 1, 1, 5, 5, 10}, 10, true, {}, 1},
        {"Zoom In 4 s at 1 s", {1, 2, 0, 4, 5, 0}, 4, false, {}, 0.25},
        {"Zoom Out at its end", {9, 2, 2, 4, 5, 0}, 4, false, {}, 0.0},
        {"a start without length is none", {1, 2, 0, 0, 5, 0}, 0, false, {}, 1},
    };
    for (const auto &c : cases) {
        const TextFilter::Timing t = TextFilter::timing(c.in);
        EXPECT_DOUBLE_EQ(t.Te, c.Te) << c.what;
        EXPECT_EQ(t.finished, c.finished) << c.what;
        // Once the title is finished there is nothing to draw, so the remaining values are not
        // compared.
        if (c.finished)
            continue;
        EXPECT_EQ(t.alpha.has_value(), c.alpha.has_value()) << c.what;
        // Both values have to be present before they are read. A mismatch was already reported
        // above, and reading an empty optional would be undefined.
        if (t.alpha && c.alpha) {
            EXPECT_NEAR(*t.alpha, *c.alpha, 1e-12) << c.what;
        }
        EXPECT_NEAR(t.k, c.k, 1e-12) << c.what;
    }

    // Reveal and hide regions of a 200 × 60 box.
    const auto visible = [](In in) {
        QRectF box;
        // A null box means that nothing has clipped yet. The first region replaces it and later
        // ones narrow it, and it stays null when there are no regions, which the checks below take
        // as everything being visible.
        for (const Path &region : TextFilter::visibleRegions(TextFilter::timing(in), 200, 60))
            box = box.isNull() ? region.boundingBox() : box.intersected(region.boundingBox());
        return box;
    };
    // Heights count from the bottom of the box, so halfway through 5 s the visible part runs from
    // 0 to 30 of 60.
    EXPECT_EQ(visible({2.5, 4, 0, 5, 5, 0}), QRectF(0, 0, 200, 30)) << "Rect Up shows the lower half";
    EXPECT_EQ(visible({2.5, 3, 0, 5, 5, 0}), QRectF(0, 30, 200, 30)) << "Rect Down the upper half";
    EXPECT_TRUE(visible({2.5, 3, 0, 0, 5, 0}).isNull()) << "a reveal without length shows everything";
    EXPECT_TRUE(visible({5, 3, 0, 5, 5, 0}).isNull()) << "no clip once the reveal is whole";
    // The movement lasts 5 s, so the hide runs from 5 s to 10 s. At 7.5 s it is half done and the
    // top edge has come down from 60 to 30.
    EXPECT_EQ(visible({7.5, 0, 3, 5, 5, 5}), QRectF(0, 0, 200, 30)) << "Rect Down's end lowers the top edge";
    EXPECT_TRUE(visible({2.5, 4, 3, 5, 5, 0}).height() == 30) << "the hide waits for the reveal";
}

TEST(TextFilter, BoxPlacedZoomedTurnedAndBordered)
{
    Texted t;
    // "Zoom In" 4 s at 1 s: a quarter of the box each way about the pad's point.
    t.set("inputSelectedStartAnimation", 2);
    t.set("inputStartAnimationDuration", 4);
    t.drawBox(400, 100);
    // The pad's point lies at (480, 270) in the layer. A quarter of 400 × 100 is 100 × 25, and
    // half of that taken from the centre gives the corner (430, 257.5).
    EXPECT_EQ(t.effect->imageRect(), Rect(430, 257.5, 100, 25));
    EXPECT_EQ(t.effect->startAnimationDuration(), at(4));

    // A quarter turn: the turned box's bounds about the same centre.
    t.set("inputSelectedStartAnimation", 0);
    t.set("inputRotation", 90);
    t.drawBox(400, 100);
    const Rect turned = t.effect->imageRect();
    // The turned box is 100 wide and 400 high about (480, 270), so its corner is (430, 70). A
    // small tolerance is needed because the sine and cosine of the turn are not exact.
    EXPECT_NEAR(turned.x, 430, 1e-6);
    EXPECT_NEAR(turned.y, 70, 1e-6);
    EXPECT_NEAR(turned.width, 100, 1e-6);
    EXPECT_NEAR(turned.height, 400, 1e-6);

    // Border 0.1 on 400 × 100: a 480 × 120 rectangle about the box, stroked 10 px wide.
    const QRectF border = TextFilter::borderRect(400, 100);
    EXPECT_NEAR(border.x(), -40, 1e-4);
    EXPECT_NEAR(border.y(), -10, 1e-4);
    EXPECT_NEAR(border.width(), 480, 1e-4);
    EXPECT_NEAR(border.height(), 120, 1e-4);
    t.set("inputRotation", 0);
    t.set("inputBorderSize", 0.1);
    t.drawBox(400, 100);
    EXPECT_EQ(t.alphaAt(240, 270), 255) << "on the left edge";
    EXPECT_EQ(t.alphaAt(233, 270), 0) << "outside the line";
    EXPECT_EQ(t.alphaAt(247, 270), 0) << "inside the line";
    EXPECT_EQ(t.alphaAt(480, 330), 255) << "on the top edge";

    // The offsets move the centre in fractions of the layer.
    t.set("inputBorderSize", 0);
    t.set("inputXAdjust", 0.25);
    t.drawBox(400, 100);
    // 0.25 of 960 moves the centre 240 to the right, to 720, and half the width of 400 taken from
    // that gives 520.
    EXPECT_EQ(t.effect->imageRect(), Rect(520, 220, 400, 100));
}

TEST(TextFilter, FinishedEndLeavesTheLayerClear)
{
    Texted t;
    const Image frame = frameOf(Size{960, 540});
    t.set("inputSelectedEndAnimation", 1);
    t.effect->setCurrentTime(at(1));
    t.output(frame);
    EXPECT_FALSE(t.layerIsClear());
    // With no start or movement the fade out runs from 0 s to 5 s, so the title is over at 6 s.
    // Unlike a frame outside the range, which leaves the layer as it was, this one must wipe the
    // title drawn at 1 s.
    t.effect->setCurrentTime(at(6));
    EXPECT_EQ(t.output(frame), frame) << "gone after its 5 s, inside a range of 20";
    EXPECT_TRUE(t.layerIsClear());
}

TEST(TextFilter, FeedbackExceptDuringAnExport)
{
    Texted t;
    auto entry = std::make_shared<VideoRectangleEntry>();
    t.effect->setPositionDictionary(entry);
    t.set("inputSelectedLiveAnimation", 1); // "Move Right"
    t.drawBox(100, 50);
    EXPECT_EQ(entry->objectRect, t.effect->imageRect());
    EXPECT_NE(t.pad.mousePoint(), QPointF(0.5, 0.5)) << "the pad follows the moving text";

    // The scaling is changed before the copy is taken, so the copy holds 0.5. The 1.0 set
    // afterwards plays the part of the export's own value and has to be undone by the restore.
    t.effect->setPreviewScaling(0.5);
    t.effect->copyFilterParameters();
    EXPECT_EQ(t.effect->lastPathIndex(), LiveAnimation::notFound);
    t.effect->setFilterHasBlockedParameters(true);
    t.effect->setPreviewScaling(1.0);
    // The pad and the published rectangle are noted before time moves on, so that the drawing at 3
    // s can be shown to leave both alone.
    const QPointF pad = t.pad.mousePoint();
    const Rect published = entry->objectRect;
    t.effect->setCurrentTime(at(3));
    t.drawBox(100, 50);
    EXPECT_EQ(t.pad.mousePoint(), pad);
    EXPECT_EQ(entry->objectRect, published);
    // The effect's own rectangle must still follow the movement. Without this check the two above
    // would also pass if nothing had moved.
    EXPECT_NE(t.effect->imageRect(), published);

    t.effect->setFilterHasBlockedParameters(false);
    t.effect->restoreFilterParameters();
    EXPECT_EQ(t.effect->previewScaling(), 0.5);
    // The restore also undoes what the export's drawing worked out: the rectangle and the time are
    // again those of the 1 s preview frame, and the copy is gone afterwards.
    EXPECT_EQ(t.effect->imageRect(), published);
    EXPECT_EQ(t.effect->currentTime(), at(1));
    EXPECT_FALSE(t.effect->hasFilterParameters());
}

} // namespace
} // namespace textfiltertest
