// The front of the chain's editor (chain/ChainEditor): the panel records and the parameter
// sets.

#include "app/GLVideoController.h"

#include "chain/ChainEditor.h"

GLVideoController::PanelRecords &GLVideoController::panelRecords()
{
    return chainEditor().panelRecords();
}

const GLVideoController::PanelRecords &GLVideoController::panelRecords() const
{
    return chainEditor().panelRecords();
}

std::shared_ptr<FilterPanelRecord> GLVideoController::panelRecordForView(const QWidget *view) const
{
    return chainEditor().panelRecordForView(view);
}

QList<std::pair<QObject *, std::shared_ptr<FilterControlRecord>>>
GLVideoController::controlsForFilterKey(const Filter *filter, const QString &key) const
{
    return chainEditor().controlsForFilterKey(filter, key);
}

bool GLVideoController::verifyEqualFilterName(const QString &name)
{
    return ChainEditor::verifyEqualFilterName(name);
}

QString GLVideoController::copyFilterParametersAtIndex(qsizetype index, QVariantMap &dictionary, qsizetype offset,
                                                       bool sortValues)
{
    return chainEditor().copyFilterParametersAtIndex(index, dictionary, offset, sortValues);
}

void GLVideoController::updateFilterParametersFromDictionary(const QVariantMap &parameters, Filter *filter,
                                                             bool isSaving)
{
    chainEditor().updateFilterParametersFromDictionary(parameters, filter, isSaving);
}

void GLVideoController::applyPerFilterDictionary(const QVariantMap &d, const FilterEntryRef &entry,
                                                 bool updateFadeFields)
{
    chainEditor().applyPerFilterDictionary(d, entry, updateFadeFields);
}

void GLVideoController::applyParameterValueToControls(Filter *filter, const QString &key, const QVariant &value,
                                                      qint64 ident, const QVariantMap &p, bool isSaving,
                                                      bool selectMaskLater)
{
    chainEditor().applyParameterValueToControls(filter, key, value, ident, p, isSaving, selectMaskLater);
}

QVariantMap GLVideoController::convertPathArrayToDocumentDataForFilter(Filter *filter)
{
    return chainEditor().convertPathArrayToDocumentDataForFilter(filter);
}

QVariantMap GLVideoController::convertMaskArrayToDocumentDataForFilter(Filter *filter)
{
    return chainEditor().convertMaskArrayToDocumentDataForFilter(filter);
}

void GLVideoController::loadPathArrayFromDocumentData(const QVariantMap &stored, Filter *filter)
{
    chainEditor().loadPathArrayFromDocumentData(stored, filter);
}

void GLVideoController::loadMaskArrayFromDocumentData(const QVariantMap &stored, Filter *filter)
{
    chainEditor().loadMaskArrayFromDocumentData(stored, filter);
}
