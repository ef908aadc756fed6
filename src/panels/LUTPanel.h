#pragma once

// Hand-made builder of the user look-up table's panel.
namespace LUTPanel {

// Registers the builder with PanelBuilders for the names it serves.
void registerBuilders();

} // namespace LUTPanel
