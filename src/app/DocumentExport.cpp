// The document's export commands: the export save panel for the whole composition or the
// range selected on the frames strip. The export itself is the window's WindowExport.
#include "app/Document.h"

#include "app/AppDelegate.h"
#include "app/ExportSavePanel.h"
#include "app/GLVideoController.h"
#include "app/WindowExport.h"
#include "export/VideoExporter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/AssetWriter.h"
#include "playback/PlaybackEngine.h"

#include <QFileInfo>
#include <QLineEdit>

// Collects what the save panel needs from the player, the exporter and the application's
// preferences, then shows the panel and returns at once. The rest happens in the two signal
// handlers: one hands the request to the exporter, the other clears the range choice and lets the
// timeline follow the mouse again.
void Document::exportDocumentAs()
{
    GLVideoController *c = m_videoController;
    if (!c->player() || !m_export)
        return;
    if (c->playback().isPlaying())
        c->playback().pausePlayer();
    if (QWidget *parade = c->outlets().rgbParadePanel; parade && parade->isVisible())
        parade->close();

    ExportSavePanel::Setup setup;
    setup.videoRate = c->playback().playerState().videoRate;
    setup.assetURL = c->assetURL();
    const QList<OSType> &formats = c->playback().colourSetup().pixelFormatType;
    // Only the first playback pixel format counts; with none configured the panel is given 32-bit
    // BGRA.
    setup.workingPixelFormat = formats.isEmpty() ? kCVPixelFormatType_32BGRA : formats.first();
    setup.availableCodecs = AssetWriter::availableVideoCodecs();
    // Without a delegate the setup keeps its own default preferences and folder.
    if (const AppDelegate *delegate = AppDelegate::applicationDelegate()) {
        setup.preferences = {delegate->outputVideoFormat(), delegate->videoQuality(), delegate->outputVideoSize(),
                             delegate->audioQuality(), delegate->outputColorSpace()};
        setup.folder = delegate->lastExportFolder();
    }
    setup.customWidth = unsigned(m_export->customSize().width());
    setup.customHeight = unsigned(m_export->customSize().height());

    auto *panel = new ExportSavePanel(m_export->exporter(), setup, this);
    panel->setWindowModality(Qt::WindowModal);
    // Each command builds a new panel that is deleted on closing, so whatever must last is copied
    // out by the handlers.
    panel->setAttribute(Qt::WA_DeleteOnClose);
    m_currentSavePanel = panel;
    WindowExport *work = m_export.get();
    // The typed size is kept only when custom size is the chosen output; text that is not a whole
    // number reads as 0.
    const auto keepCustomSize = [work, panel] {
        if (work->exporter().settings().assetWriterOutputSizeType == ExportSettings::CustomSize)
            work->setCustomSize(QSize(panel->exportWTextField->text().toInt(), panel->exportHTextField->text().toInt()));
    };
    // The next panel opens on the folder this one closes on: the chosen file's, or the one
    // shown when it was cancelled.
    const auto keepFolder = [](const QString &folder) {
        if (AppDelegate *delegate = AppDelegate::applicationDelegate(); delegate && !folder.isEmpty())
            delegate->setLastExportFolder(folder);
    };
    connect(panel, &ExportSavePanel::exportRequested, this, [this, work, keepCustomSize, keepFolder](const QVariantList &request) {
        keepCustomSize();
        // An empty request and a URL that is not a local file both give an empty path, so the
        // remembered folder stays as it was; /videos/out.mov gives /videos.
        if (const QString chosen = request.value(0).toUrl().toLocalFile(); !chosen.isEmpty())
            keepFolder(QFileInfo(chosen).absolutePath());
        // The export starts once the panel has gone.
        RunLoop::performAfterDelay(this, QStringLiteral("saveVideoToURL"),
                                   [work, request] { work->exporter().saveVideoToURL(request); }, 0.0);
    });
    connect(panel, &ExportSavePanel::cancelled, this, [c, work, panel, keepCustomSize, keepFolder] {
        keepCustomSize();
        keepFolder(panel->directory().absolutePath());
        // Cleared so that a later export of the whole composition is not held to the selected
        // range.
        work->exporter().settings().saveWithCurrentTimeRange = false;
        c->setIgnoreTimelineMouseMoved(false);
    });
    c->setIgnoreTimelineMouseMoved(true);
    panel->open();
}

void Document::saveDocumentWithCurrentTimeRange()
{
    // Checked before the flag is set: exportDocumentAs() returns on the same conditions, and no
    // panel would then be there to clear it.
    if (!m_videoController->player() || !m_export)
        return;
    m_export->exporter().settings().saveWithCurrentTimeRange = true;
    exportDocumentAs();
}
