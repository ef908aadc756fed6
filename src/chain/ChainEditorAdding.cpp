// The chain's editor, adding an effect to the chain and putting a removed one back: the
// panel in the filter column, the filter-times rows, the undo registration and the
// timeline's height.

#include "chain/ChainEditor.h"

#include <QCoreApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>

#include <algorithm>

#include "chain/ChainEditSupport.h"
#include "chain/PanelFactory.h"
#include "playback/ChainPlayback.h"
#include "chain/PanelRemovalRecord.h"
#include "controls/Alert.h"
#include "controls/ExpandCollapseButton.h"
#include "model/EffectChain.h"
#include "model/EffectTraits.h"
#include "model/capabilities/AudioMixFilter.h"
#include "model/capabilities/PanelEffectHooks.h"
#include "model/capabilities/TiltShiftLayerFilter.h"
#include "platform/foundation/UndoManager.h"
#include "platform/image/Filter.h"
#include "store/ProjectBudget.h"
#include "timeline/FilterTimesView.h"
#include "timeline/TimelineView.h"

#include <utility>

using namespace ChainEditSupport;

// Adds an effect's panel to the filter column or puts a removed one back, keeping the chain's
// entries, panel records, filter-times rows, column height and undo registration in step. A new
// effect must first pass admitsEffects, then the panel factory builds its panel; a restored one
// skips that check and brings its panel, record and former places with it. Both paths close the
// edit-time popover before changing anything, hold a change batch on the chain while they work,
// and register the removal that reverses them. Scrolling to the panel is left to the next turn of
// the event loop.
QWidget *ChainEditor::addFilterFrom(const QString &name)
{
    if (!admitsEffects({name}))
        return nullptr;
    closeEditTimePopoverWhileUndoing(m_undoManager, m_views.filterTimesView);
    return addNewFilterPanel(name);
}

// With replacing set, the current entries count as zero, so the names are measured as if they were
// to be the whole chain; the masks are still counted. A refusal alerts the user here, so callers
// need only stop.
bool ChainEditor::admitsEffects(const QStringList &names, bool replacing)
{
    // The chain counted as a save names it: a companion pair once.
    qsizetype effects = 0, maskEffects = 0;
    if (!replacing && m_chain.objectValues().allFilters) {
        for (const FilterEntryRef &entry : std::as_const(*m_chain.objectValues().allFilters)) {
            const EffectTraits traits = EffectTraits::ofExactClass(
                entry && entry->filterObject ? entry->filterObject->name() : QString());
            // An entry with the CompanionMain trait adds nothing, so its pair counts through the
            // other entry: a chain of one plain effect and one pair has three entries but counts
            // as 2.
            effects += traits.has(EffectTraits::CompanionMain) ? 0 : 1;
            maskEffects += traits.has(EffectTraits::WritesMask) ? 1 : 0;
        }
    }
    const QString why = ProjectBudget::additionRefusal(effects, maskEffects, m_chain.masksArray().size(), names);
    if (why.isEmpty())
        return true;
    Alert::runAlert(m_views.videoView ? m_views.videoView->window() : nullptr,
                    QCoreApplication::translate("ChainEditor", "The effects cannot be added."), why);
    return false;
}

void ChainEditor::addFilterFrom(const PanelRemovalRecordRef &record)
{
    closeEditTimePopoverWhileUndoing(m_undoManager, m_views.filterTimesView);
    readdRemovedFilterPanel(record);
}

