/*
 * Registers five groups of built-in filters once per process: std::call_once makes later calls
 * return at once and concurrent first calls wait.
 */
#include "platform/image/BuiltinColorToneFilters.h"

#include "platform/image/ColorToneFilter.h"

#include <mutex>

void registerColorToneBuiltinFilters()
{
    static std::once_flag once;
    std::call_once(once, [] {
        colortone::registerColorAdjustmentFilters();
        colortone::registerToneFilters();
        colortone::registerColorEffectFilters();
        colortone::registerGeneratorFilters();
        colortone::registerSharpenBlurFilters();
    });
}
