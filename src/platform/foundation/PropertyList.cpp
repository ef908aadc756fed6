#include "platform/foundation/PropertyList.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QSaveFile>
#include <QStringList>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <limits>
#include <vector>

namespace {

// Seconds between the Unix epoch and 2001-01-01, the reference date of the format.
constexpr qint64 plistEpochOffsetMs = 978307200000LL;
// Dates further than this from 2001 are taken as damage (about 3 million years: beyond
// any file time, well inside QDateTime's range).
constexpr double plistMaximumDateSeconds = 1e14;

quint64 plistReadBigEndian(const uchar *p, int n)
{
    quint64 value = 0;
    for (int i = 0; i < n; ++i)
        value = (value << 8) | p[i];
    return value;
}

// The object table of a binary list. `run` walks it without building anything and
// accepts it only when every offset and reference is in bounds, there is no cycle, the
// nesting stays within the limit and shared objects do not expand beyond the budget;
// only then does `decode` build the tree.
class PlistTable
{
public:
    explicit PlistTable(const QByteArray &data)
        : m_p(reinterpret_cast<const uchar *>(data.constData())), m_size(quint64(data.size()))
    {
    }

    bool run()
    {
        return readTrailer() && walk();
    }

    // The tree of a checked table. Each object is decoded once and shared by every
    // reference to it (QVariant copies share their data), with constant-time access to
    // any object through the offset table.
    QVariant decode(bool keepUIDs)
    {
        m_keepUIDs = keepUIDs;
        m_values.assign(m_count, QVariant());
        m_decoded.assign(m_count, 0);
        return decodeObject(m_top, 0);
    }

private:
    enum class Kind { Leaf, Array, Dict };
    struct Object {
        Kind kind = Kind::Leaf;
        quint64 refsPos = 0;  // the payload: bytes, characters or object references
        quint64 count = 0;    // elements, or key/value pairs of a dictionary
        quint64 leafBytes = 0;
        uchar marker = 0;
    };
    struct Frame {
        quint64 index;
        Object object;
        quint64 next = 0;
        quint64 nodes = 1;
        quint64 bytes = 0;
        quint32 height = 0;
    };

    bool readTrailer()
    {
        if (m_size < 8 + 1 + 32 || quint64(PropertyList::maximumDataSize) < m_size)
            return false;
        if (std::memcmp(m_p, "bplist00", 8) != 0)
            return false;
        const uchar *t = m_p + m_size - 32;
        m_offsetSize = t[6];
        m_refSize = t[7];
        m_count = plistReadBigEndian(t + 8, 8);
        m_top = plistReadBigEndian(t + 16, 8);
        m_tableOffset = plistReadBigEndian(t + 24, 8);
        if (m_offsetSize < 1 || m_offsetSize > 8 || m_refSize < 1 || m_refSize > 8)
            return false;
        if (m_count < 1 || m_count > PropertyList::maximumNodes || m_top >= m_count)
            return false;
        const quint64 tableEnd = m_size - 32;
        if (m_tableOffset < 9 || m_tableOffset > tableEnd)
            return false;
        if (m_count > (tableEnd - m_tableOffset) / quint64(m_offsetSize))
            return false;
        return true;
    }

    bool offsetOf(quint64 index, quint64 &offset) const
    {
        offset = plistReadBigEndian(m_p + m_tableOffset + index * quint64(m_offsetSize), m_offsetSize);
        return offset >= 8 && offset < m_tableOffset;
    }

