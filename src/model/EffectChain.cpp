/*
 * Holds the chain's entries and keyframes and tells observers of edits to them. An edit changes
 * the stored state first, then marks or mends the look-up index it affects, and calls tell last,
 * because observers may run inside that call and look things up. tell queues the change, and
 * deliver empties the queue unless a batch is open or a delivery is already running. Two caches,
 * first entry by effect and keyframes by effect, are rebuilt on the next look-up after being
 * marked stale.
 */
#include "model/EffectChain.h"

#include <QHash>
#include <QMap>

#include <algorithm>
#include <iterator>

#include "model/KeyFrame.h"
#include "platform/image/Filter.h"

// The observers live apart from the chain, so that a subscription may outlive it. Those of
// one effect are kept by their effect; ids rise with each subscription, so that the order of
// subscribing is the order of telling.
struct EffectChain::Observers
{
    using ById = QMap<quint64, std::shared_ptr<Observer>>;
    // Starts at 1, so the id 0 of an empty Subscription belongs to no observer.
    quint64 nextId = 1;
    ById all;
    QHash<const Filter *, ById> byEffect;
    // Leads from an id to the effect it was subscribed for. An id found here lives in byEffect,
    // otherwise in `all`, so both maps must change together.
    QHash<quint64, const Filter *> effectOf;

    // Null once the observer has left. The shared pointer returned keeps the function alive for a
    // caller that is about to run it.
    std::shared_ptr<Observer> find(quint64 id) const
    {
        if (const auto it = effectOf.constFind(id); it != effectOf.cend())
            return byEffect.value(it.value()).value(id);
        return all.value(id);
    }
    void remove(quint64 id)
    {
        const auto it = effectOf.constFind(id);
        if (it == effectOf.cend()) {
            all.remove(id);
            return;
        }
        const auto scoped = byEffect.find(it.value());
        if (scoped != byEffect.end()) {
            scoped->remove(id);
            if (scoped->isEmpty())
                byEffect.erase(scoped);
        }
        // Erased last, as the look-up in byEffect above still reads the effect through this
        // iterator.
        effectOf.erase(it);
    }
    // The ids of the observers `change` reaches, in the order they subscribed.
    QList<quint64> told(const ChainChange &change) const
    {
        // Map keys come out in rising order, which the merge below relies on. With chain-wide
        // observers 1 and 4 and the effect's own 2 and 3, the result is 1, 2, 3, 4.
        QList<quint64> ids = all.keys();
        const Filter *effect = change.effect.data();
        // A change that names no effect reaches the chain-wide observers alone.
        const auto scoped = effect ? byEffect.constFind(effect) : byEffect.cend();
        if (scoped == byEffect.cend())
            return ids;
        const QList<quint64> own = scoped->keys();
        QList<quint64> merged;
        merged.reserve(ids.size() + own.size());
        std::merge(ids.cbegin(), ids.cend(), own.cbegin(), own.cend(), std::back_inserter(merged));
        return merged;
    }
};

EffectChain::EffectChain() : m_observers(std::make_shared<Observers>()) {}

EffectChain::~EffectChain() = default;

// ---- Observing ----------------------------------------------------------------------------

EffectChain::Subscription EffectChain::observe(Observer observer)
{
    const quint64 id = m_observers->nextId++;
    m_observers->all.insert(id, std::make_shared<Observer>(std::move(observer)));
    return Subscription(m_observers, id);
}

EffectChain::Subscription EffectChain::observe(const Filter *effect, Observer observer)
{
    const quint64 id = m_observers->nextId++;
    m_observers->byEffect[effect].insert(id, std::make_shared<Observer>(std::move(observer)));
    m_observers->effectOf.insert(id, effect);
    return Subscription(m_observers, id);
}

EffectChain::Subscription::~Subscription()
{
    reset();
}

EffectChain::Subscription::Subscription(Subscription &&other) noexcept
    : m_observers(std::move(other.m_observers)), m_id(other.m_id)
{
    // The moved-from subscription has lost its observers and its id, so its destructor removes
    // nothing.
    other.m_id = 0;
}

