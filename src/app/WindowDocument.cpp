#include "app/WindowDocument.h"

#include <QWidget>

#include "app/Document.h"
#include "app/GLVideoController.h"
#include "app/WindowAssembly.h"
#include "composition/CompositionRebuild.h"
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

UndoManager *WindowDocument::undoManager() const { return m_window.undoManager(); }

void WindowDocument::bringVideoWindowToFront()
{
    QWidget *view = m_window.outlets().videoView;
    if (!view || !view->window())
        return;
    view->window()->raise();
    view->window()->activateWindow();
}

void WindowDocument::setVolume(float volume) { m_window.assembly().timeControls().setVolume(volume); }

void WindowDocument::updateDocumentComposition() { m_window.assembly().compositionRebuild().updateDocumentComposition(); }

void WindowDocument::previewThumbnails() { m_window.previewThumbnails(); }

void WindowDocument::updateFramesLayerWithTimeRange(const TimeRange &range)
{
    m_window.assembly().compositionRebuild().updateFramesLayerWithTimeRange(range);
}

void WindowDocument::setDocumentTrimTimeRange(const TimeRange &range) { m_window.setDocumentTrimTimeRange(range); }
