#pragma once

#include <memory>

#include "platform/image/Geometry.h"
#include "platform/image/PixelBuffer.h"

class Detector;
struct PlayedComposition;
struct PlayerState;
struct PreviewSizes;

// The window's playback as the panels' builder sets a new effect up on it, beyond the
// window's clock: the player and the composition it plays (with its audio mix and asset),
// which the media-carrying effects put their tracks into and take their length from; the
// preview's size and scaling, which the drawn and placed effects lay their handles out by;
// the held frame a look's preview starts from; and the face detector the face effects
// share. The playback engine answers it itself. Main thread only.
class PanelPlayback
{
public:
    // The player and where it stands (see PlayerState).
    virtual const PlayerState &playerState() const = 0;
    // The composition played, its audio mix and the player's asset (see PlayedComposition).
    virtual const PlayedComposition &played() const = 0;
    // The preview's sizes and its scaling against the saved picture (see PreviewSizes), and
    // the size of the frames it renders.
    virtual const PreviewSizes &sizes() const = 0;
    virtual Size currentPreviewSize() const = 0;
    // The held frame as the player delivered it; null before any.
    virtual const PixelBufferRef &originalPixelBuffer() const = 0;
    // The window's face detector, made when it has none.
    virtual std::shared_ptr<Detector> coreImageDetector() = 0;

protected:
    ~PanelPlayback() = default;
};
