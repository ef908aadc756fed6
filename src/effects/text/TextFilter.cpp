// The text effect's model: its inputs and menus, the font preview it drives, the layout and
// measuring of the string, the output over the frame and the export snapshot.

#include "effects/text/TextFilter.h"

#include <QFont>
#include <QTextBoundaryFinder>

#include <cmath>

#include "effects/layers/LayerInputs.h"
#include "effects/text/TextFontPreview.h"
#include "model/CompositingOperationMenu.h"
#include "model/EffectFrameValues.h"
#include "model/capabilities/FilterTextFieldControl.h"
#include "platform/image/Color.h"
#include "platform/image/FilterAttributes.h"
#include "platform/image/FilterInput.h"
#include "platform/image/FilterRegistry.h"

namespace textfilter {
namespace {

const QString kDisplayName = QStringLiteral("Text");
const QString kClassName = QStringLiteral("TextFilter");

using LayerInputs::InputRow;

// In `inputKeys` order; slider range = range, identity = default.
constexpr InputRow kInputs[] = {
    {"inputBorderColor", kCIAttributeTypeOpaqueColor, "Border Color", 0, 0, 0, nullptr},
    {"inputBorderSize", kCIAttributeTypeScalar, "Border Size", 0, 0.5, 0, nullptr},
    {"inputShadowColor", kCIAttributeTypeOpaqueColor, "Shadow Color", 0, 0, 0, nullptr},
    {"inputShadowOffsetY", kCIAttributeTypeScalar, "Shadow Offset Y", -50, 50, 10, nullptr},
    {"inputShadowOffsetX", kCIAttributeTypeScalar, "Shadow Offset X", -50, 50, 10, nullptr},
    {"inputShadowBlur", kCIAttributeTypeScalar, "Shadow Blur", 0, 50, 10, "Appearance"},
    {"inputCircleStart", kCIAttributeTypeAngle, "Circle Start Point", 0, 360, 0, nullptr},
    {"inputCircleRadius", kCIAttributeTypeScalar, "Circle Radius", 0, 0.5, 0.25, nullptr},
    {"inputEndAnimationDuration", kCIAttributeTypeScalar, "Ending duration", 0, 1000, 5, nullptr},
    {"inputLiveAnimationDuration", kCIAttributeTypeScalar, "Live duration", 0, 1000, 5, nullptr},
    {"inputStartAnimationDuration", kCIAttributeTypeScalar, "Starting duration", 0, 1000, 5, nullptr},
    {"inputAcceleration", kCIAttributeTypeScalar, "Acceleration", 0, 1, 0, nullptr},
    {"inputSpeed", kCIAttributeTypeScalar, "Speed", 0, 1, 0.1, nullptr},
    {"inputRepeat", kCIAttributeTypeScalar, "Repeat", 0, 1000, 1, "Animation"},
    {"inputOriginY", kCIAttributeTypeScalar, "Text Height", -1, 1, 0, nullptr},
    {"inputLineSpacing", kCIAttributeTypeScalar, "Line Spacing", 0, 100, 0, nullptr},
    {"inputRectSize", kCIAttributeTypeScalar, "Line Width", 0.1, 1, 1, nullptr},
    {"inputVerticalPercent", kCIAttributeTypeScalar, "Vertical Characters", 0, 1, 0, "Text Style"},
    {"inputTextColor", kCIAttributeTypeOpaqueColor, "Text Color", 0, 0, 0, nullptr, true},
    {"inputObliqueness", kCIAttributeTypeScalar, "Obliqueness", -1, 1, 0, nullptr},
    {"inputYAdjust", kCIAttributeTypeScalar, "Y Adjust", -0.5, 0.5, 0, nullptr},
    {"inputXAdjust", kCIAttributeTypeScalar, "X Adjust", -0.5, 0.5, 0, nullptr},
    {"inputSize", kCIAttributeTypeScalar, "Size", 1, 576, 144, nullptr},
    {"inputRotation", kCIAttributeTypeAngle, "Angle", 0, 360, 0, nullptr},
    {"inputOpacity", kCIAttributeTypeScalar, "Opacity", 0.1, 1, 1, nullptr},
};

// The menus' choices: inputs without attributes, read as 0 until the panel sets them.
constexpr const char *kChoices[] = {"inputSelectedFont", "inputSelectedStartAnimation", "inputSelectedLiveAnimation",
                                    "inputSelectedEndAnimation"};

using LayerInputs::inputOf;
using LayerInputs::selectedFilterInput;

quint64 indexOf(double value)
{
    return value > 0 && value < 9.2e18 ? quint64(value) : 0;
}

// A value that holds no Color gives `fallback`. The components are clamped because
// QColor::fromRgbF expects them between 0 and 1.
QColor qColorOf(const QVariant &value, const Color &fallback)
{
    const Color c = value.canConvert<Color>() ? value.value<Color>() : fallback;
    return QColor::fromRgbF(float(std::clamp(c.r, 0.0, 1.0)), float(std::clamp(c.g, 0.0, 1.0)),
                            float(std::clamp(c.b, 0.0, 1.0)), float(std::clamp(c.a, 0.0, 1.0)));
}

} // namespace
} // namespace textfilter

