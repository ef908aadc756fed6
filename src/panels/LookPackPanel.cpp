#include "panels/LookPackPanel.h"

namespace LookPackPanel {

void registerBuilders() {}

} // namespace LookPackPanel
