/*
 * Describes a look pack by its titles and a function that turns a number into an image name, as 7
 * into "ob7.png".
 */
#include "effects/colour/OBFilter.h"

OBFilter::OBFilter()
    : LookPackFilter({QStringLiteral("OBFilter"), QStringLiteral("Ombrel Effects"), QStringLiteral("No Filter"),
                      numberedTitles(QStringLiteral("Ombrel Effect %1"), 74),
                      [](int k) { return QStringLiteral("ob%1.png").arg(k); }})
{
}

void OBFilter::registerFilter()
{
    registerPack(QStringLiteral("OBFilter"), QStringLiteral("Ombrel Effects"), [] { return std::make_unique<OBFilter>(); });
}
