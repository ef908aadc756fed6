#pragma once

class FilterView;
class PanelHost;

// Hand-made builder of the tone curves' panels (the companion block and the curve control).
namespace ToneCurvePanel {

// Registers the builder with PanelBuilders for the names it serves.
void registerBuilders();

// The four builders (the front's operations of the same names forward here).
FilterView *prepareViewForToneCurveFilter(PanelHost &host);
FilterView *prepareViewForToneCurveChannelRed(PanelHost &host);
FilterView *prepareViewForToneCurveChannelGreen(PanelHost &host);
FilterView *prepareViewForToneCurveChannelBlue(PanelHost &host);

} // namespace ToneCurvePanel
