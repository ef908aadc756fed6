/*
 * Defines a pack of 59 numbered looks read from flk0.jpg to flk58.jpg. A higher count would ask
 * BundleImages for names it doesn't list.
 */
#include "effects/colour/CCFilter.h"

CCFilter::CCFilter()
    : LookPackFilter({QStringLiteral("CCFilter"), QStringLiteral("Color Variations"), QStringLiteral("No Filter"),
                      numberedTitles(QStringLiteral("Color Variation %1"), 59),
                      [](int k) { return QStringLiteral("flk%1.jpg").arg(k); }})
{
}

void CCFilter::registerFilter()
{
    registerPack(QStringLiteral("CCFilter"), QStringLiteral("Color Variations"), [] { return std::make_unique<CCFilter>(); });
}
