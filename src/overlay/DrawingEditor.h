#pragma once

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

#include "model/MaskRecord.h"
#include "model/PathRecord.h"
#include "model/TrackingRecord.h"
#include "overlay/DrawingControls.h"
#include "overlay/MouseEventsView.h"
#include "overlay/ObjectTracking.h"

class DrawingPreview;
class EffectChain;
class PlaybackClock;
class Filter;
class Popover;
class QComboBox;
class QLineEdit;
class UndoManager;
class VisionRequests;

// The owner of a window's drawn records: the paths and masks the user drew and the boxes
// placed around objects to track (the effect chain's lists, which the effects, the timeline
// and the project file read), with the object tracking that turns a named box into a path.
// It finishes the strokes the video view captures into records of those lists, names them in
// a popover under the position slider, renames and removes them, and keeps the "Masks"
// pop-ups of the mask effects in step.
//
// Names: a record named with nothing is called "Path n", "Mask n" or "Object n" after its
// list's length; a name equal, ignoring case, to another record's of the same list gets " 2",
// " 3" … (see uniqueRecordName). Records are picked by the title selected in their pop-up:
// the last record of that name, ignoring case.
//
// Undo: a submask added to a mask and a mask removed are undoable (a mask's undo puts the
// very record back at its place, with the effects that used it); merging a stroke into a
// path and removing a path are not. Main thread only.
class DrawingEditor : public QObject
{
    Q_OBJECT

public:
    // `clock`: the window's clock and transport (whether the player plays, its pause and
    // the time scale strokes are timed in).
    DrawingEditor(EffectChain &chain, DrawingPreview &preview, PlaybackClock &clock, MouseEventsView &view,
                  UndoManager *undoManager, VisionRequests &vision, QObject *parent = nullptr);
    DrawingEditor(EffectChain &chain, DrawingPreview &preview, PlaybackClock &clock, MouseEventsView &view,
                  UndoManager *undoManager, QObject *parent = nullptr);
    ~DrawingEditor() override;

    DrawingPreview *preview() const { return &m_preview; }
    PlaybackClock *clock() const { return &m_clock; }
    MouseEventsView *view() const { return m_view; }
    ObjectTracking &tracking() { return m_tracking; }
    // The tools' controls; the naming popovers and the pop-ups' buttons are connected here.
    void setControls(const DrawingControls &controls);
    const DrawingControls &controls() const { return m_controls; }

    // The window's records, in the order they were made (their pop-ups list them so).
    QList<PathRecordRef> &pathsArray();
    QList<MaskRecordRef> &masksArray();
    QList<TrackingRecordRef> &trackingArray();
    // The objects the tracking pop-up lists: a box placed and waiting for its name, then, once
    // named and tracked, the path it was tracked into for as long as that path is the
    // window's (a tracking record goes as soon as its object is named).
    QStringList trackedObjectNames() const;

    // The video view takes the size of the frames the preview renders (when a drawing mode
    // is switched on).
    void updateMouseEventsDrawingSize();
    // The held frame rendered again through the chain (after a stroke, a submask's change,
    // a mask's removal).
    void mouseEventsRequiresUpdateStaticPixelBuffer();

    // ---- Finishing strokes (DrawingEditorFinishing.cpp) ----------------------------------

    // The view's path stroke: a new path (named next), or merged into the selected path when
    // the stroke was drawn to add to it (dropped when no path of the selected title exists).
    void addNewPathToAnimationPaths();
    // The view's mask stroke: a new mask (named next), or a submask of the selected mask.
    void addNewMaskToAnmiationMasks();
    // The view's box: waiting for its object's name.
    void addNewTrackingToObjectTrackings();
    // A submask back into its parent, and out again (undo and redo register each other).
    void addSubmask(const MaskRecordRef &parent, const MaskRecordRef &submask);
    void removeSubmask(const MaskRecordRef &parent, const MaskRecordRef &submask);

