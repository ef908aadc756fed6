#include "effects/layers/LayerEffects.h"

#include "effects/layers/AnimationFilter.h"

void registerLayerEffects()
{
    AnimationFilter::registerFilter();
}
