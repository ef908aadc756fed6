// Naming what was drawn, renaming and removing it, and the pop-ups that list it.
#include "overlay/DrawingEditor.h"

#include <QComboBox>
#include <QLineEdit>

#include "controls/Popover.h"
#include "model/EffectChain.h"
#include "model/capabilities/FilterPopUpControl.h"
#include "model/capabilities/MaskingFilter.h"
#include "playback/DrawingPreview.h"
#include "platform/foundation/UndoManager.h"
#include "platform/image/Filter.h"

namespace drawingeditornaming {
namespace {

// Item 0 of an effect's mask menu, which is why the mask at index i stands at item i + 1.
const QString kNoMask = QStringLiteral("No mask");

// The kind indexes the table, so the Kind values have to run path, mask, object from 0. A count of
// 3 for a mask gives "Mask 3".
QString defaultName(int kind, qsizetype count)
{
    static const char *const formats[] = {"Path %1", "Mask %1", "Object %1"};
    return QString::fromLatin1(formats[kind]).arg(count);
}

// The title must stay the same between calls: refillPopUp adds this item and addTitlesToPopUp
// finds it again by its exact text.
QString emptyTitle(int kind)
{
    static const char *const titles[] = {"No paths", "No masks", "No object tracking"};
    return QString::fromLatin1(titles[kind]);
}

// Null both for an effect that does not mask and for a menu that is not a FilterPopUpControl;
// rebuildMasksMenu leaves such effects alone.
FilterPopUpControl *masksPopUpOf(Filter *effect)
{
    auto *masking = dynamic_cast<MaskingFilter *>(effect);
    return masking ? dynamic_cast<FilterPopUpControl *>(masking->masksPopUpButton()) : nullptr;
}

} // namespace
} // namespace drawingeditornaming

using namespace drawingeditornaming;

// ---- Lookups --------------------------------------------------------------------------------

QComboBox *DrawingEditor::popUpOf(Kind kind) const
{
    switch (kind) {
    case Kind::Path:
        return m_controls.pathsPopUpButton;
    case Kind::Mask:
        return m_controls.masksPopUpButton;
    case Kind::Object:
        return m_controls.trackingPopUpButton;
    }
    return nullptr;
}

Popover *DrawingEditor::namePopoverOf(Kind kind) const
{
    switch (kind) {
    case Kind::Path:
        return m_controls.pathNamePopover;
    case Kind::Mask:
        return m_controls.maskNamePopover;
    case Kind::Object:
        return m_controls.trackingNamePopover;
    }
    return nullptr;
}

QLineEdit *DrawingEditor::fieldOf(Kind kind) const
{
    switch (kind) {
    case Kind::Path:
        return m_controls.pathTextField;
    case Kind::Mask:
        return m_controls.maskTextField;
    case Kind::Object:
        return m_controls.trackingTextField;
    }
    return nullptr;
}

// A null record contributes an empty name instead of being skipped, so a position in this list is
// also the record's position in the chain's list. indexNamed and setName depend on that.
QStringList DrawingEditor::namesOf(Kind kind) const
{
    QStringList names;
    switch (kind) {
    case Kind::Path:
        for (const PathRecordRef &path : std::as_const(m_chain.pathsArray()))
            names.append(path ? path->name() : QString());
        break;
    case Kind::Mask:
        for (const MaskRecordRef &mask : std::as_const(m_chain.masksArray()))
            names.append(mask ? mask->name() : QString());
        break;
    case Kind::Object:
        for (const TrackingRecordRef &box : std::as_const(m_chain.trackingArray()))
            names.append(box ? box->pathName : QString());
        break;
    }
    return names;
}

