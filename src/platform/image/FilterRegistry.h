#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <memory>

class Filter;

// Filter names → constructors and class attributes. Thread-safe.
//
// The engine's built-in filters ("CIGaussianBlur" …) are registered on first use of the
// registry by `registerBuiltinFilters()`, which the built-in filter set defines in
// "BuiltinFilters.h"/"BuiltinFilters.cpp" of this folder (when that header is present).
class FilterRegistry {
public:
    using Constructor = std::function<std::unique_ptr<Filter>()>;

    // Class attributes: "CIAttributeFilterDisplayName", "CIAttributeFilterCategories" …
    // Registering a name again changes nothing and returns true; an empty name or a null
    // constructor is refused (false).
    static bool registerFilterName(const QString &name, Constructor constructor,
                                   const QVariantMap &classAttributes = {});
    // A fresh instance with its name set, defaults applied; null when unknown.
    static std::unique_ptr<Filter> createFilter(const QString &name);
    static bool isRegistered(const QString &name);
    static QVariantMap classAttributes(const QString &name);
    // Registered names, sorted; with a category, only those listing it.
    static QStringList filterNames(const QString &category = {});

    // Puts `constructor` under `name` for the object's lifetime, whatever was registered
    // there before, and puts the earlier entry (or none) back when it ends. For tests that
    // stand a class of their own in for a name the process may already have taken; the
    // program itself never replaces a registration.
    class ScopedReplacement
    {
    public:
        ScopedReplacement(const QString &name, Constructor constructor, const QVariantMap &classAttributes = {});
        ~ScopedReplacement();
        ScopedReplacement(const ScopedReplacement &) = delete;
        ScopedReplacement &operator=(const ScopedReplacement &) = delete;

    private:
        QString m_name;
        bool m_hadEntry = false;
        Constructor m_previousConstructor;
        QVariantMap m_previousAttributes;
    };
};
