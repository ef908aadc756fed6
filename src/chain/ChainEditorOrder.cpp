// The chain's editor, moving, removing and pausing effects panel by panel, each with its
// inverse on the undo stack, and letting removed effects go for good.

#include "chain/ChainEditor.h"

#include <QAbstractButton>
#include <QScrollArea>
#include <QWidget>

#include <algorithm>

#include "chain/ChainEditSupport.h"
#include "playback/ChainPlayback.h"
#include "chain/PanelRemovalRecord.h"
#include "model/EffectChain.h"
#include "model/EffectTraits.h"
#include "model/KeyFrame.h"
#include "model/capabilities/AudioMixFilter.h"
#include "model/capabilities/MediaWellFilter.h"
#include "model/capabilities/PanelEffectHooks.h"
#include "model/capabilities/TiltShiftLayerFilter.h"
#include "platform/foundation/UndoManager.h"
#include "platform/image/Filter.h"
#include "timeline/FilterTimesView.h"
#include "timeline/TimelineView.h"

using namespace ChainEditSupport;

namespace chaineditororder {

// Edits the chain panel by panel, keeping its entries, the timeline's rows, the panel records and
// the column's widgets in step. A sender widget is resolved to its panel, whose entries are then
// moved, removed or switched together. A move or a pause is undone by running the same operation
// again, while a removal hands a PanelRemovalRecord to addFilterFrom. With pauseUndoRedo set, a
// removal keeps nothing for undo and deletes the panel.
const QString kFrom = QStringLiteral("filterBlockIndexFrom");
const QString kTo = QStringLiteral("filterBlockIndexTo");

bool isTiltShift(const Filter *filter)
{
    return EffectTraits::has(filter, EffectTraits::TiltShiftBand);
}

AudioMixFilter *audioOf(Filter *filter)
{
    return EffectTraits::has(filter, EffectTraits::CarriesMedia)
               ? dynamic_cast<AudioMixFilter *>(filter)
               : nullptr;
}

QWidget *tiltShiftLayerOf(Filter *filter)
{
    auto *owner = dynamic_cast<TiltShiftLayerOwner *>(filter);
    return owner ? owner->tiltShiftLayer() : nullptr;
}

} // namespace chaineditororder

using namespace chaineditororder;

// A panel view passed as itself is its own panel.
QWidget *ChainEditor::panelOfSender(QObject *sender) const
{
    // Climbs from the sender through its QObject parents, so a button nested deep in a panel finds
    // that panel. A null sender, or one outside the recorded panels, gives null.
    for (QObject *object = sender; object; object = object->parent()) {
        auto *view = qobject_cast<QWidget *>(object);
        if (view && m_panels.panelRecordForView(view))
            return view;
    }
    return nullptr;
}

// ---- Moving ----

void ChainEditor::moveFilterFrom(const QVariantMap &record)
{
    // Only the two row keys pass through; a missing one becomes an invalid QVariant, fails the
    // number conversion and ends the move.
    moveFilterBlock({{kFrom, record.value(kFrom)}, {kTo, record.value(kTo)}});
}

