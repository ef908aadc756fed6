/*
 * Keeps one process-wide table from filter name to constructor and class attributes, guarded by a
 * single mutex. Look-ups first make sure the built-ins are registered, then take the lock;
 * registerFilterName skips that first step, so the built-ins' own registration can call it.
 * ScopedReplacement swaps one entry and restores it on destruction.
 */
#include "FilterRegistry.h"

#include "Filter.h"

#include <QDebug>
#include <QHash>
#include <QMutex>
#include <mutex>

#if __has_include("BuiltinFilters.h")
#include "BuiltinFilters.h"
#define OMBREL_HAS_BUILTIN_FILTERS 1
#endif

namespace {

struct Entry {
    FilterRegistry::Constructor constructor;
    QVariantMap attributes;
};

struct Registry {
    QMutex mutex;
    QHash<QString, Entry> entries;
};

// A local static is constructed on the first call, so registrations made during static
// initialisation find a ready table.
Registry &registry()
{
    static Registry r;
    return r;
}

// The built-ins register on the first look-up, not at static initialisation, which a static
// library would drop.
void ensureBuiltins()
{
#ifdef OMBREL_HAS_BUILTIN_FILTERS
    static std::once_flag once;
    // Nothing run inside this call may use a look-up such as createFilter, which would enter the
    // same once_flag again and hang.
    std::call_once(once, [] { registerBuiltinFilters(); });
#endif
}

} // namespace

bool FilterRegistry::registerFilterName(const QString &name, Constructor constructor, const QVariantMap &classAttributes)
{
    if (name.isEmpty() || !constructor)
        return false;
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    // The first registration wins: a name taken before the first look-up is kept when the
    // built-ins arrive.
    if (!r.entries.contains(name))
        r.entries.insert(name, Entry{std::move(constructor), classAttributes});
    return true;
}

std::unique_ptr<Filter> FilterRegistry::createFilter(const QString &name)
{
    ensureBuiltins();
    Constructor make;
    {
        Registry &r = registry();
        QMutexLocker lock(&r.mutex);
        auto it = r.entries.constFind(name);
        if (it == r.entries.constEnd())
            return nullptr;
        // Copied so that the constructor runs after the lock is released; the mutex is not
        // recursive, and a constructor that used the registry would otherwise deadlock.
        make = it->constructor;
    }
    std::unique_ptr<Filter> filter = make();
    if (filter)
        filter->setName(name);
    return filter;
}

bool FilterRegistry::isRegistered(const QString &name)
{
    ensureBuiltins();
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    return r.entries.contains(name);
}

QVariantMap FilterRegistry::classAttributes(const QString &name)
{
    ensureBuiltins();
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    // An unknown name yields a default-made Entry and so an empty map.
    return r.entries.value(name).attributes;
}

QStringList FilterRegistry::filterNames(const QString &category)
{
    ensureBuiltins();
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    QStringList names;
    for (auto it = r.entries.constBegin(); it != r.entries.constEnd(); ++it) {
        if (category.isEmpty()
            || it->attributes.value(QStringLiteral("CIAttributeFilterCategories")).toStringList().contains(category))
            names.append(it.key());
    }
    // QHash iterates in no fixed order, so sorting is what makes the result repeatable.
    names.sort();
    return names;
}

FilterRegistry::ScopedReplacement::ScopedReplacement(const QString &name, Constructor constructor,
                                                     const QVariantMap &classAttributes)
    : m_name(name)
{
    // The built-ins first, so that their registration cannot land on top of this one.
    ensureBuiltins();
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    if (auto it = r.entries.constFind(name); it != r.entries.constEnd()) {
        m_hadEntry = true;
        m_previousConstructor = it->constructor;
        m_previousAttributes = it->attributes;
    }
    // An empty name or null constructor hides the existing entry for the object's lifetime instead
    // of being refused.
    if (name.isEmpty() || !constructor)
        r.entries.remove(name);
    else
        r.entries.insert(name, Entry{std::move(constructor), classAttributes});
}

// Replacements of the same name have to end in reverse order: if an outer one ended first, the
// inner one would afterwards put the outer's constructor back.
FilterRegistry::ScopedReplacement::~ScopedReplacement()
{
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    if (m_hadEntry)
        r.entries.insert(m_name, Entry{std::move(m_previousConstructor), m_previousAttributes});
    else
        r.entries.remove(m_name);
}
