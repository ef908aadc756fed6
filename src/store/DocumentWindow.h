#pragma once

#include <QUrl>

// The document window as the project file that keeps its document sees it: whether it has a
// medium, its document's file and save, and the window's first thumbnail pass a project's
// load ends with. The window's assembly answers it; tests fake it.
class DocumentWindow
{
public:
    // Whether there is a player (a medium set up).
    virtual bool player() const = 0;

    // The document's file, or the main medium's when the window has no document.
    virtual QUrl projectDocumentURL() const = 0;
    // The file written at `url` becomes the document's (nothing without a document).
    virtual void documentDidSaveToURL(const QUrl &url) = 0;

    // The window's first thumbnail pass.
    virtual void previewThumbnails() = 0;

protected:
    ~DocumentWindow() = default;
};