// Both keys are row indexes, not panel indexes, and a panel may own two rows. So rows are mapped
// to panels, the panels are reordered, and the chain and rows are rebuilt from them, which keeps a
// panel's entries together.
void ChainEditor::moveFilterBlock(const QVariantMap &record)
{
    FilterTimesView *filterTimesView = m_views.filterTimesView;
    if (!filterTimesView)
        return;
    filterTimesView->update();
    bool fromOk = false, toOk = false;
    const qsizetype from = record.value(kFrom).toLongLong(&fromOk);
    const qsizetype to = record.value(kTo).toLongLong(&toOk);
    if (!fromOk || !toOk || from == to)
        return;

    const QVariantList rows = filterTimesView->filterObjects;
    QList<QWidget *> panels;
    // Keeps one slot per row, null included, so that row indexes stay valid in it. Rows A, B1, B2,
    // C give A, B, B, C here and A, B, C in panels.
    QList<QWidget *> panelOfRow;
    for (const QVariant &row : rows) {
        QWidget *panel = getFilterView(row.toMap());
        panelOfRow.append(panel);
        if (panel && !panels.contains(panel))
            panels.append(panel);
    }
    if (panels.isEmpty() || from < 0 || to < 0 || from >= rows.size() || to >= rows.size())
        return;
    QWidget *moved = panelOfRow.at(from);
    QWidget *target = panelOfRow.at(to);
    if (!moved || !target || moved == target)
        return;

    // The panel next to the moved one on the side it leaves, which the undo moves it back to.
    const FilterPanelRecordRef movedRecord = m_panels.panelRecordForView(moved);
    const bool twoEntries = movedRecord && movedRecord->filters.size() > 1;
    const qsizetype step = from <= to ? 1 : -1;
    // With rows A, B1, B2, C and B1 going down to C, row 2 still belongs to B, so the step is
    // taken twice and C is the neighbour.
    qsizetype neighbourRow = from + step;
    if (twoEntries && neighbourRow >= 0 && neighbourRow < rows.size() && panelOfRow.at(neighbourRow) == moved)
        neighbourRow += step;
    QWidget *neighbour = neighbourRow >= 0 && neighbourRow < rows.size() ? panelOfRow.at(neighbourRow) : nullptr;

    // Moving down puts it after the target, moving up before it.
    const qsizetype f = panels.indexOf(moved);
    // The target's index is taken before the removal, which gives both directions their side. In
    // A, B, C, moving A to C inserts at 2 and gives B, C, A; moving C to A inserts at 0 and gives
    // C, A, B.
    const qsizetype t = panels.indexOf(target);
    panels.removeAt(f);
    panels.insert(t, moved);

    if (TimelineView *timelineView = m_views.timelineView) {
        // The selection is a row index, which may name another effect after the move.
        timelineView->drag().indexOfSelectedFilter = TimelineView::NotFound;
        timelineView->update();
    }

    // The column in the new order; the subviews follow it too.
    int y = 0;
    for (qsizetype i = 0; i < panels.size(); ++i) {
        QWidget *panel = panels.at(i);
        panel->move(panel->x(), y);
        // raise() puts a widget last among its parent's children, so raising each panel in turn
        // makes the child order match the column.
        panel->raise();
        y += panel->height();
    }

    // The chain and its rows in the new order. An entry no panel holds keeps its place at
    // the end rather than being dropped.
    const QList<FilterEntryRef> oldChain = m_chain.entries();
    QList<FilterEntryRef> chain;
    for (QWidget *panel : std::as_const(panels)) {
        if (const FilterPanelRecordRef panelRecord = m_panels.panelRecordForView(panel)) {
            for (const FilterEntryRef &entry : std::as_const(panelRecord->filters)) {
                if (oldChain.contains(entry) && !chain.contains(entry))
                    chain.append(entry);
            }
        }
    }
    for (const FilterEntryRef &entry : oldChain) {
        if (!chain.contains(entry))
            chain.append(entry);
    }
    m_chain.setEntries(chain, ChainChange::EntriesChange::Reordered);
    QVariantList newRows;
    for (const FilterEntryRef &entry : std::as_const(chain)) {
        Filter *filter = entry->filterObject.get();
        // An effect's existing row is reused so that its contents travel with it; only an entry
        // without a row gets a new one.
        auto found = std::find_if(rows.cbegin(), rows.cend(), [filter](const QVariant &row) { return rowFilter(row) == filter; });
        newRows.append(found != rows.cend() ? *found : QVariant(filterTimesRow(0, 1, filter, QString())));
    }
    filterTimesView->filterObjects = newRows;

    // Undo moves the panel back next to its old neighbour; replaying registers the redo.
    qsizetype movedRow = -1, neighbourNewRow = -1;
    // The inverse needs row indexes in the new order. After A, B, C became B, C, A, the neighbour
    // is B and the undo goes from 2 to 0, which puts A back before B. For a panel with two rows
    // the last one is taken, and either leads to the same panel.
    for (qsizetype i = newRows.size() - 1; i >= 0; --i) {
        QWidget *panel = getFilterView(newRows.at(i).toMap());
        if (movedRow < 0 && panel == moved)
            movedRow = i;
        if (neighbourNewRow < 0 && neighbour && panel == neighbour)
            neighbourNewRow = i;
    }
    if (UndoManager *undo = m_undoManager; undo && movedRow >= 0 && neighbourNewRow >= 0) {
        undo->registerUndoWithTarget(
            &m_owner, [this](const QVariant &object) { moveFilterBlock(object.toMap()); },
            QVariantMap{{kFrom, movedRow}, {kTo, neighbourNewRow}});
    }

    updateCompositingRectMoveForAllFilters();
    if (TimelineView *timelineView = m_views.timelineView)
        timelineView->update();
}

