// The panel operations of the front: the generic builder (panels/PanelBuilder) and the
// control factories (panels/ControlFactory) own the work; the controller is their host.

#include "app/GLVideoController.h"

#include "panels/ControlFactory.h"
#include "panels/MediaViews.h"
#include "panels/PanelBuilder.h"

// Made by the constructor; the bound controls follow the front's viewControlsEnabled.
void GLVideoController::createPanelBuilder()
{
    m_mediaViews = std::make_unique<MediaViews>(*this);
    m_controlFactory = std::make_unique<ControlFactory>(*this);
    connect(this, &GLVideoController::viewControlsEnabledChanged, m_controlFactory.get(),
            &ControlFactory::viewControlsEnabledChanged);
    m_panelBuilder = std::make_unique<PanelBuilder>(*this, *m_controlFactory);
}

ControlFactory &GLVideoController::controlFactory()
{
    return *m_controlFactory;
}

PanelBuilder &GLVideoController::panelBuilder()
{
    return *m_panelBuilder;
}

void GLVideoController::addPanelRecord(QWidget *panel, const FilterPanelRecordRef &record)
{
    panelRecords().append({QPointer<QWidget>(panel), record});
}

// ---- The generic builder ----------------------------------------------------------------

FilterView *GLVideoController::createViewForFilterName(const QString &name)
{
    return panelBuilder().createViewForFilterName(name);
}
