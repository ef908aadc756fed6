#pragma once

#include <QMetaType>
#include <QVariantList>

#include <memory>
#include <mutex>
#include <vector>

#include "platform/media/TimeRange.h"

// One transition or fade of a composition, as the compositor draws it: over `timeRange` (in
// composition time) it draws kind `type` (0 to 40) by the range's elapsed fraction.
struct TransitionTableEntry
{
    enum FrameTransition { BetweenClips = 0, FadeIn = 1, FadeOut = 2 };

    TimeRange timeRange = TimeRange::zero();
    quint64 type = 0;
    // The clip the entry belongs to, not kept alive by the table.
    std::weak_ptr<const void> clip;
    int frameTransition = BetweenClips;
};

// The compositor's four transition tables as one immutable value: entry n of each list is
// entries[n]. Entries follow the clips in list order and, per clip, its transition into the
// next clip, its fade-in, its fade-out; so they are not sorted by time.
struct TransitionTables
{
    std::vector<TransitionTableEntry> entries;

    // The four lists as the compositor protocol names them: media time range values, kinds
    // (unsigned numbers), the clips (as the `clip` pointers of the entries, weakly) and
    // {"frameTransition": n} records.
    QVariantList transitionTimeRanges() const;
    QVariantList transitionTypes() const;
    QVariantList transitionValues() const;
    QVariantList transitionInfo() const;

    // The first entry whose range holds `time`; null when none does.
    const TransitionTableEntry *entryAtTime(const MediaTime &time) const;
};
using TransitionTablesRef = std::shared_ptr<const TransitionTables>;

Q_DECLARE_METATYPE(std::weak_ptr<const void>)

// Where the tables of a composition are published: the transition layer instruction, its
// copies in player items and exports, and the compositor that renders them share one slot.
// A later edit of a kind publishes a changed copy; the compositor takes one version per frame.
// Thread-safe.
class TransitionTableSlot
{
public:
    explicit TransitionTableSlot(TransitionTablesRef tables = std::make_shared<const TransitionTables>())
        : m_tables(std::move(tables))
    {
    }

    // Never null.
    TransitionTablesRef tables() const
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        return m_tables;
    }
    void publish(TransitionTablesRef tables)
    {
        if (!tables)
            tables = std::make_shared<const TransitionTables>();
        const std::lock_guard<std::mutex> lock(m_lock);
        m_tables.swap(tables);
    }

private:
    mutable std::mutex m_lock;
    TransitionTablesRef m_tables;
};
using TransitionTableSlotRef = std::shared_ptr<TransitionTableSlot>;
