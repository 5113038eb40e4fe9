/*
 * Tests the services that the rest of the program builds on: notifications, stored defaults, undo,
 * delayed calls, worker threads and resource lookup. Work queued for the main thread runs only
 * when a test turns the event loop through TestSupport, so several tests check the state both
 * before and after such a turn. The notification centre and the environment are shared by the
 * whole process, which is why the tests remove their observers and put the resource variable back.
 */
#include "Foundation/Bundle.h"
#include "Foundation/MainQueue.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/UndoManager.h"
#include "Foundation/UserDefaults.h"
#include "Foundation/WorkerThread.h"
#include "support/TestSupport.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <thread>

TEST(NotificationCenter, FiltersByNameAndSenderAndStopsAfterRemoval)
{
    auto& nc = NotificationCenter::defaultCenter();
    int a = 0, b = 0, any = 0;
    // Only the addresses of these are used, as identities of observers and senders; their values
    // are never read.
    int tokenA, tokenB, tokenAny, sender1, sender2;
    nc.addObserver(&tokenA, NotificationName("A"), nullptr, [&](const Notification&) { ++a; });
    nc.addObserver(&tokenB, NotificationName("A"), &sender1, [&](const Notification&) { ++b; });
    // An empty name with a null sender matches every notification.
    nc.addObserver(&tokenAny, NotificationName(), nullptr, [&](const Notification&) { ++any; });
    nc.postNotification(NotificationName("A"), &sender1);
    nc.postNotification(NotificationName("A"), &sender2);
    nc.postNotification(NotificationName("B"), &sender1);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(any, 3);
    nc.removeObserver(&tokenA);
    nc.removeObserver(&tokenB);
    nc.removeObserver(&tokenAny);
    nc.postNotification(NotificationName("A"), &sender1);
    // The counts stay at 2 + 1 + 3 = 6, so the last post reached nobody.
    EXPECT_EQ(a + b + any, 6);
}

TEST(NotificationCenter, WorkerPostsArriveOnTheMainThreadInOrderWithoutBlocking)
{
    auto& nc = NotificationCenter::defaultCenter();
    std::vector<int> got;
    bool allOnMain = true;
    int token;
    nc.addObserver(&token, NotificationName("seq"), nullptr, [&](const Notification& n) {
        allOnMain = allOnMain && MainQueue::isMainThread();
        got.push_back(n.object.toInt());
    });
    std::atomic<bool> workerDone{false};
    std::thread t([&] {
        for (int i = 0; i < 100; ++i) nc.postNotificationOnMainThread(Notification{NotificationName("seq"), nullptr, i, {}});
        workerDone = true;
    });
    // Joining before the event loop turns would hang if posting waited for the main thread.
    t.join();
    EXPECT_TRUE(workerDone); // the worker finished while nothing had been delivered yet
    EXPECT_TRUE(got.empty());
    ASSERT_TRUE(TestSupport::spinUntil([&] { return got.size() == 100; }));
    for (int i = 0; i < 100; ++i) EXPECT_EQ(got[size_t(i)], i);
    EXPECT_TRUE(allOnMain);
    // The observer refers to local variables, so it must be gone before the test returns.
    nc.removeObserver(&token);
}

TEST(UserDefaults, TypedGettersUseTheCallersFallbackAndKeepOddKeys)
{
    auto& d = UserDefaults::standard();
    EXPECT_TRUE(d.boolForKey("missing.bool", true));
    EXPECT_EQ(d.doubleForKey("missing.double", 2.5), 2.5);
    EXPECT_EQ(d.stringForKey("missing.string", "High"), "High");
    EXPECT_TRUE(d.dictionaryForKey("missing.dict").isEmpty());
    d.setObject(true, "Neon Light_fav");
    // A space or a slash in a key must not change where the value is found.
    d.setObject(0.75, "B/W PostProcessParam_1");
    d.setObject(QVariantMap{{"Sepia", true}}, "Dict");
    d.setObject("text", "NotADict");
    d.synchronize();
    EXPECT_TRUE(d.boolForKey("Neon Light_fav"));
    EXPECT_EQ(d.doubleForKey("B/W PostProcessParam_1"), 0.75);
    EXPECT_TRUE(d.dictionaryForKey("Dict").value("Sepia").toBool());
    // A stored value of another type reads as an empty dictionary.
    EXPECT_TRUE(d.dictionaryForKey("NotADict").isEmpty());
    d.removeObjectForKey("Neon Light_fav");
    EXPECT_FALSE(d.hasKey("Neon Light_fav"));
}

TEST(UndoManager, GroupsNamesAndRedo)
{
    UndoManager um;
    int value = 0;
    // Each call registers its own inverse. When undo runs set(old), that call registers the step
    // back again, and this is what redo later replays. The inverse refers to set itself, so it may
    // run only while this scope is alive.
    std::function<void(int)> set = [&](int v) {
        int old = value;
        value = v;
        um.registerUndo([&set, old] { set(old); });
    };
    um.beginUndoGrouping();
    set(1);
    um.beginUndoGrouping(); // nested group joins the outer one
    set(2);
    um.endUndoGrouping();
    // The name is given while the outer group is still open, and it follows that group to redo and
    // back.
    um.setActionName("Sepia");
    um.endUndoGrouping();
    EXPECT_EQ(um.undoActionName(), "Sepia");
    um.undo();
    // One undo takes back both calls in reverse order, 2 to 1 and then 1 to 0.
    EXPECT_EQ(value, 0);
    EXPECT_TRUE(um.canRedo());
    EXPECT_EQ(um.redoActionName(), "Sepia");
    um.redo();
    EXPECT_EQ(value, 2);
    EXPECT_EQ(um.undoActionName(), "Sepia");
    um.undo();
    EXPECT_EQ(value, 0);
}

