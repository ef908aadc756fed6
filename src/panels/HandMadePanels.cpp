#include "panels/HandMadePanels.h"

#include "panels/LUTPanel.h"
#include "panels/LookPackPanel.h"
#include "panels/ToneCurvePanel.h"

void registerHandMadePanelBuilders()
{
    LookPackPanel::registerBuilders();
    ToneCurvePanel::registerBuilders();
    LUTPanel::registerBuilders();
}
