#include "platform/image/BuiltinFilters.h"
#include "platform/image/BuiltinColorToneFilters.h"
#include "platform/image/SourceOver.h"

#include <mutex>

void registerBuiltinFilters()
{
    // Registering a name twice changes nothing, but there is no reason to redo the work.
    static std::once_flag once;
    std::call_once(once, [] {
        registerBuiltinGeometryFilters();
        registerBuiltinColorFilters();
        registerBuiltinCompositingFilters();
        registerColorToneBuiltinFilters();
        registerBuiltinLightFilters();
        registerBuiltinPerspectiveFilters();
        registerBuiltinDistortionFilters();
        registerBuiltinMotionBlurFilters();
        registerBuiltinBlendModeFilters();
        registerBuiltinStylizeFilters();
        registerBuiltinTransitionFilters();
        SourceOver::registerFilter();
    });
}
