/*
 * Collects what an export needs from the window and sets the window's state around the export
 * sheet. exportSource() copies the playback's compositions, formats and sizes, the project's
 * custom settings and the strip selection into one ExportSource. exportSheetDidBegin() and
 * exportSheetDidEnd() form a pair: the first marks the window as working and stops audio metering,
 * the second undoes both, metering with a delay.
 */
#include "app/WindowExport.h"
#include "model/WindowActivity.h"

#include "app/GLVideoController.h"
#include "chain/ChainEditor.h"
#include "composition/ImageBrowserView.h"
#include "composition/SelectionHandleOverlay.h"
#include "composition/VideoCompositionController.h"
#include "timeline/TimelineThumbnails.h"
#include "composition/VideoImage.h"
#include "export/VideoExporter.h"
#include "platform/foundation/AppFolders.h"
#include "platform/foundation/Dispatch.h"
#include "platform/media/AssetTrack.h"
#include "platform/media/MutableAudioMixInputParameters.h"
#include "platform/media/MutableComposition.h"
#include "playback/PlaybackEngine.h"

#include <QPointer>
#include <QWidget>

WindowExport::WindowExport(GLVideoController &controller, std::function<QString()> tempFilesPath,
                           FrameSnapshotWriter::Reveal reveal)
    : m_controller(controller), m_tempFilesPath(std::move(tempFilesPath))
{
    // The exporter receives this object as its window while the constructor is still running, and
    // the export and snapshot helpers both work on the same playback and chain.
    m_exporter = std::make_unique<VideoExporter>(controller.chain(), *this, controller.chainEditor(), controller.playback());
    m_snapshots = std::make_unique<FrameSnapshotWriter>(controller.playback(), controller.chain(),
                                                        [] { return AppFolders::snapshotsPath(); }, std::move(reveal));
}

WindowExport::~WindowExport() = default;

bool WindowExport::canExportMovies() const
{
    // The cheap tests come first; the composition is looked at only with a medium set up and no
    // export running.
    if (!m_controller.player() || m_exporter->isExporting())
        return false;
    const auto &composition = m_controller.playback().played().composition;
    return composition && !composition->tracksWithMediaType(MediaTypeVideo).empty();
}

bool WindowExport::canWriteFrames() const
{
    return m_controller.player();
}

// ---- ExportWindow ---------------------------------------------------------------------------

ExportSource WindowExport::exportSource() const
{
    const PlaybackEngine &playback = m_controller.playback();
    ExportSource source;
    // The asset is filled in only while the controller has one; otherwise the field keeps its
    // default.
    if (m_controller.playerAsset())
        source.playerAsset = playback.played().playerAsset;
    source.currentComposition = playback.played().composition;
    source.currentVideoComposition = playback.played().videoComposition;
    source.currentAudioMix = playback.played().audioMix;
    // An entry without "audioMixParameters" yields an empty reference, which is still appended, so
    // positions here match those in audioTrackIDs.
    for (const QVariant &entry : playback.played().audioTrackIDs)
        source.audioTrackParameters.push_back(entry.toMap()
                                                  .value(QStringLiteral("audioMixParameters"))
                                                  .value<MutableAudioMixInputParametersRef>());
    source.renderSize = m_controller.playback().mediumSizes().render;
    source.maxSavingSize = playback.sizes().maxSavingSize;
    // An empty list leaves the default format of ExportSource in place instead of overwriting it.
    if (!playback.colourSetup().pixelFormatType.isEmpty())
        source.pixelFormatType = playback.colourSetup().pixelFormatType;
    source.colorProperties = playback.colourSetup().colorProperties;
    source.videoBaseColorPrimaries = playback.colourSetup().videoBaseColorPrimaries;
    source.videoBaseTransferFunction = playback.colourSetup().videoBaseTransferFunction;
    source.estimatedDataRate = playback.medium().estimatedDataRate;
    source.mainAudioTrackSampleRate = playback.mainAudioTrackSampleRate();
    source.videoRate = playback.playerState().videoRate;
    source.videoTimeScale = playback.videoTimeScale();
    source.compositionStartTime = playback.compositionStartTime();
    source.previewScaling = playback.sizes().previewScaling;
    source.currentPreviewSize = playback.currentPreviewSize();
    const ProjectSettings &project = m_controller.projectSettings();
    // Frame rate and background colour count only with custom settings switched on, and each is
    // then checked by itself: a rate of 0 is skipped while a valid colour is still taken.
    if (project.preferencesWantsCustomSettings) {
        if (project.preferencesFPS && *project.preferencesFPS > 0)
            source.customFrameRate = *project.preferencesFPS;
        if (project.preferencesColor.isValid())
            source.backgroundColor = project.preferencesColor;
    }
    source.assetURL = m_controller.assetURL();
    source.coreImageContext = playback.previewPipeline().coreImageContext;
    source.stripSelection = stripSelection();
    // The folder is asked for anew at each export; without a callback the path is empty.
    source.tempFilesPath = m_tempFilesPath ? m_tempFilesPath() : QString();
    return source;
}

std::optional<ExportSettings::StripSelection> WindowExport::stripSelection() const
{
    const auto *strip = qobject_cast<const ImageBrowserView *>(m_controller.outlets().imagesView.data());
    const SelectionHandleOverlay *handles = strip ? strip->overlay() : nullptr;
    const VideoCompositionController *clips = m_controller.outlets().videoCompositionController;
    // Handles exist only if the strip does, so testing them covers the strip as well.
    if (!handles || !clips)
        return std::nullopt;
    ExportSettings::StripSelection selection;
    // Width of the whole strip in the same run of columns the handles move over: 12 columns at a
    // pitch of 80 give 960.
    selection.stripWidth = double(strip->numberOfColumns()) * strip->pitch();
    // Both ends are copied as the overlay holds them, with no sorting or clamping here.
    selection.startX = handles->mouseStartPoint.x;
    selection.endX = handles->mouseEndPoint.x;
    const TimelineThumbnails::Table &table = m_controller.assembly().timelineThumbnails().table();
    selection.thumbnailCount = table.imagesArray.size();
    for (const QVariant &count : table.groupsArray)
        selection.groups.append(count.toLongLong());
    // One playing length per clip, in clip order.
    for (const VideoImageRef &clip : clips->videoImages())
        selection.clipSeconds.append(clip->playingLength());
    return selection;
}

void WindowExport::exportSheetDidBegin()
{
    if (QWidget *parade = m_controller.outlets().rgbParadePanel; parade && parade->isVisible())
        parade->close();
    // While this is set, hoverMaySeek() in WindowCompositionPlayer refuses, so moving over the
    // timeline does not seek during the sheet.
    m_controller.assembly().activity().setControllerIsWorking(true);
    m_controller.playback().audioTapSwitches().notifyAudioMetering = false;
}

void WindowExport::exportSheetDidEnd()
{
    m_controller.assembly().activity().setControllerIsWorking(false);
    // Lets the timeline follow the pointer again, whatever the flag was before the sheet opened.
    m_controller.setIgnoreTimelineMouseMoved(false);
    // Metering comes back with the sheet gone, and only while the meter is shown.
    QPointer<GLVideoController> controller(&m_controller);
    // The block runs later on the main thread, when the window may already be closed, hence the
    // guarded pointer. Whether the meter is attached is read at that moment, not when the sheet
    // ends.
    dispatchAsyncMain([controller] {
        if (controller)
            controller->playback().audioTapSwitches().notifyAudioMetering = controller->audioMeteringViewIsAttached();
    });
}

void WindowExport::followTimelinePointer()
{
    m_controller.setIgnoreTimelineMouseMoved(false);
}
