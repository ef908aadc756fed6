#pragma once

#include <memory>

#include "model/FilterEntry.h"

class Filter;
class PanelBuilder;
class QWidget;

// The panels that carry two effects (the tone curves, the look packs): the generic builder
// makes the companion's panel and files its entry, then the hand-made builder adds the main
// effect behind it.
namespace CompanionPanel {

// Files `effect` as the panel's main effect: a new entry {active, the whole composition
// (an invalid end time when there is none), no fades} goes into the panel record's
// "filters" after the companion's and into "allFilters" right after the companion's
// entry, so a frame passes the companion first. Null, with nothing filed, when the panel
// has no record or no companion entry.
FilterEntryRef appendMainFilter(PanelBuilder &builder, QWidget *panel, std::shared_ptr<Filter> effect);

} // namespace CompanionPanel
