#include "platform/foundation/PropertyList.h"

#include "platform/foundation/PropertyListBuilder.h"
#include "platform/foundation/PropertyListTable.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QSaveFile>
#include <QStringList>


#include <cstring>

#include <algorithm>
#include <cmath>
#include <cstdlib>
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

// Writes a value tree as a binary property list in one linear pass: each value is made
// after its members, equal strings and UIDs share one object.
class PlistWriter
{
public:
    QByteArray write(const QVariant &root)
    {
        Index top = 0;
        if (!add(root, 0, top))
            return {};
        return m_plist.finish(top);
    }

private:
    using Index = PropertyListBuilder::Index;

    bool string(const QString &text, Index &index)
    {
        if (text.contains(QChar(0)))
            return false; // a NUL inside a string does not survive other readers
        index = m_plist.string(text);
        return true;
    }

    bool dictionary(const QVariantMap &map, int depth, Index &index)
    {
        std::vector<Index> keys, values;
        keys.reserve(size_t(map.size()));
        values.reserve(size_t(map.size()));
        for (const auto &[key, value] : map.asKeyValueRange()) {
            Index k = 0, v = 0;
            if (!string(key, k) || !add(value, depth + 1, v))
                return false;
            keys.push_back(k);
            values.push_back(v);
        }
        index = m_plist.dictionary(keys, values);
        return true;
    }

    bool add(const QVariant &value, int depth, Index &index)
    {
        if (depth >= PropertyList::maximumDepth) // never write what the reader would refuse
            return false;
        const int type = value.typeId();
        switch (type) {
        case QMetaType::Bool:
            index = m_plist.boolean(value.toBool());
            return true;
        case QMetaType::Double:
        case QMetaType::Float:
            index = m_plist.real(value.toDouble());
            return true;
        case QMetaType::QByteArray:
            index = m_plist.data(value.toByteArray());
            return true;
        case QMetaType::QString:
            return string(value.toString(), index);
        case QMetaType::QDateTime:
            if (!value.toDateTime().isValid())
                return false;
            index = m_plist.date(double(value.toDateTime().toMSecsSinceEpoch() - plistEpochOffsetMs) / 1000.0);
            return true;
        case QMetaType::QVariantMap:
            return dictionary(*static_cast<const QVariantMap *>(value.constData()), depth, index);
        case QMetaType::QVariantHash: {
            QVariantMap sorted; // the same tree always gives the same bytes
            const QVariantHash hash = value.toHash();
            for (auto it = hash.cbegin(); it != hash.cend(); ++it)
                sorted.insert(it.key(), it.value());
            return dictionary(sorted, depth, index);
        }
        case QMetaType::QVariantList:
        case QMetaType::QStringList: {
            const QVariantList list = value.toList();
            std::vector<Index> members;
            members.reserve(size_t(list.size()));
            for (const QVariant &element : list) {
                Index member = 0;
                if (!add(element, depth + 1, member))
                    return false;
                members.push_back(member);
            }
            index = m_plist.array(members);
            return true;
        }
        default:
            break;
        }
        if (plistIsIntegerType(type)) {
            if ((type == QMetaType::ULongLong || type == QMetaType::ULong)
                && value.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
                return false; // the format's integers are signed: it would read back negative
            index = m_plist.integer(value.toLongLong());
            return true;
        }
        if (value.metaType() == QMetaType::fromType<PropertyList::UID>()) {
            const quint64 uid = value.value<PropertyList::UID>().value;
            if (uid > 0xFFFFFFFFULL)
                return false;
            index = m_plist.uid(uid);
            return true;
        }
        return false;
    }

    PropertyListBuilder m_plist;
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
