#pragma once

#include <atomic>
#include <memory>
#include <vector>

// An immutable state handed from its owner thread (normally the main thread) to one
// real-time reader thread without a lock between them.
//
// - The owner publishes a new state with publish(); the reader picks up the latest one
//   with acquire() once per slice and may use it until its next acquire() or release().
// - The reader never frees anything: a state the owner replaced is retired and released
//   by collect() (publish() calls it too) on the owner's thread once the reader no longer
//   holds it, so destructors of the states (taps, decoders, ramps) never run on the reader.
// - Only one reader per snapshot. The reader announces the state it holds through an
//   atomic pointer and re-checks the published one, so the owner can tell whether a
//   retired state is still in use (a single-reader hazard pointer).
template <typename T>
class RenderSnapshot
{
public:
    RenderSnapshot() = default;
    // The reader must have stopped reading by now.
    ~RenderSnapshot()
    {
        m_published.store(nullptr);
        m_inUse.store(nullptr);
    }

    RenderSnapshot(const RenderSnapshot &) = delete;
    RenderSnapshot &operator=(const RenderSnapshot &) = delete;

    // Owner thread. `state` may be null (the reader then acquires null).
    void publish(std::shared_ptr<const T> state)
    {
        if (m_current)
            m_retired.push_back(std::move(m_current));
        m_current = std::move(state);
        m_published.store(m_current.get(), std::memory_order_seq_cst);
        collect();
    }

    // Owner thread: the state last published.
    const std::shared_ptr<const T> &published() const { return m_current; }

    // Owner thread: releases retired states the reader has let go of. Call it now and then
    // (publish() does) so that nothing lingers after the reader moved on.
    void collect()
    {
        const T *held = m_inUse.load(std::memory_order_seq_cst);
        for (auto it = m_retired.begin(); it != m_retired.end();) {
            if (it->get() != held)
                it = m_retired.erase(it);
            else
                ++it;
        }
    }

    // Owner thread: retired states still waiting for the reader to let go.
    size_t retiredCount() const { return m_retired.size(); }

    // Reader thread: the latest published state, valid until the next acquire() or
    // release() of this reader. Never blocks, never allocates.
    const T *acquire()
    {
        const T *state = m_published.load(std::memory_order_seq_cst);
        for (;;) {
            m_inUse.store(state, std::memory_order_seq_cst);
            const T *again = m_published.load(std::memory_order_seq_cst);
            if (again == state)
                return state;
            state = again;
        }
    }

    // Reader thread: holds nothing any more (before idling or stopping).
    void release() { m_inUse.store(nullptr, std::memory_order_seq_cst); }

private:
    std::shared_ptr<const T> m_current;                 // owner only
    std::vector<std::shared_ptr<const T>> m_retired;    // owner only
    std::atomic<const T *> m_published{nullptr};
    std::atomic<const T *> m_inUse{nullptr};
};
