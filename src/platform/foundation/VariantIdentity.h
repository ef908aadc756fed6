#pragma once

#include <QByteArray>
#include <QHash>
#include <QHashFunctions>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

// The identity of the data that a QVariant's list, dictionary or bytes share with every copy
// of it. Qt shares one value's data among its copies until one of them is changed, so the
// identity is the same for a value and its copies and differs for values made apart, even
// equal ones. Two live values of the same identity are equal; a value must be kept alive
// for as long as its identity is compared, since freed data may be reused.
//
// Empty values, and values of any other kind, have no identity (nothing to share).
struct VariantIdentity
{
    const void *data = nullptr;
    qsizetype size = 0;
    int type = 0;

    explicit operator bool() const { return data != nullptr; }
    bool operator==(const VariantIdentity &) const = default;

    static VariantIdentity of(const QVariant &value)
    {
        switch (value.typeId()) {
        case QMetaType::QVariantList: {
            const auto *list = static_cast<const QVariantList *>(value.constData());
            return list->isEmpty() ? VariantIdentity{} : VariantIdentity{list->constData(), list->size(), QMetaType::QVariantList};
        }
        case QMetaType::QVariantMap: {
            // The first entry's place in the shared tree of entries.
            const auto *map = static_cast<const QVariantMap *>(value.constData());
            return map->isEmpty() ? VariantIdentity{} : VariantIdentity{&map->cbegin().value(), map->size(), QMetaType::QVariantMap};
        }
        case QMetaType::QByteArray: {
            const auto *bytes = static_cast<const QByteArray *>(value.constData());
            return bytes->isEmpty() ? VariantIdentity{} : VariantIdentity{bytes->constData(), bytes->size(), QMetaType::QByteArray};
        }
        default:
            return {};
        }
    }

    // Whether another value may hold the same data: a copy of it somewhere (its data's
    // count of holders above one), or a value boxed in a QVariant that its copies share as a
    // whole. Data held by this value alone cannot be met again under another value, so a
    // walk of a tree need not remember it.
    static bool mayBeShared(const QVariant &value)
    {
        if (const_cast<QVariant &>(value).data_ptr().is_shared)
            return true;
        switch (value.typeId()) {
        case QMetaType::QVariantList:
            return !static_cast<const QVariantList *>(value.constData())->isDetached();
        case QMetaType::QVariantMap:
            return !static_cast<const QVariantMap *>(value.constData())->isDetached();
        case QMetaType::QByteArray:
            return !static_cast<const QByteArray *>(value.constData())->isDetached();
        default:
            return true;
        }
    }
};

inline size_t qHash(const VariantIdentity &identity, size_t seed = 0)
{
    return qHashMulti(seed, identity.data, identity.size);
}

// What a conversion or check made of values that a tree may share among many places: a
// list, dictionary or data value met again as the very same shared value gives what its
// first visit made, so the work takes time and memory in proportion to the distinct values
// (a tree of a few kilobytes may refer to one list millions of times), and what was shared
// stays shared. Values of no identity are never remembered, nor values that nothing else
// holds (most of a tree's values: the table stays as small as what is shared).
template<typename Result>
class SharedResults
{
public:
    const Result *find(const QVariant &value) const
    {
        if (m_results.isEmpty() || !VariantIdentity::mayBeShared(value))
            return nullptr;
        const VariantIdentity identity = VariantIdentity::of(value);
        if (!identity)
            return nullptr;
        const auto found = m_results.constFind(identity);
        return found == m_results.cend() ? nullptr : &found.value();
    }
    void remember(const QVariant &value, const Result &result)
    {
        const VariantIdentity identity = VariantIdentity::of(value);
        if (!identity || !VariantIdentity::mayBeShared(value))
            return;
        m_results.insert(identity, result);
        m_pinned.append(value); // its data stays where it is while it may be met again
    }

private:
    QHash<VariantIdentity, Result> m_results;
    QVariantList m_pinned;
};
