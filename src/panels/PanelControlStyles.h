#pragma once

#include <QColor>
#include <QProxyStyle>

// The looks of the panels' sliders and fields, drawn by styles that all controls of one look
// share. A panel holds a few dozen sliders and fields and a project may hold thousands of
// panels: a style sheet on each control was parsed into a style of its own (several ms and
// about 300 KB a panel), where these styles are made once per colour.

// A linear slider in greys tinted by one colour: a grey groove 4 px high with rounded ends,
// the part before the knob in the tint, and a light grey knob 12 × 14 px.
class PanelSliderStyle : public QProxyStyle
{
    Q_OBJECT

public:
    // The style of the sliders tinted by `tint`, made on first use and kept by the application.
    static PanelSliderStyle *forTint(const QColor &tint);

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl subControl,
                         const QWidget *widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;

private:
    PanelSliderStyle(QStyle *base, const QColor &tint);

    QColor m_tint;
};

// A panel's field: a square 1 px border in grey over a background of one colour, both at
// alpha 0.9, white text at alpha 0.9 kept 2 px from the sides.
class PanelFieldStyle : public QProxyStyle
{
    Q_OBJECT

public:
    // The style of the fields on `background`, made on first use and kept by the application.
    static PanelFieldStyle *forBackground(const QColor &background);

    // Gives the field its text and background colours in every state.
    void polish(QWidget *widget) override;
    using QProxyStyle::polish;

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
    QRect subElementRect(SubElement element, const QStyleOption *option, const QWidget *widget = nullptr) const override;

private:
    PanelFieldStyle(QStyle *base, const QColor &background);

    QColor m_background;
};
