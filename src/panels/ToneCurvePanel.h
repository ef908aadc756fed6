#pragma once

class FilterView;
class PanelBuilder;

// Hand-made builder of the tone curves' panels (the companion block and the curve control).
namespace ToneCurvePanel {

// Registers the builder with PanelBuilders for the names it serves.
void registerBuilders();

// The four builders (the front's operations of the same names forward here).
FilterView *prepareViewForToneCurveFilter(PanelBuilder &builder);
FilterView *prepareViewForToneCurveChannelRed(PanelBuilder &builder);
FilterView *prepareViewForToneCurveChannelGreen(PanelBuilder &builder);
FilterView *prepareViewForToneCurveChannelBlue(PanelBuilder &builder);

} // namespace ToneCurvePanel
