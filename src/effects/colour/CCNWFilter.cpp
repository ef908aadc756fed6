/*
 * Defines a pack of 84 numbered looks read from l0.jpg to l83.jpg, which is the whole range
 * BundleImages lists under that prefix.
 */
#include "effects/colour/CCNWFilter.h"

CCNWFilter::CCNWFilter()
    : LookPackFilter({QStringLiteral("CCNWFilter"), QStringLiteral("Camera Filters"), QStringLiteral("No Filter"),
                      numberedTitles(QStringLiteral("Camera Filter %1"), 84),
                      [](int k) { return QStringLiteral("l%1.jpg").arg(k); }})
{
}

void CCNWFilter::registerFilter()
{
    registerPack(QStringLiteral("CCNWFilter"), QStringLiteral("Camera Filters"), [] { return std::make_unique<CCNWFilter>(); });
}
