#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

// A named notification. It carries no user info: the posting object is the message.
struct Notification
{
    QString name;
    // The poster; null when posted without an object. Valid for the length of the delivery.
    const QObject *object = nullptr;
};

using NotificationHandler = std::function<void(const Notification &)>;

// Named notifications between loosely tied objects, within a window and across windows.
//
// Observers register and unregister on the main thread (elsewhere the call is refused and
// does nothing), and handlers always run there.
// Posting on the main thread delivers at once, in the order the observers registered;
// posting from any other thread hands the notification to the main thread's event loop
// and delivers it there later. A notification posted that way whose object has gone by
// the time it is delivered is dropped: its observers could not tell it from a post
// without an object, nor from an unrelated object living at the same address.
//
// An observer goes away with its QObject: nothing is delivered to it once QObject's own
// destructor has started (an observer whose handler needs members of a derived class
// removes itself in its destructor). An observation filtered by an object ends when that object goes, so a new
// object at the same address never matches it. Handlers may add and remove observers
// (themselves included) and post further notifications while they run; observers added
// during a delivery get the next notification, not the current one.
class NotificationCenter
{
public:
    static NotificationCenter &defaultCenter();

    NotificationCenter() = default;
    NotificationCenter(const NotificationCenter &) = delete;
    NotificationCenter &operator=(const NotificationCenter &) = delete;

    // Calls `handler` for every notification named `name` posted by `object`, or by any
    // object (or none) when `object` is null. False, and nothing registered, without an
    // observer, a name or a handler, or off the main thread.
    bool addObserver(QObject *observer, const QString &name, const QObject *object,
                     NotificationHandler handler);

    // Removes every observation of `observer`.
    void removeObserver(QObject *observer);
    // Removes the observations of `observer` for `name` (any name when empty) and for
    // `object` (any object when null).
    void removeObserver(QObject *observer, const QString &name, const QObject *object);

    void postNotificationName(const QString &name, const QObject *object = nullptr);

private:
    struct Entry
    {
        QPointer<QObject> observer;
        QString name;
        QPointer<const QObject> object;
        bool anyObject = true;
        NotificationHandler handler;
        bool removed = false;
    };

    static bool isLive(const Entry &entry);
    void deliver(const Notification &notification);
    void sweep();

    // Delivery walks a copy of this list, so handlers may change it freely.
    std::vector<std::shared_ptr<Entry>> m_entries;
    // Lets a post handed over from another thread see that its center has gone.
    std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);
};
