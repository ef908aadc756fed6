#include "overlay/DrawingEditor.h"

#include "model/EffectChain.h"
#include "overlay/DrawingPreview.h"
#include "overlay/MouseEventsView.h"
#include "platform/foundation/UndoManager.h"

DrawingEditor::DrawingEditor(EffectChain &chain, DrawingPreview &preview, MouseEventsView &view, UndoManager *undoManager,
                             QObject *parent)
    : QObject(parent), m_chain(chain), m_preview(preview), m_view(&view), m_undoManager(undoManager)
{
    view.setDrawingEditor(this);
}

DrawingEditor::~DrawingEditor()
{
    if (m_view && m_view->drawingEditor() == this)
        m_view->setDrawingEditor(nullptr);
}

QList<PathRecordRef> &DrawingEditor::pathsArray()
{
    return m_chain.pathsArray();
}

QList<MaskRecordRef> &DrawingEditor::masksArray()
{
    return m_chain.masksArray();
}

QList<TrackingRecordRef> &DrawingEditor::trackingArray()
{
    return m_chain.trackingArray();
}

void DrawingEditor::updateMouseEventsDrawingSize()
{
    if (m_view)
        m_view->setDrawingSize(m_preview.currentPreviewSize());
}

void DrawingEditor::mouseEventsRequiresUpdateStaticPixelBuffer()
{
    m_preview.updateStaticPixelBuffer();
}
