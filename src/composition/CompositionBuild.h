#pragma once

#include <QList>
#include <QString>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "composition/GLVideoLayerInstruction.h"
#include "composition/VideoImage.h"
#include "model/CompositionTapState.h"
#include "model/TransitionTables.h"
#include "platform/image/PixelBuffer.h"
#include "platform/media/MutableAudioMixInputParameters.h"
#include "platform/media/MutableComposition.h"

class RenderContext;

// How the player's tap on one audio track is set up: gain (the global volume), whether the
// track holds transition overlaps, and the sample rate (or audio group key) of its sound.
struct AudioTapSettings
{
    double gain = 1.0;
    bool isTransition = false;
    double trackSampleRate = 0;
};

// What the composition build reads of the window: its clips and the facts of its main
// medium, the working pixel format, the compositor needs and the one installed, the global
// volume and the rendering context. `setUpAudioTap` attaches the player's tap to a track's
// parameters and sets its context (may be empty: no taps).
struct CompositionBuildInput
{
    QList<VideoImageRef> clips;
    double mainAudioTrackSampleRate = 44100;
    quint64 mainAudioTrackNumChannels = 0;
    quint64 mainAudioTrackFormatID = 0;
    OSType pixelFormat = kCVPixelFormatType_32BGRA;
    bool needsConversionFromHDRTo8Bit = false;
    bool needsProResCompositor = false;
    QString installedCompositorClass;
    double currentVolume = 1.0;
    std::shared_ptr<RenderContext> layerContext;
    std::function<void(const MutableAudioMixInputParametersRef &, const AudioTapSettings &)> setUpAudioTap;
};

// One audio track of the main composition, in the order of the audio mix's input parameters.
struct AudioTrackEntry
{
    MutableAudioMixInputParametersRef parameters;
    double sampleRate = 0;
    bool trackIsTransition = false;
};

// What a build reads of one clip, copied from it on the main thread, so that a build made on
// another thread reads nothing the window may change meanwhile. `clip` is only named (by the
// transition tables); nothing of it is read through it.
struct ClipBuildFacts
{
    VideoImageRef clip;
    std::shared_ptr<Asset> medium; // the reversed copy while the clip plays reversed and has one
    bool isOffline = false;
    int32_t timeScale = 600;
    double duration = 0, startTime = 0, endTime = 0, scaleFactor = 1;
    double transitionEndDuration = 0, transitionFadeInDuration = 0, transitionFadeOutDuration = 0;
    quint64 transitionType = 0, transitionFadeInType = 0, transitionFadeOutType = 0;
    AffineTransform videoCGAffineTransform;

    static ClipBuildFacts of(const VideoImageRef &clip);
};

// What a build writes on one clip (see VideoImage): written by CompositionBuildResult::adopt.
struct ClipBuildFields
{
    double currentStart = 0;
    double currentDuration = 0;
    double audioSpecificSampleRate = 0;
    TimeRange timeRange = TimeRange::zero();
};

// Everything one build makes. The clips' own fields (currentStart, currentDuration, the
// placement's range, audioSpecificSampleRate) are written on the clips, and the taps set up,
// when the result is adopted on the main thread.
struct CompositionBuildResult
{
    // The built clips, in list order, and the fields the build gives each.
    std::vector<ClipBuildFacts> clips;
    std::vector<ClipBuildFields> clipFields;
    // The tap each audio track's parameters are to have, in the order of `audioTracks`.
    std::vector<AudioTapSettings> audioTaps;

    // The main composition (main, transition and audio group tracks) and the flat one (each
    // clip's main-track part only) whose length is the composition's length.
    MutableCompositionRef composition;
    MutableCompositionRef playerAsset;
    int32_t videoTrackID = 0;
    int32_t audioTrackID = 0;
    // Only when the build made transition tracks.
    std::optional<int32_t> transitionVideoTrackID;
    std::optional<int32_t> transitionAudioTrackID;
    bool atLeastOneTrackWideColor = false;
    std::vector<AudioTrackEntry> audioTracks;
    std::vector<CompositionTapState::ContextRange> contextRanges;
    // The custom compositor class to install; empty: none.
    QString compositorClass;
    // The first instruction's range and layers: the main layer, then the transition layer
    // (which carries the tables) when there are transition tracks.
    TimeRange instructionTimeRange = TimeRange::zero();
    MutableVideoCompositionLayerInstructionRef mainLayerInstruction;
    GLVideoLayerInstructionRef transitionLayerInstruction;
    // Made by every build, empty without transitions and fades.
    TransitionTablesRef tables;
    CompositionTapStateRef tapState;

    // The window's lists in their record forms: {"audioMixParameters", "sampleRate",
    // "trackIsTransition"} per audio track, and {"volumeIsMainTrack", "volumeIsTransitionTrack"}
    // / {"volumeFadeInMainTrack"} / {"volumeFadeOutMainTrack"} per context range.
    QVariantList audioTrackIDs() const;
    QVariantList contextTimeRanges() const;
    std::vector<VideoCompositionLayerInstructionRef> layerInstructions() const;

    // Main thread: writes the clips' fields, sets up each audio track's tap with
    // `setUpAudioTap` and registers the stand-in of the chosen compositor where render/'s are
    // not registered. Once per result.
    void adopt(const std::function<void(const MutableAudioMixInputParametersRef &, const AudioTapSettings &)> &setUpAudioTap);
};

// The composition build: turns the clip list into the main and flat compositions, the audio
// tracks with their taps, the layer instructions, the transition tables and the compositor
// choice, rebuilding everything from the clip fields. Main thread: the build, adopted.
CompositionBuildResult buildComposition(const CompositionBuildInput &input);
// The same build on the clips' facts alone, not adopted: what buildComposition makes, from
// any thread. `input.clips` and `input.setUpAudioTap` are not read; `clips` are taken on the
// main thread (ClipBuildFacts::of).
CompositionBuildResult buildCompositionApart(const CompositionBuildInput &input, std::vector<ClipBuildFacts> clips);

// The clip's audio group key: the main medium's rate for sound like the main medium's (and
// for no sound); otherwise its rate, times its channels / 10 when they differ, plus its
// format code when that differs.
double audioGroupKey(const std::shared_ptr<Asset> &medium, double mainSampleRate, quint64 mainChannels,
                     quint64 mainFormatID);
