#pragma once

#include "export/ExportSettings.h"

#include "platform/image/Geometry.h"
#include "platform/image/PixelBuffer.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <vector>

class Asset;
class AudioMixInputParameters;
class MutableAudioMix;
class MutableComposition;
class MutableVideoComposition;
class RenderContext;

// What an export reads of its window, taken once when it starts (and by the save panel for
// its estimate): the composition with its video composition and audio mix, the facts of
// the working video, the speed and the project's settings. The composition objects are the
// window's own; an export reads them and changes none of them.
struct ExportSource
{
    // The player's composition; no export without it.
    std::shared_ptr<Asset> playerAsset;
    std::shared_ptr<MutableComposition> currentComposition;
    std::shared_ptr<MutableVideoComposition> currentVideoComposition;
    std::shared_ptr<MutableAudioMix> currentAudioMix;
    // The audio-mix parameters of each of the composition's audio tracks (their player
    // taps), in the order of the window's audio track entries.
    std::vector<std::shared_ptr<AudioMixInputParameters>> audioTrackParameters;

    Size renderSize;
    Size maxSavingSize{7680, 4320};
    // The working pixel formats; the first is the one the frames are drawn in.
    QList<OSType> pixelFormatType{kCVPixelFormatType_32BGRA};
    std::optional<QVariantMap> colorProperties;
    QString videoBaseColorPrimaries;
    QString videoBaseTransferFunction;
    double estimatedDataRate = 0;
    double mainAudioTrackSampleRate = 44100;

    double videoRate = 1.0;
    int32_t videoTimeScale = 600;
    double compositionStartTime = 0;
    double previewScaling = 1.0;
    Size currentPreviewSize;
    // The project's frame rate and background colour when it asks for its own settings.
    std::optional<double> customFrameRate;
    std::optional<QColor> backgroundColor;

    // The document's main medium: never a destination, and the proposed names come from it.
    QUrl assetURL;
    // The window's rendering context (made by the export when the window has none yet).
    std::shared_ptr<RenderContext> coreImageContext;
    // The frames strip's selection, for an export of the selected range.
    std::optional<ExportSettings::StripSelection> stripSelection;
    // The window's own "Temp Files" folder, emptied after every export.
    QString tempFilesPath;

    // What the estimate reads of it.
    ExportSettings::EstimateFacts estimateFacts() const;
};