EffectChain::Subscription &EffectChain::Subscription::operator=(Subscription &&other) noexcept
{
    // Without this test, assigning a subscription to itself would end it in reset.
    if (this != &other) {
        reset();
        m_observers = std::move(other.m_observers);
        m_id = other.m_id;
        other.m_id = 0;
    }
    return *this;
}

void EffectChain::Subscription::reset()
{
    // The lock fails once the chain and its observers are gone; then there is nothing to remove. A
    // repeated reset ends the same way.
    if (const std::shared_ptr<Observers> observers = m_observers.lock())
        observers->remove(m_id);
    m_observers.reset();
    m_id = 0;
}

EffectChain::ChangeBatch::ChangeBatch(EffectChain &chain) : m_chain(chain)
{
    ++m_chain.m_batchDepth;
}

EffectChain::ChangeBatch::~ChangeBatch()
{
    // Inner batches merely lower the count. Only the batch that brings it back to 0 delivers what
    // has queued up.
    if (--m_chain.m_batchDepth == 0)
        m_chain.deliver();
}

void EffectChain::tell(ChainChange change)
{
    m_pending.append(std::move(change));
    if (m_batchDepth == 0)
        deliver();
}

// Changes an observer makes while being told queue behind the one being told; each change
// reaches the observers subscribed when it is told, except those that left meanwhile.
void EffectChain::deliver()
{
    // An edit made by an observer arrives here through tell. Returning leaves its change in the
    // queue for the loop already running, so changes are told one after another and not nested.
    if (m_delivering)
        return;
    m_delivering = true;
    const std::shared_ptr<Observers> observers = m_observers;
    // The depth is tested again for each change: if an observer leaves a batch open, the loop
    // stops, and the closing of that batch delivers the rest.
    while (!m_pending.isEmpty() && m_batchDepth == 0) {
        const ChainChange change = m_pending.takeFirst();
        // The ids are a copy, so observers may subscribe or leave during the loop. Looking each id
        // up again skips those that left, and the held pointer lets an observer drop its own
        // subscription while it runs.
        for (quint64 id : observers->told(change)) {
            const std::shared_ptr<Observer> observer = observers->find(id);
            if (observer && *observer)
                (*observer)(change);
        }
    }
    m_delivering = false;
}

// ---- The entries --------------------------------------------------------------------------

FilterEntryRef EffectChain::entryOf(const Filter *effect) const
{
    return entryOrNull(effect);
}

FilterEntryRef EffectChain::entryOrNull(const Filter *effect) const
{
    if (!effect || !m_objectValues.allFilters)
        return nullptr;
    if (!m_entryIndexValid) {
        const QList<FilterEntryRef> &entries = *m_objectValues.allFilters;
        m_entryOfEffect.clear();
        m_entryOfEffect.reserve(entries.size());
        for (const FilterEntryRef &entry : entries) {
            // The first entry wins when several share an effect, which matches the order a scan
            // from the front would find.
            if (entry && entry->filterObject && !m_entryOfEffect.contains(entry->filterObject.get()))
                m_entryOfEffect.insert(entry->filterObject.get(), entry);
        }
        m_entryIndexValid = true;
    }
    const auto found = m_entryOfEffect.constFind(effect);
    if (found == m_entryOfEffect.cend()) {
        // Not indexed: an effect outside the chain, or one given to an entry already in it,
        // which the index cannot see. The scan finds the latter and files it.
        for (const FilterEntryRef &entry : *m_objectValues.allFilters) {
            if (entry && entry->filterObject.get() == effect) {
                m_entryIndexValid = false;
                return entry;
            }
        }
        // This miss is not remembered, so an effect outside the chain costs a scan on each
        // look-up.
        return nullptr;
    }
    FilterEntryRef entry = found->lock();
    if (!entry || entry->filterObject.get() != effect) {
        // An entry that took another effect in place: the index is made anew.
        m_entryIndexValid = false;
        // The second call rebuilds the index from the current entries, so whatever it finds there
        // matches and it does not recurse again.
        return entryOrNull(effect);
    }
    return entry;
}

