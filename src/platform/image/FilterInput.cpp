/*
 * Builds input declarations and turns them into attribute dictionaries. Each factory fills in the
 * key, the class and whatever type and default suit that kind of input; the chained setters then
 * add bounds and names, and attributes() writes out what was set. An invalid QVariant or an empty
 * string stands for "not set" throughout.
 */
#include "FilterInput.h"

#include "AffineTransform.h"

FilterInput FilterInput::number(const QString &key, double defaultValue, const QString &type)
{
    FilterInput in;
    in.key = key;
    in.className = kClassNumber;
    in.type = type;
    in.defaultValue = defaultValue;
    return in;
}

// Leaves the default invalid, so setDefaults() clears an image input instead of giving it a
// picture.
FilterInput FilterInput::image(const QString &key)
{
    FilterInput in;
    in.key = key;
    in.className = kClassImage;
    in.type = kCIAttributeTypeImage;
    return in;
}

FilterInput FilterInput::color(const QString &key, const QVariant &defaultValue, const QString &type)
{
    FilterInput in;
    in.key = key;
    in.className = kClassColor;
    in.type = type;
    in.defaultValue = defaultValue;
    return in;
}

FilterInput FilterInput::vector(const QString &key, const QVariant &defaultValue, const QString &type)
{
    FilterInput in;
    in.key = key;
    in.className = kClassVector;
    in.type = type;
    in.defaultValue = defaultValue;
    return in;
}

FilterInput FilterInput::transform(const QString &key)
{
    FilterInput in;
    in.key = key;
    in.className = kClassAffineTransform;
    in.type = kCIAttributeTypeTransform;
    in.defaultValue = QVariant::fromValue(AffineTransform::identity());
    return in;
}

FilterInput FilterInput::data(const QString &key, const QVariant &defaultValue)
{
    FilterInput in;
    in.key = key;
    in.className = kClassData;
    in.defaultValue = defaultValue;
    return in;
}

FilterInput FilterInput::string(const QString &key, const QString &defaultValue)
{
    FilterInput in;
    in.key = key;
    in.className = kClassString;
    // Tests for null, not empty: an omitted argument is a null QString and leaves no default,
    // while "" is kept as a real default of empty text.
    if (!defaultValue.isNull())
        in.defaultValue = defaultValue;
    return in;
}

QVariantMap FilterInput::attributes() const
{
    QVariantMap m;
    m.insert(kCIAttributeName, key);
    m.insert(kCIAttributeClass, className);
    if (!type.isEmpty())
        m.insert(kCIAttributeType, type);
    // Skips invalid values, so a default of 0 is written but an unset bound adds no key.
    auto put = [&](const char *k, const QVariant &v) {
        if (v.isValid())
            m.insert(k, v);
    };
    put(kCIAttributeDefault, defaultValue);
    put(kCIAttributeMin, minimum);
    put(kCIAttributeMax, maximum);
    put(kCIAttributeSliderMin, sliderMinimum);
    put(kCIAttributeSliderMax, sliderMaximum);
    put(kCIAttributeIdentity, identityValue);
    if (!displayName.isEmpty())
        m.insert(kCIAttributeDisplayName, displayName);
    // Runs last, so an entry given through with() replaces a standard one of the same key.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        m.insert(it.key(), it.value());
    return m;
}
