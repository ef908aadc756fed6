/*
 * Keeps delayed requests, each with a Qt timer of its own, and runs their actions on the main
 * thread. The static calls first get to that thread, by a queued call when made elsewhere, and
 * then work on the one loop object, so its list and counters need no lock. A request goes from
 * schedule to timerEvent, which fires it or, during tracking, marks it held; the endTracking that
 * brings the depth to zero posts releaseHeld, which fires what was held. A listed request either
 * has a running timer or has timerId 0, and it leaves the list by firing or by being cancelled.
 */
#include "platform/foundation/RunLoop.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QMouseEvent>
#include <QThread>
#include <QTimerEvent>

#include <algorithm>
#include <climits>
#include <cmath>

struct RunLoop::Request
{
    QPointer<QObject> target;
    const QObject *targetKey = nullptr; // identifies the target while it is destroyed
    QString selector;
    bool hasArgument = false;
    QVariant argument;
    // Tells a null argumentObject that was destroyed, which stops the request, from one that never
    // named an object.
    bool argumentIsObject = false;
    QPointer<QObject> argumentObject; // a control named by the argument must still exist
    std::function<void()> action;
    Modes modes;
    int timerId = 0;
    bool held = false;        // became due while tracking, waits for the release
    quint64 heldOrder = 0;
};

namespace {

QCoreApplication *mainApplication()
{
    return QCoreApplication::instance();
}

// Without an application object the answer is false, so callers go on to handOver, which then
// drops the call.
bool isMainThread()
{
    const QCoreApplication *app = mainApplication();
    return app && QThread::currentThread() == app->thread();
}

// Hands `call` to the main thread's event loop (the caller is elsewhere).
template <typename Call>
void handOver(Call &&call)
{
    if (QCoreApplication *app = mainApplication())
        QMetaObject::invokeMethod(app, std::forward<Call>(call), Qt::QueuedConnection);
}

// Rounds up, so that a request does not come due early: 0.0101 s is 10.1 ms and gives 11. Long
// delays stop at INT_MAX, since converting a larger double to int is undefined.
int delayInMilliseconds(double seconds)
{
    if (!(seconds > 0)) // negative, zero or not a number
        return 0;
    const double ms = std::ceil(seconds * 1000.0);
    return ms >= double(INT_MAX) ? INT_MAX : int(ms);
}

} // namespace

RunLoop::RunLoop(QObject *parent) : QObject(parent) {}

RunLoop *RunLoop::main()
{
    static QPointer<RunLoop> loop;
    // Made on the main thread only, because its parent lives there and startTimer works only on
    // the object's own thread. The QPointer turns null when the application object deletes the
    // loop.
    if (!loop && isMainThread())
        loop = new RunLoop(mainApplication());
    return loop;
}

void RunLoop::performAfterDelay(QObject *target, const QString &selector, std::function<void()> action,
                                double delaySeconds, Modes modes)
{
    if (!target || !action)
        return;
    if (!isMainThread()) {
        // The target may be gone before the queued call runs, hence the weak pointer. The delay
        // counts from when the main thread takes the call, not from when it was made.
        QPointer<QObject> guard(target);
        handOver([guard, selector, action = std::move(action), delaySeconds, modes]() mutable {
            if (guard)
                performAfterDelay(guard, selector, std::move(action), delaySeconds, modes);
        });
        return;
    }
    if (RunLoop *loop = main())
        loop->schedule(target, selector, false, QVariant(), std::move(action), delaySeconds, modes);
}

void RunLoop::performAfterDelay(QObject *target, const QString &selector, const QVariant &argument,
                                std::function<void()> action, double delaySeconds, Modes modes)
{
    if (!target || !action)
        return;
    if (!isMainThread()) {
        QPointer<QObject> guard(target);
        handOver([guard, selector, argument, action = std::move(action), delaySeconds, modes]() mutable {
            if (guard)
                performAfterDelay(guard, selector, argument, std::move(action), delaySeconds, modes);
        });
        return;
    }
    if (RunLoop *loop = main())
        loop->schedule(target, selector, true, argument, std::move(action), delaySeconds, modes);
}

