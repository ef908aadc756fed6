#pragma once

#include <QRectF>

class FilterView;
class PanelBuilder;

// The panels of the three audio effects. Their picture passes through, so besides the
// generic rows of their inputs (no generic fade fields) a panel gives its effect the window's
// playback context, with which the effect lays its track, and resets the values the effect
// last applied to its inputs' defaults, so that nothing is applied until an input moves.
// The music panel adds the trim fields, the duration label, the audio well and its own
// title and buttons above the generic rows; the soundtrack and equaliser panels are complete
// generic panels and have their effect lay its track at once. Main thread only.
namespace AudioPanels {

// Registers the builder of each audio effect the registry holds for real: an effect still to
// come keeps its placeholder and stays out of the menus.
void registerBuilders();

FilterView *prepareViewForMusicFilter(PanelBuilder &builder);
FilterView *prepareViewForOmbrelAudioFilter(PanelBuilder &builder);
FilterView *prepareViewForOmbrelAudioEQFilter(PanelBuilder &builder);

// The frames of the music panel's own views (origin bottom-left) for a generic part of
// height `h0`, a panel `width` wide and a column scroller `scroller` wide.
struct MusicFrames
{
    QRectF trimStart, startCaption, trimEnd, endCaption, durationCaption, durationLabel, well, wellCaption, title,
        removeButton, pauseButton;
};
MusicFrames musicFrames(double h0, double width, double scroller);
// How much the music panel grows above its generic rows: the trim row, the well with its
// caption, the title and buttons.
constexpr double musicPanelGrowth = 55 + 195 + 41;

} // namespace AudioPanels
