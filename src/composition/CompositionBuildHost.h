#pragma once

#include <QList>
#include <QVariantList>

#include <memory>

#include "model/CompositionTapState.h"
#include "platform/image/PixelBuffer.h"

struct AudioTapSettings;
class MutableAudioMix;
class MutableAudioMixInputParameters;
class MutableComposition;
class MutableVideoComposition;
class RenderContext;
class VideoCompositionController;

// What the composition build asks of the window's playback, which keeps the compositions
// it plays: the facts of the main medium and of the set-up the build reads, the places the
// build's results are kept in, and the player taps (the audio subsystem's). The window
// implements it above this layer; tests fake it. Main thread.
class CompositionBuildHost
{
public:
    virtual ~CompositionBuildHost();

    // The window's clip list (null without one) and the video composition the player plays
    // (null before the player is set up): without either there is nothing to build.
    virtual VideoCompositionController *videoCompositionController() const = 0;
    virtual std::shared_ptr<MutableVideoComposition> currentVideoComposition() const = 0;

    // The main medium's sound, the working pixel formats (the first is built for), the
    // compositor needs, the global volume and the rendering context of the layers.
    virtual double mainAudioTrackSampleRate() const = 0;
    virtual quint64 mainAudioTrackNumChannels() const = 0;
    virtual quint64 mainAudioTrackFormatID() const = 0;
    virtual QList<OSType> pixelFormatType() const = 0;
    virtual bool needsConversionFromHDRTo8Bit() const = 0;
    virtual bool needsProResCompositor() const = 0;
    virtual double currentVolume() const = 0;
    virtual std::shared_ptr<RenderContext> coreImageContext() const = 0;

    // Attaches the player's tap to a track's parameters (unless they have one) and sets it
    // for the build.
    virtual void setUpAudioTap(const std::shared_ptr<MutableAudioMixInputParameters> &parameters,
                               const AudioTapSettings &tap) = 0;
    // The taps read the new build (ranges and clips), with the muted clips at their new ranges.
    virtual void publishTapBuild(const CompositionTapStateRef &state) = 0;

    // Where the build's results are kept.
    virtual void setVideoTrackID(int32_t trackID) = 0;
    virtual void setAudioTrackID(int32_t trackID) = 0;
    virtual void setTransitionVideoTrackID(int32_t trackID) = 0;
    virtual void setTransitionAudioTrackID(int32_t trackID) = 0;
    virtual void setAtLeastOneTrackWideColor(bool wideColor) = 0;
    virtual void setAudioTrackIDs(const QVariantList &entries) = 0;
    virtual void setContextTimeRanges(const QVariantList &ranges) = 0;
    // The audio mix the player plays (null before the first build) and its replacement.
    virtual std::shared_ptr<MutableAudioMix> currentAudioMix() const = 0;
    virtual void setCurrentAudioMix(const std::shared_ptr<MutableAudioMix> &mix) = 0;
    virtual void setCurrentComposition(const std::shared_ptr<MutableComposition> &composition) = 0;
    virtual void setPlayerAsset(const std::shared_ptr<MutableComposition> &asset) = 0;
};
