#pragma once

#include <QList>
#include <QPointF>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

class Filter;
struct FilterEntry;

// Keys and value helpers of the parameter set, the one record of an effect's settings
// shared by keyframes, the filter clipboard and preset files:
//   {"presetFilters": [names], "presetFilterParameters": [per-filter dictionaries],
//    "presetValues": [{"presetFilterValue": {key: stored value}, "presetFilterIndex": i,
//                      "presetFilterIdentifier": n}]}
// Sets come from files too, so every reader checks kinds and finiteness here.
namespace ParameterSet {

inline const QString presetFilters = QStringLiteral("presetFilters");
inline const QString presetFilterParameters = QStringLiteral("presetFilterParameters");
inline const QString presetValues = QStringLiteral("presetValues");
inline const QString presetFilterValue = QStringLiteral("presetFilterValue");
inline const QString presetFilterIndex = QStringLiteral("presetFilterIndex");
inline const QString presetFilterIdentifier = QStringLiteral("presetFilterIdentifier");
inline const QString presetFilterMediaURL = QStringLiteral("presetFilterMediaURL");
inline const QString presetFilterString = QStringLiteral("presetFilterString");
inline const QString parameterFilterIndex = QStringLiteral("parameterFilterIndex");
inline const QString parameterFilterTransitions = QStringLiteral("parameterFilterTransitions");
inline const QString parameterBookmarkData = QStringLiteral("parameterBookmarkData");
inline const QString parameterStartPoint = QStringLiteral("parameterStartPoint");
inline const QString parameterTimeRange = QStringLiteral("parameterTimeRange");
inline const QString parameterCurrentString = QStringLiteral("parameterCurrentString");
// The title of a text's face, beside its index under "inputSelectedFont".
inline const QString parameterFontName = QStringLiteral("parameterFontName");
inline const QString fontChoiceKey = QStringLiteral("inputSelectedFont");
inline const QString parameterCurrentPath = QStringLiteral("parameterCurrentPath");
inline const QString parameterCurrentMask = QStringLiteral("parameterCurrentMask");
inline const QString toneCurveMoves = QStringLiteral("toneCurveMoves");
inline const QString toneCurvePoints = QStringLiteral("toneCurvePoints");

// The platform's not-found value: the identifier of every control that is not a vector
// component field.
inline constexpr qint64 notFound = 9223372036854775807LL;

// A finite number (booleans count, as the platform's numbers do); nothing for any other kind.
std::optional<double> number(const QVariant &value);
// A non-negative whole number (an index or identifier); nothing otherwise.
std::optional<qint64> index(const QVariant &value);
// The first `count` elements of a list, all finite numbers; nothing when shorter or damaged.
std::optional<QList<double>> numbers(const QVariant &value, qsizetype count);
// The one key and value of a value entry's "presetFilterValue"; nothing when damaged.
bool keyAndValue(const QVariantMap &entry, QString &key, QVariant &value);
// The null of stored values (the platform's NSNull): QVariant::fromValue(nullptr), which is
// what the keyed archiver writes as an NSNull object and the unarchiver reads back.
QVariant null();
bool isNull(const QVariant &value);

// A set read from outside (the clipboard, a file), checked for its shape: "presetFilters"
// a list of strings; "presetFilterParameters" and "presetValues", when present, lists of
// dictionaries; indexes and identifiers whole numbers ≥ 0; each value entry's
// "presetFilterValue" a dictionary of one key. Other keys are carried along. Nothing when
// any of it fails.
std::optional<QVariantMap> checkedSet(const QVariant &root);

// Sorts value entries by input key, then index, then identifier (stable), so that all
// records of one effect list them in the same order.
void sortValueEntries(QVariantList &entries);

// Reads a text field's identifier as a whole number, as the integer formatter does (the
// nearest integer; 0 when it is not a number).
qint64 identifierNumber(const QString &identifier);

// An input value kept to the input's hard limits (the attribute's minimum and maximum, not
// the slider's range).
QVariant clampedToHardRange(Filter *filter, const QString &key, double value);

// A stored point ([x, y], each rounded to single precision); nothing when damaged or when a
// coordinate is past single precision's range.
std::optional<QPointF> point(const QVariant &value);

// A stored tone curve: its move flags and its points, all well formed and within single
// precision's range; nothing otherwise.
struct ToneCurveValue
{
    QList<bool> moves;
    QList<QPointF> points;
};
std::optional<ToneCurveValue> toneCurve(const QVariant &value);

// The model step of a set's per-filter dictionary: its fades, each kept to [0, 50] (nothing
// when the dictionary holds none), and, for an effect placed on the video, its start point.
struct PerFilterValues
{
    std::optional<QList<double>> fades;
    std::optional<QPointF> startPoint;
};
PerFilterValues perFilterValues(const QVariantMap &dictionary, Filter &filter);
// The same put onto the effect and its chain entry; the fades kept come back so that the
// panel's fields can follow.
std::optional<QList<double>> applyPerFilterDictionaryToEntry(const QVariantMap &dictionary, FilterEntry &entry);
// The input of a tone curve's point k ("inputPoint0", …), which takes the point as a vector.
QString curvePointKey(qsizetype k);

} // namespace ParameterSet
