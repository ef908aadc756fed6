#pragma once

#include <QByteArray>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QVariant>

#include <cstdint>

#include "platform/foundation/ArchiveLimits.h"
#include "platform/foundation/VariantIdentity.h"

// A media time as records box it (the media layer's time without its arithmetic): value /
// timescale seconds, the time's flags and its epoch. The archiver keeps all four fields,
// so a boxed time comes back exactly as it went in, valid or not.
struct KeyedArchiveTime
{
    int64_t value = 0;
    int32_t timescale = 0;
    uint32_t flags = 0;
    int64_t epoch = 0;

    bool operator==(const KeyedArchiveTime &) const = default;
};
Q_DECLARE_METATYPE(KeyedArchiveTime)

// A dictionary whose keys are data rather than strings (an index that maps one bookmark to
// another, say). It is archived as the platform's dictionary with NSData keys; reading
// gives it back as this type whenever every key of a dictionary is data. Kept in key order,
// so the same dictionary always gives the same bytes.
using KeyedArchiveDataDictionary = QMap<QByteArray, QVariant>;

// Writes value trees in the platform's keyed-archive form: a binary property list with
// "$archiver" "NSKeyedArchiver", "$version" 100000, "$top" {"root": UID} and the object
// table "$objects" ("$null" first, then every object once, referring to others by UID).
// Project, preset and index files are this format.
//
// Accepted values: QVariantMap/QVariantHash (string keys; dictionaries), QVariantList and
// QStringList (arrays), QString, integers (int, qint64, unsigned up to the signed 64-bit
// range), float and double (reals), bool, QByteArray (data), QDateTime (dates) and the null
// value QVariant::fromValue(nullptr) (an NSNull object, written once and shared), and two
// boxed values that drawn records carry: a QPointF (an "NSValue" of the point kind) and a
// KeyedArchiveTime (an object of our class "OmbrelMediaTime"); each reads back as the
// same type with the same bits. A KeyedArchiveDataDictionary is a dictionary with data keys. A tree holding anything else — an invalid QVariant, a
// QRectF, a string with a NUL character, a point that is not finite — is not archived at
// all (empty result), rather than written with a hole in it.
//
// A list, dictionary or data value that several places of the tree share (copies of one
// value, as reading makes of an object referred to many times) is written once and referred
// to from each place, so that what was read shared is written back no larger.
class KeyedArchiver
{
public:
    static QByteArray archivedDataWithRootObject(const QVariant &rootObject);

    // Archives and writes atomically (a temporary file in the same folder, then a rename),
    // so a failed or interrupted write leaves the previous file as it was.
    static bool archiveRootObjectToFile(const QVariant &rootObject, const QString &path);

    // Nesting of archived containers, and values of a tree each shared one counted once per
    // reference, beyond which a tree is refused (writing and reading; ArchiveLimits says why).
    static constexpr int maximumObjectDepth = ArchiveLimits::maximumObjectDepth;
    static constexpr quint64 maximumExpandedValues = ArchiveLimits::maximumExpandedValues;

    // Counts the values of trees as reading and writing count them: one for each list,
    // dictionary, key and other value, each reference to a shared value on its own. A list
    // or dictionary met again as the very same shared value is not walked again, so counting
    // takes time in proportion to the distinct values. Counts stop one past
    // maximumExpandedValues.
    class ValueCounter
    {
    public:
        quint64 count(const QVariant &value);

    private:
        SharedResults<quint64> m_counted;
    };
};