void RunLoop::cancelPreviousPerformRequests(QObject *target, const QString &selector)
{
    if (!target)
        return;
    // Queued calls from one thread run in the order they were posted, so a cancel handed over here
    // still finds a request the same thread made before it.
    if (!isMainThread()) {
        QPointer<QObject> guard(target);
        handOver([guard, selector] {
            if (guard)
                cancelPreviousPerformRequests(guard, selector);
        });
        return;
    }
    if (RunLoop *loop = main())
        loop->cancel([target, &selector](const Request &r) { return r.target == target && r.selector == selector; });
}

void RunLoop::cancelPreviousPerformRequests(QObject *target, const QString &selector, const QVariant &argument)
{
    if (!target)
        return;
    if (!isMainThread()) {
        QPointer<QObject> guard(target);
        handOver([guard, selector, argument] {
            if (guard)
                cancelPreviousPerformRequests(guard, selector, argument);
        });
        return;
    }
    if (RunLoop *loop = main())
        loop->cancel([target, &selector, &argument](const Request &r) {
            // hasArgument is checked as well because two invalid QVariants compare equal: without
            // it, an invalid argument would also match requests made with none.
            return r.target == target && r.selector == selector && r.hasArgument && r.argument == argument;
        });
}

void RunLoop::cancelPreviousPerformRequests(QObject *target)
{
    if (!target)
        return;
    if (!isMainThread()) {
        QPointer<QObject> guard(target);
        handOver([guard] {
            if (guard)
                cancelPreviousPerformRequests(guard);
        });
        return;
    }
    if (RunLoop *loop = main())
        loop->cancel([target](const Request &r) { return r.target == target; });
}

void RunLoop::schedule(QObject *target, const QString &selector, bool hasArgument, const QVariant &argument,
                       std::function<void()> action, double delaySeconds, Modes modes)
{
    auto request = std::make_shared<Request>();
    request->target = target;
    request->targetKey = target;
    request->selector = selector;
    request->hasArgument = hasArgument;
    request->argument = argument;
    // The argument is watched through a weak pointer. A null object pointer leaves
    // argumentIsObject false, so such a request still fires.
    if (argument.metaType().flags() & QMetaType::PointerToQObject) {
        request->argumentObject = argument.value<QObject *>();
        request->argumentIsObject = !request->argumentObject.isNull();
    }
    request->action = std::move(action);
    request->modes = modes ? modes : Modes(DefaultMode);
    request->timerId = startTimer(delayInMilliseconds(delaySeconds), Qt::PreciseTimer);
    // 0 means that no timer could be started. The request is not listed then, as no timer event
    // would ever take it off.
    if (request->timerId == 0)
        return;
    if (!m_watched.contains(target)) {
        // The closure may hold on to things of the target's; let go as soon as it goes.
        m_watched.insert(target);
        connect(target, &QObject::destroyed, this, [this](QObject *gone) {
            // A new object may get the same address, and must then be connected afresh.
            m_watched.remove(gone);
            // The QPointer already reads null when destroyed is emitted, so the match goes by
            // address, which is compared but not followed.
            cancel([gone](const Request &r) { return r.targetKey == gone; });
        });
    }
    m_requests.push_back(std::move(request));
}

void RunLoop::cancel(const std::function<bool(const Request &)> &matches)
{
    std::erase_if(m_requests, [this, &matches](const std::shared_ptr<Request> &request) {
        if (!matches(*request))
            return false;
        if (request->timerId)
            killTimer(request->timerId);
        return true;
    });
}

