#pragma once

#include "platform/image/PixelBuffer.h"
#include "platform/media/MediaTime.h"

// What the frame loop and the preview step ask of the player and of its item's video
// output: whether there is a picture to pull and the picture itself. The window's
// controller answers from its player; a test answers from a script.
class PreviewSource
{
public:
    virtual ~PreviewSource() = default;

    // The player's current item is ready to play, its current time in seconds, and
    // whether it plays (a rate other than 0).
    virtual bool playerItemIsReadyToPlay() const = 0;
    virtual double playerCurrentTime() const = 0;
    virtual bool isPlaying() const = 0;

    // The output's pull interface.
    virtual bool outputHasNewPixelBufferForItemTime(const MediaTime &time) = 0;
    virtual PixelBufferRef outputCopyPixelBufferForItemTime(const MediaTime &time) = 0;
    virtual void outputRequestNotificationOfMediaDataChange(double advanceInterval) = 0;
};