void ChainEditor::activeReorderingFiltersFrom(QObject *sender)
{
    auto *button = qobject_cast<QAbstractButton *>(sender);
    if (!button)
        return;
    const bool on = button->isChecked();
    button->setText(on ? QStringLiteral("Move") : QStringLiteral("Reorder"));
    if (FilterTimesView *filterTimesView = m_views.filterTimesView)
        filterTimesView->setIsReordering(on);
}

// ---- Removing ----

void ChainEditor::removeFilterFrom(QObject *sender)
{
    closeEditTimePopoverWhileUndoing(m_undoManager, m_views.filterTimesView);
    removeFilterBlock(sender);
}

// The record is fetched first because its entries are still needed after removePanelRecords has
// run. A sender without a recorded panel changes nothing.
void ChainEditor::removeFilterBlock(QObject *sender)
{
    QWidget *panel = panelOfSender(sender);
    const FilterPanelRecordRef record = panel ? m_panels.panelRecordForView(panel) : nullptr;
    if (!record)
        return;

    FilterTimesView *filterTimesView = m_views.filterTimesView;
    // The panel's entries leave together: the chain's observers hear of them once all have.
    const EffectChain::ChangeBatch batch(m_chain);
    QList<qsizetype> indexes;
    if (m_chain.objectValues().allFilters) {
        const QList<FilterEntryRef> chain = m_chain.entries();
        for (const FilterEntryRef &entry : std::as_const(record->filters)) {
            if (const qsizetype at = chain.indexOf(entry); at >= 0)
                indexes.append(at);
        }
        // Removal runs from the highest index down so that the lower ones stay valid: for 2 and 3,
        // taking out 2 first would shift the other entry to 2. The ascending list, with positions
        // from before the removal, is what the undo record keeps.
        std::sort(indexes.begin(), indexes.end());
        for (auto it = indexes.crbegin(); it != indexes.crend(); ++it) {
            m_chain.removeEntryAt(*it);
            if (filterTimesView && *it < filterTimesView->filterObjects.size())
                filterTimesView->filterObjects.removeAt(*it);
        }
    }
    resizeFilterTimesView();

    auto removal = std::make_shared<PanelRemovalRecord>();
    removal->undoDictionary = record;
    removal->undoIndexes = indexes;
    removal->undoView = panel;
    m_panels.removePanelRecords(panel);

    const FilterEntryRef first = record->filters.value(0);
    Filter *mainFilter = first ? first->filterObject.get() : nullptr;
    if (isTiltShift(mainFilter)) {
        // The layer is shown inside the video view, not the panel, so it must be taken out
        // separately. setParent(nullptr) detaches it without deleting it.
        if (QWidget *layer = tiltShiftLayerOf(mainFilter))
            layer->setParent(nullptr);
    }
    if (AudioMixFilter *audio = audioOf(mainFilter))
        audio->muteFilter();

    // Read after the removal, so the effects just removed no longer count as users of the face
    // detector.
    const QList<FilterEntryRef> remaining = m_chain.entries();
    const bool faceEffectLeft = std::any_of(remaining.cbegin(), remaining.cend(), [](const FilterEntryRef &entry) {
        return entry && EffectTraits::has(entry->filterObject.get(), EffectTraits::UsesFaceDetector);
    });
    if (!faceEffectLeft)
        m_playback.setDetector(nullptr);

    // Without undo, the effects' keyframes and observers go at once. Otherwise they stay until the
    // removal is released, since an undo brings the same effects back.
    if (m_chain.pauseUndoRedo()) {
        for (const FilterEntryRef &entry : std::as_const(record->filters))
            removeUndoAndObserverForFilter(entry->filterObject.get());
    } else {
        for (const FilterEntryRef &entry : std::as_const(record->filters))
            m_chain.undoFilters().append(UndoFilterRecord{entry->filterObject, entryDictionary(*entry), panel});
        // The weak token guards the captured editor pointer, in case the callback runs after the
        // editor is gone. The record comes in as an argument because capturing removal here would
        // make it own itself.
        removal->release = [editor = std::weak_ptr<int>(m_alive), this](const PanelRemovalRecord &record) {
            if (editor.lock())
                releaseRemovedPanel(record);
        };
        if (UndoManager *undo = m_undoManager) {
            undo->registerUndoWithTarget(
                &m_owner, [this, removal](const QVariant &) { addFilterFrom(removal); }, QVariant());
        }
    }

    // The panels above it are written down for its return; the panels below close the gap.
    if (QWidget *documentView = columnDocumentView(m_views.scrollView);
        documentView && panel->parent() == documentView) {
        // For panels of height 100, 40 and 60, removing the second moves the third from y 140 to
        // 100 and makes the document view 40 shorter.
        const int height = panel->height();
        const QList<QWidget *> column = columnPanels();
        const qsizetype place = column.indexOf(panel);
        record->views.clear();
        for (qsizetype i = 0; i < place; ++i)
            record->views.append({column.at(i), column.at(i)->geometry(), i});
        for (qsizetype i = place + 1; i < column.size(); ++i)
            column.at(i)->move(column.at(i)->x(), column.at(i)->y() - height);
        // setParent moves a widget to (0, 0), so the frame is saved and set again to keep the
        // panel's old place and size.
        const QRect frame = panel->geometry();
        panel->hide();
        panel->setParent(nullptr);
        panel->setGeometry(frame);
        documentView->resize(documentView->width(), std::max(0, documentView->height() - height));
    }
    if (m_chain.pauseUndoRedo()) {
        // Nothing brings it back; the sender may be one of its own buttons, so later.
        removal->undoView = nullptr;
        panel->deleteLater();
    }

    // applyPresetSet raises this flag around removeAllFilterPanels, so clearing a whole chain does
    // not queue a scroll for each panel.
    if (!m_chain.ignoreUpdateStaticBuffer())
        queueFilterColumnScroll(0);
    updateCompositingRectForRemoveFilter(mainFilter);
    TimelineView *timelineView = m_views.timelineView;
    if (timelineView && filterTimesView && timelineView->drag().indexOfSelectedFilter >= filterTimesView->filterObjects.size())
        timelineView->drag().indexOfSelectedFilter = TimelineView::NotFound;
}

