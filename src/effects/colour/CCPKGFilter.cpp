/*
 * Defines a pack of 36 numbered looks read from obf0.jpg to obf35.jpg. The "ob" images in
 * BundleImages are a separate series, in PNG format.
 */
#include "effects/colour/CCPKGFilter.h"

CCPKGFilter::CCPKGFilter()
    : LookPackFilter({QStringLiteral("CCPKGFilter"), QStringLiteral("Color Effects"), QStringLiteral("No Filter"),
                      numberedTitles(QStringLiteral("Color Effect %1"), 36),
                      [](int k) { return QStringLiteral("obf%1.jpg").arg(k); }})
{
}

void CCPKGFilter::registerFilter()
{
    registerPack(QStringLiteral("CCPKGFilter"), QStringLiteral("Color Effects"), [] { return std::make_unique<CCPKGFilter>(); });
}
