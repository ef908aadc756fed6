#include "overlay/DrawingEditor.h"

#include <QLineEdit>

#include "controls/Popover.h"
#include "model/EffectChain.h"
#include "overlay/DrawingPreview.h"
#include "overlay/MouseEventsView.h"
#include "platform/foundation/UndoManager.h"

DrawingEditor::DrawingEditor(EffectChain &chain, DrawingPreview &preview, MouseEventsView &view, UndoManager *undoManager,
                             VisionRequests &vision, QObject *parent)
    : QObject(parent), m_chain(chain), m_preview(preview), m_view(&view), m_undoManager(undoManager),
      m_tracking(chain, preview, view, vision)
{
    view.setDrawingEditor(this);
}

DrawingEditor::DrawingEditor(EffectChain &chain, DrawingPreview &preview, MouseEventsView &view, UndoManager *undoManager,
                             QObject *parent)
    : DrawingEditor(chain, preview, view, undoManager, VisionRequests::platformRequests(), parent)
{
}

DrawingEditor::~DrawingEditor()
{
    if (m_view && m_view->drawingEditor() == this)
        m_view->setDrawingEditor(nullptr);
}

void DrawingEditor::setControls(const DrawingControls &controls)
{
    m_controls = controls;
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
