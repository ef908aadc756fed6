/*
 * Keeps one table for the whole process from class names to compositor factories, and makes
 * compositors from it. The mutex guards every access to the table, but not the running of a
 * factory.
 */
#include "platform/media/VideoCompositing.h"

#include "platform/media/PixelBufferAttributes.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

namespace {

struct Registry
{
    QMutex mutex;
    QHash<QString, VideoCompositing::Factory> factories;
};

// Built on first use, so registering from another file's static initialiser works whatever the
// order of initialisation.
Registry &registry()
{
    static Registry instance;
    return instance;
}

} // namespace

VideoCompositing::~VideoCompositing() = default;

// Ignores both arguments; a compositor that chooses by composition or wanted format overrides
// this.
OSType VideoCompositing::sourcePixelFormatFor(const VideoComposition &, OSType) const
{
    return pixelFormatTypeFromAttributes(sourcePixelBufferAttributes(), kCVPixelFormatType_32BGRA);
}

bool VideoCompositing::registerCompositorClass(const QString &className, Factory factory)
{
    if (className.isEmpty() || !factory)
        return false;
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    r.factories.insert(className, std::move(factory));
    return true;
}

bool VideoCompositing::isRegisteredCompositorClass(const QString &className)
{
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    return r.factories.contains(className);
}

VideoCompositingRef VideoCompositing::compositorWithClassName(const QString &className)
{
    Factory factory;
    {
        Registry &r = registry();
        QMutexLocker lock(&r.mutex);
        // Copied out, so replacing the entry meanwhile cannot destroy the factory being run.
        factory = r.factories.value(className);
    }
    // The factory runs outside the lock: a compositor may look up or register others.
    return factory ? factory() : VideoCompositingRef();
}
