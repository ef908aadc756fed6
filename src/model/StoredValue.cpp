/*
 * Encodes single numbers, points and times as variants and decodes them by checking the variant's
 * kind before converting. The readers share finiteNumber, and every refusal is an empty optional,
 * so callers word their own reasons.
 */
#include "model/StoredValue.h"

#include <cmath>
#include <limits>

namespace storedvalue {

bool isList(const QVariant &value)
{
    return value.typeId() == QMetaType::QVariantList;
}

// A double fails even when its value is whole; storedTime therefore writes the scale as qint64.
bool isWholeNumber(const QVariant &value)
{
    return value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong;
}

} // namespace storedvalue

namespace StoredValue {

std::optional<double> finiteNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

QVariant storedPoint(const QPointF &point)
{
    return QVariantList{point.x(), point.y()};
}

QVariant storedTime(const MediaTime &time)
{
    // Times without a numeric value all become the same pair, so which kind they were is not kept.
    if (!time.isNumeric())
        return QVariantList{std::numeric_limits<double>::quiet_NaN(), qint64(0)};
    return QVariantList{time.seconds(), qint64(time.timescale)};
}

std::optional<QPointF> point(const QVariant &stored)
{
    if (!storedvalue::isList(stored))
        return std::nullopt;
    const QVariantList list = stored.toList();
    if (list.size() != 2)
        return std::nullopt;
    const std::optional<double> x = finiteNumber(list.at(0));
    const std::optional<double> y = finiteNumber(list.at(1));
    if (!x || !y)
        return std::nullopt;
    return QPointF(*x, *y);
}

std::optional<MediaTime> time(const QVariant &stored)
{
    if (!storedvalue::isList(stored))
        return std::nullopt;
    const QVariantList list = stored.toList();
    if (list.size() != 2 || !storedvalue::isWholeNumber(list.at(1)))
        return std::nullopt;
    const qint64 scale = list.at(1).toLongLong();
    // Keeps the narrowing to int32_t below from changing the value.
    if (scale < 0 || scale > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    const QVariant &seconds = list.at(0);
    // Must come before finiteNumber, which would refuse the NaN that storedTime writes.
    if (scale == 0) {
        // The invalid time's pair: NaN seconds as written, or any number.
        const bool number = seconds.typeId() == QMetaType::Double || storedvalue::isWholeNumber(seconds);
        return number ? std::optional<MediaTime>(MediaTime::invalid()) : std::nullopt;
    }
    const std::optional<double> s = finiteNumber(seconds);
    if (!s)
        return std::nullopt;
    // [0.5, 600] becomes 300 units of 1/600 second. A result that is not valid is refused, so an
    // invalid time comes only from a scale of 0.
    const MediaTime t = MediaTime::makeWithSeconds(*s, int32_t(scale));
    return t.isValid() ? std::optional<MediaTime>(t) : std::nullopt;
}

} // namespace StoredValue
