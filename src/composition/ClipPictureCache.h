#pragma once

#include <QHash>
#include <QImage>

#include <list>
#include <memory>
#include <mutex>

class ClipFrameSource;

// The pictures made for clips' thumbnails and posters, shared by every window of the
// application and bounded in memory: past its budget the picture seen longest ago goes first
// (its source makes it again when it is asked for again). A view shows what is in sight, a
// few hundred pictures at most, so a project of any number of clips holds about the same.
// Thread-safe.
class ClipPictureCache
{
public:
    // About 280 thumbnails of 320 x 180.
    static constexpr qint64 defaultBudget = qint64(64) << 20;

    explicit ClipPictureCache(qint64 budget = defaultBudget) : m_budget(budget) {}
    ClipPictureCache(const ClipPictureCache &) = delete;
    ClipPictureCache &operator=(const ClipPictureCache &) = delete;

    static ClipPictureCache &shared();

    // The picture of `slot` of `source`, seen now; null when it is not kept.
    QImage find(const ClipFrameSource *source, qsizetype slot);
    bool contains(const ClipFrameSource *source, qsizetype slot) const;
    // Keeps the picture made for `slot` of `source` (replacing one kept for it), then lets the
    // longest unseen go while past the budget; the sources whose pictures go are told so.
    void insert(const std::shared_ptr<ClipFrameSource> &source, qsizetype slot, const QImage &picture);
    // Lets every picture of a source go (a source that goes away).
    void forget(const ClipFrameSource *source, qsizetype slotCount);

    qint64 budget() const;
    void setBudget(qint64 bytes);
    qint64 bytes() const;
    qsizetype count() const;

private:
    struct Key
    {
        const ClipFrameSource *source;
        qsizetype slot;
        bool operator==(const Key &other) const { return source == other.source && slot == other.slot; }
    };
    friend size_t qHash(const Key &key, size_t seed) { return qHashMulti(seed, quintptr(key.source), key.slot); }
    struct Entry
    {
        Key key;
        std::weak_ptr<ClipFrameSource> source;
        QImage picture;
        qint64 bytes = 0;
    };
    using Entries = std::list<Entry>;
    // Called with the lock held; answers the sources whose pictures went.
    void evictPastBudget(std::vector<std::shared_ptr<ClipFrameSource>> &changed);

    mutable std::mutex m_lock;
    qint64 m_budget;
    qint64 m_bytes = 0;
    Entries m_entries; // the most recently seen first
    QHash<Key, Entries::iterator> m_index;
};
