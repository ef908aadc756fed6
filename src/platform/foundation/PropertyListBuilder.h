#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QtGlobal>

#include <initializer_list>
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
    Index array(const std::vector<Index> &members);
    // A dictionary of the string objects `keys`, each with the value of the same place.
    Index dictionary(const std::vector<Index> &keys, const std::vector<Index> &values);
    // A dictionary of literal keys, each made into a string once for the whole list.
    Index dictionary(std::initializer_list<std::pair<const char *, Index>> members);

    // The whole list with `top` as its top object; empty when the reader would refuse it.
    QByteArray finish(Index top) const;

private:
    struct Object
    {
        int type;           // 0 for a leaf, else the container's marker type
        quint64 begin, end; // bytes in m_leaves, or members in m_refs
        quint64 leafBytes;  // what a reference to it adds to the reader's byte budget
    };

    // The leaf whose bytes were appended from `begin` on.
    Index leaf(quint64 begin, quint64 leafBytes);
    Index container(int type, const std::vector<Index> &first, const std::vector<Index> &second);

    std::vector<Object> m_objects;
    QByteArray m_leaves;
    std::vector<quint64> m_refs;
    quint64 m_expandedBytes = 0;
    QHash<QString, Index> m_strings;
    QHash<const char *, Index> m_keys;
    QHash<quint64, Index> m_uids;
};