// Returns null, with no undo registered and no row or column change, when there is no factory or
// it makes no panel.
QWidget *ChainEditor::addNewFilterPanel(const QString &name)
{
    // The panel's entries join the chain as it is built; the chain's observers hear of them
    // once the panel is whole.
    const EffectChain::ChangeBatch batch(m_chain);
    QWidget *panel = m_panelFactory ? m_panelFactory->createPanelForFilterName(name) : nullptr;
    if (!panel)
        return nullptr;
    // Its controls edit their effects from now on, or from when they are made.
    if (const FilterPanelRecordRef record = m_panels.panelRecordForView(panel); record && !record->controlsMade()) {
        m_panels.noteControlsToCome();
        // The record's own maker is wrapped so that binding follows whenever the controls get
        // made. The wrapper is stored in the record, so it holds the record weakly; a strong
        // reference would be a cycle that never frees it. The weak copy of m_alive keeps the
        // binding from running through this once that token has gone.
        record->makeControls = [make = std::move(record->makeControls), alive = std::weak_ptr<int>(m_alive), this,
                                weak = std::weak_ptr<FilterPanelRecord>(record)] {
            // The controls must exist before they can be bound, so the original maker runs first.
            make();
            if (const FilterPanelRecordRef made = weak.lock(); made && alive.lock())
                bindPanelControls(made);
        };
    } else {
        bindPanelControls(record);
    }
    if (!m_chain.pauseUndoRedo())
        registerRemovalOfPanel(panel);

    FilterTimesView *filterTimesView = m_views.filterTimesView;
    if (const FilterPanelRecordRef record = m_panels.panelRecordForView(panel); record && filterTimesView) {
        const double duration = m_clock.assetDuration();
        // Each entry gets its own row, so a panel with two entries adds two. Restoring a panel
        // uses an entry's chain index as its row index, so the rows have to stay in chain order.
        for (const FilterEntryRef &entry : std::as_const(record->filters)) {
            const QList<double> times = entryFractions(*entry, duration);
            Filter *filter = entry->filterObject.get();
            filterTimesView->filterObjects.append(filterTimesRow(times[0], times[1], filter, mediaAssetName(filter)));
        }
        resizeFilterTimesView();
    }

    if (QWidget *documentView = columnDocumentView(m_views.scrollView)) {
        documentView->resize(documentView->width(), documentView->height() + panel->height());
        // A new child lies above its siblings already: raising it would look at all of them.
        panel->setParent(documentView);
        // Changing a widget's parent hides it, so it has to be shown again.
        panel->show();
    }
    if (!m_chain.ignoreUpdateStaticBuffer())
        queueFilterColumnScroll(panel->y());
    return panel;
}