// The caller must hold its own reference to the filter: dropping the undo record may release one,
// and the pointer is still used afterwards for the keyframes. At most one undo record goes per
// call, the latest.
void ChainEditor::removeUndoAndObserverForFilter(Filter *filter)
{
    if (!filter)
        return;
    if (auto *withWell = dynamic_cast<MediaWellFilter *>(filter); withWell && withWell->imageView() && m_mediaWellObserver)
        QObject::disconnect(withWell->imageView(), nullptr, m_mediaWellObserver, nullptr);
    QList<UndoFilterRecord> &undoFilters = m_chain.undoFilters();
    for (qsizetype i = undoFilters.size() - 1; i >= 0; --i) {
        if (undoFilters.at(i).undoFiltersCIFilter.get() != filter)
            continue;
        undoFilters.removeAt(i);
        break;
    }
    // Its keyframes go with it; they were never undoable on their own.
    m_chain.removeKeyFramesOf(filter);
}

void ChainEditor::releaseRemovedPanel(const PanelRemovalRecord &record)
{
    if (!record.undoDictionary)
        return;
    const QList<FilterEntryRef> chain = m_chain.entries();
    for (const FilterEntryRef &entry : std::as_const(record.undoDictionary->filters)) {
        // An entry found in the chain again has been brought back and still needs its keyframes,
        // so it is left alone.
        if (entry && !chain.contains(entry))
            removeUndoAndObserverForFilter(entry->filterObject.get());
    }
}

