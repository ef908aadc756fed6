#pragma once

#include <QColor>
#include <QRectF>
#include <QString>

#include <cstdint>

// The plain records every panel builder hands to the control factories. Frames are given
// in the panel's own coordinates: origin at the bottom-left corner, y upwards. The
// factories keep them as given; a panel converts them to widget geometry once it knows its
// height (PanelGeometry).

// Autoresizing masks of the panels' controls.
enum PanelAutoresizing : quint64 {
    PanelViewNotSizable = 0,
    PanelViewMinXMargin = 1,
    PanelViewWidthSizable = 2,
    PanelViewMaxXMargin = 4,
    PanelViewMinYMargin = 8, // flexible bottom margin: the control keeps its distance from the top
    PanelViewHeightSizable = 16,
    PanelViewMaxYMargin = 32,
};

struct SliderBlockInfo
{
    qint64 colorCode = 0;
    bool circular = false;
    double maxValue = 0;
    double minValue = 0;
    double value = 0;
    quint64 autoresizingMask = 0;
    QRectF frame;
};

struct ControlBlockInfo
{
    QRectF frame;
    // The image-well factory reads this field as the well's border colour type.
    quint64 autoresizingMask = 0;
    // Labels: the font's point size; vector fields: the component index (0 x … 3 w).
    double fontSize = 0;
    qint64 index = 0;
    // Labels only: the label colour code 0 to 7.
    qint64 colorCode = 0;
};

namespace PanelStyle {

// The identifier of every value field that names no vector component.
inline constexpr char noComponentIdentifier[] = "9223372036854775807";

// The tint of a panel's sliders by panel colour code (0 to 6; any other code is light blue).
QColor sliderTintForColorCode(qint64 code);
// The text colour of a label by label colour code (1 to 7; any other code is white).
QColor labelColorForColorCode(qint64 code);

// The value fields' dark background and the free text field's.
QColor valueFieldBackground();
QColor inputFieldBackground();

} // namespace PanelStyle
