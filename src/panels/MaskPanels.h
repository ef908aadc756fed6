#pragma once

#include <QList>
#include <QRectF>
#include <QStringList>

#include "model/MaskRecord.h"
#include "platform/media/MediaTime.h"

class FilterView;
class PanelHost;

// The hand-made panel of the mask effect: the generic rows under a band with the "Mask
// Image" well, the position pad, the title with "Remove" and "Pause", the "Blend Mode"
// pop-up (the effect's compositing menu, "Source Over" chosen) and the "Custom Masks"
// pop-up ("No mask", then the window's masks by name, in order).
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

// The items of the "Masks" menu: "No mask", then each record's name in order.
QStringList masksMenu(const QList<MaskRecordRef> &masks);

// A new effect's current time: the player's time plus the composition's start, at `scale`.
MediaTime effectTime(double playerSeconds, double compositionStartSeconds, int32_t scale);

// Registers the builder for "MaskFilter" when the registry holds the real effect.
void registerBuilders();
FilterView *prepareViewForMaskFilter(PanelHost &host);

} // namespace MaskPanels
