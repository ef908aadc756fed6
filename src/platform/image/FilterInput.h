#pragma once

#include "FilterAttributes.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

// The declaration of one filter input, so built-ins and effects declare each input in a
// line or two:
//
//   declareInputs({
//       FilterInput::image(kCIInputImageKey),
//       FilterInput::number("inputRadius", 10, kCIAttributeTypeDistance)
//           .range(0, {}).slider(0, 100).identity(0).display("Radius"),
//       FilterInput::color("inputColor", Color(1, 0, 0, 1)),
//   });
//
// Unset bounds are left out of the attribute dictionary.
struct FilterInput {
    QString key;
    QString className;
    QString type;
    QVariant defaultValue;
    QVariant minimum, maximum, sliderMinimum, sliderMaximum, identityValue;
    QString displayName;
    QVariantMap extra; // any other attribute keys, e.g. "parameterGroup"

    static FilterInput number(const QString &key, double defaultValue,
                              const QString &type = kCIAttributeTypeScalar);
    static FilterInput image(const QString &key);
    static FilterInput color(const QString &key, const QVariant &defaultValue,
                             const QString &type = kCIAttributeTypeColor);
    static FilterInput vector(const QString &key, const QVariant &defaultValue,
                              const QString &type = {});
    static FilterInput transform(const QString &key);
    static FilterInput data(const QString &key, const QVariant &defaultValue = {});
    static FilterInput string(const QString &key, const QString &defaultValue = {});

    FilterInput &range(const QVariant &min, const QVariant &max) { minimum = min, maximum = max; return *this; }
    FilterInput &slider(const QVariant &min, const QVariant &max) { sliderMinimum = min, sliderMaximum = max; return *this; }
    FilterInput &identity(const QVariant &v) { identityValue = v; return *this; }
    FilterInput &display(const QString &name) { displayName = name; return *this; }
    FilterInput &with(const QString &attributeKey, const QVariant &value) { extra.insert(attributeKey, value); return *this; }

    // The per-input attribute dictionary ("CIAttributeClass", "CIAttributeType", …).
    QVariantMap attributes() const;
};
