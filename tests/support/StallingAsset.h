/*
 * Keeps a load's handler back and runs it from cancelLoading, the status going from Loading to
 * Cancelled under one mutex.
 */
#pragma once

#include <functional>
#include <mutex>

#include "platform/media/Asset.h"

// An asset whose keys never finish loading until it is cancelled: a load that never ends.
class StallingAsset : public Asset
{
public:
    void loadValuesAsynchronouslyForKeys(const QStringList &, std::function<void()> handler) override
    {
        std::lock_guard lock(m_lock);
        m_handler = std::move(handler);
    }
    KeyValueStatus statusOfValueForKey(const QString &, QString * = nullptr) const override
    {
        std::lock_guard lock(m_lock);
        return m_cancelled ? KeyValueStatus::Cancelled : KeyValueStatus::Loading;
    }
    void cancelLoading() override
    {
        std::function<void()> handler;
        {
            std::lock_guard lock(m_lock);
            m_cancelled = true;
            // Swapping empties the member, so cancelling again finds no handler to run.
            handler.swap(m_handler);
        }
        // Runs with the lock released: a handler asking for the status takes the same mutex and
        // would deadlock. It then reads Cancelled.
        if (handler)
            handler();
    }
    std::vector<AssetTrackRef> tracks() const override { return {}; }
    bool cancelled() const
    {
        std::lock_guard lock(m_lock);
        return m_cancelled;
    }

private:
    mutable std::mutex m_lock;
    std::function<void()> m_handler;
    bool m_cancelled = false;
};
