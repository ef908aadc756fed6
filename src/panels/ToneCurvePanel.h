#pragma once

// Hand-made builder of the tone curves' panels (the companion block and the curve control).
namespace ToneCurvePanel {

// Registers the builder with PanelBuilders for the names it serves.
void registerBuilders();

} // namespace ToneCurvePanel
