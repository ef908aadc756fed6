#pragma once

#include <QList>
#include <QVariantList>

#include <memory>

#include "model/FilterEntry.h"
#include "model/UndoFilterRecord.h"
#include "platform/foundation/Dispatch.h"

class BitmapContext;
struct KeyFrame;

// The state of a window's effect chain: its entries, the effects taken out but kept for
// undo, the keyframes of every effect, the drawing context the drawing effects share, the
// chain-side records (paths, masks, tracking requests, mix references) and the presets in
// use. The window's controller owns one and its chain operations work on it; the
// playback engine reads the entries. Main thread only, except where said.
class EffectChain
{
public:
    ObjectValues &objectValues() { return m_objectValues; }
    const ObjectValues &objectValues() const { return m_objectValues; }
    QList<UndoFilterRecord> &undoFilters() { return m_undoFilters; }
    const QList<UndoFilterRecord> &undoFilters() const { return m_undoFilters; }
    // Keyframe records of all effects of the chain, sorted by time.
    QList<std::shared_ptr<KeyFrame>> &filterKeyFrames() { return m_filterKeyFrames; }
    const QList<std::shared_ptr<KeyFrame>> &filterKeyFrames() const { return m_filterKeyFrames; }
    // How angles of the next captured keyframe turn: 0 upwards through 360, 1 downwards.
    qint64 angleInterpolationDirection() const { return m_angleInterpolationDirection; }
    void setAngleInterpolationDirection(qint64 direction) { m_angleInterpolationDirection = direction; }
    // The drawing context shared by the effects that draw text and pictures; null until made.
    const std::shared_ptr<BitmapContext> &cgLayer() const { return m_cgLayer; }
    void setCgLayer(std::shared_ptr<BitmapContext> context) { m_cgLayer = std::move(context); }

    // Chain-side records.
    QVariantList &pathsArray() { return m_pathsArray; }
    QVariantList &masksArray() { return m_masksArray; }
    QVariantList &trackingArray() { return m_trackingArray; }
    QVariantList &mixReferences() { return m_mixReferences; }

    // While set, chain edits register no undo step (an undo or redo puts things back
    // through the same edits) and, respectively, leave the held frame alone (a caller that
    // makes several edits re-renders once).
    bool pauseUndoRedo() const { return m_pauseUndoRedo; }
    void setPauseUndoRedo(bool pause) { m_pauseUndoRedo = pause; }
    bool ignoreUpdateStaticBuffer() const { return m_ignoreUpdateStaticBuffer; }
    void setIgnoreUpdateStaticBuffer(bool ignore) { m_ignoreUpdateStaticBuffer = ignore; }

    // Presets: the list shown, the group of the media re-openings in flight, the token
    // that ends their waits when the window closes, and how long each waits (ms).
    QVariantList &presetsArray() { return m_presetsArray; }
    DispatchGroupRef &presetsGroup() { return m_presetsGroup; }
    const DispatchCancellationTokenRef &presetsCancellation() const { return m_presetsCancellation; }
    int presetMediaTimeoutMs() const { return m_presetMediaTimeoutMs; }
    void setPresetMediaTimeoutMs(int milliseconds) { m_presetMediaTimeoutMs = milliseconds; }

private:
    ObjectValues m_objectValues;
    QList<UndoFilterRecord> m_undoFilters;
    QList<std::shared_ptr<KeyFrame>> m_filterKeyFrames;
    qint64 m_angleInterpolationDirection = 0;
    std::shared_ptr<BitmapContext> m_cgLayer;
    QVariantList m_pathsArray, m_masksArray, m_trackingArray, m_mixReferences;
    bool m_pauseUndoRedo = false;
    bool m_ignoreUpdateStaticBuffer = false;
    QVariantList m_presetsArray;
    DispatchGroupRef m_presetsGroup;
    DispatchCancellationTokenRef m_presetsCancellation = DispatchCancellationToken::create();
    int m_presetMediaTimeoutMs = 60000;
};