void EffectChain::entryJoined(const FilterEntryRef &entry)
{
    // A stale index needs no upkeep, since the next look-up rebuilds it from the list.
    if (!m_entryIndexValid || !entry || !entry->filterObject)
        return;
    // A second entry of an effect may come before the first: the index is made anew.
    if (m_entryOfEffect.contains(entry->filterObject.get()))
        m_entryIndexValid = false;
    else
        m_entryOfEffect.insert(entry->filterObject.get(), entry);
}

void EffectChain::entryLeft(const FilterEntryRef &entry)
{
    if (!m_entryIndexValid || !entry || !entry->filterObject)
        return;
    // When it was its effect's first entry, another of the same effect may stand behind it.
    const auto it = m_entryOfEffect.constFind(entry->filterObject.get());
    // Removing the indexed entry marks the index stale even if no other entry has the effect.
    // Removing a later entry of a shared effect leaves the index as it is, because it still names
    // the first.
    if (it != m_entryOfEffect.cend() && it->lock() == entry)
        m_entryIndexValid = false;
}

namespace {

// A null entry makes a change that concerns several entries, with the effect null as well.
ChainChange entriesChange(ChainChange::EntriesChange how, const FilterEntryRef &entry)
{
    ChainChange change;
    change.kind = ChainChange::Kind::Entries;
    change.entries = how;
    change.entry = entry;
    change.effect = entry ? entry->filterObject.get() : nullptr;
    return change;
}

ChainChange entryChange(ChainChange::Kind kind, const FilterEntryRef &entry)
{
    ChainChange change;
    change.kind = kind;
    change.entry = entry;
    change.effect = entry ? entry->filterObject.get() : nullptr;
    return change;
}

} // namespace

void EffectChain::insertEntry(qsizetype index, const FilterEntryRef &entry)
{
    if (!entry)
        return;
    if (!m_objectValues.allFilters)
        m_objectValues.allFilters = QList<FilterEntryRef>();
    QList<FilterEntryRef> &entries = *m_objectValues.allFilters;
    // The index is clamped: in a chain of 3 entries, -1 inserts at the front and 9 at the end.
    entries.insert(std::clamp<qsizetype>(index, 0, entries.size()), entry);
    entryJoined(entry);
    tell(entriesChange(ChainChange::EntriesChange::Added, entry));
}

void EffectChain::appendEntry(const FilterEntryRef &entry)
{
    insertEntry(m_objectValues.allFilters ? m_objectValues.allFilters->size() : 0, entry);
}

void EffectChain::removeEntryAt(qsizetype index)
{
    if (!m_objectValues.allFilters || index < 0 || index >= m_objectValues.allFilters->size())
        return;
    // Holding the entry here keeps it alive for the change that reports it, even if the list held
    // the last reference.
    const FilterEntryRef entry = m_objectValues.allFilters->takeAt(index);
    entryLeft(entry);
    tell(entriesChange(ChainChange::EntriesChange::Removed, entry));
}

void EffectChain::setEntries(const QList<FilterEntryRef> &entries, ChainChange::EntriesChange how)
{
    m_objectValues.allFilters = entries;
    m_entryIndexValid = false;
    tell(entriesChange(how, nullptr));
}

void EffectChain::releaseEntries()
{
    // Noted before the reset, which wipes it. An empty list still counts as a chain and is told; a
    // second release tells nothing.
    const bool hadChain = m_objectValues.allFilters.has_value();
    m_objectValues = ObjectValues{};
    m_entryIndexValid = false;
    if (hadChain)
        tell(entriesChange(ChainChange::EntriesChange::Removed, nullptr));
}

void EffectChain::setEntryState(const FilterEntryRef &entry, bool active)
{
    if (!entry)
        return;
    entry->filterState = active;
    // Told as Paused in both directions, so an observer must read the entry's filterState to know
    // which it was.
    tell(entriesChange(ChainChange::EntriesChange::Paused, entry));
}

void EffectChain::setEntryTimeRange(const FilterEntryRef &entry, const MediaTime &start, const MediaTime &end)
{
    if (!entry)
        return;
    entry->filterTime = {start, end};
    tell(entryChange(ChainChange::Kind::TimeRange, entry));
}