using namespace textfilter;

TextFilter::TextFilter()
{
    setName(kClassName);
    declareInput(FilterInput::image(kCIInputImageKey));
    declareInput(FilterInput::image(QStringLiteral("inputBlendImage")));
    declareInput(selectedFilterInput());
    // These choices are declared apart from kInputs. inputKeys() and customAttributes() are built
    // from that table, so a choice is stored and read like any input without being part of what
    // they are built from.
    for (const char *key : kChoices)
        declareInput(FilterInput::number(QString::fromLatin1(key), 0, kCIAttributeTypeCount));
    for (const InputRow &row : kInputs)
        declareInput(inputOf(row));
    // The first export resumes path following from the start.
    m_live.setLastPathIndex(0);
}

TextFilter::~TextFilter() = default;

void TextFilter::registerFilter()
{
    FilterRegistry::registerFilterName(
        kClassName, [] { return TextFilter::filterWithName(QString()); },
        {{kCIAttributeFilterDisplayName, kDisplayName},
         {kCIAttributeFilterCategories,
          QStringList{kCICategoryColorAdjustment, kCICategoryVideo, kCICategoryStillImage}}});
}

// The registry's constructor comes through here rather than through make_unique alone, so a
// registered effect starts with its compositing menu filled. The name passed in is ignored.
std::unique_ptr<TextFilter> TextFilter::filterWithName(const QString &)
{
    auto effect = std::make_unique<TextFilter>();
    effect->createMenu();
    return effect;
}

QStringList TextFilter::inputKeys() const
{
    return LayerInputs::keysOf(kInputs);
}

QVariantMap TextFilter::customAttributes() const
{
    return LayerInputs::attributesOf(kInputs, kClassName, kDisplayName);
}

// Narrowed to single precision, so a stored 0.1 comes back as the nearest float and not as the
// double 0.1.
float TextFilter::input(const char *key) const
{
    return float(numberOrDefault(QLatin1String(key)));
}

// ---- Menus ------------------------------------------------------------------------------

void TextFilter::createMenu()
{
    if (m_menu.isEmpty())
        m_menu = CompositingOperationMenu::menuFor(kClassName);
}

void TextFilter::createFontMenu()
{
    if (!m_fontMenu.isEmpty())
        return;
    // The two lists run in parallel: "inputSelectedFont" is a position in both, read from the
    // titles by menuWillOpen() and from the faces by attributedString(). Sorting or filtering one
    // without the other would make the preview and the drawn title use different fonts.
    m_fontFaces = TextFonts::menuFaces(TextFonts::installedFaces());
    m_fontMenu = TextFonts::titlesOf(m_fontFaces);
}

// A title's position is the number stored in the start choice, so inserting or reordering entries
// changes what stored effects mean. Position 0 has to stay "No animation", because standsStill()
// takes 0 as no movement.
const QStringList &TextFilter::startMenuTitles()
{
    static const QStringList titles{
        QStringLiteral("No animation"),      QStringLiteral("Fade In"),            QStringLiteral("Zoom In"),
        QStringLiteral("Rect Down"),         QStringLiteral("Rect Up"),            QStringLiteral("Triangle Right Up"),
        QStringLiteral("Triangle Right Down"), QStringLiteral("Triangle Left Up"), QStringLiteral("Triangle Left Down")};
    return titles;
}

// Positions carry the same meaning as in startMenuTitles(), except that 1 and 2 fade and zoom out
// instead of in.
const QStringList &TextFilter::endMenuTitles()
{
    static const QStringList titles{
        QStringLiteral("No animation"),      QStringLiteral("Fade Out"),           QStringLiteral("Zoom Out"),
        QStringLiteral("Rect Down"),         QStringLiteral("Rect Up"),            QStringLiteral("Triangle Right Up"),
        QStringLiteral("Triangle Right Down"), QStringLiteral("Triangle Left Up"), QStringLiteral("Triangle Left Down")};
    return titles;
}

