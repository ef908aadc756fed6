/*
 * Forwards project file and drop requests to the window: saving and opening go to its document,
 * dropped filters to its chain editor. A window may have no document, in which case saves and
 * opens are silently ignored, while the filter calls go through regardless.
 */
#include "app/WindowDocument.h"

#include "app/Document.h"
#include "app/GLVideoController.h"
#include "chain/ChainEditor.h"
#include "composition/VideoCompositionController.h"

bool WindowDocument::player() const { return m_window.player(); }

QUrl WindowDocument::projectDocumentURL() const
{
    // Without a document the URL of the window's asset stands in, so the result need not be a
    // project file.
    return m_window.document() ? m_window.document()->fileURL() : m_window.assetURL();
}

void WindowDocument::documentDidSaveToURL(const QUrl &url)
{
    if (m_window.document())
        m_window.document()->didSaveToURL(url);
}

void WindowDocument::previewThumbnails() { m_window.previewThumbnails(); }

void WindowDocument::addMenuAnimatedCompositingFilter(const QUrl &url)
{
    m_window.chainEditor().addMenuAnimatedCompositingFilter(url);
}

void WindowDocument::addMenuLUTFilter(const QUrl &url) { m_window.chainEditor().addMenuLUTFilter(url); }

void WindowDocument::addMenuObject3DFilter(const QUrl &url) { m_window.chainEditor().addMenuObject3DFilter(url); }

void WindowDocument::openFirstMediumWithURL(const QUrl &url, const QByteArray &bookmark)
{
    if (m_window.document())
        m_window.document()->addVideoToCompositionWithURL(url, bookmark);
}

void WindowDocument::openProjectWithURL(const QUrl &url)
{
    if (m_window.document())
        m_window.document()->openDroppedProjectWithURL(url);
}
