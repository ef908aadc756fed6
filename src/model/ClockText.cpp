#include "model/ClockText.h"

#include <cmath>

QString clockTextForSeconds(double seconds)
{
    if (!std::isfinite(seconds) || seconds < 0)
        seconds = 0;
    // A length worked out from fractions (a cut at 3 of a 4 s clip: 0.9999999999999996 s) is
    // the whole second it stands for, not the one below it.
    const long long whole = (long long)std::floor(seconds + 1e-6);
    return QString::asprintf("%02lld:%02lld:%02lld", whole / 3600, (whole / 60) % 60, whole % 60);
}

QString clockTextWithHundredthsForSeconds(double seconds)
{
    if (!std::isfinite(seconds) || seconds < 0)
        seconds = 0;
    // Counted in hundredths at once, so that 0.29 s (28.999… hundredths in binary) reads
    // ":29" and a whole second never turns into ":99" of the one before.
    const long long hundredths = (long long)std::floor(seconds * 100.0 + 1e-6);
    const long long whole = hundredths / 100;
    return QString::asprintf("%02lld:%02lld:%02lld:%02lld", whole / 3600, (whole / 60) % 60, whole % 60,
                             hundredths % 100);
}
