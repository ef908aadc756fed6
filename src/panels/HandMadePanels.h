#pragma once

#include <QList>
#include <QRectF>
#include <QStringList>
#include <QVariant>
#include <QtGlobal>

#include "platform/media/MediaTime.h"

class Filter;
class FilterView;
class MousePositionView;
class PanelBuilder;
class PanelPopUpButton;
class QLabel;
class QObject;
class QString;
class QWidget;
struct ControlBlockInfo;

// Registers every hand-made panel builder (start-up calls it with the effect classes;
// registering again replaces the earlier entries).
void registerHandMadePanelBuilders();

// The builders of the effects placed on a point: depth of field, zoom blur and transform (the
// complete generic panel with a position pad under it), the live-animation effects (pad,
// title and a "Live Animation" pop-up above the generic rows) and the distortion (the same
// with a media well and a "Distortion" pop-up). Each is registered for a class name whose
// effect the registry holds for real: an effect still to come keeps the generic panel, and
// its menu item stays hidden, until it lands. Also installs the tilt-shift guide over the
// video.
void registerPointCentredBuilders();

// The builders of the effects placed on a point, with the generic `builder` (the front's
// operations of the same names forward here).
namespace PointCentredPanels {

FilterView *prepareViewForDepthOfFieldFilter(PanelBuilder &builder);
FilterView *prepareViewForZoomBlurFilter(PanelBuilder &builder);
FilterView *prepareViewForAffineTransformFilter(PanelBuilder &builder);
FilterView *prepareViewForAnimatedPositionFilter(PanelBuilder &builder, const QString &name);
FilterView *prepareViewForDistortionFilter(PanelBuilder &builder);

} // namespace PointCentredPanels

// What the hand-made builders share for the controls they add to a panel.
namespace HandMadePanels {

// The factories' info for a control at `frame` that keeps its distance from the panel's
// top edge when the panel grows (flexible bottom margin).
ControlBlockInfo blockInfo(const QRectF &frame);
// A 13-point label at `frame` in label colour `colorCode`, kept under the top edge.
QLabel *blockLabel(PanelBuilder &builder, const QRectF &frame, const QString &text, qint64 colorCode = 0);
// The width of the filter column's vertical scroller, 0 without a column: controls centred
// in the panel are centred in the column's visible width.
double scrollerWidth(const PanelBuilder &builder);

// The effect of a panel the generic builder made: its first filter entry's.
Filter *panelEffect(PanelBuilder &builder, FilterView *panel);
// A control record {value, key, the effect} for `control` in the panel's record.
void addRecord(PanelBuilder &builder, FilterView *panel, QObject *control, const QVariant &value, const QString &key,
               Filter *effect);
// `control` put at `frame`, kept under the panel's top edge.
void addAt(FilterView *panel, QWidget *control, const QRectF &frame);
// The controls of the panel as they are now (the generic rows, before a builder adds its own).
QList<QWidget *> controlsOf(FilterView *panel);
// Grows the panel by `growth` and puts the generic rows back at the bottom.
void growUnderneath(FilterView *panel, double growth);

struct PadSetUp
{
    QRectF frame, labelFrame;
    uint dotColour = 0;
    // The pad record's time: the effect's own current time for the animated effects.
    MediaTime time = MediaTime::zero();
};
// The position pad wired to the effect, its record ("inputPositionPoint"), the video view's
// rectangle entry (the effect's positionDictionary) and the controls' enabled state, with
// its "Position" caption.
MousePositionView *addPositionPad(PanelBuilder &builder, FilterView *panel, Filter *effect, const PadSetUp &setUp);
// A pop-up of `items` with `selected` chosen, written into the effect's `key` and recorded.
PanelPopUpButton *addPopUp(PanelBuilder &builder, FilterView *panel, Filter *effect, const QRectF &frame,
                           const QStringList &items, int selected, const QString &key);
// The panel's title (label colour `titleColour`) with "Remove" and "Pause".
void addTitleAndButtons(PanelBuilder &builder, FilterView *panel, const QString &title, const QRectF &titleFrame,
                        const QRectF &removeFrame, const QRectF &pauseFrame, qint64 titleColour = 1);

} // namespace HandMadePanels