    bool parseObject(quint64 index, Object &out) const
    {
        quint64 pos = 0;
        if (!offsetOf(index, pos))
            return false;
        const quint64 limit = m_tableOffset;
        const uchar marker = m_p[pos++];
        const int type = marker >> 4;
        const int info = marker & 0x0F;
        out = Object{};
        out.marker = marker;
        out.refsPos = pos;
        auto fits = [&](quint64 bytes) { return bytes <= limit - pos; };
        switch (type) {
        case 0x0: // booleans only: null and fill bytes are not part of what we read
            return info == 0x8 || info == 0x9;
        case 0x1:
            out.leafBytes = 8;
            return info <= 4 && fits(quint64(1) << info);
        case 0x2:
            out.leafBytes = 8;
            return (info == 2 || info == 3) && fits(quint64(1) << info);
        case 0x3:
            out.leafBytes = 8;
            return info == 3 && fits(8);
        case 0x8:
            out.leafBytes = 8;
            return info <= 7 && fits(quint64(info) + 1);
        case 0x4:
        case 0x5:
        case 0x6:
        case 0xA:
        case 0xD:
            break;
        default:
            return false;
        }
        quint64 count = quint64(info);
        if (info == 0x0F) {
            if (!fits(1))
                return false;
            const uchar intMarker = m_p[pos++];
            if ((intMarker >> 4) != 0x1 || (intMarker & 0x0F) > 3)
                return false;
            const int n = 1 << (intMarker & 0x0F);
            if (!fits(quint64(n)))
                return false;
            count = plistReadBigEndian(m_p + pos, n);
            pos += quint64(n);
        }
        if (count > limit) // also keeps the products below from overflowing
            return false;
        quint64 bytes = 0;
        switch (type) {
        case 0x4:
        case 0x5:
            bytes = count;
            out.leafBytes = count;
            break;
        case 0x6:
            bytes = count * 2;
            out.leafBytes = count * 2;
            break;
        case 0xA:
            out.kind = Kind::Array;
            bytes = count * quint64(m_refSize);
            break;
        case 0xD:
            out.kind = Kind::Dict;
            bytes = count * 2 * quint64(m_refSize);
            break;
        }
        if (!fits(bytes))
            return false;
        // Strings holding a NUL are refused: we never write them, and readers built on C
        // strings (libplist among them) cut them short or abort on them.
        if (type == 0x5 && std::memchr(m_p + pos, 0, size_t(count)))
            return false;
        if (type == 0x6) {
            for (quint64 i = 0; i < count; ++i) {
                if (m_p[pos + 2 * i] == 0 && m_p[pos + 2 * i + 1] == 0)
                    return false;
            }
        }
        out.refsPos = pos;
        out.count = count;
        return true;
    }

    QVariant decodeObject(quint64 index, int depth)
    {
        if (index >= m_count || depth > PropertyList::maximumDepth)
            return {};
        if (m_decoded[index] == 2)
            return m_values[index];
        if (m_decoded[index] == 1)
            return {}; // a cycle; the check has refused these already
        m_decoded[index] = 1;
        QVariant value = decodeValue(index, depth);
        if (!value.isValid())
            return {};
        m_decoded[index] = 2;
        m_values[index] = value;
        return value;
    }

