#pragma once

#include <cstdint>

// The work a playback parks until its player item is ready, and its one-shot requests: each
// is raised by the step that cannot finish yet and cleared by the step that completes it
// (the item turning ready, the next pull, the next preview step, the next seek's processing).
enum class PlaybackJob : uint8_t {
    // Parked until the item is ready.
    StartVideoTimer,
    AddPlayerItemOutput,
    LoadDocumentStateData,
    UpdateStaticPixelBuffer,
    CompleteSeekToTime,
    CompleteSeekToPreviousTime,
    UpdateTimeForTimelineView,
    // The timeline's seeks: to the start or the end of its selected clip, or to the trim
    // edge its preview shows.
    CompleteSeekStartFromTimelineView,
    CompleteSeekEndFromTimelineView,
    CompleteSeekStartTemporaryFTV,
    CompleteSeekEndTemporaryFTV,
    // The effect mixing the selected clip is handed that clip's range.
    MixVideoWithCurrentTimeRange,
    // Parked until the frames strip is set up.
    TrimFromDocument,
    // One-shot requests of the frame loop and the preview step.
    UpdateDynamicBuffer,
    ShowWindow,
    UpdateRectForTimeChanging,
    UpdateCompositingRectWhilePlaying,
    // The position slider follows the player at the next seek's processing.
    UpdateVideoSliderFromImageView,
    // Play pressed before the window had a player (its medium still opening): the player
    // plays once it is set up.
    PlayOnceSetUp,
    Count
};