// Boxes leave the tracking list once tracking has been tried, so names of objects already tracked
// come from their paths. The weak references let a path go; one that is still alive but no longer
// in the chain's list is left out.
QStringList DrawingEditor::trackedObjectNames() const
{
    QStringList names = namesOf(Kind::Object);
    for (const std::weak_ptr<PathRecord> &tracked : m_trackedPaths) {
        const PathRecordRef path = tracked.lock();
        if (path && m_chain.pathsArray().contains(path))
            names.append(path->name());
    }
    return names;
}

// Searches from the end and ignores case, so the newest of several matches wins: among "a", "B",
// "A" the title "a" gives 2. Gives -1 when nothing matches.
qsizetype DrawingEditor::indexNamed(Kind kind, const QString &title) const
{
    const QStringList names = namesOf(kind);
    for (qsizetype i = names.size() - 1; i >= 0; --i) {
        if (names.at(i).compare(title, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// An empty result can mean no selection or a record whose name is empty. The rename and remove
// methods therefore check the pop-up's current index as well.
QString DrawingEditor::selectedTitle(Kind kind) const
{
    const QComboBox *popUp = popUpOf(kind);
    return popUp && popUp->currentIndex() >= 0 ? popUp->currentText() : QString();
}

// The index must come from a fresh lookup and point at a record that is not null; neither is
// checked here.
void DrawingEditor::setName(Kind kind, qsizetype index, const QString &name)
{
    switch (kind) {
    case Kind::Path:
        m_chain.pathsArray().at(index)->pathName = name;
        break;
    case Kind::Mask:
        m_chain.masksArray().at(index)->pathName = name;
        break;
    case Kind::Object:
        m_chain.trackingArray().at(index)->pathName = name;
        break;
    }
}

// ---- Showing the naming popovers ------------------------------------------------------------

void DrawingEditor::showNamePopover(Kind kind)
{
    // The popover opens at the video slider for each kind of record, and nothing is shown while
    // either of the two is absent.
    Popover *popover = namePopoverOf(kind);
    QWidget *slider = m_controls.videoSlider;
    if (popover && slider)
        popover->showRelativeToRect(slider->rect(), slider, Popover::Edge::MinY);
}

void DrawingEditor::showPathPopoverAfterDraw()
{
    // Set before the popover opens, because Return in the field is routed by this value and a
    // previous rename would have left it at Rename.
    m_pathFieldAction = FieldAction::NameNew;
    showNamePopover(Kind::Path);
}

void DrawingEditor::showMaskPopoverAfterDraw()
{
    m_maskFieldAction = FieldAction::NameNew;
    showNamePopover(Kind::Mask);
}

void DrawingEditor::showTrackingPopoverAfterDraw()
{
    // Objects have no rename mode, so there is no field action to set.
    showNamePopover(Kind::Object);
}

void DrawingEditor::showPathPopoverForRename()
{
    const qsizetype index = indexNamed(Kind::Path, selectedTitle(Kind::Path));
    if (index < 0 || !popUpOf(Kind::Path) || popUpOf(Kind::Path)->currentIndex() < 0)
        return;
    // The options popover closes first so that the name popover does not open alongside it.
    // popoverDidClose ignores that close, since it acts on the naming popovers alone.
    if (m_controls.pathOptionsPopover && m_controls.pathOptionsPopover->isShown())
        m_controls.pathOptionsPopover->close();
    if (QLineEdit *field = fieldOf(Kind::Path))
        field->setText(m_chain.pathsArray().at(index)->name());
    m_pathFieldAction = FieldAction::Rename;
    // Closing the popover would otherwise run updatePathName, which names the newest path and not
    // the selected one. With the flag set, dismissing the popover without Return changes no name.
    m_ignorePopoverDidClose = true;
    showNamePopover(Kind::Path);
}

void DrawingEditor::showMaskPopoverForRename()
{
    // Both conditions are needed: a title can match a record with an empty name even though the
    // pop-up has no selection.
    const qsizetype index = indexNamed(Kind::Mask, selectedTitle(Kind::Mask));
    if (index < 0 || !popUpOf(Kind::Mask) || popUpOf(Kind::Mask)->currentIndex() < 0)
        return;
    if (m_controls.maskOptionsPopover && m_controls.maskOptionsPopover->isShown())
        m_controls.maskOptionsPopover->close();
    if (QLineEdit *field = fieldOf(Kind::Mask))
        field->setText(m_chain.masksArray().at(index)->name());
    m_maskFieldAction = FieldAction::Rename;
    // As for paths, this keeps the close from giving the typed text to the newest mask.
    m_ignorePopoverDidClose = true;
    showNamePopover(Kind::Mask);
}

// Return applies a rename at once, while for a new record it merely closes the popover. The naming
// then happens in popoverDidClose, so pressing Return and clicking elsewhere lead to the same
// result.
void DrawingEditor::nameFieldReturned(Kind kind)
{
    switch (kind) {
    case Kind::Path:
        if (m_pathFieldAction == FieldAction::Rename)
            renamePathNameFrom(fieldOf(kind));
        else
            updatePathNameFrom(fieldOf(kind));
        break;
    case Kind::Mask:
        if (m_maskFieldAction == FieldAction::Rename)
            renameMaskNameFrom(fieldOf(kind));
        else
            updateMaskNameFrom(fieldOf(kind));
        break;
    case Kind::Object:
        updateTrackingNameFrom(fieldOf(kind));
        break;
    }
}

// The argument is unused: the text is read from the field by updatePathName once the close is
// reported.
void DrawingEditor::updatePathNameFrom(QObject *)
{
    if (Popover *popover = namePopoverOf(Kind::Path); popover && popover->isShown())
        popover->close();
}

void DrawingEditor::updateMaskNameFrom(QObject *)
{
    if (Popover *popover = namePopoverOf(Kind::Mask); popover && popover->isShown())
        popover->close();
}

void DrawingEditor::updateTrackingNameFrom(QObject *)
{
    if (Popover *popover = namePopoverOf(Kind::Object); popover && popover->isShown())
        popover->close();
}

// ---- Naming ---------------------------------------------------------------------------------

void DrawingEditor::popoverDidClose(Popover *popover)
{
    if (!popover)
        return;
    // Path and mask popovers share one ignore flag, which is lowered after either of them closes,
    // so it covers a single close.
    if (popover == namePopoverOf(Kind::Mask) || popover == namePopoverOf(Kind::Path)) {
        if (!m_ignorePopoverDidClose) {
            if (popover == namePopoverOf(Kind::Mask))
                updateMaskName();
            else
                updatePathName();
        }
        m_ignorePopoverDidClose = false;
        return;
    }
    if (popover != namePopoverOf(Kind::Object))
        return;
    // No value means there is no box waiting for a name, and so nothing to track.
    const std::optional<QString> name = updateTrackingName();
    if (!name)
        return;
    // The object's path is recorded from the frame the box was placed on while the movie
    // plays; a start that finds nothing takes the path back.
    m_tracking.setIsRecordingFrameTracking(true);
    // The path needs its name and its place in the list before the request is prepared, because
    // the failure branch below removes the last path again.
    auto path = std::make_shared<PathRecord>();
    path->pathName = *name;
    m_chain.pathsArray().append(path);
    const bool started = m_tracking.prepareStillImageForTrackingRequest(*path);
    // The box has served its purpose whether or not tracking started; its name already lives on in
    // the path.
    m_chain.trackingArray().clear();
    if (started) {
        // Kept as a weak reference, so this list does not hold a path that has been dropped
        // elsewhere.
        m_trackedPaths.append(path);
        m_preview.play();
        return;
    }
    m_chain.pathsArray().removeLast();
    m_tracking.clearTrackingRequests();
    m_tracking.setIsRecordingFrameTracking(false);
}

// The newest record is the last of its list, so a caller must have appended it already and nothing
// may be appended in between. With two named paths and a third just drawn, an empty text gives the
// candidate "Path 3".
void DrawingEditor::nameNewest(Kind kind, const QString &typed)
{
    const QStringList names = namesOf(kind);
    if (names.isEmpty())
        return;
    const qsizetype newest = names.size() - 1;
    const QString candidate = typed.isEmpty() ? defaultName(int(kind), names.size()) : typed;
    // Only the names before the newest are passed, so the record's own current name does not count
    // as taken.
    const QString name = uniqueRecordName(candidate, names.mid(0, newest));
    setName(kind, newest, name);
    addTitlesToPopUp(kind, name);
    // The effects' menus list masks too, and a rebuilt menu picks up the new title.
    if (kind == Kind::Mask)
        rebuildMasksMenus();
}

void DrawingEditor::updatePathName()
{
    nameNewest(Kind::Path, fieldOf(Kind::Path) ? fieldOf(Kind::Path)->text() : QString());
}

void DrawingEditor::updateMaskName()
{
    nameNewest(Kind::Mask, fieldOf(Kind::Mask) ? fieldOf(Kind::Mask)->text() : QString());
}

// Gives back the name actually stored, which can differ from the typed text, so that the path made
// from the box carries the same one.
std::optional<QString> DrawingEditor::updateTrackingName()
{
    if (m_chain.trackingArray().isEmpty())
        return std::nullopt;
    nameNewest(Kind::Object, fieldOf(Kind::Object) ? fieldOf(Kind::Object)->text() : QString());
    return m_chain.trackingArray().last()->pathName;
}

void DrawingEditor::addTitlesToPopUp(Kind kind, const QString &selected)
{
    QComboBox *popUp = popUpOf(kind);
    if (!popUp)
        return;
    // A title added again takes the place of the item it had; the item standing for no
    // records goes once there is one.
    const int empty = popUp->findText(emptyTitle(int(kind)), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (empty >= 0)
        popUp->removeItem(empty);
    // Removing and adding again in list order leaves the records' titles at the end of the pop-up
    // in the order of the list. Titles that match no current record stay ahead of them, as those
    // of earlier objects do once their boxes are gone.
    for (const QString &name : namesOf(kind)) {
        const int there = popUp->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (there >= 0)
            popUp->removeItem(there);
        popUp->addItem(name);
    }
    popUp->setEnabled(true);
    // Removing items moves the current index, so the selection is set last and by text.
    popUp->setCurrentIndex(popUp->findText(selected, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

// ---- Renaming -------------------------------------------------------------------------------

void DrawingEditor::renamePathNameFrom(QLineEdit *field)
{
    if (!popUpOf(Kind::Path) || popUpOf(Kind::Path)->currentIndex() < 0)
        return;
    const qsizetype index = indexNamed(Kind::Path, selectedTitle(Kind::Path));
    if (index < 0)
        return;
    // An empty text is a name like any other here.
    QStringList others = namesOf(Kind::Path);
    // The record's own old name is taken out first, so confirming a name without changing it is
    // not a clash with itself.
    others.removeAt(index);
    setName(Kind::Path, index, uniqueRecordName(field ? field->text() : QString(), others));
    // The flag is raised just before a close that will consume it. Raised without one, it would
    // swallow the close of the next new record and leave that record unnamed.
    if (Popover *popover = namePopoverOf(Kind::Path); popover && popover->isShown()) {
        m_ignorePopoverDidClose = true;
        popover->close();
    }
}

void DrawingEditor::renameMaskNameFrom(QLineEdit *field)
{
    if (!popUpOf(Kind::Mask) || popUpOf(Kind::Mask)->currentIndex() < 0)
        return;
    const qsizetype index = indexNamed(Kind::Mask, selectedTitle(Kind::Mask));
    if (index < 0)
        return;
    QStringList others = namesOf(Kind::Mask);
    others.removeAt(index);
    setName(Kind::Mask, index, uniqueRecordName(field ? field->text() : QString(), others));
    // Items keep their positions in a rename, so each effect's menu can hold on to its selected
    // item number while the titles change.
    rebuildMasksMenus();
    if (Popover *popover = namePopoverOf(Kind::Mask); popover && popover->isShown()) {
        m_ignorePopoverDidClose = true;
        popover->close();
    }
}

// ---- Pop-ups --------------------------------------------------------------------------------

void DrawingEditor::refillPopUp(Kind kind)
{
    QComboBox *popUp = popUpOf(kind);
    if (!popUp)
        return;
    // Read before the clear, which loses the selection. The optional tells no selection apart from
    // a selected item with an empty title.
    const std::optional<QString> selected =
        popUp->currentIndex() >= 0 ? std::optional<QString>(popUp->currentText()) : std::nullopt;
    popUp->clear();
    const QStringList names = namesOf(kind);
    if (names.isEmpty()) {
        // The placeholder is an ordinary item, so the pop-up is disabled to keep it from being
        // chosen.
        popUp->addItem(emptyTitle(int(kind)));
        popUp->setEnabled(false);
        return;
    }
    popUp->addItems(names);
    popUp->setEnabled(true);
    // The last match is taken, in line with indexNamed. If the old title is gone, the first item
    // stays current, as Qt selects it when an empty combo box is filled.
    if (selected && names.contains(*selected))
        popUp->setCurrentIndex(int(names.lastIndexOf(*selected)));
}

void DrawingEditor::updatePathPopUpMenu()
{
    refillPopUp(Kind::Path);
}

void DrawingEditor::updateMaskPopUpMenu()
{
    refillPopUp(Kind::Mask);
}

// The pointers are borrowed from the chain's entries, which own the filters, so use the list at
// once and do not store it. An entry without a filter object fails the cast and is skipped.
QList<Filter *> DrawingEditor::maskEffects() const
{
    QList<Filter *> effects;
    for (const FilterEntryRef &entry : m_chain.entries()) {
        if (entry && dynamic_cast<MaskingFilter *>(entry->filterObject.get()))
            effects.append(entry->filterObject.get());
    }
    return effects;
}

// `select` is an item number, with 0 for no mask. Without it the menu keeps the number it had,
// which is right only while the masks keep their positions; a caller that inserts or removes one
// has to pass the number.
void DrawingEditor::rebuildMasksMenu(Filter *effect, std::optional<int> select)
{
    FilterPopUpControl *popUp = masksPopUpOf(effect);
    if (!popUp)
        return;
    // Has to be read before the items are removed.
    const int selected = select.value_or(popUp->indexOfSelectedItem());
    popUp->removeAllItems();
    popUp->addItemWithTitle(kNoMask);
    for (const MaskRecordRef &mask : std::as_const(m_chain.masksArray()))
        popUp->addItemWithTitle(mask ? mask->name() : QString());
    popUp->selectItemAtIndex(selected);
}

void DrawingEditor::rebuildMasksMenus()
{
    for (Filter *effect : maskEffects())
        rebuildMasksMenu(effect, std::nullopt);
}

// ---- Removing -------------------------------------------------------------------------------

void DrawingEditor::removePathFrom(QObject *)
{
    if (!popUpOf(Kind::Path) || popUpOf(Kind::Path)->currentIndex() < 0)
        return;
    const qsizetype index = indexNamed(Kind::Path, selectedTitle(Kind::Path));
    if (index < 0)
        return;
    // Effects that follow the path keep it: it is theirs as much as the list's.
    m_chain.pathsArray().removeAt(index);
    updatePathPopUpMenu();
}

void DrawingEditor::removeMaskFrom(QObject *)
{
    if (!popUpOf(Kind::Mask) || popUpOf(Kind::Mask)->currentIndex() < 0)
        return;
    const qsizetype index = indexNamed(Kind::Mask, selectedTitle(Kind::Mask));
    if (index < 0)
        return;
    // One removal record is shared by the undo and redo steps, so what takeMaskOut writes into it
    // is what addMask later reads.
    auto removal = std::make_shared<MaskRemoval>();
    removal->mask = m_chain.masksArray().at(index);
    removal->index = index;
    takeMaskOut(removal);
}

// Looks the mask up by identity, since its position may have changed since the removal was made; a
// mask that is already gone changes nothing and registers no undo.
void DrawingEditor::takeMaskOut(const MaskRemovalRef &removal)
{
    QList<MaskRecordRef> &masks = m_chain.masksArray();
    const qsizetype index = masks.indexOf(removal->mask);
    if (index < 0)
        return;
    // Registering before the fields are filled is fine because the variant holds a shared
    // reference to the same record.
    if (m_undoManager)
        m_undoManager->registerUndoWithTarget(
            this, [this](const QVariant &object) { addMask(object.value<MaskRemovalRef>()); }, QVariant::fromValue(removal));
    removal->index = index;
    masks.removeAt(index);
    // A redo passes through here again with the same record, so the effects noted last time must
    // go first.
    removal->detached.clear();
    for (Filter *effect : maskEffects()) {
        auto *masking = dynamic_cast<MaskingFilter *>(effect);
        if (masking->currentMask() == removal->mask) {
            masking->setCurrentMask(nullptr);
            masking->setDrawnMask(nullptr);
            removal->detached.append(effect);
            rebuildMasksMenu(effect, 0);
            mouseEventsRequiresUpdateStaticPixelBuffer();
            continue;
        }
        // The item of the mask the effect shows, by its exact name: the last of that name.
        int item = 0;
        // The positions behind the removed mask shift down. With masks A, B, C and A removed, an
        // effect showing C finds it at index 1 and selects item 2 instead of 3.
        if (const MaskRecordRef current = masking->currentMask()) {
            for (qsizetype i = masks.size() - 1; i >= 0; --i) {
                if (masks.at(i) && masks.at(i)->name() == current->name()) {
                    item = int(i) + 1;
                    break;
                }
            }
        }
        rebuildMasksMenu(effect, item);
    }
    updateMaskPopUpMenu();
}

void DrawingEditor::removeMask(const MaskRemovalRef &removal)
{
    if (removal && removal->mask)
        takeMaskOut(removal);
}

void DrawingEditor::addMask(const MaskRemovalRef &removal)
{
    if (!removal || !removal->mask)
        return;
    QList<MaskRecordRef> &masks = m_chain.masksArray();
    // The list may have become shorter since the removal: an old index of 4 in a list of 2 masks
    // becomes 2, which appends.
    const qsizetype index = std::clamp<qsizetype>(removal->index, 0, masks.size());
    masks.insert(index, removal->mask);
    // The effects the removal took the mask from show it again, as they did.
    for (const QPointer<Filter> &effect : std::as_const(removal->detached)) {
        auto *masking = dynamic_cast<MaskingFilter *>(effect.data());
        // An effect may have been deleted, which leaves the guarded pointer null, or taken out of
        // the chain; neither gets the mask back.
        if (!masking || !maskEffects().contains(effect.data()))
            continue;
        masking->setCurrentMask(removal->mask);
        masking->setDrawnMask(nullptr);
        mouseEventsRequiresUpdateStaticPixelBuffer();
    }
    // Every menu shows the mask its effect holds, wherever the masks now stand.
    for (Filter *effect : maskEffects()) {
        const MaskRecordRef current = dynamic_cast<MaskingFilter *>(effect)->currentMask();
        // A mask that is not in the list has index -1, which becomes item 0, the same as an effect
        // without a mask.
        rebuildMasksMenu(effect, current ? int(masks.indexOf(current)) + 1 : 0);
    }
    updateMaskPopUpMenu();
    if (m_undoManager)
        m_undoManager->registerUndoWithTarget(
            this, [this](const QVariant &object) { removeMask(object.value<MaskRemovalRef>()); },
            QVariant::fromValue(removal));
}
