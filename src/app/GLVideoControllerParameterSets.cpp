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
