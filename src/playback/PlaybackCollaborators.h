#pragma once

class EffectFrameSteps;
class FrameTracking;
class PlaybackWindow;
class PlayerReloadSteps;
class PreviewSource;
class PreviewSurface;

// Whom a playback engine works with: where its pictures come from (its own player's source, or
// a stand-in's), the surface it shows them on, the window that takes its steps in the seeks,
// and, while they live, the chain editor's steps in each frame, the object tracking that takes
// the frames it records and the window's side of a reload. Source, surface and window are
// never null; the others are null while there are none.
struct PlaybackCollaborators
{
    PreviewSource *source = nullptr;
    PreviewSurface *surface = nullptr;
    PlaybackWindow *window = nullptr;
    EffectFrameSteps *frameSteps = nullptr;
    FrameTracking *frameTracking = nullptr;
    PlayerReloadSteps *reload = nullptr;
};