// Works from the removal record alone: the same panel widget and entries come back, nothing is
// built anew. The chain is merged first, because the row positions further down are read from it.
void ChainEditor::readdRemovedFilterPanel(const PanelRemovalRecordRef &removal)
{
    if (!removal || !removal->undoDictionary || !removal->undoView)
        return;
    const FilterPanelRecordRef record = removal->undoDictionary;
    QWidget *panel = removal->undoView;
    QWidget *documentView = columnDocumentView(m_views.scrollView);
    // Put back once only: a panel still in the column has nothing to come back from.
    if (documentView && panel->parent() == documentView)
        return;
    if (!m_panels.panelRecordForView(panel))
        m_panels.addPanelRecord(panel, record);
    if (!record->controlsMade())
        m_panels.noteControlsToCome();

    // The entries go back to the places they had; places past the end of the chain as it
    // is now (the chain changed meanwhile) fall to its end.
    const EffectChain::ChangeBatch batch(m_chain);
    // With no entry list at all there is nothing to merge with, and the record's entries become
    // the chain.
    if (!m_chain.objectValues().allFilters) {
        m_chain.setEntries(record->filters, ChainChange::EntriesChange::Added);
    } else {
        const QList<FilterEntryRef> old = m_chain.entries();
        const qsizetype total = record->filters.size() + old.size();
        QList<FilterEntryRef> merged;
        merged.reserve(total);
        qsizetype nextRestored = 0, nextOld = 0;
        // undoIndexes are places in the merged list, not in the present chain. With A, B, C in the
        // chain and X, Y returning to places 1 and 3, the result is A, X, B, Y, C. If only A is
        // left, place 2 finds no old entry and takes Y, giving A, X, Y. Both lists keep their own
        // order, and total is the sum of their sizes, so neither is read past its end.
        for (qsizetype place = 0; place < total; ++place) {
            const bool restoredHere = nextRestored < record->filters.size() && removal->undoIndexes.contains(place);
            if (restoredHere || nextOld >= old.size())
                merged.append(record->filters.at(nextRestored++));
            else
                merged.append(old.at(nextOld++));
        }
        m_chain.setEntries(merged, ChainChange::EntriesChange::Added);
    }
    const QList<FilterEntryRef> chain = m_chain.entries();

    const FilterEntryRef first = record->filters.value(0);
    Filter *mainFilter = first ? first->filterObject.get() : nullptr;
    QWidget *videoView = m_views.videoView;
    if (EffectTraits::has(mainFilter, EffectTraits::TiltShiftBand)) {
        // The layer is updated before it is fetched below, then made a child of the video view and
        // shown.
        if (auto *tiltShift = dynamic_cast<TiltShiftLayerFilter *>(mainFilter))
            tiltShift->updateTiltShiftLayerWithView(videoView, m_playback.currentPreviewSize(), false);
        auto *owner = dynamic_cast<TiltShiftLayerOwner *>(mainFilter);
        if (QWidget *layer = owner ? owner->tiltShiftLayer() : nullptr; layer && videoView) {
            layer->setParent(videoView);
            layer->show();
        }
    }
    if (first && first->filterState && EffectTraits::has(mainFilter, EffectTraits::CarriesMedia)) {
        if (auto *audio = dynamic_cast<AudioMixFilter *>(mainFilter))
            audio->updateAudioMixState();
    }
    if (EffectTraits::has(mainFilter, EffectTraits::Soundtrack))
        m_playback.renewPlayerAudioMix();

    QList<UndoFilterRecord> &undoFilters = m_chain.undoFilters();
    for (const FilterEntryRef &entry : std::as_const(record->filters)) {
        // The search runs from the end, so each entry drops only its latest undo record; older
        // ones for the same filter stay.
        for (qsizetype i = undoFilters.size() - 1; i >= 0; --i) {
            if (undoFilters.at(i).undoFiltersCIFilter == entry->filterObject) {
                undoFilters.removeAt(i);
                break;
            }
        }
    }
    // Unlike the path for a new panel, this one registers without asking pauseUndoRedo.
    registerRemovalOfPanel(panel);

    if (FilterTimesView *filterTimesView = m_views.filterTimesView) {
        const double duration = m_clock.assetDuration();
        QVariantList &rows = filterTimesView->filterObjects;
        for (const FilterEntryRef &entry : std::as_const(record->filters)) {
            const QList<double> times = entryFractions(*entry, duration);
            Filter *filter = entry->filterObject.get();
            // The record's entries stand in the chain in ascending order, so each insertion leaves
            // the next index right: X at 1, then Y at 3, turns rows A, B, C into A, X, B, Y, C.
            // The clamp covers rows out of step with the chain: index 4 with three rows inserts at
            // 3, and an entry not found goes to 0.
            const qsizetype at = std::clamp<qsizetype>(chain.indexOf(entry), 0, rows.size());
            rows.insert(at, filterTimesRow(times[0], times[1], filter, restoredRowText(filter)));
        }
        resizeFilterTimesView();
    }
    if (record->filters.size() > 1) {
        Filter *look = record->filters.at(1)->filterObject.get();
        if (EffectTraits::has(look, EffectTraits::LookPack))
            updateFilterAssetNameForFilter(look);
    }

    if (documentView) {
        QList<QWidget *> before;
        for (const FilterPanelViewRow &row : std::as_const(record->views)) {
            if (row.viewObject)
                before.append(row.viewObject);
        }
        const int height = panel->height();
        // The panels below the returning one make room for it.
        const QList<QWidget *> subviews = columnPanels();
        // The column's panels were listed before the returning one rejoins, so it does not move
        // itself. Any panel not recorded as above it shifts, including those added since the
        // removal: with a height of 80, one at y 200 goes to 280.
        for (QWidget *view : subviews) {
            if (!before.contains(view))
                view->move(view->x(), view->y() + height);
        }
        documentView->resize(documentView->width(), documentView->height() + height);
        const QRect frame = panel->geometry();
        panel->setParent(documentView);
        // Changing the parent can reset the position, so the geometry saved just before is applied
        // again.
        panel->setGeometry(frame);
        // Just after the last panel above it that is still in the column; at the head when
        // none is.
        QWidget *above = nullptr;
        // Searched from the nearest panel upwards: if P and Q stood above and Q has since gone, P
        // is chosen.
        for (qsizetype i = before.size() - 1; i >= 0 && !above; --i) {
            if (subviews.contains(before.at(i)))
                above = before.at(i);
        }
        if (!above) {
            panel->lower();
        } else {
            const qsizetype next = subviews.indexOf(above) + 1;
            // Going under the next panel puts it directly after the one above. With no next panel,
            // it is already last as the newest child.
            if (next < subviews.size())
                panel->stackUnder(subviews.at(next));
        }
        panel->show();
    }

    queueFilterColumnScroll(panel->y());
    updateCompositingRectForUndoFilter(mainFilter, panel);
}

