#pragma once

// Registers every hand-made panel builder (start-up calls it with the effect classes;
// registering again replaces the earlier entries).
void registerHandMadePanelBuilders();