void ChainEditor::releaseChain()
{
    m_chain.releaseEntries();
    m_panels.clearPanelRecords();
    // The removed effects kept for undo (walked on a copy: each step removes its record),
    // then the undo stack.
    const QList<UndoFilterRecord> removed = m_chain.undoFilters();
    for (const UndoFilterRecord &record : removed)
        removeUndoAndObserverForFilter(record.undoFiltersCIFilter.get());
    if (UndoManager *undo = m_undoManager)
        undo->removeAllActions();
    // Records with a null filter are passed over by the loop above, so the list is emptied here as
    // well.
    m_chain.undoFilters().clear();
    releaseCGLayer();
    m_chain.presetsGroup().reset();
}

// ---- Pausing ----

void ChainEditor::pauseResumeFilterFrom(QObject *sender)
{
    auto *button = qobject_cast<QAbstractButton *>(sender);
    if (!button)
        return;
    // The button has already changed state when this runs: checked means active, and its text
    // names what the next click does.
    const bool on = button->isChecked();
    button->setText(on ? QStringLiteral("Pause") : QStringLiteral("Activate"));

    QWidget *panel = panelOfSender(button);
    const FilterPanelRecordRef record = panel ? m_panels.panelRecordForView(panel) : nullptr;
    // Even while playing, the chain's observers show it at once: a paused effect must leave
    // the picture without waiting for a frame.
    const EffectChain::ChangeBatch batch(m_chain);
    if (record) {
        for (const FilterEntryRef &entry : std::as_const(record->filters))
            m_chain.setEntryState(entry, on);
    }
    // The undo flips the button and comes back through this method, which registers the opposite
    // step, so redo needs no code of its own.
    if (UndoManager *undo = m_undoManager) {
        undo->registerUndoWithTarget(
            &m_owner, [this](const QVariant &object) { pauseResumeFilterFrom(object.toMap()); },
            QVariantMap{{QStringLiteral("undoButton"), QVariant::fromValue<QObject *>(button)}});
    }

    Filter *mainFilter = record && !record->filters.isEmpty() ? record->filters.first()->filterObject.get() : nullptr;
    if (isTiltShift(mainFilter)) {
        QWidget *layer = tiltShiftLayerOf(mainFilter);
        QWidget *videoView = m_views.videoView;
        if (on) {
            if (auto *tiltShift = dynamic_cast<TiltShiftLayerFilter *>(mainFilter))
                tiltShift->updateTiltShiftLayerWithView(videoView, m_playback.currentPreviewSize(), true);
            if (layer && videoView) {
                // Reparenting hides a widget, so show() is needed each time the layer returns to
                // the video view.
                layer->setParent(videoView);
                layer->show();
            }
        } else if (layer) {
            layer->setParent(nullptr);
        }
    }
    if (AudioMixFilter *audio = audioOf(mainFilter)) {
        if (on)
            audio->updateAudioMixState();
        else
            audio->muteFilter();
    }
    updateCompositingRectForFilter(mainFilter, button);
    if (FilterTimesView *filterTimesView = m_views.filterTimesView)
        filterTimesView->update();
    if (TimelineView *timelineView = m_views.timelineView)
        timelineView->update();
}

void ChainEditor::pauseResumeFilterFrom(const QVariantMap &record)
{
    auto *button = qobject_cast<QAbstractButton *>(record.value(QStringLiteral("undoButton")).value<QObject *>());
    if (!button)
        return;
    // Flipped first, because the other overload takes the wanted state from the button.
    button->setChecked(!button->isChecked());
    pauseResumeFilterFrom(static_cast<QObject *>(button));
}
