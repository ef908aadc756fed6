/*
 * Draws the horizontal sliders and the line edits of the panels through proxy styles over a
 * private copy of the application's style, and leaves to that copy whatever they do not draw
 * themselves. A style is looked up by colour in a static table, made on the first request and then
 * shared by every control of that colour, so it must hold nothing that belongs to one widget. For
 * sliders, painting takes its rectangles from the same geometry method that Qt asks for the groove
 * and handle. For fields, the palette is set when a widget is polished, while the frame and the
 * text inset are worked out at each paint or layout.
 */
#include "panels/PanelControlStyles.h"

#include <QApplication>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStyleFactory>
#include <QStyleOptionSlider>

namespace {

// A new instance of the application's style, for a proxy to own.
QStyle *applicationStyleCopy()
{
    // A QProxyStyle takes ownership of its base, so the application's own style object must not be
    // handed over; an instance is created by name instead. The factory returns null for a name it
    // does not know, hence the fallback.
    QStyle *copy = QStyleFactory::create(QApplication::style()->name());
    return copy ? copy : QStyleFactory::create(QStringLiteral("Fusion"));
}

// The style of `key` in `styles`, made by `make` when there is none yet; the application
// owns it.
template <typename Style, typename Make>
Style *sharedStyle(QHash<QRgb, QPointer<Style>> &styles, QRgb key, Make make)
{
    // The lookup inserts a null entry for a new key, and the reference lets the new style be
    // stored in it. `make` must therefore not touch this table while it runs.
    QPointer<Style> &style = styles[key];
    if (!style) {
        style = make();
        // A widget does not own the style set on it, so the application must. When it deletes the
        // style, the QPointer turns null and a later request makes a new one.
        style->setParent(qApp);
    }
    return style;
}

// Fills `rect` in `colour` with corners rounded by `radius`, as the panels' controls have
// always been drawn: the outline from the top edge clockwise, antialiased; square corners
// when the rectangle is too small for them.
void fillRounded(QPainter *painter, const QRect &rect, int radius, const QColor &colour)
{
    // A side of exactly twice the radius still gets round corners: a groove 4 px high with radius
    // 2 passes, one 3 px high would be filled square.
    if (2 * radius > rect.width() || 2 * radius > rect.height() || radius <= 0) {
        painter->fillRect(rect, colour);
        return;
    }
    // QRectF's right and bottom are x + width and y + height, one more than QRect's, so the path
    // covers the last pixel column and row too.
    const QRectF r(rect);
    const qreal d = 2 * radius;
    QPainterPath path;
    path.moveTo(r.x() + radius, r.y());
    path.lineTo(r.right() - radius, r.y());
    path.arcTo(r.right() - d, r.y(), d, d, 90, -90);
    path.lineTo(r.right(), r.bottom() - radius);
    path.arcTo(r.right() - d, r.bottom() - d, d, d, 0, -90);
    path.lineTo(r.x() + radius, r.bottom());
    path.arcTo(r.left(), r.bottom() - d, d, d, 270, -90);
    path.lineTo(r.left(), r.top() + radius);
    path.arcTo(r.left(), r.top(), d, d, 180, -90);
    path.closeSubpath();
    // The hint is put back afterwards, so the caller's later drawing keeps its own setting.
    const bool antialiased = painter->testRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(path, colour);
    painter->setRenderHint(QPainter::Antialiasing, antialiased);
}

constexpr int kGrooveHeight = 4;
constexpr int kGrooveRadius = 2;
constexpr int kKnobWidth = 12;
constexpr int kKnobOverhang = 5; // above and below the groove
constexpr int kKnobRadius = 6;
const QColor kGroove(90, 90, 92);
const QColor kKnob(215, 215, 217);

} // namespace

// ---- Sliders ----

// Colours are kept to 8 bits a component, as the panels have always drawn them.
PanelSliderStyle::PanelSliderStyle(QStyle *base, const QColor &tint)
    : QProxyStyle(base), m_tint(tint.red(), tint.green(), tint.blue())
{
}

PanelSliderStyle *PanelSliderStyle::forTint(const QColor &tint)
{
    static QHash<QRgb, QPointer<PanelSliderStyle>> styles;
    // The key includes alpha although the style drops it, so tints that differ only in alpha get
    // separate styles that draw alike.
    return sharedStyle(styles, tint.rgba(), [&] { return new PanelSliderStyle(applicationStyleCopy(), tint); });
}

QRect PanelSliderStyle::subControlRect(ComplexControl control, const QStyleOptionComplex *option,
                                       SubControl subControl, const QWidget *widget) const
{
    const auto *slider = qstyleoption_cast<const QStyleOptionSlider *>(option);
    if (control != CC_Slider || !slider || slider->orientation != Qt::Horizontal
        || (subControl != SC_SliderGroove && subControl != SC_SliderHandle))
        return QProxyStyle::subControlRect(control, option, subControl, widget);
    const QRect &r = option->rect;
    // Centred by whole pixels: in a widget 20 px high the groove starts at 8 and the knob, 5 px
    // above it, at 3.
    const QRect groove(r.x(), r.y() + (r.height() - kGrooveHeight) / 2, r.width(), kGrooveHeight);
    if (subControl == SC_SliderGroove)
        return groove;
    // The travel is the groove less one knob width, which keeps the knob inside at both ends. With
    // a groove of 112 px and a range of 0 to 10000, position 5000 gives 50 of 100 px.
    const int position = sliderPositionFromValue(slider->minimum, slider->maximum, slider->sliderPosition,
                                                 groove.width() - kKnobWidth, slider->upsideDown);
    return QRect(groove.x() + position, groove.y() - kKnobOverhang, kKnobWidth, kGrooveHeight + 2 * kKnobOverhang);
}

