#pragma once

#include "platform/media/MediaTime.h"

#include <QUrl>

#include <cstdint>

// What a music effect keeps of its tap while an export reads the composition: the tap's
// state as it was before the export (the export starts the tap from a clean state and
// may play it at another speed), and the rendered music file with the track that plays
// it in the export's composition. A plain record.
struct MusicFilterParameters
{
    MediaTime currentTime = MediaTime::invalid();
    double contextSampleCount = 0.0;
    double audioScaleFactor = 1.0;
    double contextTrackDurationRatio = 0.0;
    double contextTrackStartTime = 0.0;
    double contextTrackEndTime = 0.0;
    double contextFadeInDuration = 0.0;
    double contextFadeOutDuration = 0.0;
    bool contextPitchEnabled = false;
    bool contextReverbEnabled = false;
    bool contextLowShelfEnabled = false;
    bool contextBandPassEnabled = false;
    // The rendered music's track in the export's composition; −1 when none.
    int32_t temporaryTrackID = -1;
    // The rendered music file; empty when none. Deleted when the effect is restored.
    QUrl temporaryAssetURL;
};
