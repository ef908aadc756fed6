#pragma once

#include <cstddef>

// The commands of a clip that the clip menus (the strip's and the timeline's) and the
// timeline's buttons send to the clip list: each runs on the clip the menu was opened on.
// The list keeps one member per command in a table indexed by this value.
enum class ClipCommand {
    AddSimpleCutVideo,
    AddSplitVideo,
    AddAccurateCutVideo,
    ShowTrimPopover,
    ShowSpeedPopover,
    ShowTransitionPopover,
    PopoverFadeIn,
    PopoverFadeOut,
    AddDuplicateVideo,
    AddDuplicateVideoWithCurrentTrim,
    InvertVideo,
    RemoveVideo,
    RemoveAndReplaceEmptyVideo,
    GoToSelectedStartTime,
    GoToSelectedEndTime,
    GoToTransitionStart,
};

inline constexpr std::size_t ClipCommandCount = std::size_t(ClipCommand::GoToTransitionStart) + 1;
