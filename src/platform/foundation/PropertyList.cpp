#include "platform/foundation/PropertyList.h"

#include "platform/foundation/PropertyListTable.h"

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
    PropertyListTable table(data);
    if (!table.check())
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
    // The bytes are flushed, and the flush checked, before the commit: a disk that takes only
    // part of the buffered bytes fails the flush, and commit() (which flushes in passing and
    // does not look at the result) would put the truncated file in the old one's place.
    if (file.write(data) != data.size() || !file.flush()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
