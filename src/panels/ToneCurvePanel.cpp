#include "panels/ToneCurvePanel.h"

namespace ToneCurvePanel {

void registerBuilders() {}

} // namespace ToneCurvePanel
