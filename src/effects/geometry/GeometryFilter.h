#pragma once

#include <QStringList>

#include "platform/image/Filter.h"

// The geometry and motion effects' common shape: a class name (the registered one), a display
// name and an input order of their own for the panel; the attribute dictionary is made from
// the declared inputs of that order.
class GeometryFilter : public Filter
{
    Q_OBJECT
public:
    QStringList inputKeys() const override { return m_keys; }
    QVariantMap customAttributes() const override;

protected:
    // Declares the input image and `inputs`; `keys` is the panel's order of them.
    GeometryFilter(const QString &name, const QString &displayName, const QStringList &keys,
                   const QList<FilterInput> &inputs);
    Image input() const { return imageForKey(kCIInputImageKey); }
    // An input as the effects read it: single precision, as the values are published.
    double single(const char *key) const { return double(float(numberOrDefault(QLatin1String(key)))); }

private:
    QString m_displayName;
    QStringList m_keys;
};