void ChainEditor::registerRemovalOfPanel(QWidget *panel)
{
    if (UndoManager *undo = m_undoManager) {
        // The variant carries a bare pointer and does not own the panel. The panel is handed to
        // removeFilterFrom, which makes this the reverse of both adding and restoring.
        undo->registerUndoWithTarget(
            &m_owner, [this](const QVariant &object) { removeFilterFrom(object.value<QObject *>()); },
            QVariant::fromValue<QObject *>(panel));
    }
}

void ChainEditor::resizeFilterTimesView()
{
    FilterTimesView *filterTimesView = m_views.filterTimesView;
    if (!filterTimesView)
        return;
    const qsizetype rows = filterTimesView->filterObjects.size();
    const bool collapsed =
        filterTimesView->expandCollapseButton && filterTimesView->expandCollapseButton->buttonState() == 1;
    // Each row takes 25 pixels, with a floor of 100 when collapsed and 300 otherwise; a missing
    // button counts as expanded. Six rows need 150, so the view is 150 high collapsed and 300
    // expanded, while twenty rows give 500 in both states.
    const int height = std::max<int>(int(25 * rows), collapsed ? 100 : 300);
    filterTimesView->resize(filterTimesView->width(), height);
    filterTimesView->update();
    filterTimesView->setFilterTimesViewHasFilter(rows > 0);
}

// Finds the panel by the identity of the filter object, not its name, so two effects of the same
// kind are told apart. A companion entry leads to the same panel as its main one.
QWidget *ChainEditor::getFilterView(const QVariantMap &row) const
{
    Filter *filter = rowFilter(row);
    if (!filter)
        return nullptr;
    for (const auto &[view, record] : records()) {
        if (!view || !record)
            continue;
        for (const FilterEntryRef &entry : std::as_const(record->filters)) {
            if (entry && entry->filterObject.get() == filter)
                return view;
        }
    }
    return nullptr;
}

void ChainEditor::scrollToFilterView(const QVariantMap &row)
{
    if (QWidget *panel = getFilterView(row))
        viewScrollToPoint(QPoint(0, panel->y()));
}

void ChainEditor::viewScrollToPoint(const QPoint &point)
{
    QScrollArea *scrollView = m_views.scrollView;
    if (!scrollView)
        return;
    scrollView->horizontalScrollBar()->setValue(point.x());
    // A scroll bar clamps its value to its current range, so a point beyond the end stops at the
    // end.
    scrollView->verticalScrollBar()->setValue(point.y());
}

void ChainEditor::queueFilterColumnScroll(int y)
{
    // The zero timer fires once control is back in the event loop, when the scroll bar's range can
    // have caught up with the resized column; scrolling at once could be clamped to the old range.
    // y is the panel's position at the time of the call, and the timer is dropped if m_owner is
    // destroyed first.
    QTimer::singleShot(0, &m_owner, [this, y] { viewScrollToPoint(QPoint(0, y)); });
}
