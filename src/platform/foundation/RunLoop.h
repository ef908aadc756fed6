#pragma once

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

class QTimerEvent;

// Delayed performs on the main run loop, with the two run-loop modes the interface relies
// on.
//
// In the default mode a request fires after its delay. While the user holds a mouse button
// down (a slider or a pad being dragged) the loop is in the event-tracking mode: requests
// made for the default mode only are held, and fire once the button is released. That is
// what lets a control coalesce its edits: each move cancels the pending request and makes
// a new one, and the single request left fires after the release, so one drag leaves one
// undo step. A QTimer fires in every mode, so the frame timer is a plain QTimer; requests
// that must not wait for the release are made for both modes.
//
// A request belongs to its target and is dropped when the target is destroyed, or when
// its argument is a QObject that has been destroyed (the request does not keep the sender
// alive). It is identified by its target, its selector (the name of the operation it
// performs) and an optional argument, for cancelling. Requests run on the main thread;
// those made on other threads are handed to it.
class RunLoop : public QObject
{
    Q_OBJECT

public:
    enum Mode {
        DefaultMode = 0x1,
        EventTrackingMode = 0x2,
        CommonModes = DefaultMode | EventTrackingMode,
    };
    Q_DECLARE_FLAGS(Modes, Mode)

    // The main thread's loop (created on first use, owned by the application object).
    static RunLoop *main();

    // Runs `action` after `delaySeconds` (negative or not a number counts as 0), once the
    // loop is in one of `modes`. Nothing happens without a target or an action.
    static void performAfterDelay(QObject *target, const QString &selector, std::function<void()> action,
                                  double delaySeconds, Modes modes = DefaultMode);
    // The same, remembering `argument` (compared with ==) so that a request for one sender
    // can be cancelled without touching those for other senders.
    static void performAfterDelay(QObject *target, const QString &selector, const QVariant &argument,
                                  std::function<void()> action, double delaySeconds,
                                  Modes modes = DefaultMode);

    // Cancels the pending requests of `target` for `selector` (whatever their argument).
    static void cancelPreviousPerformRequests(QObject *target, const QString &selector);
    // Cancels the pending requests of `target` for `selector` made with `argument`.
    static void cancelPreviousPerformRequests(QObject *target, const QString &selector,
                                              const QVariant &argument);
    // Cancels every pending request of `target`.
    static void cancelPreviousPerformRequests(QObject *target);

    // Event tracking: calls nest. Requests held during tracking fire, in the order they
    // became due, after the event being handled when tracking ends.
    static void beginTracking();
    static void endTracking();
    static bool isTracking();

    // Scoped tracking, for code that runs its own mouse loop.
    class TrackingScope
    {
    public:
        TrackingScope() { RunLoop::beginTracking(); }
        ~TrackingScope() { RunLoop::endTracking(); }
        TrackingScope(const TrackingScope &) = delete;
        TrackingScope &operator=(const TrackingScope &) = delete;
    };

    // Installs the loop as an application event filter that enters tracking when a mouse
    // button goes down on any window or widget and leaves it when the last button is up.
    static void installTrackingFilter();

    bool eventFilter(QObject *watched, QEvent *event) override;

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    struct Request;

    explicit RunLoop(QObject *parent);
    void schedule(QObject *target, const QString &selector, bool hasArgument, const QVariant &argument,
                  std::function<void()> action, double delaySeconds, Modes modes);
    void cancel(const std::function<bool(const Request &)> &matches);
    void fire(const std::shared_ptr<Request> &request);
    void releaseHeld();

    std::vector<std::shared_ptr<Request>> m_requests;
    QSet<const QObject *> m_watched; // targets whose destruction drops their requests
    quint64 m_nextSequence = 0;
    int m_trackingDepth = 0;
    bool m_filterTracking = false;
    bool m_releasePosted = false;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(RunLoop::Modes)
