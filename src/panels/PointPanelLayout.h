#pragma once

#include <QRectF>
#include <QString>

// Where the hand-made builders of the effects placed on a point (depth of field, zoom blur,
// transform, the live-animation effects, the distortion) put their controls, as pure
// functions of the generic part's height H0, the panel's width W and the filter column's
// scroller width s. Frames are in the panel's bottom-left coordinates, y up.
//
// Each block is laid out from its own bottom (the pad 18 up, or in the distortion panel the
// well 18 up and the pad 46 up at x 231; each label 10 above its control; the title 12
// above the topmost label; the panel's top 12 above the title; "Remove" and "Pause" 22 and
// 42 below the top; each pop-up 10 above what lies below it), and the blocks are stacked:
// the generic rows, the live-animation group, the position group.
namespace PointPanelLayout {

// How much the builders grow the generic panel.
inline constexpr double completeGrowth = 145;     // pad and label under a complete panel
inline constexpr double liveAnimationGrowth = 249; // 63 pop-up group + 145 pad + 41 title
inline constexpr double distortionGrowth = 362;   // 126 pop-ups + 195 well and pad + 41 title

struct PadFrames
{
    QRectF pad, label;
};
// The pad centred in the visible width of the column, 18 up from `bottom`, with its
// "Position" label 10 above it.
PadFrames centredPad(double panelWidth, double scrollerWidth, double bottom = 0);

struct LiveAnimationFrames
{
    QRectF popUp, popUpLabel, pad, padLabel, title, removeButton, pauseButton;
    double height;
};
LiveAnimationFrames liveAnimationFrames(double genericHeight, double panelWidth, double scrollerWidth);

struct DistortionFrames
{
    QRectF livePopUp, livePopUpLabel, distortionPopUp, distortionPopUpLabel, well, pad, padLabel, wellLabel, title,
        removeButton, pauseButton;
    double height;
};
DistortionFrames distortionFrames(double genericHeight);

// The title of a live-animation panel for an effect class ("Effect" for a class the
// builder does not know).
QString animatedPositionTitle(const QString &className);

} // namespace PointPanelLayout
