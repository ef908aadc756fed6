#include "panels/CompanionPanel.h"

#include "chain/FilterPanelRecord.h"
#include "panels/PanelBuilder.h"
#include "model/EffectChain.h"
#include "panels/PanelHost.h"

namespace CompanionPanel {

FilterEntryRef appendMainFilter(PanelHost &host, QWidget *panel, std::shared_ptr<Filter> effect)
{
    const FilterPanelRecordRef record = host.panelRecordForView(panel);
    if (!record || record->filters.isEmpty() || !effect)
        return nullptr;
    const FilterEntryRef companion = record->filters.last();

    const FilterEntryRef entry = host.panelBuilder().newFilterEntry(std::move(effect));
    record->filters.append(entry);

    const QList<FilterEntryRef> chain = host.chain().entries();
    const qsizetype at = chain.lastIndexOf(companion);
    host.chain().insertEntry(at < 0 ? chain.size() : at + 1, entry);
    return entry;
}

} // namespace CompanionPanel
