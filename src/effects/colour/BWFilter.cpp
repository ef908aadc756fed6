/*
 * Defines a pack of 45 numbered looks. Index 40 still gives a JPEG name, bw40.jpg, and index 41 is
 * the first to give a PNG name, bw41.png.
 */
#include "effects/colour/BWFilter.h"

BWFilter::BWFilter()
    : LookPackFilter({QStringLiteral("BWFilter"), QStringLiteral("Black & White Filters"), QStringLiteral("No Filter"),
                      numberedTitles(QStringLiteral("Black & White %1"), 45),
                      [](int k) { return QString::fromLatin1(k <= 40 ? "bw%1.jpg" : "bw%1.png").arg(k); }})
{
}

void BWFilter::registerFilter()
{
    registerPack(QStringLiteral("BWFilter"), QStringLiteral("Black & White Filters"), [] { return std::make_unique<BWFilter>(); });
}
