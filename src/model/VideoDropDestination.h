#pragma once

#include <Qt>

class QMimeData;

// Where the video view sends files dragged onto it: the view itself knows nothing of what a
// file becomes (a window's first medium or project, an effect, a clip); its owner above it
// answers. Main thread.
class VideoDropDestination
{
public:
    virtual ~VideoDropDestination() = default;

    // The operation a drag entering the view gets (copy, or none to refuse it), and the one
    // each move over it gets afterwards.
    virtual Qt::DropAction draggingEntered(const QMimeData *data) = 0;
    virtual Qt::DropAction draggingUpdated(const QMimeData *data) = 0;
    // The drop itself: whether it was taken.
    virtual bool performDragOperation(const QMimeData *data) = 0;
};