void TextFilter::createStartMenu()
{
    if (m_startMenu.isEmpty())
        m_startMenu = startMenuTitles();
}

void TextFilter::createLiveMenu()
{
    m_live.createLiveMenu();
}

void TextFilter::createEndMenu()
{
    if (m_endMenu.isEmpty())
        m_endMenu = endMenuTitles();
}

QList<bool> TextFilter::menuWillOpen(const QStringList &menu) const
{
    // The live menu is recognised by its titles. Without the emptiness test, a live menu that has
    // not been created yet would match an empty list.
    if (!m_live.liveMenu().isEmpty() && menu == m_live.liveMenu())
        return LiveAnimation::itemsEnabledWhenMenuOpens(int(menu.size()), bool(m_live.currentPath()));
    // The font menu: the preview opens at the chosen face.
    auto *preview = dynamic_cast<TextFontPreview *>(m_textPopover.data());
    const quint64 chosen = indexOf(numberForKey(QStringLiteral("inputSelectedFont")));
    if (!preview || chosen >= quint64(m_fontMenu.size()))
        return {};
    // The face is set before the preview is shown, so it opens on the chosen font; a preview
    // already on screen just changes its face.
    preview->setViewFont(fontForTitle(m_fontMenu.at(qsizetype(chosen)), 72));
    if (!preview->isShown())
        preview->showRelativeToView(m_filtersView.data());
    return {};
}

void TextFilter::menuWillHighlightItem(const QString &title) const
{
    // The cast gives null when the popover is gone or is of another type, and the highlight is
    // then ignored. An empty title leaves the last previewed face in place.
    auto *preview = dynamic_cast<TextFontPreview *>(m_textPopover.data());
    if (preview && !title.isEmpty())
        preview->setViewFont(fontForTitle(title, 72));
}

void TextFilter::menuDidClose() const
{
    auto *preview = dynamic_cast<TextFontPreview *>(m_textPopover.data());
    if (preview && preview->isShown())
        preview->close();
}

// Looks the face up by its menu title and takes the first match. A title found in no face gives
// the application's default font at the requested size.
QFont TextFilter::fontForTitle(const QString &title, double size) const
{
    QFont font;
    for (const TextFonts::Face &face : m_fontFaces) {
        if (face.title == title) {
            font = QFont(face.family);
            font.setStyleName(face.style);
            break;
        }
    }
    // Qt requires a point size above zero, hence the lower bound.
    font.setPointSizeF(std::max(size, 0.5));
    return font;
}

// ---- The string -------------------------------------------------------------------------

QString TextFilter::drawnString(const QString &text, double verticalPercent)
{
    // Written as a negation so that NaN, like 0 and negative shares, also returns the text
    // unchanged.
    if (!(verticalPercent > 0))
        return text;
    // Characters as a reader counts them: a base with its marks, a flag, an emoji sequence.
    QList<QStringView> clusters;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype from = 0;
    for (qsizetype to = finder.toNextBoundary(); to != -1; to = finder.toNextBoundary()) {
        if (to > from)
            clusters.append(QStringView(text).mid(from, to - from));
        from = to;
    }
    // Breaks follow the clusters at positions 0 to n inclusive, one more than n itself while the
    // text is long enough. "Titles" at 0.5 has 6 clusters, so n is 3 and the first four are each
    // followed by a break: T, i, t and l stand alone and "es" shares the last line. At 1 the last
    // cluster gets a break too.
    const double n = std::ceil(verticalPercent * double(clusters.size()));
    QString drawn;
    // Room for the worst case, a line break after each code unit.
    drawn.reserve(text.size() * 2);
    for (qsizetype i = 0; i < clusters.size(); ++i) {
        drawn.append(clusters.at(i));
        if (double(i) <= n)
            drawn.append(QLatin1Char('\n'));
    }
    return drawn;
}

// The scaled size becomes a whole number, with halves rounded away from zero: a scaling of 0.5 and
// a size of 145 give 72.5, hence 73.
double TextFilter::fontSize(double previewScaling, double size)
{
    return std::round(float(previewScaling * size));
}