    QVariant decodeValue(quint64 index, int depth)
    {
        Object object;
        if (!parseObject(index, object))
            return {};
        const uchar *payload = m_p + object.refsPos;
        const int info = object.marker & 0x0F;
        switch (object.marker >> 4) {
        case 0x0:
            return QVariant(info == 0x9);
        case 0x1: {
            const int n = 1 << info;
            quint64 value = 0;
            if (n == 16) {
                // 128-bit integers: only values that fit a signed 64-bit one have a form here.
                if (plistReadBigEndian(payload, 8) != 0)
                    return {};
                value = plistReadBigEndian(payload + 8, 8);
                if (value > quint64(std::numeric_limits<qint64>::max()))
                    return {};
            } else {
                value = plistReadBigEndian(payload, n); // 1, 2, 4 bytes unsigned; 8 signed
            }
            const qint64 v = qint64(value);
            if (v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max())
                return QVariant(int(v));
            return QVariant(v);
        }
        case 0x2: {
            if (info == 2) {
                const quint32 bits = quint32(plistReadBigEndian(payload, 4));
                float f = 0;
                std::memcpy(&f, &bits, 4);
                return QVariant(double(f));
            }
            const quint64 bits = plistReadBigEndian(payload, 8);
            double d = 0;
            std::memcpy(&d, &bits, 8);
            return QVariant(d);
        }
        case 0x3: {
            const quint64 bits = plistReadBigEndian(payload, 8);
            double seconds = 0;
            std::memcpy(&seconds, &bits, 8);
            if (!std::isfinite(seconds) || std::fabs(seconds) > plistMaximumDateSeconds)
                return {};
            return QVariant(QDateTime::fromMSecsSinceEpoch(
                plistEpochOffsetMs + qint64(std::llround(seconds * 1000.0)), Qt::UTC));
        }
        case 0x4:
            return QVariant(QByteArray(reinterpret_cast<const char *>(payload), qsizetype(object.count)));
        case 0x5:
            return QVariant(QString::fromLatin1(reinterpret_cast<const char *>(payload), qsizetype(object.count)));
        case 0x6: {
            QString text(qsizetype(object.count), Qt::Uninitialized);
            for (quint64 i = 0; i < object.count; ++i)
                text[qsizetype(i)] = QChar(char16_t(plistReadBigEndian(payload + 2 * i, 2)));
            return QVariant(text);
        }
        case 0x8:
            if (!m_keepUIDs)
                return {};
            return QVariant::fromValue(PropertyList::UID{plistReadBigEndian(payload, info + 1)});
        case 0xA: {
            QVariantList list;
            list.reserve(qsizetype(object.count));
            for (quint64 i = 0; i < object.count; ++i) {
                QVariant element = decodeObject(refAt(object, i), depth + 1);
                if (!element.isValid())
                    return {};
                list.append(element);
            }
            return QVariant(list);
        }
        case 0xD: {
            QVariantMap map;
            for (quint64 i = 0; i < object.count; ++i) {
                const QVariant key = decodeObject(refAt(object, i), depth + 1);
                if (key.typeId() != QMetaType::QString || map.contains(key.toString()))
                    return {};
                QVariant value = decodeObject(refAt(object, object.count + i), depth + 1);
                if (!value.isValid())
                    return {};
                map.insert(key.toString(), value);
            }
            return QVariant(map);
        }
        default:
            return {};
        }
    }

    quint64 refAt(const Object &object, quint64 slot) const
    {
        return plistReadBigEndian(m_p + object.refsPos + slot * quint64(m_refSize), m_refSize);
    }

    bool isStringObject(quint64 index) const
    {
        quint64 offset = 0;
        if (!offsetOf(index, offset))
            return false;
        const int type = m_p[offset] >> 4;
        return type == 0x5 || type == 0x6;
    }

    static quint64 capped(quint64 a, quint64 b, quint64 cap)
    {
        return std::min(a + b, cap + 1); // both operands are at most cap + 1: no overflow
    }

    bool accumulate(std::vector<Frame> &stack, quint64 nodes, quint64 bytes, quint32 height)
    {
        if (stack.empty())
            return nodes <= PropertyList::maximumNodes && bytes <= PropertyList::maximumExpandedBytes;
        Frame &parent = stack.back();
        parent.nodes = capped(parent.nodes, nodes, PropertyList::maximumNodes);
        parent.bytes = capped(parent.bytes, bytes, PropertyList::maximumExpandedBytes);
        parent.height = std::max(parent.height, height + 1);
        return parent.nodes <= PropertyList::maximumNodes && parent.bytes <= PropertyList::maximumExpandedBytes;
    }

    // Depth-first over the reference graph: grey marks the current path (a grey object
    // met again is a cycle); finished objects keep their expanded size and height, so a
    // shared object is examined once however often it is referenced.
    bool walk()
    {
        enum : uchar { White, Grey, Black };
        std::vector<uchar> state(m_count, White);
        std::vector<quint64> nodes(m_count, 0);
        std::vector<quint64> bytes(m_count, 0);
        std::vector<quint32> height(m_count, 0);
        std::vector<Frame> stack;

        auto visit = [&](quint64 index) -> bool {
            if (state[index] == Grey)
                return false;
            if (state[index] == Black) {
                if (stack.size() + height[index] > size_t(PropertyList::maximumDepth))
                    return false;
                return accumulate(stack, nodes[index], bytes[index], height[index]);
            }
            Object object;
            if (!parseObject(index, object))
                return false;
            if (object.kind == Kind::Leaf) {
                state[index] = Black;
                nodes[index] = 1;
                bytes[index] = object.leafBytes;
                return accumulate(stack, 1, object.leafBytes, 0);
            }
            if (stack.size() >= size_t(PropertyList::maximumDepth))
                return false;
            state[index] = Grey;
            stack.push_back(Frame{index, object});
            return true;
        };

        if (!visit(m_top))
            return false;
        while (!stack.empty()) {
            Frame &frame = stack.back();
            const quint64 slotCount = frame.object.kind == Kind::Dict ? frame.object.count * 2 : frame.object.count;
            if (frame.next < slotCount) {
                const quint64 slot = frame.next++;
                const quint64 child = refAt(frame.object, slot);
                if (child >= m_count)
                    return false;
                if (frame.object.kind == Kind::Dict && slot < frame.object.count && !isStringObject(child))
                    return false;
                if (!visit(child))
                    return false;
                continue;
            }
            const Frame done = frame;
            stack.pop_back();
            state[done.index] = Black;
            nodes[done.index] = done.nodes;
            bytes[done.index] = done.bytes;
            height[done.index] = done.height + 1;
            if (!accumulate(stack, done.nodes, done.bytes, done.height + 1))
                return false;
        }
        return true;
    }

