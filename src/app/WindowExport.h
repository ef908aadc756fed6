#pragma once

#include "export/ExportWindow.h"
#include "export/FrameSnapshotWriter.h"

#include <QSize>
#include <QString>

#include <functional>
#include <memory>

class GLVideoController;
class VideoExporter;

// What a document window writes out: its movie exports and the stills of its shown frame.
// It owns the window's VideoExporter and FrameSnapshotWriter and answers for the window
// towards them, reading the playback, the chain and the frames strip the window's
// controller holds. The document's export and frame commands reach the work here.
// Main thread.
class WindowExport : public ExportWindow
{
public:
    // `tempFilesPath` gives the window's own "Temp Files" folder; `reveal` shows a file in the
    // file manager.
    WindowExport(GLVideoController &controller, std::function<QString()> tempFilesPath,
                 FrameSnapshotWriter::Reveal reveal);
    ~WindowExport() override;

    VideoExporter &exporter() { return *m_exporter; }
    const VideoExporter &exporter() const { return *m_exporter; }
    FrameSnapshotWriter &snapshots() { return *m_snapshots; }

    // A movie can be exported: the window's medium is set up, its composition has a video
    // track and no export runs.
    bool canExportMovies() const;
    // The shown frame can be written: the window's medium is set up.
    bool canWriteFrames() const;
    // The custom export size last typed in the window's save panel (0 × 0: none yet).
    QSize customSize() const { return m_customSize; }
    void setCustomSize(const QSize &size) { m_customSize = size; }

    // ---- ExportWindow ---------------------------------------------------------------------
    ExportSource exportSource() const override;
    void exportSheetDidBegin() override;
    void exportSheetDidEnd() override;
    void followTimelinePointer() override;

private:
    // The frames strip's selection handles over its thumbnails; none without a strip.
    std::optional<ExportSettings::StripSelection> stripSelection() const;

    GLVideoController &m_controller;
    std::function<QString()> m_tempFilesPath;
    std::unique_ptr<VideoExporter> m_exporter;
    std::unique_ptr<FrameSnapshotWriter> m_snapshots;
    QSize m_customSize{0, 0};
};