AttributedString TextFilter::attributedString(const QString &drawn) const
{
    AttributedString::Attributes a;
    const quint64 chosen = indexOf(numberForKey(QStringLiteral("inputSelectedFont")));
    // An index past the end of the list, which includes any index while the list is empty, selects
    // the default face instead of reading out of bounds.
    if (chosen < quint64(m_fontFaces.size())) {
        a.fontName = m_fontFaces.at(qsizetype(chosen)).family;
        a.fontStyle = m_fontFaces.at(qsizetype(chosen)).style;
    } else {
        a.fontName = QString(); // the default face
    }
    a.fontSize = fontSize(m_previewScaling, input("inputSize"));
    a.foregroundColor = qColorOf(valueForKey(QStringLiteral("inputTextColor")), Color::white());
    a.alignment = AttributedString::Alignment::Center;
    a.lineSpacing = input("inputLineSpacing");
    a.obliqueness = input("inputObliqueness");
    return AttributedString(drawn, a);
}

// Gives the rectangle the string covers and the size it is laid out in. `r` is the line width as a
// share of the natural width and `v` the share of characters set vertically. The result is empty
// when the string has no width or no height, and outputImage() then passes the frame through.
std::optional<TextFilter::Measure> TextFilter::measure(const AttributedString &string, double r, double v)
{
    using A = AttributedString;
    const QSizeF natural = string.size();
    const double w0 = std::ceil(natural.width()), h0 = std::ceil(natural.height());
    if (!(w0 > 0) || !(h0 > 0))
        return std::nullopt;
    Measure m;
    // Text at full width without vertical characters is measured by its glyphs' device bounds.
    // Once drawnString() has added breaks, or the width is reduced, line-fragment layout with font
    // leading is used instead.
    if (r >= 1 && !(v > 0)) {
        m.rect = string.boundingRectWithSize(QSizeF(w0, h0), A::UsesDeviceMetrics);
        m.stringSize = QSizeF(w0, h0);
    } else if (r >= 1) {
        m.rect = string.boundingRectWithSize(QSizeF(std::ceil(w0 * r), h0), A::UsesLineFragmentOrigin | A::UsesFontLeading);
        m.stringSize = QSizeF(w0, h0);
    } else {
        // Wrapped at a share of the natural width; the height is not bounded.
        m.rect = string.boundingRectWithSize(QSizeF(std::ceil(w0 * r), 0), A::UsesLineFragmentOrigin | A::UsesFontLeading);
        // Taken from the wrapped rectangle, since wrapping makes the text narrower and taller than
        // its natural size. With a natural width of 301 and a share of 0.5, the lines wrap at 151.
        m.stringSize = QSizeF(std::ceil(m.rect.width()), std::ceil(m.rect.height()));
    }
    return m;
}

// A frame text that is set but empty still takes precedence over the field. With neither a frame
// text nor a field the result is empty, and outputImage() draws nothing.
QString TextFilter::currentString() const
{
    // A frame's own text (a keyframe's) while it renders; else the field's.
    if (const EffectFrameValues *frame = EffectFrameValues::current(); frame && frame->text)
        return *frame->text;
    auto *field = dynamic_cast<FilterTextFieldControl *>(m_textField.data());
    return field ? field->stringValue() : QString();
}

// ---- Output -----------------------------------------------------------------------------

