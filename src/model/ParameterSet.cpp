/*
 * Reads parameter sets from untyped variants, checking type and range before a value is used.
 * checkedSet tests the shape of a whole set, and number, index and numbers are the strict readers
 * that the other functions build on. They report unusable input as an empty optional instead of
 * substituting a default. perFilterValues extracts what one filter can take from its dictionary,
 * and applyPerFilterDictionaryToEntry puts that on the entry and its filter.
 */
#include "model/ParameterSet.h"

#include <functional>

#include <QLocale>

#include "model/EffectTraits.h"
#include "model/FilterEntry.h"
#include "model/capabilities/StartPointFilter.h"
#include "platform/foundation/SinglePrecision.h"
#include "platform/image/Color.h"
#include "platform/image/Filter.h"
#include "platform/image/FilterAttributes.h"
#include "platform/image/Vector.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ParameterSet {

// Goes by the stored type, so text such as "5" is refused although QVariant could convert it.
// Booleans count as 0 and 1; infinities and NaN are refused.
std::optional<double> number(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        if (std::isfinite(d))
            return d;
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

// Accepts whole numbers from 0 up to the largest qint64. Unlike number, it refuses booleans, so
// true is not taken for position 1.
std::optional<qint64> index(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort: {
        const qint64 i = value.toLongLong();
        if (i >= 0)
            return i;
        return std::nullopt;
    }
    case QMetaType::ULongLong: {
        const quint64 u = value.toULongLong();
        if (u <= quint64(std::numeric_limits<qint64>::max()))
            return qint64(u);
        return std::nullopt;
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        // Some writers store whole numbers as reals; accept them only when they are whole.
        const double d = value.toDouble();
        // The bound lies just below 2^63, about 9.22e18, so the cast cannot overflow. 3.0 gives 3,
        // while 3.5 and -1.0 are refused.
        if (std::isfinite(d) && d >= 0 && d == std::floor(d) && d < 9.2e18)
            return qint64(d);
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

std::optional<QList<double>> numbers(const QVariant &value, qsizetype count)
{
    if (value.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    const QVariantList list = value.toList();
    // A longer list is accepted and only its first `count` items are read, so a bad item after
    // them does no harm.
    if (list.size() < count)
        return std::nullopt;
    QList<double> result;
    result.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        const std::optional<double> n = number(list.at(i));
        if (!n)
            return std::nullopt;
        result.append(*n);
    }
    return result;
}

// The inner dictionary must hold exactly one pair, the parameter's key and its value. `key` and
// `value` are left alone if the shape is wrong, so callers that ignore the result see what they
// passed in.
bool keyAndValue(const QVariantMap &entry, QString &key, QVariant &value)
{
    const QVariant inner = entry.value(presetFilterValue);
    if (inner.typeId() != QMetaType::QVariantMap)
        return false;
    const QVariantMap map = inner.toMap();
    if (map.size() != 1)
        return false;
    key = map.firstKey();
    value = map.first();
    return !key.isEmpty();
}

// Returns the set unchanged once its shape is accepted; one bad item refuses all of it. The list
// of filter names is required, whereas the parameter and value lists may be absent.
std::optional<QVariantMap> checkedSet(const QVariant &root)
{
    if (root.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap set = root.toMap();
    const QVariant names = set.value(presetFilters);
    if (names.typeId() != QMetaType::QVariantList && names.typeId() != QMetaType::QStringList)
        return std::nullopt;
    for (const QVariant &name : names.toList()) {
        if (name.typeId() != QMetaType::QString)
            return std::nullopt;
    }
    auto listOfMaps = [&set](const QString &key, const std::function<bool(const QVariantMap &)> &check) {
        if (!set.contains(key))
            return true;
        const QVariant list = set.value(key);
        if (list.typeId() != QMetaType::QVariantList)
            return false;
        for (const QVariant &item : list.toList()) {
            if (item.typeId() != QMetaType::QVariantMap || !check(item.toMap()))
                return false;
        }
        return true;
    };
    auto indexOrAbsent = [](const QVariantMap &map, const QString &key) {
        return !map.contains(key) || index(map.value(key)).has_value();
    };
    const bool parametersOk = listOfMaps(presetFilterParameters, [&](const QVariantMap &d) {
        return indexOrAbsent(d, parameterFilterIndex);
    });
    // A value entry must say which filter it belongs to, but its identifier may be missing. If
    // present, the identifier has to be a valid index as well.
    const bool valuesOk = listOfMaps(presetValues, [&](const QVariantMap &v) {
        QString key;
        QVariant value;
        return keyAndValue(v, key, value) && index(v.value(presetFilterIndex)).has_value()
               && indexOrAbsent(v, presetFilterIdentifier);
    });
    if (!parametersOk || !valuesOk)
        return std::nullopt;
    return set;
}

// A variant holding nullptr, which is a value of its own: isNull is false for an invalid QVariant,
// such as a lookup of a missing key returns.
QVariant null()
{
    return QVariant::fromValue(nullptr);
}

bool isNull(const QVariant &value)
{
    return value.typeId() == QMetaType::Nullptr;
}

// Orders by key, then filter index, then identifier, with notFound standing in for a missing
// number. The sort keys are extracted once per entry, so comparisons need not unpack the
// dictionaries again.
void sortValueEntries(QVariantList &entries)
{
    struct Sortable
    {
        QString key;
        qint64 index;
        qint64 identifier;
        QVariant entry;
    };
    std::vector<Sortable> items;
    items.reserve(size_t(entries.size()));
    for (const QVariant &e : std::as_const(entries)) {
        const QVariantMap map = e.toMap();
        QString key;
        QVariant value;
        // The result is ignored on purpose: an entry of the wrong shape keeps an empty key and
        // sorts before the named ones instead of being lost.
        keyAndValue(map, key, value);
        items.push_back({key, index(map.value(presetFilterIndex)).value_or(notFound),
                         index(map.value(presetFilterIdentifier)).value_or(notFound), e});
    }
    // Keys compare by character code, independent of the locale, so "B" comes before "a". Entries
    // equal in all three fields keep their order.
    std::stable_sort(items.begin(), items.end(), [](const Sortable &a, const Sortable &b) {
        const int c = a.key.compare(b.key, Qt::CaseSensitive);
        if (c != 0)
            return c < 0;
        if (a.index != b.index)
            return a.index < b.index;
        return a.identifier < b.identifier;
    });
    entries.clear();
    for (Sortable &item : items)
        entries.append(std::move(item.entry));
}

// Whole numbers are tried first because a double would lose digits above 2^53. Otherwise the text
// is read as a real and rounded, halves away from zero: "2.5" gives 3. Text that is no number, or
// is too large, gives 0, the same as "0" itself.
qint64 identifierNumber(const QString &identifier)
{
    bool ok = false;
    const qint64 whole = identifier.trimmed().toLongLong(&ok);
    if (ok)
        return whole;
    const double d = QLocale::c().toDouble(identifier.trimmed(), &ok);
    if (!ok || !std::isfinite(d) || std::fabs(d) >= 9.2e18)
        return 0;
    return qint64(std::llround(d));
}

// A limit that is missing or not a number leaves that side open. The maximum is applied last, so
// it wins if the two limits contradict each other. `filter` must not be null.
QVariant clampedToHardRange(Filter *filter, const QString &key, double value)
{
    // The input's own attributes; the class-level ones hold no limits.
    const QVariantMap attributes = filter->customAttributes().value(key).toMap();
    if (const std::optional<double> minimum = number(attributes.value(QString::fromLatin1(kCIAttributeMin))))
        value = std::max(value, *minimum);
    if (const std::optional<double> maximum = number(attributes.value(QString::fromLatin1(kCIAttributeMax))))
        value = std::min(value, *maximum);
    return value;
}

std::optional<QPointF> point(const QVariant &value)
{
    const auto xy = numbers(value, 2);
    // The range is tested before rounding, so a coordinate too large for single precision refuses
    // the point.
    if (xy && fitsSingle(xy->at(0)) && fitsSingle(xy->at(1)))
        return QPointF(roundedToSingle(xy->at(0)), roundedToSingle(xy->at(1)));
    return std::nullopt;
}

std::optional<ToneCurveValue> toneCurve(const QVariant &value)
{
    if (value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = value.toMap();
    const QVariant flat = map.value(toneCurvePoints);
    if (flat.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    const QVariantList list = flat.toList();
    const auto all = numbers(flat, list.size());
    // The list holds x and y alternately, so an odd count is refused: 0, 0, 0.5, 0.6 gives the
    // points (0, 0) and (0.5, 0.6). An empty list gives a curve without points.
    if (!all || all->size() % 2 != 0 || !std::all_of(all->begin(), all->end(), fitsSingle))
        return std::nullopt;
    ToneCurveValue curve;
    for (qsizetype k = 0; k + 1 < all->size(); k += 2)
        curve.points.append(QPointF(roundedToSingle(all->at(k)), roundedToSingle(all->at(k + 1))));
    // A missing list gives no moves, and the number of flags is not compared with the number of
    // points. Code that pairs them must check both sizes.
    for (const QVariant &flag : map.value(toneCurveMoves).toList()) {
        const std::optional<double> n = number(flag);
        if (!n)
            return std::nullopt;
        curve.moves.append(*n != 0);
    }
    return curve;
}

PerFilterValues perFilterValues(const QVariantMap &d, Filter &filter)
{
    PerFilterValues kept;
    // Fades of -5 and 80 become 0 and 50. A list with fewer than two numbers leaves the fades
    // unset.
    if (const auto fades = numbers(d.value(parameterFilterTransitions), 2))
        kept.fades = QList<double>{std::clamp(fades->at(0), 0.0, 50.0), std::clamp(fades->at(1), 0.0, 50.0)};
    // The filter must have the trait and also implement the interface; otherwise a start point in
    // the dictionary is ignored.
    if (EffectTraits::has(&filter, EffectTraits::OnVideoPoint) && dynamic_cast<StartPointFilter *>(&filter))
        kept.startPoint = point(d.value(parameterStartPoint));
    return kept;
}

// Returns the fades that were applied. An empty result does not mean that nothing changed, since a
// start point may have been set without them. Values missing from the dictionary leave the entry
// as it was.
std::optional<QList<double>> applyPerFilterDictionaryToEntry(const QVariantMap &d, FilterEntry &entry)
{
    Filter *filter = entry.filterObject.get();
    if (!filter)
        return std::nullopt;
    const PerFilterValues kept = perFilterValues(d, *filter);
    if (kept.fades)
        entry.filterTransition = *kept.fades;
    // The cast needs no null check, because perFilterValues sets a start point only after the same
    // cast succeeded on this filter.
    if (kept.startPoint)
        dynamic_cast<StartPointFilter *>(filter)->setStartPoint(*kept.startPoint);
    return kept.fades;
}

// The number is used as given, so 0 yields "inputPoint0".
QString curvePointKey(qsizetype k)
{
    return QStringLiteral("inputPoint%1").arg(k);
}

} // namespace ParameterSet