    // ---- Naming and the pop-ups (DrawingEditorNaming.cpp) --------------------------------

    // The naming popover for the newest record, under the position slider.
    void showPathPopoverAfterDraw();
    void showMaskPopoverAfterDraw();
    void showTrackingPopoverAfterDraw();
    // The naming popover for the record selected in the kind's pop-up, to rename it.
    void showPathPopoverForRename();
    void showMaskPopoverForRename();
    // The name field's Return: after drawing it closes the popover (which names the record),
    // while renaming it renames.
    void updatePathNameFrom(QObject *sender);
    void updateMaskNameFrom(QObject *sender);
    void updateTrackingNameFrom(QObject *sender);
    void renamePathNameFrom(QLineEdit *field);
    void renameMaskNameFrom(QLineEdit *field);
    // A naming popover closed: a popover opened after drawing names its record however it
    // closes (an object so named starts being tracked); a renaming one names nothing.
    void popoverDidClose(Popover *popover);
    bool ignorePopoverDidClose() const { return m_ignorePopoverDidClose; }
    // The newest record named from its field; the object's name, none without a box.
    void updatePathName();
    void updateMaskName();
    std::optional<QString> updateTrackingName();
    // The kind's pop-up filled again from its list, the title selected before kept.
    void updatePathPopUpMenu();
    void updateMaskPopUpMenu();
    // The record selected in the kind's pop-up removed (a mask with undo).
    void removePathFrom(QObject *sender);
    void removeMaskFrom(QObject *sender);

    // A mask's removal as undo keeps it: the very record, its place in the list and the
    // effects it was taken from.
    struct MaskRemoval
    {
        MaskRecordRef mask;
        qsizetype index = 0;
        QList<QPointer<Filter>> detached;
    };
    using MaskRemovalRef = std::shared_ptr<MaskRemoval>;
    void removeMask(const MaskRemovalRef &removal);
    void addMask(const MaskRemovalRef &removal);

private:
    enum class Kind { Path, Mask, Object };
    enum class FieldAction { NameNew, Rename };

    QComboBox *popUpOf(Kind kind) const;
    Popover *namePopoverOf(Kind kind) const;
    QLineEdit *fieldOf(Kind kind) const;
    QStringList namesOf(Kind kind) const;
    // The last record of `kind` named `title` ignoring case; -1 when none.
    qsizetype indexNamed(Kind kind, const QString &title) const;
    QString selectedTitle(Kind kind) const;
    void showNamePopover(Kind kind);
    void nameNewest(Kind kind, const QString &candidate);
    void setName(Kind kind, qsizetype index, const QString &name);
    void addTitlesToPopUp(Kind kind, const QString &selected);
    void refillPopUp(Kind kind);
    void nameFieldReturned(Kind kind);
    // The mask effects of the chain, and their "Masks" pop-ups rebuilt keeping each one's
    // selected place.
    QList<Filter *> maskEffects() const;
    void rebuildMasksMenus();
    void rebuildMasksMenu(Filter *effect, std::optional<int> select);
    // Every mask effect showing `parent` draws its mask again.
    void redrawMaskEffectsShowing(const MaskRecord &parent, bool rerender);
    void takeMaskOut(const MaskRemovalRef &removal);

    EffectChain &m_chain;
    DrawingPreview &m_preview;
    PlaybackClock &m_clock;
    QPointer<MouseEventsView> m_view;
    QPointer<UndoManager> m_undoManager;
    ObjectTracking m_tracking;
    DrawingControls m_controls;
    bool m_ignorePopoverDidClose = false;
    FieldAction m_pathFieldAction = FieldAction::NameNew;
    FieldAction m_maskFieldAction = FieldAction::NameNew;
    QList<std::weak_ptr<PathRecord>> m_trackedPaths;
};

Q_DECLARE_METATYPE(DrawingEditor::MaskRemovalRef)
