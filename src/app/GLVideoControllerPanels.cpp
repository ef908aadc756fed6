// The panel operations of the front: the generic builder (panels/PanelBuilder) and the
// control factories (panels/ControlFactory) own the work; the controller is their host.

#include "app/GLVideoController.h"

#include "panels/ControlFactory.h"
#include "panels/MediaViews.h"
#include "panels/PanelBuilder.h"
#include "playback/PlaybackEngine.h"

void GLVideoController::prepareFaceDetector() { playback().coreImageDetector(); }

ControlFactory &GLVideoController::controlFactory()
{
    return m_assembly->controlFactory();
}

PanelBuilder &GLVideoController::panelBuilder()
{
    return m_assembly->panelBuilder();
}

void GLVideoController::addPanelRecord(QWidget *panel, const FilterPanelRecordRef &record)
{
    chainEditor().panelRecords().append({QPointer<QWidget>(panel), record});
}

// ---- The generic builder ----------------------------------------------------------------

FilterView *GLVideoController::createViewForFilterName(const QString &name)
{
    return panelBuilder().createViewForFilterName(name);
}
