/*
 * Registers the layer filters by handing over to each filter class's own static registration
 * function.
 */
#include "effects/layers/LayerEffects.h"

#include "effects/layers/AnimationFilter.h"
#include "effects/layers/BlendFilter.h"
#include "effects/layers/CompositingFilter.h"

void registerLayerEffects()
{
    AnimationFilter::registerFilter();
    CompositingFilter::registerFilter();
    BlendFilter::registerFilter();
}
