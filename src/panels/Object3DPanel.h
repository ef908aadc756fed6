#pragma once

#include <QRectF>

class FilterView;
class PanelBuilder;

// The panel of the 3D-object effect ("3D Objects"): the generic rows of its 24 inputs
// under a band of 362 points holding the well of the 3D file, the position pad, the panel's
// title with "Remove" and "Pause", and the "Light Type" and "Blend Mode" pop-ups. A new
// effect starts with an ambient light, laid over the frame ("Source Over").
namespace Object3DPanel {

// 126 for the pop-ups, 195 for the well and the pad, 41 for the title.
inline constexpr double growth = 126 + 195 + 41;

// Where the band's controls stand in a panel of `panelHeight` points (the grown panel), in
// the panel's bottom-left coordinates.
struct Frames
{
    QRectF removeButton, title, pauseButton, wellLabel, padLabel, well, pad, blendLabel, blendPopUp, lightLabel,
        lightPopUp;
};
Frames frames(double panelHeight);

// Registers the builder while the registry holds the real effect.
void registerBuilders();
FilterView *prepareViewForObject3DFilter(PanelBuilder &builder);

} // namespace Object3DPanel
