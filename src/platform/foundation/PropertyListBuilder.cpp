#include "platform/foundation/PropertyListBuilder.h"

#include "platform/foundation/PropertyList.h"

#include <cstring>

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

void appendBigEndian(QByteArray &out, quint64 value, int n)
{
    for (int i = n - 1; i >= 0; --i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

// A marker with its count, inline below 15, else followed by an integer.
void appendMarker(QByteArray &out, int type, quint64 count)
{
    if (count < 15) {
        out.append(char((type << 4) | int(count)));
        return;
    }
    out.append(char((type << 4) | 0x0F));
    const int n = bytesFor(count);
    out.append(char(0x10 | sizeBits(n)));
    appendBigEndian(out, count, n);
}

void appendDouble(QByteArray &out, char marker, double value)
{
    quint64 bits = 0;
    std::memcpy(&bits, &value, 8);
    out.append(marker);
    appendBigEndian(out, bits, 8);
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
    const auto found = m_uids.constFind(value);
    if (found != m_uids.cend())
        return *found;
    const quint64 begin = quint64(m_leaves.size());
    const int n = bytesFor(value);
    m_leaves.append(char(0x80 | (n - 1)));
    appendBigEndian(m_leaves, value, n);
    const Index index = leaf(begin, 8);
    m_uids.insert(value, index);
    return index;
}

PropertyListBuilder::Index PropertyListBuilder::array(const std::vector<Index> &members)
{
    return container(0xA, members, {});
}

PropertyListBuilder::Index PropertyListBuilder::dictionary(const std::vector<Index> &keys,
                                                           const std::vector<Index> &values)
{
    return container(0xD, keys, values);
}

PropertyListBuilder::Index PropertyListBuilder::dictionary(std::initializer_list<std::pair<const char *, Index>> members)
{
    std::vector<Index> keys, values;
    keys.reserve(members.size());
    values.reserve(members.size());
    for (const auto &[key, value] : members) {
        auto known = m_keys.constFind(key);
        if (known == m_keys.cend())
            known = m_keys.insert(key, string(QString::fromLatin1(key)));
        keys.push_back(*known);
        values.push_back(value);
    }
    return container(0xD, keys, values);
}

QByteArray PropertyListBuilder::finish(Index top) const
{
    const quint64 count = m_objects.size();
    if (top >= count)
        return {};
    // Every container is referred to once (the builder has no way to share one), so the
    // reader's nodes are the top object and one per reference.
    const quint64 expandedBytes = m_expandedBytes + m_objects[top].leafBytes;
    if (count > PropertyList::maximumNodes || 1 + m_refs.size() > PropertyList::maximumNodes
        || expandedBytes > PropertyList::maximumExpandedBytes)
        return {};
    const int refSize = bytesFor(count - 1);
    QByteArray out("bplist00");
    out.reserve(qsizetype(8 + quint64(m_leaves.size()) + m_refs.size() * quint64(refSize) + count * 13 + 32));
    std::vector<quint64> offsets;
    offsets.reserve(count);
    for (const Object &object : m_objects) {
        offsets.push_back(quint64(out.size()));
        if (object.type == 0) {
            out.append(m_leaves.constData() + object.begin, qsizetype(object.end - object.begin));
        } else {
            const quint64 n = object.end - object.begin;
            appendMarker(out, object.type, object.type == 0xD ? n / 2 : n);
            for (quint64 r = object.begin; r < object.end; ++r)
                appendBigEndian(out, m_refs[r], refSize);
        }
        if (out.size() > PropertyList::maximumDataSize)
            return {};
    }
    const quint64 tableOffset = quint64(out.size());
    const int offsetSize = bytesFor(tableOffset);
    for (quint64 offset : offsets)
        appendBigEndian(out, offset, offsetSize);
    out.append(QByteArray(6, '\0'));
    out.append(char(offsetSize));
    out.append(char(refSize));
    appendBigEndian(out, count, 8);
    appendBigEndian(out, top, 8);
    appendBigEndian(out, tableOffset, 8);
    if (out.size() > PropertyList::maximumDataSize)
        return {};
    return out;
}

PropertyListBuilder::Index PropertyListBuilder::leaf(quint64 begin, quint64 leafBytes)
{
    m_objects.push_back(Object{0, begin, quint64(m_leaves.size()), leafBytes});
    return m_objects.size() - 1;
}

PropertyListBuilder::Index PropertyListBuilder::container(int type, const std::vector<Index> &first,
                                                          const std::vector<Index> &second)
{
    const quint64 begin = m_refs.size();
    for (const std::vector<Index> *members : {&first, &second}) {
        for (Index member : *members) {
            m_refs.push_back(member);
            m_expandedBytes += m_objects[member].leafBytes;
        }
    }
    m_objects.push_back(Object{type, begin, quint64(m_refs.size()), 0});
    return m_objects.size() - 1;
}
