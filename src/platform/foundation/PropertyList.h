#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include "platform/foundation/ArchiveLimits.h"

// Binary property lists ("bplist00"), written and read by our own code in linear time.
//
// Every file the program reads (projects, presets, indexes) may be damaged or foreign.
// Reading first walks the whole object table and refuses anything out of bounds, cyclic,
// nested too deeply or expanding beyond a fixed budget, then decodes each object once,
// with constant-time access through the table. libplist 2.2 is not used for this: its
// reader aborts the process on a string holding a NUL, copies shared objects without
// bound and reaches the members of a parsed container in linear time, and its writer
// slows down more than linearly (a list of 50 000 small records took over 20 s). The
// tests check our output against libplist and plistutil instead.
class PropertyList
{
public:
    // Limits of what is read and written (ArchiveLimits says why each).
    static constexpr qint64 maximumDataSize = ArchiveLimits::maximumDataSize;
    static constexpr int maximumDepth = ArchiveLimits::maximumPlistDepth;  // nested arrays/dictionaries
    static constexpr quint64 maximumNodes = ArchiveLimits::maximumPlistNodes; // nodes after shared refs expand
    static constexpr quint64 maximumExpandedBytes = ArchiveLimits::maximumExpandedBytes;

    // A UID (object reference) of a keyed archive.
    struct UID {
        quint64 value = 0;
    };
    enum class UIDs { Refuse, Keep };

    // A binary property list of a tree of QVariantMap/QVariantHash (string keys),
    // QVariantList, QStringList, QString, integers, float/double (written as doubles),
    // bool, QByteArray, QDateTime and UID. Empty when the tree holds anything else, a
    // string with a NUL character, an unsigned value above the signed 64-bit range, or
    // is nested or sized beyond what `objectWithData` reads back.
    static QByteArray dataWithObject(const QVariant &object);

    // The tree of a binary property list; an invalid QVariant for damaged data, or for a
    // UID unless asked to keep them. Integers read back as int when they fit, else qint64;
    // reals as double; dates as UTC QDateTime; strings must not hold NUL characters.
    static QVariant objectWithData(const QByteArray &data, UIDs uids = UIDs::Refuse);

    // Writes `data` atomically: a temporary file in the same folder, then a rename. False,
    // and the previous file untouched, when any byte could not be written.
    static bool writeFileAtomically(const QByteArray &data, const QString &path);
};
