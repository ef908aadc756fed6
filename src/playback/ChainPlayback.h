#pragma once

#include <memory>

#include "model/PlaybackJob.h"
#include "platform/image/Geometry.h"

class Detector;
class Filter;
struct PlayerState;
struct PreviewSizes;

// The window's playback as the chain's editor works on it, beyond the window's clock: the
// player's exact time (for the keyframes), the preview's size and scaling (for the placed
// effects' rectangles and the vectors a panel edits), the player's reload after an edit that
// changes the media, a fresh audio mix for a new soundtrack, the face detector it lets go of
// with the last face effect, and the clip mix it raises and clears. The playback engine
// answers it itself. Main thread only.
class ChainPlayback
{
public:
    // The player and where it stands (see PlayerState).
    virtual const PlayerState &playerState() const = 0;
    // The preview's sizes and its scaling against the saved picture (see PreviewSizes), and
    // the size of the frames it renders.
    virtual const PreviewSizes &sizes() const = 0;
    virtual Size currentPreviewSize() const = 0;
    // The player's reload after a change of the composition or of a media-carrying effect
    // (`filter`; null: every one), resuming at `startTime`.
    virtual void reloadPlayerViewWithStartTime(double startTime, Filter *filter, bool modifiedComposition) = 0;
    // Gives the player's item a new mix of the current mix's inputs.
    virtual void renewPlayerAudioMix() = 0;
    // The window's face detector, which a face effect takes when it is added (null: none; the
    // next face effect makes one).
    virtual void setDetector(std::shared_ptr<Detector> detector) = 0;
    // Raises or clears a job of the playback (the clip mix's among them).
    virtual void setPending(PlaybackJob job, bool pending = true) = 0;

protected:
    ~ChainPlayback() = default;
};
