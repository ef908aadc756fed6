#pragma once

#include <QByteArray>
#include <QVariant>

#include <plist/plist.h>

#include <memory>

// Binary property lists: written by libplist, read by our own checked decoder.
//
// Every file the program reads (projects, presets, indexes) may be damaged or foreign.
// Reading first walks the whole object table and refuses anything out of bounds, cyclic,
// nested too deeply or expanding beyond a fixed budget, then decodes each object once,
// with constant-time access through the table. (libplist 2.2's own reader aborts on a
// string holding a NUL, expands shared objects without bound, and reaches the members of
// a parsed container in linear time, which makes large files quadratic to read.)
class PropertyList
{
public:
    struct NodeDeleter {
        void operator()(void *node) const { plist_free(static_cast<plist_t>(node)); }
    };
    using Node = std::unique_ptr<void, NodeDeleter>;

    // Limits of what is read. Real projects and presets stay far below them.
    static constexpr qint64 maximumDataSize = 512LL * 1024 * 1024;
    static constexpr int maximumDepth = 128;              // nested arrays/dictionaries
    static constexpr quint64 maximumNodes = 4'000'000;     // nodes after shared refs expand
    static constexpr quint64 maximumExpandedBytes = 1ULL << 30;

    // A binary property list of a tree of QVariantMap (string keys), QVariantList,
    // QStringList, QString, integers, float/double, bool, QByteArray and QDateTime.
    // Empty when the tree holds anything else, a string with a NUL character, an
    // unsigned value above the signed 64-bit range or a date the format cannot hold.
    static QByteArray dataWithObject(const QVariant &object);

    // A UID (object reference) of a keyed archive, when read with UIDs::Keep.
    struct UID {
        quint64 value = 0;
    };
    enum class UIDs { Refuse, Keep };

    // The tree of a binary property list; an invalid QVariant for damaged data, or for a
    // UID unless asked to keep them. Integers read back as int when they fit, else qint64;
    // reals as double; dates as UTC QDateTime; strings must not hold NUL characters.
    static QVariant objectWithData(const QByteArray &data, UIDs uids = UIDs::Refuse);

    // Binary serialisation of a libplist tree; empty on failure.
    static QByteArray binaryData(plist_t root);

    // Reads a whole regular file of at most `maximumDataSize` bytes. Anything else (a
    // missing file, a folder, a FIFO or device that could block or never end) gives a
    // null QByteArray.
    static QByteArray readRegularFile(const QString &path);

    // Writes `data` atomically: a temporary file in the same folder, then a rename.
    static bool writeFileAtomically(const QByteArray &data, const QString &path);
};
