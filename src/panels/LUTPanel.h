#pragma once

#include <QRectF>

// Hand-made builder of the user look-up table's panel: the generic intensity and fade rows
// with the media well block above them.
namespace LUTPanel {

// The block above the generic rows, in the panel's bottom-left coordinates as it is laid
// out at the foot of the grown panel (before it is lifted above the generic rows): the
// well, its caption 10 above it, the effect's name 12 above the caption's top, and
// "Remove" and "Pause" whose bottom edges stand 22 and 42 below the block's top.
struct BlockFrames
{
    QRectF well, caption, name, removeButton, pauseButton;
};
BlockFrames blockFrames();
// The height the block adds to the generic panel.
inline constexpr double blockHeight = 236;

// Registers the builder with PanelBuilders for "LUTFilter".
void registerBuilders();

} // namespace LUTPanel
