/*
 * Serves a fixed list of named images that are computed, not read from disk. imageNamed() checks
 * the name, looks in a cache guarded by a mutex and, on a miss, synthesises the image and stores
 * it. fileDataNamed() shares the name check and the synthesis but goes round the cache.
 */
#include "effects/colour/BundleImages.h"

#include "effects/colour/LookImageGenerator.h"
#include "effects/colour/LookTable.h"

#include <QHash>
#include <QMutex>
#include <QSet>

namespace {

const QString kSampleName = QStringLiteral("image0.jpg");

struct Cache
{
    QMutex mutex;
    QHash<QString, QImage> images;
};

Cache &cache()
{
    static Cache c;
    return c;
}

const QSet<QString> &nameSet()
{
    // imageNames() returns a reference to one static list, so both iterators belong to the same
    // container.
    static const QSet<QString> set(BundleImages::imageNames().cbegin(), BundleImages::imageNames().cend());
    return set;
}

QImage synthesise(const QString &name)
{
    if (name == kSampleName)
        return LookImageGenerator::samplePicture();
    const LookTable::Row *row = LookTable::shared().rowNamed(name);
    if (!row)
        return {};
    return LookImageGenerator::lookImage(row->grade);
}

} // namespace

const QStringList &BundleImages::imageNames()
{
    static const QStringList names = [] {
        QStringList n;
        // Both ends are included: 41 to 44 adds four names, bw41.png to bw44.png.
        auto series = [&n](const char *prefix, int first, int last, const char *extension) {
            for (int i = first; i <= last; ++i)
                n << QStringLiteral("%1%2.%3").arg(QLatin1String(prefix)).arg(i).arg(QLatin1String(extension));
        };
        series("ob", 0, 73, "png");
        series("l", 0, 83, "jpg");
        series("obf", 0, 35, "jpg");
        series("aef", 0, 55, "jpg");
        series("bw", 0, 40, "jpg");
        series("bw", 41, 44, "png");
        series("flk", 0, 58, "jpg");
        series("lookupBase", 0, 1, "png");
        series("lookup", 0, 21, "png");
        // The gap at 22 matches CCCFPFilter, where item 33 (33 - 11 = 22) is a polynomial look and
        // has no image.
        series("lookup", 23, 36, "png");
        n << kSampleName;
        return n;
    }();
    return names;
}

QByteArray BundleImages::fileDataNamed(const QString &name)
{
    if (!nameSet().contains(name))
        return {};
    const QImage image = synthesise(name);
    return image.isNull() ? QByteArray() : LookImageGenerator::encode(image, name);
}

QImage BundleImages::imageNamed(const QString &name)
{
    if (!nameSet().contains(name))
        return {};
    Cache &c = cache();
    {
        QMutexLocker lock(&c.mutex);
        const auto it = c.images.constFind(name);
        // The copy is made while the lock is still held, so another thread can't remove the entry
        // in the middle of it.
        if (it != c.images.cend())
            return *it;
    }
    // Made outside the lock: two threads asking at once both synthesise, which is harmless.
    const QImage raw = synthesise(name);
    if (raw.isNull())
        return {};
    QImage image;
    if (name.endsWith(QLatin1String(".png"))) {
        image = raw; // lossless: decoding the PNG would give these very pixels
    } else {
        const QByteArray bytes = LookImageGenerator::encode(raw, name);
        image = LookImageGenerator::decodeJPEG(bytes);
    }
    // A failed decode is not cached, so the next request tries again.
    if (image.isNull())
        return {};
    // When two threads have made the same image, the later insert replaces the earlier one.
    QMutexLocker lock(&c.mutex);
    c.images.insert(name, image);
    return image;
}

void BundleImages::removeImageNamed(const QString &name)
{
    Cache &c = cache();
    QMutexLocker lock(&c.mutex);
    // Images already handed out stay valid, because QImage shares its pixels by reference count.
    c.images.remove(name);
}

bool BundleImages::isCached(const QString &name)
{
    Cache &c = cache();
    QMutexLocker lock(&c.mutex);
    return c.images.contains(name);
}
