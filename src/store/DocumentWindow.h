#pragma once

#include <QByteArray>
#include <QUrl>

// The document window as the subsystems that keep its document see it (the project file and
// the drops onto its video): whether it has a medium, its document's file and save, the
// window's first thumbnail pass a project's load ends with, and what a file dropped onto the
// window opens or adds. The window's assembly answers it; tests fake it.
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

    // A file dropped onto a window with clips becomes an effect: an animated picture or
    // second video, a look-up table, a 3D object.
    virtual void addMenuAnimatedCompositingFilter(const QUrl &url) = 0;
    virtual void addMenuLUTFilter(const QUrl &url) = 0;
    virtual void addMenuObject3DFilter(const QUrl &url) = 0;
    // A window without clips opens the medium at `url` as its first, behind the importing
    // sheet; when its set-up fails the window says why and stays empty. `bookmark`, when not
    // empty, becomes the first clip's (a library item's source).
    virtual void openFirstMediumWithURL(const QUrl &url, const QByteArray &bookmark) = 0;
    // A window without clips opens the project file at `url`: its settings, its medium and
    // then its state. When that fails the window says why and stays as it was.
    virtual void openProjectWithURL(const QUrl &url) = 0;

protected:
    ~DocumentWindow() = default;
};
