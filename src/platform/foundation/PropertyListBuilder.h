#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QtGlobal>

#include <initializer_list>
#include <span>
#include <utility>
#include <vector>

// Builds a binary property list ("bplist00") object by object, each written once as it is
// made: a leaf as its bytes, a container as its members' numbers, whose size is known only
// once every object is made, so a container is made after its members. Equal strings and
// equal UIDs are one object. The whole list is laid out by `finish` in one linear pass,
// with the smallest offset and reference sizes.
//
// The list is checked against what PropertyList reads back, counted as its reader counts:
// every reference to an object expands to a node of its own and adds the object's bytes.
class PropertyListBuilder
{
public:
    using Index = quint64;

    // Strings must hold no NUL character (other readers do not keep it); the caller checks.
    Index string(const QString &text);
    Index integer(qint64 value);
    Index real(double value);
    // Seconds since 2001-01-01T00:00:00Z, the format's reference date.
    Index date(double seconds);
    Index boolean(bool value);
    Index data(const QByteArray &bytes);
    Index uid(quint64 value);
    Index array(std::span<const Index> members);
    Index array(std::initializer_list<Index> members) { return array(std::span<const Index>(members.begin(), members.size())); }
    // A dictionary of the string objects `keys`, each with the value of the same place.
    Index dictionary(std::span<const Index> keys, std::span<const Index> values);
    // A dictionary of literal keys, each made into a string once for the whole list.
    Index dictionary(std::initializer_list<std::pair<const char *, Index>> members);

    // The whole list with `top` as its top object; empty when the reader would refuse it.
    QByteArray finish(Index top) const;

private:
    // Sixteen bytes an object: a large archive holds millions of them.
    struct Object
    {
        quint64 begin : 56;  // bytes in m_leaves, or members in m_refs
        quint64 type : 8;    // 0 for a leaf, else the container's marker type
        quint32 length;      // its bytes, or its members
        quint32 leafBytes;   // what a reference to it adds to the reader's byte budget
    };

    // The leaf whose bytes were appended from `begin` on.
    Index leaf(quint64 begin, quint64 leafBytes);
    Index container(int type, std::span<const Index> first, std::span<const Index> second);
    Index uidObject(quint64 value);

    std::vector<Object> m_objects;
    QByteArray m_leaves;
    // Members by object number: four bytes each, since a list the reader takes holds fewer
    // than 2^32 objects (finish refuses any other).
    std::vector<quint32> m_refs;
    quint64 m_expandedBytes = 0;
    // Set when an object is too large for its fields; finish refuses the list then (it
    // could not be read back anyway: each bound lies far beyond the reader's).
    bool m_tooLarge = false;
    QHash<QString, Index> m_strings;
    QHash<const char *, Index> m_keys;
    // The object of each UID value: a keyed archive's UIDs are the numbers of its objects,
    // from 0 up, so a list indexed by value holds them; values far beyond it take the hash.
    std::vector<Index> m_uidObjects;
    QHash<quint64, Index> m_sparseUids;
};