void EffectChain::setEntryFade(const FilterEntryRef &entry, int which, double percent)
{
    if (!entry || which < 0 || which > 1)
        return;
    // Filled up to two values so that either can be set: a fade-out of 30 on an empty list gives 0
    // and 30.
    while (entry->filterTransition.size() < 2)
        entry->filterTransition.append(0.0);
    entry->filterTransition[which] = percent;
    tell(entryChange(ChainChange::Kind::Fades, entry));
}

// ---- The effects' inputs ------------------------------------------------------------------

void EffectChain::setParameter(Filter *effect, const QString &key, const QVariant &value)
{
    if (!effect)
        return;
    // The value is on the effect before the change is told, so observers that read the effect see
    // the new one. An equal value is told too.
    effect->setValue(key, value);
    parameterDidChange(effect, key);
}

void EffectChain::parameterDidChange(Filter *effect, const QString &key)
{
    if (!effect)
        return;
    ChainChange change;
    change.kind = ChainChange::Kind::Parameter;
    // Null for an effect outside the chain; the change is told all the same, by its effect.
    change.entry = entryOrNull(effect);
    change.effect = effect;
    change.key = key;
    tell(std::move(change));
}

// ---- Keyframes ----------------------------------------------------------------------------

namespace {

ChainChange keyFramesChange(const Filter *effect)
{
    ChainChange change;
    change.kind = ChainChange::Kind::KeyFrames;
    // The cast is needed because the change holds a pointer to a non-const Filter; nothing is
    // altered through it here.
    change.effect = const_cast<Filter *>(effect);
    return change;
}

} // namespace

void EffectChain::setKeyFrames(const QList<std::shared_ptr<KeyFrame>> &keyFrames, const Filter *effect)
{
    m_filterKeyFrames = keyFrames;
    m_keyFramesByEffectValid = false;
    tell(keyFramesChange(effect));
}

void EffectChain::setKeyFrameData(const std::shared_ptr<KeyFrame> &record, const QVariantMap &data)
{
    if (!record)
        return;
    // The lists kept by effect share these same records, so they see the new data and need no
    // rebuilding.
    record->filterKeyFrameData = data;
    tell(keyFramesChange(record->filterKeyFrameFilter.data()));
}

const QList<std::shared_ptr<KeyFrame>> &EffectChain::keyFramesOf(const Filter *effect) const
{
    if (!m_keyFramesByEffectValid) {
        m_keyFramesByEffect.clear();
        for (const std::shared_ptr<KeyFrame> &keyFrame : m_filterKeyFrames) {
            // Records whose effect has been destroyed are left out, so a null effect finds none.
            if (keyFrame && keyFrame->filterKeyFrameFilter)
                m_keyFramesByEffect[keyFrame->filterKeyFrameFilter.data()].append(keyFrame);
        }
        m_keyFramesByEffectValid = true;
    }
    static const QList<std::shared_ptr<KeyFrame>> none;
    // The reference returned points into the cache, or to the static empty list. A rebuild after a
    // change of the keyframes replaces the cached lists, so it must not be held across such an
    // edit.
    const auto found = m_keyFramesByEffect.constFind(effect);
    return found == m_keyFramesByEffect.constEnd() ? none : *found;
}

void EffectChain::removeKeyFramesOf(const Filter *effect)
{
    // The remaining records keep their order, so the list stays sorted by time.
    const qsizetype removed = m_filterKeyFrames.removeIf([effect](const std::shared_ptr<KeyFrame> &keyFrame) {
        return !keyFrame || keyFrame->filterKeyFrameFilter.data() == effect;
    });
    if (removed > 0) {
        m_keyFramesByEffectValid = false;
        tell(keyFramesChange(effect));
    }
}

void EffectChain::clearKeyFrames()
{
    // Clearing an empty list tells nobody.
    if (m_filterKeyFrames.isEmpty())
        return;
    m_filterKeyFrames.clear();
    m_keyFramesByEffectValid = false;
    tell(keyFramesChange(nullptr));
}
