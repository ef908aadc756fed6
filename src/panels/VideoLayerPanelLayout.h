#pragma once

#include <QList>
#include <QRectF>
#include <QString>

// Where the panel of a layer effect carrying a second medium puts its controls: a media block
// at the top (heading with "Remove" and "Pause", the media well and the position pad with
// their captions, the trim fields and the duration label between them), a block of menu
// rows under it ("Blend Mode", "Clip" for the animated compositing only, "Starting
// Animation", "Live Animation", "Ending Animation"), and the generic rows of the effect's
// inputs below both. Frames are in the panel's coordinates, origin bottom-left, y up, for a
// panel of the given height; the sizes are points.
namespace VideoLayerPanelLayout {

// The media block's height, and a menu row's.
inline constexpr double mediaBlockHeight = 291;
inline constexpr double menuRowHeight = 63;

// How much the panel grows over the generic builder's height: 606 with the clip row, 543
// without.
double growth(bool clipRow);

struct MenuRow
{
    QString caption;
    QRectF captionFrame;
    QRectF popUpFrame;
};

struct Frames
{
    QRectF heading, removeButton, pauseButton;
    QRectF wellCaption, well, padCaption, pad;
    QRectF startCaption, durationCaption, endCaption;
    QRectF trimStart, durationLabel, trimEnd;
    QList<MenuRow> rows; // from the top
};

Frames frames(double panelHeight, bool clipRow);

} // namespace VideoLayerPanelLayout
