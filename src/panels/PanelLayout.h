#pragma once

#include <QList>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QVariantMap>

#include <optional>

// The generic panel's geometry as pure functions, so that the numbers can be checked
// without widgets. Frames are in the panel's coordinates: origin at its bottom-left
// corner, y upwards; the first row sits lowest and later rows stack upwards.
namespace PanelLayout {

// One row of the generic panel, by the kind of input it edits.
struct InputRow
{
    enum Kind { Slider, Color, Vector };
    Kind kind = Slider;
    bool circular = false;   // a slider of an angle input
    int components = 0;      // a vector row: 2, 3 or 4 fields
    bool hasHeading = false; // the input carries a "parameterGroup"
    bool fieldOnly = false;  // the music effect's speed: edited by its value field alone
};

struct RowFrames
{
    QRectF control; // the slider or the colour well
    QRectF field;   // the slider's value field
    QRectF label;   // the input's display name
    std::optional<QRectF> heading;
    QList<QRectF> vectorFields, vectorLabels;
};

struct PanelFrames
{
    QList<RowFrames> rows;
    bool hasFades = false;
    QRectF fadeInField, fadeOutField, fadeInLabel, fadeOutLabel;
    bool complete = false;
    QRectF title, removeButton, pauseButton;
    double height = 0;
};

// The row an input gets from its attribute dictionary, or none (images, text, counts …).
std::optional<InputRow> rowForAttributes(const QVariantMap &attributes);

// The frames of every control of a panel with these rows, a fade row when `hasFades` and,
// when `completeView`, the title and the "Remove" and "Pause" buttons.
PanelFrames layoutPanel(const QList<InputRow> &rows, bool hasFades, bool completeView);

// The x of component field `index` of an n-component vector row.
double vectorFieldX(int components, int index);

// Panel colour code by exact effect name, and the label colour codes of its group headings
// and of its title.
qint64 panelColorCodeForName(const QString &effectName);
qint64 headingLabelCodeForPanelCode(qint64 panelCode);
qint64 titleLabelCodeForPanelCode(qint64 panelCode);


// A bottom-left frame as widget geometry in a panel of the given height.
QRect widgetGeometry(const QRectF &frame, double panelHeight);
// The bottom-left frame of widget geometry in a panel of the given height.
QRectF panelFrame(const QRect &geometry, double panelHeight);

} // namespace PanelLayout
