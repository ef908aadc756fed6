#include "platform/foundation/PropertyListBuilder.h"

#include "platform/foundation/PropertyList.h"

#include <QVarLengthArray>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <limits>

namespace propertylistbuilder {

int bytesFor(quint64 value)
{
    return value <= 0xFF ? 1 : value <= 0xFFFF ? 2 : value <= 0xFFFFFFFFULL ? 4 : 8;
}

// The marker's low bits for an integer of `n` bytes.
char sizeBits(int n)
{
    return char(n == 1 ? 0 : n == 2 ? 1 : n == 4 ? 2 : 3);
}

// Writes `value` in `n` bytes, most significant first, and steps past them.
inline void storeBigEndian(char *&p, quint64 value, int n)
{
    // References and offsets take one, two or four bytes: those go in one store each.
    switch (n) {
    case 1:
        *p++ = char(value);
        return;
    case 2:
        qToBigEndian(quint16(value), p);
        p += 2;
        return;
    case 4:
        qToBigEndian(quint32(value), p);
        p += 4;
        return;
    default:
        for (int i = n - 1; i >= 0; --i)
            *p++ = char((value >> (8 * i)) & 0xFF);
    }
}

void appendBigEndian(QByteArray &out, quint64 value, int n)
{
    char bytes[8] = {};
    char *p = bytes;
    storeBigEndian(p, value, n);
    out.append(bytes, n);
}

// The bytes of a marker with its count (see storeMarker).
inline quint64 markerSize(quint64 count)
{
    return count < 15 ? 1 : 2 + quint64(bytesFor(count));
}

// A marker with its count, inline below 15, else followed by an integer.
inline void storeMarker(char *&p, int type, quint64 count)
{
    if (count < 15) {
        *p++ = char((type << 4) | int(count));
        return;
    }
    *p++ = char((type << 4) | 0x0F);
    const int n = bytesFor(count);
    *p++ = char(0x10 | sizeBits(n));
    storeBigEndian(p, count, n);
}

void appendMarker(QByteArray &out, int type, quint64 count)
{
    char bytes[11] = {};
    char *p = bytes;
    storeMarker(p, type, count);
    out.append(bytes, p - bytes);
}

void appendDouble(QByteArray &out, char marker, double value)
{
    quint64 bits = 0;
    std::memcpy(&bits, &value, 8);
    char bytes[9] = {};
    char *p = bytes;
    *p++ = marker;
    storeBigEndian(p, bits, 8);
    out.append(bytes, 9);
}

} // namespace propertylistbuilder

using namespace propertylistbuilder;

PropertyListBuilder::Index PropertyListBuilder::string(const QString &text)
{
    const auto found = m_strings.constFind(text);
    if (found != m_strings.cend())
        return *found;
    bool ascii = true;
    for (QChar c : text)
        ascii = ascii && c.unicode() < 0x80;
    const quint64 begin = quint64(m_leaves.size());
    if (ascii) {
        appendMarker(m_leaves, 0x5, quint64(text.size()));
        m_leaves.append(text.toLatin1());
    } else {
        appendMarker(m_leaves, 0x6, quint64(text.size()));
        for (QChar c : text)
            appendBigEndian(m_leaves, c.unicode(), 2);
    }
    const Index index = leaf(begin, quint64(ascii ? text.size() : 2 * text.size()));
    m_strings.insert(text, index);
    return index;
}

PropertyListBuilder::Index PropertyListBuilder::integer(qint64 value)
{
    const quint64 begin = quint64(m_leaves.size());
    // Apple's readers take 1-, 2- and 4-byte integers as unsigned and 8-byte ones as signed,
    // so negative values always take 8 bytes.
    const int n = value < 0 ? 8 : bytesFor(quint64(value));
    m_leaves.append(char(0x10 | sizeBits(n)));
    appendBigEndian(m_leaves, quint64(value), n);
    return leaf(begin, 8);
}

PropertyListBuilder::Index PropertyListBuilder::real(double value)
{
    const quint64 begin = quint64(m_leaves.size());
    appendDouble(m_leaves, char(0x23), value);
    return leaf(begin, 8);
}

PropertyListBuilder::Index PropertyListBuilder::date(double seconds)
{
    const quint64 begin = quint64(m_leaves.size());
    appendDouble(m_leaves, char(0x33), seconds);
    return leaf(begin, 8);
}

PropertyListBuilder::Index PropertyListBuilder::boolean(bool value)
{
    const quint64 begin = quint64(m_leaves.size());
    m_leaves.append(char(value ? 0x09 : 0x08));
    return leaf(begin, 0);
}

PropertyListBuilder::Index PropertyListBuilder::data(const QByteArray &bytes)
{
    const quint64 begin = quint64(m_leaves.size());
    appendMarker(m_leaves, 0x4, quint64(bytes.size()));
    m_leaves.append(bytes);
    return leaf(begin, quint64(bytes.size()));
}

PropertyListBuilder::Index PropertyListBuilder::uid(quint64 value)
{
    constexpr Index none = ~Index(0);
    if (value < m_uidObjects.size()) {
        Index &known = m_uidObjects[value];
        if (known == none)
            known = uidObject(value);
        return known;
    }
    // Grown in step with the values met, as a keyed archive's are: never far past its objects.
    if (value <= 2 * m_objects.size() + 1024) {
        m_uidObjects.resize(std::max<size_t>(size_t(value) + 1, 2 * m_uidObjects.size()), none);
        return m_uidObjects[value] = uidObject(value);
    }
    const auto found = m_sparseUids.constFind(value);
    if (found != m_sparseUids.cend())
        return *found;
    const Index index = uidObject(value);
    m_sparseUids.insert(value, index);
    return index;
}

