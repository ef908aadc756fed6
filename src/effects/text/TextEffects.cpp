/*
 * Makes the text effect known to the filter registry through TextFilter::registerFilter().
 */
#include "effects/text/TextEffects.h"

#include "effects/text/TextFilter.h"

void registerTextEffects()
{
    TextFilter::registerFilter();
}
