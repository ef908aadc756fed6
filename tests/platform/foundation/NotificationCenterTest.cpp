/*
 * Checks which observers a post reaches, in what order, and how observations end when they are
 * removed or when an object they depend on is destroyed. The tests build their own local center
 * and mostly give it handlers that append "observer:name" strings to a list, so comparing the list
 * checks order as well as receipt. Posts made on the main thread are expected to be delivered
 * before the call returns, which is why the list is read straight afterwards. Posts from another
 * thread are expected to wait for the event loop, so that test has to run it before it can look at
 * the result.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <memory>
#include <thread>

#include "platform/foundation/NotificationCenter.h"
#include "support/TestEnvironment.h"

namespace {

// Records what each observer received, as "observer:name".
struct Log
{
    QStringList entries;
    // The handler keeps a pointer to this Log and its own copy of `who`. The Log must therefore
    // stay where it is for as long as posts can reach the handler.
    NotificationHandler recorder(const QString &who)
    {
        return [this, who](const Notification &n) { entries << who + ":" + n.name; };
    }
};

} // namespace

TEST(NotificationCenter, DeliversByNameAndObjectFilter)
{
    NotificationCenter center;
    QObject poster, otherPoster;
    QObject filtered, any, otherName;
    Log log;
    // Registered before "any", so it must also come first in the expected lists: observers are
    // called in registration order.
    ASSERT_TRUE(center.addObserver(&filtered, "playerStateChanged", &poster, log.recorder("filtered")));
    ASSERT_TRUE(center.addObserver(&any, "playerStateChanged", nullptr, log.recorder("any")));
    ASSERT_TRUE(center.addObserver(&otherName, "videoFailed", nullptr, log.recorder("otherName")));

    struct Case
    {
        const char *name;
        const QObject *object;
        QStringList expected;
    };
    // A null filter accepts every sender, but a post without an object does not match a filter
    // that names one. So the third row reaches "any" alone, while the first row, posted by
    // `poster`, reaches both. The last row posts a name nobody observes and expects silence.
    const Case cases[] = {
        {"playerStateChanged", &poster, {"filtered:playerStateChanged", "any:playerStateChanged"}},
        {"playerStateChanged", &otherPoster, {"any:playerStateChanged"}},
        {"playerStateChanged", nullptr, {"any:playerStateChanged"}},
        {"videoFailed", &poster, {"otherName:videoFailed"}},
        {"videoControllerSetupNotCompleted", &poster, {}},
    };
    for (const Case &c : cases) {
        // Entries pile up across posts, so each row starts from an empty list.
        log.entries.clear();
        center.postNotificationName(c.name, c.object);
        EXPECT_EQ(log.entries, c.expected) << c.name;
    }

    // The poster reaches the handler as the notification's object.
    const QObject *seen = nullptr;
    QObject probe;
    center.addObserver(&probe, "videoFailed", nullptr, [&seen](const Notification &n) { seen = n.object; });
    center.postNotificationName("videoFailed", &otherPoster);
    EXPECT_EQ(seen, &otherPoster);
}

// Each refused call leaves out one required part: the observer, the name or the handler. The null
// object is not what gets them refused, since it means any sender.
TEST(NotificationCenter, RefusesIncompleteObservations)
{
    NotificationCenter center;
    QObject observer;
    auto handler = [](const Notification &) {};
    EXPECT_FALSE(center.addObserver(nullptr, "videoFailed", nullptr, handler));
    EXPECT_FALSE(center.addObserver(&observer, QString(), nullptr, handler));
    EXPECT_FALSE(center.addObserver(&observer, "videoFailed", nullptr, NotificationHandler()));
    center.postNotificationName("videoFailed"); // nothing registered, nothing to call
}

TEST(NotificationCenter, RemovesObservationsSelectively)
{
    NotificationCenter center;
    QObject observer, poster;
    Log log;
    // "a" and "b" share observer and name and differ only in the filter object, which makes the
    // removal below tell whether the object is compared too.
    center.addObserver(&observer, "setupNewPlayerAsset", &poster, log.recorder("a"));
    center.addObserver(&observer, "setupNewPlayerAsset", nullptr, log.recorder("b"));
    center.addObserver(&observer, "clearAllVideoAssets", nullptr, log.recorder("c"));

    // Naming the poster removes only the observation filtered on it. "b" has a null filter and
    // stays, although it also receives this poster's notifications.
    center.removeObserver(&observer, "setupNewPlayerAsset", &poster);
    center.postNotificationName("setupNewPlayerAsset", &poster);
    center.postNotificationName("clearAllVideoAssets");
    EXPECT_EQ(log.entries, QStringList({"b:setupNewPlayerAsset", "c:clearAllVideoAssets"}));

    log.entries.clear();
    // With no name given, everything left for the observer goes, under both names.
    center.removeObserver(&observer);
    center.postNotificationName("setupNewPlayerAsset", &poster);
    center.postNotificationName("clearAllVideoAssets");
    EXPECT_TRUE(log.entries.isEmpty());
}

TEST(NotificationCenter, ObservationsEndWithTheirObserverOrFilterObject)
{
    NotificationCenter center;
    Log log;
    auto observer = std::make_unique<QObject>();
    // The handler shares ownership of the counter, so a call arriving after the observer is gone
    // would show up as a count of 1 instead of touching freed memory.
    auto state = std::make_shared<int>(0);
    center.addObserver(observer.get(), "updateImageBrowserView", nullptr,
                       [state](const Notification &) { ++*state; });
    observer.reset();
    center.postNotificationName("updateImageBrowserView");
    EXPECT_EQ(*state, 0);

    QObject survivor;
    auto poster = std::make_unique<QObject>();
    center.addObserver(&survivor, "updateImageBrowserView", poster.get(), log.recorder("survivor"));
    poster.reset();
    QObject newcomer;
    // The observation has to disappear with its filter object, not turn into one without a filter.
    // If the dead filter were read as null, both of these posts would reach `survivor`.
    center.postNotificationName("updateImageBrowserView", &newcomer);
    center.postNotificationName("updateImageBrowserView");
    EXPECT_TRUE(log.entries.isEmpty());
}

TEST(NotificationCenter, HandlersMayChangeObserversWhileDelivering)
{
    NotificationCenter center;
    Log log;
    QObject first, third, late;
    auto second = std::make_unique<QObject>();
    auto fourth = std::make_unique<QObject>();

    // Everything is captured by reference because the handler changes the center and destroys an
    // observer while a delivery is under way.
    center.addObserver(&first, "timelineViewShouldNeedsDisplay", nullptr, [&](const Notification &n) {
        log.entries << "first:" + n.name;
        // The lines after this still use the captures, so the center must keep the running handler
        // alive even though its observation has just been removed.
        center.removeObserver(&first); // itself
        center.removeObserver(second.get()); // a later one
        fourth.reset(); // a later one, destroyed
        center.addObserver(&late, "timelineViewShouldNeedsDisplay", nullptr, log.recorder("late"));
        center.postNotificationName("updateFilterTimeLabel"); // nested post
    });
    center.addObserver(second.get(), "timelineViewShouldNeedsDisplay", nullptr, log.recorder("second"));
    center.addObserver(&third, "timelineViewShouldNeedsDisplay", nullptr, log.recorder("third"));
    center.addObserver(fourth.get(), "timelineViewShouldNeedsDisplay", nullptr, log.recorder("fourth"));
    center.addObserver(&third, "updateFilterTimeLabel", nullptr, log.recorder("third"));

    // "first" logs, then its nested post reaches "third" at once, before the outer delivery moves
    // on. That delivery skips "second" and "fourth", which are gone by then, and calls "third".
    // "late" joined during the delivery and has to wait for the next post.
    center.postNotificationName("timelineViewShouldNeedsDisplay");
    EXPECT_EQ(log.entries, QStringList({"first:timelineViewShouldNeedsDisplay", "third:updateFilterTimeLabel",
                                        "third:timelineViewShouldNeedsDisplay"}));

    log.entries.clear();
    // "first" removed itself, so this round changes nothing. "third" keeps its earlier place ahead
    // of "late".
    center.postNotificationName("timelineViewShouldNeedsDisplay");
    EXPECT_EQ(log.entries,
              QStringList({"third:timelineViewShouldNeedsDisplay", "late:timelineViewShouldNeedsDisplay"}));
}

TEST(NotificationCenter, PostsFromOtherThreadsArriveOnTheMainThread)
{
    NotificationCenter center;
    QObject observer;
    auto poster = std::make_unique<QObject>();
    auto doomed = std::make_unique<QObject>();
    QStringList received;
    bool allOnMain = true;
    center.addObserver(&observer, "updateVideoFramesCompleted", nullptr, [&](const Notification &n) {
        // Accumulates over all deliveries, so a single one on the wrong thread leaves it false.
        allOnMain = allOnMain && QThread::currentThread() == QCoreApplication::instance()->thread();
        received << (n.object == poster.get() ? "poster" : n.object ? "other" : "none");
    });

    // Joining first means all three posts are made before the main thread reads `received`. It
    // also keeps the main thread out of its event loop meanwhile, so an entry found now could only
    // come from a direct call.
    std::thread([&] {
        center.postNotificationName("updateVideoFramesCompleted", doomed.get());
        center.postNotificationName("updateVideoFramesCompleted", poster.get());
        center.postNotificationName("updateVideoFramesCompleted");
    }).join();
    EXPECT_TRUE(received.isEmpty()) << "delivered off the event loop";
    doomed.reset(); // its notification must not arrive as a post without an object

    // Two of the three posts should arrive. The extra spin afterwards gives a wrongly kept third
    // one the chance to show up in the comparison.
    ASSERT_TRUE(testenv::waitUntil([&] { return received.size() >= 2; }));
    testenv::spin(10);
    EXPECT_EQ(received, QStringList({"poster", "none"}));
    EXPECT_TRUE(allOnMain);
}
