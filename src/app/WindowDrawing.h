#pragma once

#include <QPointer>

#include <memory>

#include "overlay/DrawingPreview.h"

class DrawingEditor;
class DrawingTools;
class GLVideoController;
class MouseEventsView;
class QWidget;
class UndoManager;

// The drawing over a document window's video, put together: the drawing editor over the
// window's chain, undo and playback (which it sees through DrawingPreview, answered here
// from the window's PlaybackEngine and display surface), the tools' controls in the bar
// `toolsBar` from `x`, and the object tracking handed to the playback so that it takes the
// frames while it records. Made once the window's views exist; main thread.
class WindowDrawing : public DrawingPreview
{
public:
    WindowDrawing(GLVideoController &controller, UndoManager *undoManager, QWidget *toolsBar, int x);
    ~WindowDrawing() override;

    DrawingEditor *editor() const { return m_editor.get(); }
    DrawingTools *tools() const { return m_tools.get(); }

    // ---- DrawingPreview -------------------------------------------------------------------
    bool hasPlayer() const override;
    MediaTime playerCurrentTime() const override;
    void play() override;
    double duration() const override;
    bool forceOriginalImage() const override;
    void setForceOriginalImage(bool force) override;
    Size currentPreviewSize() const override;
    void updateStaticPixelBuffer() override;
    PixelBufferRef originalPixelBuffer() const override;
    bool isReadyForMoreMediaData() const override;
    void showUnfilteredPixelBuffer(const PixelBufferRef &buffer, const MediaTime &time) override;
    void updateDynamicPixelBuffer() override;

private:
    QPointer<GLVideoController> m_controller;
    std::unique_ptr<DrawingEditor> m_editor;
    std::unique_ptr<DrawingTools> m_tools;
};
