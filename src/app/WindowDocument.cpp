#include "app/WindowDocument.h"

#include "app/Document.h"
#include "app/GLVideoController.h"
#include "composition/VideoCompositionController.h"
#include "panels/TimeControls.h"

bool WindowDocument::player() const { return m_window.player(); }

QUrl WindowDocument::projectDocumentURL() const
{
    return m_window.document() ? m_window.document()->fileURL() : m_window.assetURL();
}

void WindowDocument::documentDidSaveToURL(const QUrl &url)
{
    if (m_window.document())
        m_window.document()->didSaveToURL(url);
}

void WindowDocument::previewThumbnails() { m_window.previewThumbnails(); }
