#pragma once

#include "platform/image/Filter.h"

#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>

// What the built-in wrappers share: inputs in the form the panels show (colours, degrees,
// separate numbers), and a helper that runs one platform filter made by name for one call
// and clears its input image afterwards.
class BuiltinWrapperFilter : public Filter {
    Q_OBJECT
public:
    QStringList inputKeys() const override { return m_inputKeys.isEmpty() ? Filter::inputKeys() : m_inputKeys; }

protected:
    BuiltinWrapperFilter(const QString &className, const QList<FilterInput> &inputs, const QStringList &inputKeys = {});
    static void registerWrapper(const QString &className, const QString &displayName,
                                std::function<std::unique_ptr<Filter>()> constructor);

    // A number input whose slider range is its range and whose identity is its default.
    static FilterInput number(const char *key, const char *displayName, double minimum, double maximum, double value,
                              const char *type = nullptr);
    static FilterInput colour(const char *key, const char *displayName, double r, double g, double b);

    // `name` made by name (reset to its defaults unless `reset` is false) with `values`, on
    // `image`; null when the filter is unknown or gives nothing.
    static Image run(const QString &name, const QVariantMap &values, const Image &image, bool reset = true);
    double value(const char *key) const { return numberForKey(QString::fromLatin1(key)); }
    // A colour input as (red, green, blue, w).
    QVariant row(const char *key, double w) const;
    Image input() const;

private:
    QStringList m_inputKeys;
};