TEST(UndoManager, FlagsDisablingAndRemoval)
{
    UndoManager um;
    bool sawUndoing = false, sawRedoing = false;
    // The inverse calls step() again, so an undo leaves something to redo.
    std::function<void()> step = [&] {
        um.registerUndo([&] {
            sawUndoing = sawUndoing || um.isUndoing();
            sawRedoing = sawRedoing || um.isRedoing();
            step();
        });
    };
    step(); // outside a group: an automatic group closes at the end of the event-loop turn
    EXPECT_TRUE(um.canUndo());
    um.undo();
    um.redo();
    EXPECT_TRUE(sawUndoing);
    EXPECT_TRUE(sawRedoing);

    um.disableUndoRegistration();
    um.removeAllActions();
    // Ignored while registration is off, so the emptied stack stays empty.
    step();
    EXPECT_FALSE(um.canUndo());
    um.enableUndoRegistration();

    int target;
    um.registerUndo(&target, [] {});
    // Ends the turn and with it the automatic group, so that the two registrations land in
    // separate groups and only one has the target.
    TestSupport::drainEvents();
    um.registerUndo([] {});
    TestSupport::drainEvents();
    um.removeAllActionsWithTarget(&target);
    EXPECT_TRUE(um.canUndo());
    um.undo();
    EXPECT_FALSE(um.canUndo());
}

TEST(UndoManager, NewRegistrationClearsRedo)
{
    UndoManager um;
    um.registerUndo([] {});
    um.undo();
    TestSupport::drainEvents();
    EXPECT_FALSE(um.canRedo()); // the inverse registered nothing during undo
    um.beginUndoGrouping();
    // This inverse does register something while undo runs, which makes a redo available.
    um.registerUndo([&] { um.registerUndo([] {}); });
    um.endUndoGrouping();
    um.undo();
    EXPECT_TRUE(um.canRedo());
    um.beginUndoGrouping();
    // A fresh action outside undo and redo makes the old redo steps invalid, so they are dropped.
    um.registerUndo([] {});
    um.endUndoGrouping();
    EXPECT_FALSE(um.canRedo());
}

TEST(MainQueue, DelayedCallsFireOnceUnlessCancelled)
{
    int fired = 0, cancelled = 0;
    DelayedCall a = DelayedCall::after(0, [&] { ++fired; });
    DelayedCall b = DelayedCall::after(0, [&] { ++cancelled; });
    b.cancel();
    // Even with a delay of 0 the call waits for the event loop.
    EXPECT_TRUE(a.isPending());
    ASSERT_TRUE(TestSupport::spinUntil([&] { return fired == 1; }));
    // Gives a second firing or the cancelled call a chance to show up before the counts are
    // compared.
    TestSupport::drainEvents();
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(cancelled, 0);
    EXPECT_FALSE(a.isPending());
}

TEST(WorkerThread, BodySeesItsOwnCancelFlag)
{
    std::atomic<bool> started{false}, sawCancel{false};
    // The body refers to local atomics, so the test may not return before the state says finished.
    auto state = WorkerThread::start([&] {
        started = true;
        while (!WorkerThread::currentIsCancelled()) std::this_thread::yield();
        sawCancel = true;
    });
    while (!started) std::this_thread::yield();
    EXPECT_FALSE(WorkerThread::currentIsCancelled()); // this thread is no worker
    // Cancelling only sets a flag; the body has to poll it and return by itself.
    state->cancelled = true;
    while (!state->finished) std::this_thread::yield();
    EXPECT_TRUE(sawCancel);
}

// The program's last step waits for its workers: not past its limit while one runs, and until
// the last one has returned.
TEST(WorkerThread, WaitForAllWaitsForTheLastWorker)
{
    std::atomic<bool> release{false};
    std::atomic<bool> done{false};
    // The returned state is not kept, so waitForAll() has to know of the worker without it.
    WorkerThread::start([&] {
        while (!release) std::this_thread::yield();
        // The pause leaves time for a wait that returns too early to find done still false.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        done = true;
    });
    // The worker cannot end before release is set, so the 20 ms limit must run out.
    EXPECT_FALSE(WorkerThread::waitForAll(std::chrono::milliseconds(20)));
    release = true;
    // The 30 seconds are an upper limit, not a delay.
    EXPECT_TRUE(WorkerThread::waitForAll(std::chrono::seconds(30)));
    EXPECT_TRUE(done);
}

TEST(Bundle, FindsResourcesByNameAndTypeOnly)
{
    QTemporaryDir dir;
    QFile f(dir.filePath("LumivaneMacStrings.plist"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // An empty file is enough, as only its path is looked up.
    f.close();
    const QByteArray saved = qgetenv("LUMIVANE_RESOURCES");
    qputenv("LUMIVANE_RESOURCES", dir.path().toUtf8());
    EXPECT_EQ(Bundle::pathForResource("LumivaneMacStrings", "plist"), dir.filePath("LumivaneMacStrings.plist"));
    EXPECT_TRUE(Bundle::pathForResource("missing", "png").isEmpty());
    // A name that climbs out of the resource folder finds nothing.
    EXPECT_TRUE(Bundle::pathForResource("../etc/passwd", "").isEmpty());
    qputenv("LUMIVANE_RESOURCES", saved); // later tests in this process read the built bundle
    const QString support = Bundle::applicationSupportFolder();
    ASSERT_FALSE(support.isEmpty());
    // The folder has to be there already when its path is returned.
    EXPECT_TRUE(QDir(support).exists());
}