void RunLoop::timerEvent(QTimerEvent *event)
{
    const int id = event->timerId();
    // startTimer makes a repeating timer; stopping it at its first event makes it fire once.
    killTimer(id);
    auto it = std::find_if(m_requests.begin(), m_requests.end(),
                           [id](const std::shared_ptr<Request> &r) { return r->timerId == id; });
    if (it == m_requests.end())
        return;
    std::shared_ptr<Request> request = *it;
    // Qt may give the number to another timer now, which a later cancel must not kill.
    request->timerId = 0;
    // At depth 1 a DefaultMode request (0x1) is held, while one for CommonModes (0x3) has the 0x2
    // bit and fires at once.
    if (m_trackingDepth > 0 && !(request->modes & EventTrackingMode)) {
        request->held = true;
        // The list is in the order of making, not of coming due. If A is made first with 0.5 s and
        // B next with 0.1 s, B gets the lower number and is released first.
        request->heldOrder = m_nextSequence++;
        return;
    }
    fire(request);
}

// Callers pass a shared pointer of their own, not a reference into m_requests: the erase would
// otherwise destroy the request before its action runs.
void RunLoop::fire(const std::shared_ptr<Request> &request)
{
    // Off the list first: the action may schedule or cancel requests of the same kind.
    std::erase(m_requests, request);
    if (request->target && (!request->argumentIsObject || request->argumentObject))
        request->action();
}

void RunLoop::beginTracking()
{
    if (!isMainThread()) {
        handOver([] { beginTracking(); });
        return;
    }
    if (RunLoop *loop = main())
        ++loop->m_trackingDepth;
}

void RunLoop::endTracking()
{
    if (!isMainThread()) {
        handOver([] { endTracking(); });
        return;
    }
    RunLoop *loop = main();
    if (!loop || loop->m_trackingDepth == 0)
        return;
    // Going from 2 to 1 leaves an outer tracking running. One posted release is enough, since it
    // collects the held requests only when it runs.
    if (--loop->m_trackingDepth > 0 || loop->m_releasePosted)
        return;
    // Held requests fire after the event that ended tracking (a mouse release) has been
    // handled, so what that event schedules replaces them rather than following them.
    loop->m_releasePosted = true;
    QMetaObject::invokeMethod(
        loop,
        [loop] {
            // Cleared first, so that an action that begins and ends tracking can post another
            // release.
            loop->m_releasePosted = false;
            loop->releaseHeld();
        },
        Qt::QueuedConnection);
}

// On other threads the answer is false, whatever the main thread is doing.
bool RunLoop::isTracking()
{
    RunLoop *loop = isMainThread() ? main() : nullptr;
    return loop && loop->m_trackingDepth > 0;
}

void RunLoop::releaseHeld()
{
    // Tracking may have begun again since the release was posted; the requests then stay held
    // until it ends.
    if (m_trackingDepth > 0)
        return;
    // Actions may change m_requests, so the loop walks a copy. Its shared pointers also keep a
    // cancelled request's address from being reused, which the search below relies on.
    std::vector<std::shared_ptr<Request>> held;
    std::copy_if(m_requests.begin(), m_requests.end(), std::back_inserter(held),
                 [](const std::shared_ptr<Request> &r) { return r->held; });
    std::sort(held.begin(), held.end(), [](const std::shared_ptr<Request> &a, const std::shared_ptr<Request> &b) {
        return a->heldOrder < b->heldOrder;
    });
    for (const std::shared_ptr<Request> &request : held) {
        // An earlier action may have cancelled this request or started tracking again.
        if (m_trackingDepth > 0)
            return;
        if (std::find(m_requests.begin(), m_requests.end(), request) != m_requests.end())
            fire(request);
    }
}

void RunLoop::installTrackingFilter()
{
    RunLoop *loop = main();
    if (loop && mainApplication())
        mainApplication()->installEventFilter(loop);
}

// The filter adds one level to the tracking depth however many buttons go down. With left and
// right pressed, releasing left still leaves right in buttons(); only the second release ends
// tracking. Events are watched, not consumed.
bool RunLoop::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // A press reaches the filter once per receiver (window, widget, parents): only
        // the first one starts tracking.
        if (!m_filterTracking) {
            m_filterTracking = true;
            beginTracking();
        }
        break;
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
        // A move with no button down means the release went elsewhere (another
        // application took the mouse): tracking ends there all the same.
        if (m_filterTracking && static_cast<QMouseEvent *>(event)->buttons() == Qt::NoButton) {
            m_filterTracking = false;
            endTracking();
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
