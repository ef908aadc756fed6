#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

// Reads keyed archives (see KeyedArchiver) back into value trees. Reading is strict: a
// damaged, truncated or foreign file — wrong types, references out of range, reference
// cycles, classes we do not know, absurd sizes or nesting — gives an invalid QVariant,
// never a partial tree and never a crash.
//
// Dictionaries come back as QVariantMap when their keys are strings and as
// KeyedArchiveDataDictionary when they are data (one kind of key per dictionary; an empty
// one is a QVariantMap), arrays as QVariantList,
// strings as QString, integers as int when they fit and qint64 otherwise, reals as
// double, booleans as bool, data as QByteArray, dates as UTC QDateTime and the NSNull object
// as the null value QVariant::fromValue(nullptr) (valid, of type std::nullptr_t). The
// archive's own "$null" (a nil member) is still refused: no container can hold it.
//
// A tree may refer to one value from many places, which reading keeps shared; but whoever
// reads the tree may walk it whole, so a tree holding more than
// KeyedArchiver::maximumExpandedValues values, each reference counted on its own, is
// refused as well.
class KeyedUnarchiver
{
public:
    // What a read found out besides the tree.
    struct ReadReport
    {
        // Why nothing was read, one sentence a message can quote after saying that the file
        // is damaged or cannot be read; empty after a read that gave a tree.
        QString reason;
        // The values of the tree, each reference to a shared one counted on its own.
        quint64 values = 0;
    };

    static QVariant unarchiveObjectWithData(const QByteArray &data, ReadReport *report = nullptr);
    // Only regular files are read (a FIFO or device is refused without blocking).
    static QVariant unarchiveObjectWithFile(const QString &path, ReadReport *report = nullptr);
};