PropertyListBuilder::Index PropertyListBuilder::uidObject(quint64 value)
{
    const quint64 begin = quint64(m_leaves.size());
    const int n = bytesFor(value);
    m_leaves.append(char(0x80 | (n - 1)));
    appendBigEndian(m_leaves, value, n);
    return leaf(begin, 8);
}

PropertyListBuilder::Index PropertyListBuilder::array(std::span<const Index> members)
{
    return container(0xA, members, {});
}

PropertyListBuilder::Index PropertyListBuilder::dictionary(std::span<const Index> keys, std::span<const Index> values)
{
    return container(0xD, keys, values);
}

PropertyListBuilder::Index PropertyListBuilder::dictionary(std::initializer_list<std::pair<const char *, Index>> members)
{
    // The records that use it have a handful of keys, kept on the stack; a longer list is kept whole.
    QVarLengthArray<Index, 8> keys, values;
    for (const auto &[key, value] : members) {
        auto known = m_keys.constFind(key);
        if (known == m_keys.cend())
            known = m_keys.insert(key, string(QString::fromLatin1(key)));
        keys.append(*known);
        values.append(value);
    }
    return container(0xD, std::span<const Index>(keys.constData(), size_t(keys.size())),
                     std::span<const Index>(values.constData(), size_t(values.size())));
}

QByteArray PropertyListBuilder::finish(Index top) const
{
    static_assert(PropertyList::maximumNodes <= std::numeric_limits<quint32>::max(), "members are kept in four bytes");
    const quint64 count = m_objects.size();
    if (top >= count)
        return {};
    // Every container is referred to once (the builder has no way to share one), so the
    // reader's nodes are the top object and one per reference.
    const quint64 expandedBytes = m_expandedBytes + m_objects[top].leafBytes;
    if (m_tooLarge || count > PropertyList::maximumNodes || 1 + m_refs.size() > PropertyList::maximumNodes
        || expandedBytes > PropertyList::maximumExpandedBytes)
        return {};
    const int refSize = bytesFor(count - 1);
    // The size of every object first, so that the list is written straight into a buffer of
    // its exact size: the objects, then their offsets and the trailer.
    quint64 tableOffset = 8;
    for (const Object &object : m_objects) {
        const quint64 n = object.length;
        tableOffset += object.type == 0 ? n : markerSize(object.type == 0xD ? n / 2 : n) + n * quint64(refSize);
        if (tableOffset > quint64(PropertyList::maximumDataSize))
            return {};
    }
    const int offsetSize = bytesFor(tableOffset);
    const quint64 size = tableOffset + count * quint64(offsetSize) + 32;
    if (size > quint64(PropertyList::maximumDataSize))
        return {};
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    char *const base = out.data();
    std::memcpy(base, "bplist00", 8);
    char *p = base + 8;
    char *table = base + tableOffset;
    for (const Object &object : m_objects) {
        storeBigEndian(table, quint64(p - base), offsetSize);
        const quint64 n = object.length;
        if (object.type == 0) {
            std::memcpy(p, m_leaves.constData() + object.begin, size_t(n));
            p += n;
        } else {
            storeMarker(p, int(object.type), object.type == 0xD ? n / 2 : n);
            const quint32 *member = m_refs.data() + object.begin;
            for (quint64 r = 0; r < n; ++r)
                storeBigEndian(p, member[r], refSize);
        }
    }
    Q_ASSERT(p == base + tableOffset);
    std::memset(table, 0, 6);
    table += 6;
    *table++ = char(offsetSize);
    *table++ = char(refSize);
    storeBigEndian(table, count, 8);
    storeBigEndian(table, top, 8);
    storeBigEndian(table, tableOffset, 8);
    Q_ASSERT(table == base + size);
    return out;
}

namespace propertylistbuilder {

// Whether `begin` and `length` fit an object's fields.
bool fitsObject(quint64 begin, quint64 length)
{
    return begin < (quint64(1) << 56) && length <= std::numeric_limits<quint32>::max();
}

} // namespace propertylistbuilder

PropertyListBuilder::Index PropertyListBuilder::leaf(quint64 begin, quint64 leafBytes)
{
    const quint64 length = quint64(m_leaves.size()) - begin;
    m_tooLarge = m_tooLarge || !fitsObject(begin, length) || leafBytes > std::numeric_limits<quint32>::max();
    m_objects.push_back(Object{begin, 0, quint32(length), quint32(leafBytes)});
    return m_objects.size() - 1;
}

PropertyListBuilder::Index PropertyListBuilder::container(int type, std::span<const Index> first,
                                                          std::span<const Index> second)
{
    const quint64 begin = m_refs.size();
    for (const std::span<const Index> members : {first, second}) {
        for (Index member : members) {
            m_refs.push_back(quint32(member));
            m_expandedBytes += m_objects[member].leafBytes;
        }
    }
    const quint64 length = quint64(m_refs.size()) - begin;
    m_tooLarge = m_tooLarge || !fitsObject(begin, length);
    m_objects.push_back(Object{begin, quint64(type), quint32(length), 0});
    return m_objects.size() - 1;
}
