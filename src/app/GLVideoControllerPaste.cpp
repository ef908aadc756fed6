// Pasting an effect from the window's filter clipboard: the copied set is read back
// strictly, its effects are added at the end of the chain and the set is applied to them.

#include "app/GLVideoController.h"

#include <QDebug>

#include "composition/VideoCompositionController.h"
#include "model/ParameterSet.h"
#include "platform/foundation/KeyedUnarchiver.h"

void GLVideoController::pasteFilter()
{
    if (!videoCompositionController() || videoCompositionController()->pasteboardVideoFilters.isEmpty())
        return;
    const QVariantMap entry = videoCompositionController()->pasteboardVideoFilters.first().toMap();
    const QVariant data = entry.value(QStringLiteral("filterPasteboardData"));
    if (data.typeId() != QMetaType::QByteArray)
        return;
    const std::optional<QVariantMap> set =
        ParameterSet::checkedSet(KeyedUnarchiver::unarchiveObjectWithData(data.toByteArray()));
    if (!set) {
        qWarning() << "The copied effect cannot be read; nothing is pasted.";
        return;
    }
    const QStringList names = set->value(ParameterSet::presetFilters).toStringList();
    if (names.isEmpty())
        return;
    if (playerRate() != 0.0)
        pausePlayer();
    setIgnoreUpdateStaticBuffer(true);
    const QList<qsizetype> entries = addFiltersForPresetNames(names);
    updateValuesFromPreset(*set, QUrl(), entries);
    setIgnoreUpdateStaticBuffer(false);
}
