#pragma once

#include <QPointer>

#include <memory>

class DrawingEditor;
class DrawingTools;
class GLVideoController;
class QWidget;
class UndoManager;

// The drawing over a document window's video, put together: the drawing editor over the
// window's chain, undo and playback (the PlaybackEngine is its DrawingPreview and its
// clock), the tools' controls in the bar `toolsBar` from `x`, and the object tracking
// handed to the playback so that it takes the frames while it records. Made once the window's views exist; main thread.
class WindowDrawing
{
public:
    WindowDrawing(GLVideoController &controller, UndoManager *undoManager, QWidget *toolsBar, int x);
    ~WindowDrawing();

    DrawingEditor *editor() const { return m_editor.get(); }
    DrawingTools *tools() const { return m_tools.get(); }

private:
    QPointer<GLVideoController> m_controller;
    std::unique_ptr<DrawingEditor> m_editor;
    std::unique_ptr<DrawingTools> m_tools;
};
