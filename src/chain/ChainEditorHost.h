#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <cstdint>

#include "platform/image/Geometry.h"

class Filter;
class QByteArray;
class QObject;
class QWidget;
class UndoManager;
struct MediaTime;

// What the chain's editor asks of the window above it (beyond the views among its outlets):
// the filter column's panels in their order, the panel maker, the undo manager and the
// filter clipboard; the player's state (the preview follows the chain by itself); and the neighbours a window may replace (the fade fields, the rows' media names,
// the stored forms of paths and masks, the adding of an effect, the player reload). The
// window's controller implements it; a test implements it without a window.
class ChainEditorHost
{
public:
    // The filter column's panel views in column order; empty before the window has a column.
    virtual QList<QWidget *> filterColumnPanels() const = 0;
    // Makes the panel of a new effect by name, its entries filed in the chain and its record
    // kept; null, with nothing filed, when the name makes no effect.
    virtual QWidget *createPanelForFilterName(const QString &name) = 0;
    // Lets go of the controls' bindings to the window under a panel that leaves for good.
    virtual void unbindPanelControls(QWidget *panel) = 0;
    // The preview's points per source pixel and its size.
    virtual double previewScaling() const = 0;
    virtual Size currentPreviewSize() const = 0;

    // The document's undo manager (null without a document).
    virtual UndoManager *undoManager() const = 0;
    // The window's controller: the target of the editor's undo steps, and the object whose
    // life bounds the editor's deferred work.
    virtual QObject *owner() = 0;
    // The player's current time for a keyframe capture.
    virtual MediaTime keyFrameCurrentTime() const = 0;
    // The filter clipboard the windows share; null when the window has none.
    virtual QVariantList *filterPasteboard() = 0;

    // Seconds of the composition being played (0 without one). The player's own time,
    // record, readiness, rate and pause are the playback's clock's (PlaybackClock).
    virtual double filterTimeDuration() const = 0;
    // The mouse buttons held now, asked before a deferred undo step of a drag is recorded.
    virtual Qt::MouseButtons heldMouseButtons() const = 0;
    // The player's face detector goes once no face effect is left in the chain.
    virtual void releaseFaceDetector() = 0;
    // The player item takes a new audio mix of copies of its current one, so that a track
    // put back into the mix is heard; nothing without a player or a mix.
    virtual void renewPlayerAudioMix() = 0;
    // The player reload after a change of media-carrying effects (start seconds, the effect
    // whose medium changed or null, whether the composition was modified).
    virtual void reloadPlayerFromChain(double startTime, Filter *updatingFilter, bool modifiedComposition) = 0;
    // Adds one effect by name, with its panel, at the end of the chain.
    virtual void addFilterForPresetName(const QString &name) = 0;
    // The adding step of the menus and commands; the new panel, null when nothing was added.
    virtual QWidget *addFilterForMenu(const QString &name) = 0;
    // The clip selected in the timeline (negative: none), the number of clips and a clip's
    // source bookmark; the mix reference of an effect mixing a clip, and whether the player
    // is to hand the effect the clip's range.
    virtual qsizetype selectedClipIndex() const = 0;
    virtual qsizetype clipCount() const = 0;
    virtual QByteArray bookmarkDataOfClip(qsizetype index) const = 0;
    virtual QVariantMap mixReference(Filter *filter, const QVariant &clip) const = 0;
    virtual void setWantsToMixVideoWithCurrentTimeRange(bool wants) = 0;


    // The panels' fade fields show an effect's fades; the filter-times rows take its
    // medium's name.
    virtual void updateFilterTransitionsForFilter(Filter *filter, const QVariantList &parameters) = 0;
    virtual void updateFilterAssetNameForFilter(Filter *filter) = 0;
    // The stored forms of an effect's path and mask, and back.
    virtual QVariantMap convertPathArrayToDocumentDataForFilter(Filter *filter) = 0;
    virtual QVariantMap convertMaskArrayToDocumentDataForFilter(Filter *filter) = 0;
    virtual void loadPathArrayFromDocumentData(const QVariantMap &path, Filter *filter) = 0;
    virtual void loadMaskArrayFromDocumentData(const QVariantMap &mask, Filter *filter) = 0;

protected:
    ~ChainEditorHost() = default;
};
