#pragma once

// The text effect a window registers with the filter registry ("TextFilter").
void registerTextEffects();