int PanelSliderStyle::pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const
{
    // Must agree with the width of the handle rectangle, for callers that ask for the metric
    // instead.
    if (metric == PM_SliderLength)
        return kKnobWidth;
    return QProxyStyle::pixelMetric(metric, option, widget);
}

void PanelSliderStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                                          QPainter *painter, const QWidget *widget) const
{
    const auto *slider = qstyleoption_cast<const QStyleOptionSlider *>(option);
    if (control != CC_Slider || !slider || slider->orientation != Qt::Horizontal) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    const QRect groove = subControlRect(control, option, SC_SliderGroove, widget);
    if (slider->subControls & SC_SliderGroove)
        fillRounded(painter, groove, kGrooveRadius, kGroove);
    // Without the handle, the tinted part and the focus frame are left out as well.
    if (!(slider->subControls & SC_SliderHandle))
        return;
    const QRect knob = subControlRect(control, option, SC_SliderHandle, widget);
    // The tinted part runs from the groove's start to the knob's middle, both included.
    fillRounded(painter, QRect(groove.topLeft(), QPoint(knob.x() + knob.width() / 2, groove.bottom())),
                kGrooveRadius, m_tint);
    // Drawn after the tinted part, which ends beneath it.
    fillRounded(painter, knob, kKnobRadius, kKnob);
    if (slider->state & State_HasFocus) {
        QStyleOptionFocusRect focus;
        // Copies only the base part, such as state and palette; the rectangle is then replaced by
        // the focus one.
        focus.QStyleOption::operator=(*slider);
        focus.rect = subElementRect(SE_SliderFocusRect, slider, widget);
        drawPrimitive(PE_FrameFocusRect, &focus, painter, widget);
    }
}

// ---- Fields ----

PanelFieldStyle::PanelFieldStyle(QStyle *base, const QColor &background)
    : QProxyStyle(base), m_background(background.red(), background.green(), background.blue())
{
}

PanelFieldStyle *PanelFieldStyle::forBackground(const QColor &background)
{
    static QHash<QRgb, QPointer<PanelFieldStyle>> styles;
    return sharedStyle(styles, background.rgba(), [&] { return new PanelFieldStyle(applicationStyleCopy(), background); });
}

namespace {
// 0.9 of full: what the panels' fields have always had (rounded down).
constexpr int kFieldAlpha = 229;
// Used for both the drawn border and the text inset, so the two change together.
constexpr int kFieldBorder = 1;
constexpr int kFieldPadding = 2; // left and right
} // namespace

void PanelFieldStyle::polish(QWidget *widget)
{
    // The base style goes first, so that the colours set below have the last word.
    QProxyStyle::polish(widget);
    QColor background = m_background, text(Qt::white);
    background.setAlpha(kFieldAlpha);
    text.setAlpha(kFieldAlpha);
    QPalette p = widget->palette();
    for (const QPalette::ColorRole role : {QPalette::Base, QPalette::Button, QPalette::Window})
        p.setColor(role, background);
    for (const QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
        p.setColor(role, text);
    widget->setPalette(p);
}

void PanelFieldStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                                    const QWidget *widget) const
{
    if (element != PE_PanelLineEdit) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    QColor background = m_background, border(90, 90, 92);
    background.setAlpha(kFieldAlpha);
    border.setAlpha(kFieldAlpha);
    const QRect &r = option->rect;
    painter->fillRect(r, background);
    // Each side in full, the bottom first and the top last: the corners are drawn twice.
    painter->fillRect(QRect(r.left(), r.bottom() - kFieldBorder + 1, r.width(), kFieldBorder), border);
    // QRect's right is the last column inside: for a field 100 px wide at 0 it is 99, and 99 - 1 +
    // 1 puts the border there.
    painter->fillRect(QRect(r.right() - kFieldBorder + 1, r.top(), kFieldBorder, r.height()), border);
    painter->fillRect(QRect(r.left(), r.top(), kFieldBorder, r.height()), border);
    painter->fillRect(QRect(r.left(), r.top(), r.width(), kFieldBorder), border);
}

QRect PanelFieldStyle::subElementRect(SubElement element, const QStyleOption *option, const QWidget *widget) const
{
    if (element != SE_LineEditContents)
        return QProxyStyle::subElementRect(element, option, widget);
    // A field of 60 × 20 px leaves 54 × 18 px for the text: 3 px off each side, 1 px off top and
    // bottom.
    return option->rect.adjusted(kFieldBorder + kFieldPadding, kFieldBorder, -(kFieldBorder + kFieldPadding),
                                 -kFieldBorder);
}
