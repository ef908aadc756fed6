#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "platform/image/Color.h"
#include "platform/image/Filter.h"
#include "platform/image/FilterAttributes.h"
#include "platform/image/FilterInput.h"
#include "platform/media/MediaTime.h"

// What the effects that draw a layer of their own (a picture, a second video, a text) share
// of their inputs: the table their inputs are declared from, the compositing index input,
// and how the drawing reads a menu's index, a colour and an animation's duration.
namespace LayerInputs {

struct InputRow
{
    const char *key;
    const char *type;
    const char *displayName;
    double minimum, maximum, value;
    const char *group;        // "parameterGroup", on the last input of its run
    bool whiteColour = false; // a colour input whose default is white rather than black
};

// A row as an input: for a number the slider range is the range and the identity the
// default.
inline FilterInput inputOf(const InputRow &row)
{
    const QString key = QString::fromLatin1(row.key);
    const QString type = QString::fromLatin1(row.type);
    FilterInput in = type == QLatin1String(kCIAttributeTypeOpaqueColor)
                         ? FilterInput::color(key, QVariant::fromValue(row.whiteColour ? Color::white() : Color::black()),
                                              type)
                         : FilterInput::number(key, row.value, type)
                               .range(row.minimum, row.maximum)
                               .slider(row.minimum, row.maximum)
                               .identity(row.value);
    in.display(QString::fromLatin1(row.displayName));
    if (row.group)
        in.with(QLatin1String(kParameterGroup), QString::fromLatin1(row.group));
    return in;
}

// "inputSelectedFilter": the compositing menu's index.
inline FilterInput selectedFilterInput()
{
    return FilterInput::number(QStringLiteral("inputSelectedFilter"), 0, kCIAttributeTypeCount)
        .display(QStringLiteral("Filter"));
}

// The keys of the rows, in order: the effect's `inputKeys`.
template <size_t N>
QStringList keysOf(const InputRow (&rows)[N])
{
    QStringList keys;
    for (const InputRow &row : rows)
        keys.append(QString::fromLatin1(row.key));
    return keys;
}

// The effect's `customAttributes`: one dictionary per row, the compositing index and the
// scratch slot of the drawn layer ("inputBlendImage"), and the effect's names.
template <size_t N>
QVariantMap attributesOf(const InputRow (&rows)[N], const QString &filterName, const QString &displayName)
{
    QVariantMap attributes;
    for (const InputRow &row : rows)
        attributes.insert(QString::fromLatin1(row.key), inputOf(row).attributes());
    attributes.insert(QStringLiteral("inputSelectedFilter"), selectedFilterInput().attributes());
    attributes.insert(QStringLiteral("inputBlendImage"), FilterInput::image(QStringLiteral("inputBlendImage")).attributes());
    attributes.insert(kCIAttributeFilterName, filterName);
    attributes.insert(kCIAttributeFilterDisplayName, displayName);
    return attributes;
}

// An index of a menu, as stored: a number read as an unsigned integer; past `last` it counts
// as the first item ("No animation", "Rectangle").
inline quint64 menuIndex(const Filter &effect, const char *key, quint64 last)
{
    const double value = effect.numberForKey(QLatin1String(key), 0);
    const quint64 index = value > 0 && value < 9.2e18 ? quint64(value) : 0;
    return index > last ? 0 : index;
}

inline Color colorInput(const Filter &effect, const char *key)
{
    const QVariant value = effect.valueForKey(QLatin1String(key));
    return value.canConvert<Color>() ? value.value<Color>() : Color::black();
}

// A duration input as a media time of the time scale (stored), and its seconds read back.
inline double quantised(double seconds, int32_t timeScale, MediaTime *stored)
{
    *stored = MediaTime::makeWithSeconds(seconds, timeScale);
    const double back = stored->seconds();
    return std::isfinite(back) ? back : 0.0;
}

} // namespace LayerInputs
