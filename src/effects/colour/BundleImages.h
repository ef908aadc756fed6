#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

// The named images of the application's bundle that the looks read: the look images of the
// look packs ("ob0.png" … "lookup36.png") and the sample picture "image0.jpg". None is kept
// as a file: each is synthesised on first request from the look table, encoded in its
// file's format and decoded again (so a JPEG look carries a JPEG's small losses), and kept
// in memory until removeImageNamed() drops it, which the looks do once they have their
// colour cube. Thread-safe.
class BundleImages
{
public:
    // The decoded image of that name; null for any name not in imageNames(), or when its
    // look has no row in the look table.
    static QImage imageNamed(const QString &name);
    // Drops the cached image (the next request synthesises it again).
    static void removeImageNamed(const QString &name);
    static bool isCached(const QString &name);

    // The encoded file of that name, synthesised afresh (nothing cached); empty when unknown.
    static QByteArray fileDataNamed(const QString &name);

    // Every name answered, in pack order, "image0.jpg" last.
    static const QStringList &imageNames();
};