Image TextFilter::outputImage() const
{
    const Image inputImage = imageForKey(QLatin1String(kCIInputImageKey));
    const quint64 s = indexOf(numberForKey(QStringLiteral("inputSelectedFilter")));
    if (m_lastSelectedFilter != s)
        m_lastSelectedFilter = s;
    const QString text = currentString();
    // Choice 0 means no compositing operation, so nothing is laid out or drawn for it.
    if (text.isEmpty() || m_lastSelectedFilter == 0 || inputImage.isNull())
        return inputImage;
    // Both ends of the range are inside it.
    const MediaTime now = currentTime();
    if (now > animationEnd() || now < animationStart())
        return inputImage;
    // The layer is held weakly. Locking it keeps it alive until this method returns; if its owner
    // has already released it, the frame passes through unchanged.
    const std::shared_ptr<BitmapContext> layer = m_cgLayer.lock();
    if (!layer)
        return inputImage;

    const double v = input("inputVerticalPercent");
    const AttributedString string = attributedString(drawnString(text, v));
    const std::optional<Measure> measured = measure(string, input("inputRectSize"), v);
    if (!measured)
        return inputImage;
    // An export draws a title that stands still once, and again only when what it is drawn
    // from changes (a keyframed value): clearing the frame-sized layer, drawing and copying
    // the drawn area on every frame cost more than the rest of the title.
    const bool still = m_filterParameters && standsStill();
    const QSize layerSize(layer->width(), layer->height());
    std::optional<StillTitle> drawing;
    if (still) {
        // The key for the comparison below; its image stays empty until the title has been drawn.
        drawing = StillTitle{text, measured->rect, measured->stringSize, layerSize, valuesInForce(), {}};
        const StillTitle &d = *drawing;
        // Only the drawn text is reused. It is composited again each time, because the frame
        // beneath it is a new one.
        if (m_stillTitle && m_stillTitle->text == d.text && m_stillTitle->rect == d.rect
            && m_stillTitle->stringSize == d.stringSize && m_stillTitle->layerSize == d.layerSize
            && m_stillTitle->values == d.values)
            return composite(s, m_stillTitle->image, inputImage);
    }
    if (m_live.currentPath())
        drawPathInContext(string, measured->stringSize, measured->rect);
    else
        drawInContext(string, measured->stringSize, measured->rect);

    // A copy of what was drawn: the next drawing effect of the frame clears the layer again.
    const Image textImage = layer->drawnImage();
    if (textImage.isNull())
        return inputImage;
    // Stored only after a successful drawing, so a null image never becomes the title that later
    // frames reuse.
    if (drawing) {
        drawing->image = textImage;
        m_stillTitle = std::move(drawing);
    }
    return composite(s, textImage, inputImage);
}

Image TextFilter::composite(quint64 s, const Image &textImage, const Image &inputImage) const
{
    // The operation number comes from a stored input and may lie outside the menu, in which case
    // the frame is returned without the title.
    if (s < 1 || s > CompositingOperationMenu::lastOperation)
        return inputImage;
    const Image result = CompositingOperationMenu::composite(s, textImage, inputImage, input("inputOpacity"));
    // An operation that yields no image costs the title, not the picture.
    return result.isNull() ? inputImage : result;
}

// ---- Export -------------------------------------------------------------------------------

bool TextFilter::standsStill() const
{
    // Text on a path may move from frame to frame even when no animation is chosen in the menus.
    if (m_live.currentPath())
        return false;
    for (const char *key : {"inputSelectedStartAnimation", "inputSelectedLiveAnimation", "inputSelectedEndAnimation"})
        if (indexOf(numberForKey(QLatin1String(key))) != 0)
            return false;
    return true;
}

// A snapshot of the inputs as they stand for the current frame. outputImage() compares it with the
// one kept beside the drawn title, so a changed keyframed value among them forces a new drawing.
QVariantMap TextFilter::valuesInForce() const
{
    QVariantMap values;
    for (const QString &key : inputKeys())
        if (key != QLatin1String(kCIInputImageKey))
            values.insert(key, valueForKey(key));
    return values;
}

// Opens an export. The stored parameters also act as the flag that lets outputImage() reuse a
// still title, and a title left from earlier is dropped first. Pair each call with
// restoreFilterParameters(): a second call before it would overwrite the preview's values with
// those of the export.
void TextFilter::copyFilterParameters()
{
    m_stillTitle.reset();
    m_filterParameters = Parameters{m_previewScaling, currentTime(), imageRect()};
    m_live.setLastPathIndex(LiveAnimation::notFound);
}

// Closes an export by putting back the scaling, time and rectangle saved by
// copyFilterParameters(). Without a saved set it does nothing, so an extra call cannot disturb the
// preview.
void TextFilter::restoreFilterParameters()
{
    if (!m_filterParameters)
        return;
    m_previewScaling = m_filterParameters->previewScaling;
    setCurrentTime(m_filterParameters->currentTime);
    setImageRect(m_filterParameters->imageRect);
    // Clearing the set ends title reuse, so the preview draws afresh on each frame; the reset
    // after it lets go of the kept image.
    m_filterParameters.reset();
    m_stillTitle.reset();
    m_live.setLastPathIndex(LiveAnimation::notFound);
}

void TextFilter::updateStartPointForLiveAnimationWithTime(const MediaTime &time)
{
    // The start point is left to the live animation, which gets the time together with this
    // effect's own inputs.
    m_live.updateStartPointForLiveAnimationWithTime(time, LiveAnimation::inputsOf(*this));
}
