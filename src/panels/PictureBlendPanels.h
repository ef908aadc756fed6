#pragma once

#include <QRectF>

class FilterView;
class PanelBuilder;

// The panels of the effects that lay a picture of their own over the frame: the compositing
// ("Compositing Filter") and the blend ("Blend Filter"), each a band of 299 points above the
// generic rows with a media well ("Image" or "Mask"), the position pad and the "Blend Mode"
// pop-up started at "Source Over"; and the picture chroma key ("Chroma Key (Image)"), a band
// of 242 points with its well centred in the column's visible width and neither pad nor
// pop-up. Main thread only.
namespace PictureBlendPanels {

// Registers the builder of each of these effects the registry can make for real.
void registerBuilders();

FilterView *prepareViewForCompositingFilter(PanelBuilder &builder);
FilterView *prepareViewForBlendFilter(PanelBuilder &builder);
FilterView *prepareViewForChromaKeyImageFilter(PanelBuilder &builder);

// The band's controls, in the panel's bottom-left coordinates (y up) of a panel `height`
// points high (the band included) and `width` wide, with the column's scroller `scroller`.
struct BandFrames
{
    QRectF removeButton, title, pauseButton, wellLabel, well, padLabel, pad, popUpLabel, popUp;
};
inline constexpr double blendGrowth = 63 + 195 + 41;
inline constexpr double imageKeyGrowth = 201 + 41;
BandFrames blendFrames(double height);
BandFrames imageKeyFrames(double height, double width, double scroller);

} // namespace PictureBlendPanels
