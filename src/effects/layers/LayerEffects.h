#pragma once

// The layer effects a window registers with the filter registry ("AnimationFilter") and the
// picture blends ("CompositingFilter", "BlendFilter"). The alpha filter they use is made
// through its class and is not registered.
void registerLayerEffects();
