#include "platform/foundation/PropertyList.h"

#include <QDateTime>
#include <QFile>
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
#include <limits>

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

// Walks the object table of a binary list without building anything, so that libplist
// only ever sees a table whose offsets, references, nesting and expanded size are sane.
class PlistTableCheck
{
public:
    explicit PlistTableCheck(const QByteArray &data)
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
        // libplist hands strings out as C strings and aborts when one holds a NUL.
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

plist_t plistFromVariant(const QVariant &value, int depth);

plist_t plistDictFromPairs(const QList<std::pair<QString, QVariant>> &pairs, int depth)
{
    plist_t dict = plist_new_dict();
    for (const auto &[key, element] : pairs) {
        plist_t node = key.contains(QChar(0)) ? nullptr : plistFromVariant(element, depth + 1);
        if (!node) {
            plist_free(dict);
            return nullptr;
        }
        plist_dict_set_item(dict, key.toUtf8().constData(), node);
    }
    return dict;
}

plist_t plistFromVariant(const QVariant &value, int depth)
{
    if (depth >= PropertyList::maximumDepth) // never write what the reader would refuse
        return nullptr;
    const int type = value.typeId();
    if (type == QMetaType::Bool)
        return plist_new_bool(value.toBool());
    if (plistIsIntegerType(type)) {
        if (type == QMetaType::ULongLong || type == QMetaType::ULong) {
            const quint64 u = value.toULongLong();
            if (u > quint64(std::numeric_limits<qint64>::max()))
                return nullptr; // would read back negative
            return plist_new_uint(u);
        }
        return plist_new_uint(quint64(value.toLongLong()));
    }
    if (type == QMetaType::Double || type == QMetaType::Float)
        return plist_new_real(value.toDouble());
    if (type == QMetaType::QString) {
        const QString text = value.toString();
        if (text.contains(QChar(0)))
            return nullptr; // libplist takes C strings: the rest would be cut off silently
        return plist_new_string(text.toUtf8().constData());
    }
    if (type == QMetaType::QByteArray) {
        const QByteArray bytes = value.toByteArray();
        return plist_new_data(bytes.constData(), quint64(bytes.size()));
    }
    if (type == QMetaType::QDateTime) {
        const QDateTime date = value.toDateTime();
        if (!date.isValid())
            return nullptr;
        const qint64 ms = date.toMSecsSinceEpoch() - plistEpochOffsetMs;
        const qint64 secs = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
        if (secs < std::numeric_limits<qint32>::min() || secs > std::numeric_limits<qint32>::max())
            return nullptr;
        return plist_new_date(qint32(secs), qint32((ms - secs * 1000) * 1000));
    }
    if (type == QMetaType::QVariantMap) {
        QList<std::pair<QString, QVariant>> pairs;
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            pairs.append({it.key(), it.value()});
        return plistDictFromPairs(pairs, depth);
    }
    if (type == QMetaType::QVariantHash) {
        const QVariantHash hash = value.toHash();
        QStringList keys = hash.keys();
        keys.sort(); // stable output
        QList<std::pair<QString, QVariant>> pairs;
        for (const QString &key : keys)
            pairs.append({key, hash.value(key)});
        return plistDictFromPairs(pairs, depth);
    }
    if (type == QMetaType::QVariantList || type == QMetaType::QStringList) {
        plist_t array = plist_new_array();
        for (const QVariant &element : value.toList()) {
            plist_t node = plistFromVariant(element, depth + 1);
            if (!node) {
                plist_free(array);
                return nullptr;
            }
            plist_array_append_item(array, node);
        }
        return array;
    }
    return nullptr;
}

} // namespace

QByteArray PropertyList::dataWithObject(const QVariant &object)
{
    Node root(plistFromVariant(object, 0));
    return root ? binaryData(static_cast<plist_t>(root.get())) : QByteArray();
}

QVariant PropertyList::objectWithData(const QByteArray &data, UIDs uids)
{
    PlistTableCheck table(data);
    if (!table.run())
        return {};
    return table.decode(uids == UIDs::Keep);
}

QByteArray PropertyList::binaryData(plist_t root)
{
    if (!root)
        return {};
    char *bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &bytes, &length);
    if (!bytes)
        return {};
    if (qint64(length) > maximumDataSize) { // the reader would refuse it
        plist_to_bin_free(bytes);
        return {};
    }
    QByteArray result(bytes, qsizetype(length));
    plist_to_bin_free(bytes);
    return result;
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
