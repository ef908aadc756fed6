#pragma once

#include <QtGlobal>

class FilterView;
class PanelHost;
class QLabel;
class QRectF;
class QString;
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

// The builders of the effects placed on a point, on `host` (the front's operations of the
// same names forward here).
namespace PointCentredPanels {

FilterView *prepareViewForDepthOfFieldFilter(PanelHost &host);
FilterView *prepareViewForZoomBlurFilter(PanelHost &host);
FilterView *prepareViewForAffineTransformFilter(PanelHost &host);
FilterView *prepareViewForAnimatedPositionFilter(PanelHost &host, const QString &name);
FilterView *prepareViewForDistortionFilter(PanelHost &host);

} // namespace PointCentredPanels

// What the hand-made builders share for the controls they add to a panel.
namespace HandMadePanels {

// The factories' info for a control at `frame` that keeps its distance from the panel's
// top edge when the panel grows (flexible bottom margin).
ControlBlockInfo blockInfo(const QRectF &frame);
// A 13-point label at `frame` in label colour `colorCode`, kept under the top edge.
QLabel *blockLabel(PanelHost &host, const QRectF &frame, const QString &text, qint64 colorCode = 0);
// The width of the filter column's vertical scroller, 0 without a column: controls centred
// in the panel are centred in the column's visible width.
double scrollerWidth(const PanelHost &host);

} // namespace HandMadePanels
