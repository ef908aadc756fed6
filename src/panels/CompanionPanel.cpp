#include "panels/CompanionPanel.h"

#include "app/GLVideoController.h"
#include "chain/FilterPanelRecord.h"

namespace CompanionPanel {

FilterEntryRef appendMainFilter(GLVideoController &controller, QWidget *panel, std::shared_ptr<Filter> effect)
{
    const FilterPanelRecordRef record = controller.panelRecordForView(panel);
    if (!record || record->filters.isEmpty() || !effect)
        return nullptr;
    const FilterEntryRef companion = record->filters.last();

    const FilterEntryRef entry = controller.newFilterEntry(std::move(effect));
    record->filters.append(entry);

    if (!controller.objectValues().allFilters)
        controller.objectValues().allFilters = QList<FilterEntryRef>();
    QList<FilterEntryRef> &chain = *controller.objectValues().allFilters;
    const qsizetype at = chain.lastIndexOf(companion);
    chain.insert(at < 0 ? chain.size() : at + 1, entry);
    return entry;
}

} // namespace CompanionPanel
