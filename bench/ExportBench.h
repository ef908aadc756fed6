#pragma once

// What the benches of the export share: a window that an export runs in without a screen or
// sheets, and the window's rendering context as its preview made it, working in the
// source's own Rec. 709.

#include "export/ExportSettings.h"
#include "export/ExportWindow.h"
#include "platform/image/ColorSpace.h"
#include "platform/image/RenderContext.h"
#include "platform/media/MutableComposition.h"
#include "platform/media/MutableVideoComposition.h"
#include "platform/media/MutableVideoCompositionInstruction.h"
#include "platform/media/MutableVideoCompositionLayerInstruction.h"
#include "playback/PlaybackEngine.h"
#include "support/IdlePreview.h"
#include "support/NoFrameSteps.h"

#include <memory>

namespace exportbench {

class Window : public ExportWindow, public NoFrameSteps
{
public:
    ExportSource source;
    // The playback the export pauses: without a medium, it shows nothing.
    IdlePreview noMedium;
    PlaybackEngine playback{{.source = &noMedium, .surface = &noMedium}, nullptr};
    ExportSource exportSource() const override { return source; }
    void exportSheetDidBegin() override {}
    void exportSheetDidEnd() override {}
    void followTimelinePointer() override {}
};

inline std::shared_ptr<RenderContext> rec709Context()
{
    const ExportSettings::ColourTags rec709 = *ExportSettings::colourTags(1);
    return std::make_shared<RenderContext>(
        QVariantMap{{QStringLiteral("kCIContextUseSoftwareRenderer"), false},
                    {QStringLiteral("kCIContextWorkingColorSpace"),
                     QVariant::fromValue(ColorSpace::withTags(rec709.primaries, rec709.transfer, rec709.matrix))}});
}

// The video composition of a main clip on track `trackID` over all of `composition`, at
// `framesPerSecond`.
inline std::shared_ptr<MutableVideoComposition> videoCompositionOf(const MutableComposition &composition,
                                                                   int32_t trackID, const Size &size,
                                                                   int32_t framesPerSecond)
{
    auto layer = MutableVideoCompositionLayerInstruction::videoCompositionLayerInstructionWithAssetTrack(trackID);
    auto instruction = MutableVideoCompositionInstruction::videoCompositionInstruction();
    instruction->setTimeRange(TimeRange::make(MediaTime::zero(), composition.duration()));
    instruction->setLayerInstructions({layer});
    auto videoComposition = MutableVideoComposition::videoComposition();
    videoComposition->setRenderSize(size);
    videoComposition->setFrameDuration(MediaTime::make(1, framesPerSecond));
    videoComposition->setInstructions({instruction});
    return videoComposition;
}

} // namespace exportbench
