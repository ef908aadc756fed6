#include "composition/ClipPictureCache.h"

#include "composition/ClipFrameList.h"

#include <vector>

ClipPictureCache &ClipPictureCache::shared()
{
    // Never destroyed: the thumbnails' queue may let go of a clip's source, which forgets its
    // pictures here, while the program ends and its statics go.
    static ClipPictureCache *const cache = new ClipPictureCache;
    return *cache;
}

QImage ClipPictureCache::find(const ClipFrameSource *source, qsizetype slot)
{
    const std::lock_guard lock(m_lock);
    const auto found = m_index.constFind(Key{source, slot});
    if (found == m_index.cend())
        return {};
    m_entries.splice(m_entries.begin(), m_entries, *found);
    return (*found)->picture;
}

bool ClipPictureCache::contains(const ClipFrameSource *source, qsizetype slot) const
{
    const std::lock_guard lock(m_lock);
    return m_index.contains(Key{source, slot});
}

void ClipPictureCache::insert(const std::shared_ptr<ClipFrameSource> &source, qsizetype slot, const QImage &picture)
{
    if (!source)
        return;
    // Sources told of a change are let go of after the lock: the last holder of one would
    // forget it here, under the lock.
    std::vector<std::shared_ptr<ClipFrameSource>> changed;
    {
        const std::lock_guard lock(m_lock);
        const Key key{source.get(), slot};
        if (const auto found = m_index.constFind(key); found != m_index.cend()) {
            m_bytes -= (*found)->bytes;
            m_entries.erase(*found);
            m_index.erase(found);
        }
        m_entries.push_front(Entry{key, source, picture, qint64(picture.sizeInBytes())});
        m_index.insert(key, m_entries.begin());
        m_bytes += m_entries.front().bytes;
        evictPastBudget(changed);
    }
    source->pictureChanged();
    for (const std::shared_ptr<ClipFrameSource> &other : changed)
        other->pictureChanged();
}

void ClipPictureCache::evictPastBudget(std::vector<std::shared_ptr<ClipFrameSource>> &changed)
{
    // The picture just kept stays, whatever its size: it is the one being shown.
    while (m_bytes > m_budget && m_entries.size() > 1) {
        Entry &oldest = m_entries.back();
        if (std::shared_ptr<ClipFrameSource> source = oldest.source.lock())
            changed.push_back(std::move(source));
        m_bytes -= oldest.bytes;
        m_index.remove(oldest.key);
        m_entries.pop_back();
    }
}

void ClipPictureCache::forget(const ClipFrameSource *source, qsizetype slotCount)
{
    const std::lock_guard lock(m_lock);
    for (qsizetype slot = 0; slot < slotCount; ++slot) {
        const auto found = m_index.constFind(Key{source, slot});
        if (found == m_index.cend())
            continue;
        m_bytes -= (*found)->bytes;
        m_entries.erase(*found);
        m_index.erase(found);
    }
}

qint64 ClipPictureCache::budget() const
{
    const std::lock_guard lock(m_lock);
    return m_budget;
}

void ClipPictureCache::setBudget(qint64 bytes)
{
    std::vector<std::shared_ptr<ClipFrameSource>> changed;
    {
        const std::lock_guard lock(m_lock);
        m_budget = bytes;
        evictPastBudget(changed);
    }
    for (const std::shared_ptr<ClipFrameSource> &source : changed)
        source->pictureChanged();
}

qint64 ClipPictureCache::bytes() const
{
    const std::lock_guard lock(m_lock);
    return m_bytes;
}

qsizetype ClipPictureCache::count() const
{
    const std::lock_guard lock(m_lock);
    return m_index.size();
}
