#pragma once

// Hand-made builder of the look packs' panels (the companion block and the look strip).
namespace LookPackPanel {

// Registers the builder with PanelBuilders for the names it serves.
void registerBuilders();

} // namespace LookPackPanel
