/*
 * Defines a pack of 56 numbered looks read from aef0.jpg to aef55.jpg. The count must stay within
 * the aef names that BundleImages lists.
 */
#include "effects/colour/CCCMBFilter.h"

CCCMBFilter::CCCMBFilter()
    : LookPackFilter({QStringLiteral("CCCMBFilter"), QStringLiteral("Light Filters"), QStringLiteral("No Filter"),
                      numberedTitles(QStringLiteral("Light Filter %1"), 56),
                      [](int k) { return QStringLiteral("aef%1.jpg").arg(k); }})
{
}

void CCCMBFilter::registerFilter()
{
    registerPack(QStringLiteral("CCCMBFilter"), QStringLiteral("Light Filters"), [] { return std::make_unique<CCCMBFilter>(); });
}