    const uchar *m_p;
    quint64 m_size;
    int m_offsetSize = 0;
    int m_refSize = 0;
    quint64 m_count = 0;
    quint64 m_top = 0;
    quint64 m_tableOffset = 0;
    bool m_keepUIDs = false;
    std::vector<QVariant> m_values;
    std::vector<uchar> m_decoded;
};

bool plistIsIntegerType(int typeId)
{
    switch (typeId) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

void plistAppendBigEndian(QByteArray &out, quint64 value, int n)
{
    for (int i = n - 1; i >= 0; --i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

int plistBytesFor(quint64 value)
{
    return value <= 0xFF ? 1 : value <= 0xFFFF ? 2 : value <= 0xFFFFFFFFULL ? 4 : 8;
}

// Writes a value tree as a binary property list in one linear pass: objects are numbered
// as they are met (containers before their members), equal strings and UIDs share one
// object, then everything is laid out with the smallest offset and reference sizes.
class PlistWriter
{
public:
    QByteArray write(const QVariant &root)
    {
        if (add(root, 0) == failed)
            return {};
        return serialize();
    }

private:
    static constexpr quint64 failed = ~quint64(0);

    struct Entry {
        QVariant value;        // leaves; containers keep only their kind here
        char kind = 0;         // 'a' array, 'd' dictionary, 0 leaf
        size_t refStart = 0;   // array members, or dictionary keys then values, in m_refs
        size_t refCount = 0;
    };

    // Scratch space for the references of the containers being built, one list per
    // nesting level and reused, so building costs no allocation per container.
    std::vector<quint64> &scratch(int depth)
    {
        if (m_scratch.size() <= size_t(depth))
            m_scratch.resize(size_t(depth) + 1);
        m_scratch[size_t(depth)].clear();
        return m_scratch[size_t(depth)];
    }

    void setRefs(quint64 index, const std::vector<quint64> &refs)
    {
        m_entries[index].refStart = m_refs.size();
        m_entries[index].refCount = refs.size();
        m_refs.insert(m_refs.end(), refs.begin(), refs.end());
    }

    quint64 addString(const QString &text)
    {
        if (text.contains(QChar(0)))
            return failed; // a NUL inside a string does not survive other readers
        auto found = m_strings.constFind(text);
        if (found != m_strings.constEnd())
            return *found;
        const quint64 index = push(QVariant(text));
        m_strings.insert(text, index);
        return index;
    }

    quint64 push(QVariant value, char kind = 0)
    {
        m_entries.push_back(Entry{std::move(value), kind, 0, 0});
        return m_entries.size() - 1;
    }

    quint64 addPairs(const QList<std::pair<QString, QVariant>> &pairs, int depth)
    {
        const quint64 index = push(QVariant(), 'd');
        // Keys first (strings only, no nesting), then the values, which may nest.
        std::vector<quint64> &refs = scratch(depth);
        for (const auto &pair : pairs) {
            const quint64 k = addString(pair.first);
            if (k == failed)
                return failed;
            refs.push_back(k);
        }
        for (const auto &pair : pairs) {
            const quint64 v = add(pair.second, depth + 1);
            if (v == failed)
                return failed;
            m_scratch[size_t(depth)].push_back(v); // `refs` may have moved while nesting
        }
        setRefs(index, m_scratch[size_t(depth)]);
        return index;
    }

    quint64 add(const QVariant &value, int depth)
    {
        if (depth >= PropertyList::maximumDepth) // never write what the reader would refuse
            return failed;
        const int type = value.typeId();
        if (type == QMetaType::Bool || type == QMetaType::Double || type == QMetaType::Float
            || type == QMetaType::QByteArray)
            return push(value);
        if (plistIsIntegerType(type)) {
            if ((type == QMetaType::ULongLong || type == QMetaType::ULong)
                && value.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
                return failed; // the format's integers are signed: it would read back negative
            return push(QVariant(value.toLongLong()));
        }
        if (type == QMetaType::QString)
            return addString(value.toString());
        if (type == QMetaType::QDateTime) {
            if (!value.toDateTime().isValid())
                return failed;
            return push(value);
        }
        if (value.metaType() == QMetaType::fromType<PropertyList::UID>()) {
            const quint64 uid = value.value<PropertyList::UID>().value;
            if (uid > 0xFFFFFFFFULL)
                return failed;
            auto found = m_uids.constFind(uid);
            if (found != m_uids.constEnd())
                return *found;
            const quint64 index = push(value);
            m_uids.insert(uid, index);
            return index;
        }
        if (type == QMetaType::QVariantMap) {
            const QVariantMap map = value.toMap();
            QList<std::pair<QString, QVariant>> pairs;
            pairs.reserve(map.size());
            for (auto it = map.begin(); it != map.end(); ++it)
                pairs.append({it.key(), it.value()});
            return addPairs(pairs, depth);
        }
        if (type == QMetaType::QVariantHash) {
            const QVariantHash hash = value.toHash();
            QStringList keys = hash.keys();
            keys.sort(); // the same tree always gives the same bytes
            QList<std::pair<QString, QVariant>> pairs;
            pairs.reserve(keys.size());
            for (const QString &key : keys)
                pairs.append({key, hash.value(key)});
            return addPairs(pairs, depth);
        }
        if (type == QMetaType::QVariantList || type == QMetaType::QStringList) {
            const QVariantList list = value.toList();
            const quint64 index = push(QVariant(), 'a');
            scratch(depth);
            for (const QVariant &element : list) {
                const quint64 ref = add(element, depth + 1);
                if (ref == failed)
                    return failed;
                m_scratch[size_t(depth)].push_back(ref);
            }
            setRefs(index, m_scratch[size_t(depth)]);
            return index;
        }
        return failed;
    }

    static void appendMarker(QByteArray &out, int type, quint64 count)
    {
        if (count < 15) {
            out.append(char((type << 4) | int(count)));
            return;
        }
        out.append(char((type << 4) | 0x0F));
        const int n = plistBytesFor(count);
        out.append(char(0x10 | (n == 1 ? 0 : n == 2 ? 1 : n == 4 ? 2 : 3)));
        plistAppendBigEndian(out, count, n);
    }

    static void appendDouble(QByteArray &out, char marker, double value)
    {
        quint64 bits = 0;
        std::memcpy(&bits, &value, 8);
        out.append(marker);
        plistAppendBigEndian(out, bits, 8);
    }

    void appendLeaf(QByteArray &out, const QVariant &value) const
    {
        switch (value.typeId()) {
        case QMetaType::Bool:
            out.append(char(value.toBool() ? 0x09 : 0x08));
            return;
        case QMetaType::LongLong: {
            const qint64 v = value.toLongLong();
            // Apple's readers take 1-, 2- and 4-byte integers as unsigned and 8-byte ones
            // as signed, so negative values always take 8 bytes.
            const int n = v < 0 ? 8 : plistBytesFor(quint64(v));
            out.append(char(0x10 | (n == 1 ? 0 : n == 2 ? 1 : n == 4 ? 2 : 3)));
            plistAppendBigEndian(out, quint64(v), n);
            return;
        }
        case QMetaType::Double:
        case QMetaType::Float:
            appendDouble(out, char(0x23), value.toDouble());
            return;
        case QMetaType::QDateTime:
            appendDouble(out, char(0x33),
                         double(value.toDateTime().toMSecsSinceEpoch() - plistEpochOffsetMs) / 1000.0);
            return;
        case QMetaType::QByteArray: {
            const QByteArray bytes = value.toByteArray();
            appendMarker(out, 0x4, quint64(bytes.size()));
            out.append(bytes);
            return;
        }
        case QMetaType::QString: {
            const QString text = value.toString();
            bool ascii = true;
            for (QChar c : text)
                ascii = ascii && c.unicode() < 0x80;
            if (ascii) {
                appendMarker(out, 0x5, quint64(text.size()));
                out.append(text.toLatin1());
            } else {
                appendMarker(out, 0x6, quint64(text.size()));
                for (QChar c : text)
                    plistAppendBigEndian(out, c.unicode(), 2);
            }
            return;
        }
        default: { // UID
            const quint64 uid = value.value<PropertyList::UID>().value;
            const int n = plistBytesFor(uid);
            out.append(char(0x80 | (n - 1)));
            plistAppendBigEndian(out, uid, n);
            return;
        }
        }
    }

    QByteArray serialize() const
    {
        // What the reader's budget counts: every reference expands to its own node.
        const quint64 expanded = 1 + m_refs.size();
        const quint64 count = m_entries.size();
        if (count > PropertyList::maximumNodes || expanded > PropertyList::maximumNodes)
            return {};
        const int refSize = plistBytesFor(count - 1);
        QByteArray out("bplist00");
        std::vector<quint64> offsets;
        offsets.reserve(count);
        for (const Entry &entry : m_entries) {
            offsets.push_back(quint64(out.size()));
            if (entry.kind == 0) {
                appendLeaf(out, entry.value);
            } else {
                const quint64 members = entry.kind == 'd' ? entry.refCount / 2 : entry.refCount;
                appendMarker(out, entry.kind == 'd' ? 0xD : 0xA, members);
                for (size_t i = 0; i < entry.refCount; ++i)
                    plistAppendBigEndian(out, m_refs[entry.refStart + i], refSize);
            }
            if (out.size() > PropertyList::maximumDataSize)
                return {}; // the reader would refuse it
        }
        const quint64 tableOffset = quint64(out.size());
        const int offsetSize = plistBytesFor(tableOffset);
        for (quint64 offset : offsets)
            plistAppendBigEndian(out, offset, offsetSize);
        out.append(QByteArray(6, '\0'));
        out.append(char(offsetSize));
        out.append(char(refSize));
        plistAppendBigEndian(out, count, 8);
        plistAppendBigEndian(out, 0, 8); // the root is the first object
        plistAppendBigEndian(out, tableOffset, 8);
        if (out.size() > PropertyList::maximumDataSize)
            return {};
        return out;
    }

    std::deque<Entry> m_entries; // grows without moving what it holds
    std::vector<quint64> m_refs;
    std::vector<std::vector<quint64>> m_scratch;
    QHash<QString, quint64> m_strings;
    QHash<quint64, quint64> m_uids;
};

} // namespace

QByteArray PropertyList::dataWithObject(const QVariant &object)
{
    return PlistWriter().write(object);
}

QVariant PropertyList::objectWithData(const QByteArray &data, UIDs uids)
{
    PlistTable table(data);
    if (!table.run())
        return {};
    return table.decode(uids == UIDs::Keep);
}

QByteArray PropertyList::readRegularFile(const QString &path)
{
    if (path.isEmpty())
        return {};
    // Non-blocking open, then the type check on the open descriptor: opening a FIFO for
    // reading would otherwise wait for a writer, and a check by name alone could be raced.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    QByteArray data;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= maximumDataSize) {
        data = QByteArray("", 0);
        data.reserve(qsizetype(info.st_size));
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 || data.size() + n > maximumDataSize) {
                data = QByteArray(); // unreadable, or grew past the limit since the check
                break;
            }
            if (n == 0)
                break;
            data.append(buffer, qsizetype(n));
        }
    }
    ::close(fd);
    return data;
}

bool PropertyList::writeFileAtomically(const QByteArray &data, const QString &path)
{
    if (path.isEmpty())
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(data) != data.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
