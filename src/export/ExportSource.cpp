/*
 * Gathers what the size estimate needs from the export's source; without a composition, the rate
 * and duration keep their zero defaults.
 */
#include "export/ExportSource.h"

#include "platform/media/AssetTrack.h"
#include "platform/media/MutableComposition.h"

ExportSettings::EstimateFacts ExportSource::estimateFacts() const
{
    ExportSettings::EstimateFacts facts;
    facts.hasComposition = bool(currentComposition);
    if (currentComposition) {
        const auto video = currentComposition->tracksWithMediaType(MediaTypeVideo);
        // Only the first video track counts; a rate of 0 makes the pixel-based budgets 0.
        facts.nominalFrameRate = video.empty() ? 0.0f : video.front()->nominalFrameRate();
        facts.durationSeconds = currentComposition->duration().seconds();
    }
    facts.renderSize = renderSize;
    facts.maxSavingSize = maxSavingSize;
    facts.estimatedDataRate = estimatedDataRate;
    return facts;
}
