#pragma once

#include <QByteArray>
#include <QVariant>

#include <plist/plist.h>

#include <memory>

// Binary property lists on libplist, with a structural check in front of the parser.
//
// libplist trusts the object table of a binary list: a crafted file can make it recurse
// without bound, follow a reference cycle, or copy one shared container a billion times.
// Every file the program reads (projects, presets, indexes) may be damaged or foreign, so
// `parseBinary` walks the table first and refuses anything out of bounds, cyclic, nested
// too deeply or expanding beyond a fixed budget; only then does libplist build the tree.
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

    // The tree of a binary property list; an invalid QVariant for damaged data or for
    // content without a QVariant form (UIDs). Integers read back as int when they fit,
    // else qint64; reals as double; dates as UTC QDateTime.
    static QVariant objectWithData(const QByteArray &data);

    // The libplist tree of checked binary data; null when the check or the parse fails.
    static Node parseBinary(const QByteArray &data);

    // Binary serialisation of a libplist tree; empty on failure.
    static QByteArray binaryData(plist_t root);

    // Reads a whole regular file of at most `maximumDataSize` bytes. Anything else (a
    // missing file, a folder, a FIFO or device that could block or never end) gives a
    // null QByteArray.
    static QByteArray readRegularFile(const QString &path);

    // Writes `data` atomically: a temporary file in the same folder, then a rename.
    static bool writeFileAtomically(const QByteArray &data, const QString &path);
};
