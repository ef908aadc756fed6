#include "platform/foundation/NotificationCenter.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <algorithm>

namespace {

// Without an application object there is no event loop to hand over to, so the calling
// thread is taken as the main one.
bool onMainThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

} // namespace

NotificationCenter &NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return center;
}

bool NotificationCenter::isLive(const Entry &entry)
{
    // A filter object that has gone ends the observation: its address may be reused.
    return !entry.removed && entry.observer && (entry.anyObject || entry.object);
}

void NotificationCenter::sweep()
{
    std::erase_if(m_entries, [](const std::shared_ptr<Entry> &entry) { return !isLive(*entry); });
}

bool NotificationCenter::addObserver(QObject *observer, const QString &name, const QObject *object,
                                     NotificationHandler handler)
{
    if (!observer || name.isEmpty() || !handler || !onMainThread())
        return false;
    sweep();
    auto entry = std::make_shared<Entry>();
    entry->observer = observer;
    entry->name = name;
    entry->object = object;
    entry->anyObject = object == nullptr;
    entry->handler = std::move(handler);
    m_entries.push_back(std::move(entry));
    return true;
}

void NotificationCenter::removeObserver(QObject *observer)
{
    removeObserver(observer, QString(), nullptr);
}

void NotificationCenter::removeObserver(QObject *observer, const QString &name, const QObject *object)
{
    if (!observer || !onMainThread())
        return;
    for (const std::shared_ptr<Entry> &entry : m_entries) {
        if (entry->observer != observer)
            continue;
        if (!name.isEmpty() && entry->name != name)
            continue;
        if (object && (entry->anyObject || entry->object != object))
            continue;
        // Marked as well as erased: a delivery in progress holds its own copy of the list.
        entry->removed = true;
    }
    sweep();
}

void NotificationCenter::postNotificationName(const QString &name, const QObject *object)
{
    if (name.isEmpty())
        return;
    if (onMainThread()) {
        deliver(Notification{name, object});
        return;
    }
    QCoreApplication *app = QCoreApplication::instance();
    const bool hadObject = object != nullptr;
    QPointer<const QObject> guard(object);
    std::weak_ptr<int> lifetime = m_lifetime;
    QMetaObject::invokeMethod(
        app,
        [this, lifetime, name, hadObject, guard] {
            if (lifetime.expired() || (hadObject && !guard))
                return;
            deliver(Notification{name, guard.data()});
        },
        Qt::QueuedConnection);
}

void NotificationCenter::deliver(const Notification &notification)
{
    std::vector<std::shared_ptr<Entry>> matching;
    for (const std::shared_ptr<Entry> &entry : m_entries) {
        if (isLive(*entry) && entry->name == notification.name
            && (entry->anyObject || entry->object == notification.object))
            matching.push_back(entry);
    }
    for (const std::shared_ptr<Entry> &entry : matching) {
        // An earlier handler may have removed this observation or destroyed its observer.
        if (!isLive(*entry))
            continue;
        entry->handler(notification);
    }
    // Lets go of the handlers of observers that went meanwhile.
    sweep();
}
