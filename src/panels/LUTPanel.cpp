#include "panels/LUTPanel.h"

namespace LUTPanel {

void registerBuilders() {}

} // namespace LUTPanel
