#pragma once

#include <QList>
#include <QRectF>
#include <QStringList>

#include "model/MaskRecord.h"
#include "platform/media/MediaTime.h"

class FilterView;
class PanelBuilder;

// The hand-made panels of the effects that pass the picture through a mask, each the generic
// rows under a band with a well, the position pad, the title with "Remove" and "Pause", and
// pop-ups. The mask effect's band has the "Mask Image" well, the "Blend Mode" pop-up (the
// effect's compositing menu, "Source Over" chosen) and the "Custom Masks" pop-up ("No mask",
// then the window's masks by name, in order); the masked variable blur's the "Image" well and
// the "Mask", "Gradient" and "Live Animation" pop-ups, each at its first item.
namespace MaskPanels {

// The band's height above the generic rows.
inline constexpr double maskFilterGrowth = 126 + 195 + 41;

// The band's controls in the grown panel's coordinates (origin bottom-left), for a panel
// of `panelHeight` points after growing.
struct MaskFilterFrames
{
    QRectF removeButton, title, pauseButton, wellLabel, padLabel, well, pad, blendLabel, blendPopUp, masksLabel,
        masksPopUp;
};
MaskFilterFrames maskFilterFrames(double panelHeight);

inline constexpr double maskedVariableBlurGrowth = 189 + 195 + 41;

struct MaskedVariableBlurFrames
{
    QRectF removeButton, title, pauseButton, wellLabel, padLabel, well, pad, maskLabel, maskPopUp, gradientLabel,
        gradientPopUp, liveLabel, livePopUp;
};
MaskedVariableBlurFrames maskedVariableBlurFrames(double panelHeight);

// The items of the "Masks" menu: "No mask", then each record's name in order.
QStringList masksMenu(const QList<MaskRecordRef> &masks);

// A new effect's current time: the player's time plus the composition's start, at `scale`.
MediaTime effectTime(double playerSeconds, double compositionStartSeconds, int32_t scale);

// Registers the builders of "MaskFilter" and "MaskedVariableBlurFilter", each when the
// registry holds the real effect.
void registerBuilders();
FilterView *prepareViewForMaskFilter(PanelBuilder &builder);
FilterView *prepareViewForMaskedVariableBlurFilter(PanelBuilder &builder);

} // namespace MaskPanels
