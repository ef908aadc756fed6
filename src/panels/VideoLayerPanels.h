#pragma once

class FilterView;
class PanelBuilder;

// The panels of the layer effects that carry a second medium: the animated compositing
// ("Animated Composition") and the second-video key ("Chroma Key (Video)"). One procedure
// builds both: the generic rows of the effect's inputs, and above them a media block (media
// well, position pad, trim fields and duration label, with "Remove" and "Pause") and one
// pop-up row per menu of the effect; the key has no "Clip" row and keeps its fade fields.
// The effect is set up from the window's player, composition and drawing layer as it is
// made. Main thread only.
namespace VideoLayerPanels {

// Registers the builder of each of the two effects the registry holds for real, and the
// effects' player panels.
void registerBuilders();

FilterView *prepareViewForAnimationFilter(PanelBuilder &builder);
FilterView *prepareViewForChromaKeyVideoFilter(PanelBuilder &builder);

} // namespace VideoLayerPanels
