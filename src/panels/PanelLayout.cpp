/*
 * Turns an input's attributes into a kind of row, and a list of rows into the frames of a whole
 * panel. layoutPanel carries one running y through the rows, the fade fields and the title; each
 * part places its frames from that y and then raises it, so the last value yields the panel's
 * height. The remaining functions map effect names to colour codes and flip frames to and from
 * widget geometry. No function depends on an earlier call.
 */
#include "panels/PanelLayout.h"

#include <QStringList>

#include <cmath>

#include "platform/image/FilterAttributes.h"

namespace PanelLayout {

namespace {

// Row heights of the generic panel.
constexpr double firstRowY = 18;
// An advance is the distance from one row's y to the next row's. A circular slider's label ends at
// y + 32 + 17 = y + 49, just inside these 50, so moving that label up means raising this value
// too.
constexpr double sliderRowAdvance = 50;
constexpr double headedRowAdvance = 93;
constexpr double colorRowAdvance = 50;
constexpr double vectorFieldsAdvance = 51;
constexpr double vectorNameAdvance = 27;
constexpr double fadeRowAdvance = 55;
constexpr double titleGap = 12;
constexpr double titleHeight = 17;

constexpr double labelX = 44, labelWidth = 200, labelHeight = 17;
constexpr double centredLabelX = 75;

} // namespace

// The slider types are tried before the colour class, so they win when an input has both. An input
// that matches nothing gives nullopt and takes no space in the panel. fieldOnly keeps its default
// of false here.
std::optional<InputRow> rowForAttributes(const QVariantMap &attributes)
{
    const QString type = attributes.value(QLatin1String(kCIAttributeType)).toString();
    const QString className = attributes.value(QLatin1String(kCIAttributeClass)).toString();
    InputRow row;
    row.hasHeading = !attributes.value(QLatin1String(kParameterGroup)).toString().isEmpty();
    if (type == QLatin1String(kCIAttributeTypeScalar) || type == QLatin1String(kCIAttributeTypeDistance)
        || type == QLatin1String(kCIAttributeTypeAngle)) {
        row.kind = InputRow::Slider;
        row.circular = type == QLatin1String(kCIAttributeTypeAngle);
        return row;
    }
    // layoutPanel reads the flag for slider rows alone, so it is cleared for the other kinds even
    // when the input names a group.
    row.hasHeading = false;
    if (className == QLatin1String(kClassColor)) {
        row.kind = InputRow::Color;
        return row;
    }
    if (type == QLatin1String(kCIAttributeTypePosition3))
        row.components = 3;
    else if (type == QLatin1String(kCIAttributeTypeRectangle))
        row.components = 4;
    else if (type == QLatin1String(kCIAttributeTypePosition))
        row.components = 2;
    else
        return std::nullopt;
    row.kind = InputRow::Vector;
    return row;
}

// The fields are 60 wide, so the step less 60 is the gap between them. Two fields start at 90 and
// 180, three at 50, 145 and 240, four at 40, 110, 180 and 250. Any count other than 2 or 3 gets
// the spacing for four.
double vectorFieldX(int components, int index)
{
    switch (components) {
    case 2:
        return 90 + 90.0 * index;
    case 3:
        return 50 + 95.0 * index;
    default:
        return 40 + 70.0 * index;
    }
}

PanelFrames layoutPanel(const QList<InputRow> &rows, bool hasFades, bool completeView)
{
    PanelFrames frames;
    double y = firstRowY;
    for (const InputRow &row : rows) {
        RowFrames f;
        switch (row.kind) {
        case InputRow::Slider:
            if (row.circular) {
                f.control = QRectF(130, y - 3, 28, 30);
                f.label = QRectF(labelX, y + 32, labelWidth, labelHeight);
            } else {
                f.control = QRectF(29, y, 230, 21);
                f.label = QRectF(labelX, y + 27, labelWidth, labelHeight);
            }
            f.field = QRectF(269, y, 60, 22);
            // The slider frame computed above stays in f.control; only the field and the label
            // move, the label from x 44 to 74.
            if (row.fieldOnly) {
                f.field = QRectF(125, y + 6, 100, 22);
                f.label.translate(30, 10);
            }
            if (row.hasHeading) {
                f.heading = QRectF(centredLabelX, y + 60, labelWidth, labelHeight);
                y += headedRowAdvance;
            } else {
                y += sliderRowAdvance;
            }
            break;
        case InputRow::Color:
            f.control = QRectF(155, y + 3, 40, 18);
            f.label = QRectF(centredLabelX, y + 27, labelWidth, labelHeight);
            y += colorRowAdvance;
            break;
        case InputRow::Vector:
            for (int i = 0; i < row.components; ++i) {
                const double x = vectorFieldX(row.components, i);
                f.vectorFields.append(QRectF(x, y, 60, 22));
                f.vectorLabels.append(QRectF(x, y + 28, 60, 17));
            }
            // The advance comes in two steps because the name sits above the component labels. For
            // a row at y 18 the fields are at 18, their labels at 46 and the name at 69, and the
            // next row starts at 96.
            y += vectorFieldsAdvance;
            f.label = QRectF(centredLabelX, y, labelWidth, labelHeight);
            y += vectorNameAdvance;
            break;
        }
        // Each input row adds exactly one entry, so frames.rows[i] always belongs to rows[i].
        frames.rows.append(f);
    }

    frames.hasFades = hasFades;
    if (hasFades) {
        frames.fadeInField = QRectF(63, y + 4, 100, 22);
        frames.fadeOutField = QRectF(188, y + 4, 100, 22);
        // Each label is centred over its field.
        frames.fadeInLabel = QRectF(frames.fadeInField.x() + 50 - 50, y + 32, 100, 17);
        frames.fadeOutLabel = QRectF(frames.fadeOutField.x() + 50 - 50, y + 32, 100, 17);
        y += fadeRowAdvance;
    }

    frames.complete = completeView;
    if (completeView) {
        // One plain slider without fades leaves y at 18 + 50 = 68. The title then goes to 80 and
        // the height is 80 + 17 + 12 = 109. The buttons hang from the top edge, so they need the
        // height first: "Remove" lands at 87 and "Pause" at 67.
        y += titleGap;
        frames.title = QRectF(centredLabelX, y, 200, titleHeight);
        frames.height = y + titleHeight + titleGap;
        frames.removeButton = QRectF(276, frames.height - 22, 70, 19);
        frames.pauseButton = QRectF(276, frames.height - 42, 70, 19);
    } else {
        frames.height = y;
    }
    return frames;
}

// Names are matched whole and with their case. Any other name gives 0, which the label mappings
// below turn into label code 1.
qint64 panelColorCodeForName(const QString &name)
{
    if (name == QLatin1String("MusicFilter") || name == QLatin1String("HighlightShadowRed"))
        return 1;
    if (name == QLatin1String("OmbrelAudioFilter"))
        return 2;
    if (name == QLatin1String("MaskedVariableBlurFilter") || name == QLatin1String("HighlightShadowGreen"))
        return 3;
    static const QStringList grey{QStringLiteral("CompositingFilter"), QStringLiteral("BlendFilter"),
                                  QStringLiteral("MaskFilter"), QStringLiteral("LUTFilter"),
                                  QStringLiteral("DObjectFilter")};
    if (grey.contains(name))
        return 4;
    if (name == QLatin1String("DepthOfFieldFilter"))
        return 5;
    if (name == QLatin1String("HighlightShadowBlue"))
        return 6;
    return 0;
}

// Panel codes and label codes are numbered separately, and only 3 means the same in both. A new
// panel code needs a case here, or its headings fall back to label code 1.
qint64 headingLabelCodeForPanelCode(qint64 panelCode)
{
    switch (panelCode) {
    case 1:
        return 2;
    case 2:
        return 4;
    case 3:
        return 3;
    case 4:
        return 5;
    case 5:
        return 6;
    case 6:
        return 7;
    default:
        return 1;
    }
}

qint64 titleLabelCodeForPanelCode(qint64 panelCode)
{
    // The grey panels keep a light-blue title over their grey headings.
    return panelCode == 4 ? 1 : headingLabelCodeForPanelCode(panelCode);
}

QRect widgetGeometry(const QRectF &frame, double panelHeight)
{
    // The top edge is what remains above the frame: in a panel 109 high, a frame at y 18 and 21
    // high gets top 109 - 18 - 21 = 70.
    const double top = panelHeight - frame.y() - frame.height();
    return QRect(int(std::lround(frame.x())), int(std::lround(top)), int(std::lround(frame.width())),
                 int(std::lround(frame.height())));
}

// Undoes widgetGeometry for the same panel height: top 70 and height 21 in a panel of 109 give y
// 18 again. Fractions lost to rounding there do not come back.
QRectF panelFrame(const QRect &geometry, double panelHeight)
{
    return QRectF(geometry.x(), panelHeight - geometry.y() - geometry.height(), geometry.width(),
                  geometry.height());
}

} // namespace PanelLayout
