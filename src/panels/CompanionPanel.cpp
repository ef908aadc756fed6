/*
 * Adds a second effect to a panel that already has one, filing it behind the companion in both the
 * panel record and the chain.
 */
#include "panels/CompanionPanel.h"
#include "panels/PanelRecordList.h"

#include "chain/FilterPanelRecord.h"
#include "panels/PanelBuilder.h"
#include "chain/ChainEditor.h"
#include "model/EffectChain.h"

namespace CompanionPanel {

FilterEntryRef appendMainFilter(PanelBuilder &builder, QWidget *panel, std::shared_ptr<Filter> effect)
{
    const FilterPanelRecordRef record = builder.panelRecords().panelRecordForView(panel);
    if (!record || record->filters.isEmpty() || !effect)
        return nullptr;
    const FilterEntryRef companion = record->filters.last();

    const FilterEntryRef entry = builder.newFilterEntry(std::move(effect));
    record->filters.append(entry);

    const QList<FilterEntryRef> chain = builder.chain().entries();
    const qsizetype at = chain.lastIndexOf(companion);
    // With the companion at index 2 the entry goes in at 3; if the chain does not hold the
    // companion, it goes to the end.
    builder.chain().insertEntry(at < 0 ? chain.size() : at + 1, entry);
    return entry;
}

} // namespace CompanionPanel
