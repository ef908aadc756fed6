#pragma once

#include <QPointer>
#include <QUrl>

#include "model/VideoDropDestination.h"

class LibraryBrowserController;
class VideoCompositionController;
class DocumentWindow;

// Files dropped onto the video view. Only the first file of a drop counts. Into a window
// without clips it becomes the window's medium: the picture of a library item opens the
// item's source, a project file opens as the project, any other movie or sound opens as it
// is, and anything else opens nothing. Into a window with clips it becomes an effect or a
// clip by its kind: a picture an animated picture, a look-up table a table effect, a 3D
// object a 3D-object effect, anything else a clip at the end. Drops onto a window with clips
// are refused while the clip list works or takes no mouse input, and a pipe, a device or a
// socket is refused in either, with an alert saying what it is. Extensions are compared
// ignoring case.
class VideoViewDrops : public VideoDropDestination
{
public:
    VideoViewDrops(DocumentWindow &window, VideoCompositionController *clips, LibraryBrowserController *library);

    Qt::DropAction draggingEntered(const QMimeData *data) override;
    Qt::DropAction draggingUpdated(const QMimeData *) override { return m_dragOperation; }
    bool performDragOperation(const QMimeData *data) override;

private:
    bool hasClips() const;
    void dropIntoEmptyWindow(const QUrl &url);
    bool dropOntoClips(const QUrl &url);

    DocumentWindow &m_window;
    QPointer<VideoCompositionController> m_clips;
    QPointer<LibraryBrowserController> m_library;
    Qt::DropAction m_dragOperation = Qt::IgnoreAction;
};
