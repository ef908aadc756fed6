/*
 * Ties a window's drawing tools together: construction registers the editor with the video view,
 * and setControls then routes the naming popovers and name fields to the handlers that name
 * records. The editor stores no records itself; its list accessors hand out the chain's own lists.
 * Size and redraw requests pass between the preview and the view.
 */
#include "overlay/DrawingEditor.h"

#include <QLineEdit>

#include "controls/Popover.h"
#include "model/EffectChain.h"
#include "playback/DrawingPreview.h"
#include "overlay/MouseEventsView.h"
#include "platform/foundation/UndoManager.h"

// Chain, preview and clock are kept as references and must outlive the editor; the view is held
// weakly and may go first.
DrawingEditor::DrawingEditor(EffectChain &chain, DrawingPreview &preview, PlaybackClock &clock, MouseEventsView &view,
                             UndoManager *undoManager, VisionRequests &vision, QObject *parent)
    : QObject(parent), m_chain(chain), m_preview(preview), m_clock(clock), m_view(&view), m_undoManager(undoManager),
      m_tracking(chain, preview, view, vision)
{
    view.setDrawingEditor(this);
}

DrawingEditor::DrawingEditor(EffectChain &chain, DrawingPreview &preview, PlaybackClock &clock, MouseEventsView &view,
                             UndoManager *undoManager, QObject *parent)
    : DrawingEditor(chain, preview, clock, view, undoManager, VisionRequests::platformRequests(), parent)
{
}

DrawingEditor::~DrawingEditor()
{
    // Another editor may have registered with the view since, and its registration must stay.
    if (m_view && m_view->drawingEditor() == this)
        m_view->setDrawingEditor(nullptr);
}

void DrawingEditor::setControls(const DrawingControls &controls)
{
    m_controls = controls;
    const QList<std::pair<Popover *, QLineEdit *>> naming{{controls.pathNamePopover, controls.pathTextField},
                                                          {controls.maskNamePopover, controls.maskTextField},
                                                          {controls.trackingNamePopover, controls.trackingTextField}};
    for (const auto &[popover, field] : naming) {
        // With the editor as context, the connection ends when it is destroyed; the weak capture
        // gives the handler null, not a dangling pointer, if the popover is gone.
        if (popover)
            connect(popover, &Popover::didClose, this, [this, popover = QPointer<Popover>(popover)] { popoverDidClose(popover); });
    }
    if (QLineEdit *field = controls.pathTextField)
        connect(field, &QLineEdit::returnPressed, this, [this] { nameFieldReturned(Kind::Path); });
    if (QLineEdit *field = controls.maskTextField)
        connect(field, &QLineEdit::returnPressed, this, [this] { nameFieldReturned(Kind::Mask); });
    if (QLineEdit *field = controls.trackingTextField)
        connect(field, &QLineEdit::returnPressed, this, [this] { nameFieldReturned(Kind::Object); });
}

// Changes made through the returned reference change the chain's list directly.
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
