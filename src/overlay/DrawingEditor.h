#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

#include "model/MaskRecord.h"
#include "model/PathRecord.h"
#include "model/TrackingRecord.h"
#include "overlay/DrawingControls.h"
#include "overlay/MouseEventsView.h"

class DrawingPreview;
class EffectChain;
class UndoManager;

// The owner of a window's drawn records: the paths and masks the user drew and the boxes
// placed around objects to track, the naming of each, the pop-ups that list them, and the
// object tracking that turns a named box into a path. It finishes the strokes the video
// view captures into records of the window's lists (the effect chain's, which the effects,
// the timeline and the project file read), names them, renames and removes them, and keeps
// the masks' pop-ups of the mask effects in step. Main thread only.
class DrawingEditor : public QObject
{
    Q_OBJECT

public:
    DrawingEditor(EffectChain &chain, DrawingPreview &preview, MouseEventsView &view, UndoManager *undoManager,
                  QObject *parent = nullptr);
    ~DrawingEditor() override;

    DrawingPreview *preview() const { return &m_preview; }
    MouseEventsView *view() const { return m_view; }
    void setControls(const DrawingControls &controls) { m_controls = controls; }
    const DrawingControls &controls() const { return m_controls; }

    // The window's records, in the order they were made (their pop-ups list them so).
    QList<PathRecordRef> &pathsArray();
    QList<MaskRecordRef> &masksArray();
    QList<TrackingRecordRef> &trackingArray();

    // The video view takes the size of the frames the preview renders (when a drawing mode
    // is switched on).
    void updateMouseEventsDrawingSize();
    // The held frame rendered again through the chain (after a stroke, a submask's change,
    // a mask's removal).
    void mouseEventsRequiresUpdateStaticPixelBuffer();

private:
    EffectChain &m_chain;
    DrawingPreview &m_preview;
    QPointer<MouseEventsView> m_view;
    QPointer<UndoManager> m_undoManager;
    DrawingControls m_controls;
};
