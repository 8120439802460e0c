#include "platform/BackgroundWork.h"

#include <QEventLoop>
#include <QSemaphore>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>
#include <set>
#include <vector>

namespace {

// A result that counts its copies and the instances alive, so a test can tell a value that was
// copied on its way, or kept after it was handed on or dropped.
struct Counted
{
    static inline std::atomic<int> copies = 0;
    static inline std::atomic<int> alive = 0;

    explicit Counted(int value = 0) : value(value) { ++alive; }
    Counted(const Counted &other) : value(other.value)
    {
        ++copies;
        ++alive;
    }
    Counted(Counted &&other) noexcept : value(other.value) { ++alive; }
    Counted &operator=(const Counted &other)
    {
        ++copies;
        value = other.value;
        return *this;
    }
    Counted &operator=(Counted &&other) noexcept
    {
        value = other.value;
        return *this;
    }
    ~Counted() { --alive; }

    int value;
};

// Runs the thread's event loop until `finished` holds, at most 20 seconds.
bool spinUntil(const std::function<bool()> &finished)
{
    QDeadlineTimer deadline(20000);
    while (!finished()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

// Hands `count` values back to a context of the calling thread one after another, each call
// waiting for the previous result; returns how many came back right (value, thread, order).
int handBackInARow(int count)
{
    QObject context;
    int received = 0;
    for (int i = 0; i < count; ++i) {
        bool arrived = false;
        BackgroundWork::run(
            &context, [i] { return Counted(i); },
            [&, i](Counted result) {
                arrived = true;
                if (result.value == i && QThread::currentThread() == context.thread())
                    ++received;
            });
        if (!spinUntil([&] { return arrived; }))
            break;
    }
    return received;
}

// Delivers what is posted to this thread, then deletes every object whose deleteLater() that
// called.
void flushDeferredDeletes()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

class BackgroundWorkTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void handsBackOnALaterTurnOfTheContextThread();
    void movesTheResultAndKeepsNothing();
    void handsBackThousandsInARow();
    void handsBackInARowOnSeveralThreadsAtOnce();
    void handsBackToOneContextFromSeveralThreads();
    void handsNothingOnOnceTheContextIsGone_data();
    void handsNothingOnOnceTheContextIsGone();
    void handsNothingOnInThreadsWhoseContextsAreGone();
};

void BackgroundWorkTest::init()
{
    QThreadPool::globalInstance()->waitForDone();
    flushDeferredDeletes();
    Counted::copies = 0;
    QCOMPARE(Counted::alive.load(), 0);
}

void BackgroundWorkTest::handsBackOnALaterTurnOfTheContextThread()
{
    QObject context;
    QThread *handedOnIn = nullptr;
    int value = -1;
    BackgroundWork::run(
        &context, [] { return 7; },
        [&](int result) {
            handedOnIn = QThread::currentThread();
            value = result;
        });
    // The work is done before this thread turns its loop again: the result still waits for it.
    QThreadPool::globalInstance()->waitForDone();
    QCOMPARE(value, -1);
    QTRY_COMPARE(value, 7);
    QCOMPARE(handedOnIn, QThread::currentThread());
}

void BackgroundWorkTest::movesTheResultAndKeepsNothing()
{
    QObject context;
    std::unique_ptr<int> moveOnly;
    std::optional<Counted> counted;
    BackgroundWork::run(
        &context, [] { return std::make_unique<int>(42); },
        [&](std::unique_ptr<int> result) { moveOnly = std::move(result); });
    BackgroundWork::run(
        &context, [] { return Counted(5); }, [&](Counted result) { counted = std::move(result); });
    QTRY_VERIFY(moveOnly && counted);
    QCOMPARE(*moveOnly, 42);
    QCOMPARE(counted->value, 5);
    QCOMPARE(Counted::copies.load(), 0);
    // Only the value handed on is left once the watchers are gone.
    QThreadPool::globalInstance()->waitForDone();
    flushDeferredDeletes();
    QCOMPARE(Counted::alive.load(), 1);
}

void BackgroundWorkTest::handsBackThousandsInARow()
{
    for (int round = 0; round < 3; ++round)
        QCOMPARE(handBackInARow(1000), 1000);
    QCOMPARE(Counted::copies.load(), 0);
}

void BackgroundWorkTest::handsBackInARowOnSeveralThreadsAtOnce()
{
    constexpr int threads = 8;
    constexpr int calls = 1000;
    std::vector<int> received(threads, 0);
    std::vector<std::unique_ptr<QThread>> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back(QThread::create([&received, t] {
            received[t] = handBackInARow(calls);
            flushDeferredDeletes();
        }));
        workers.back()->start();
    }
    for (const auto &worker : workers)
        QVERIFY(worker->wait(120000));
    QCOMPARE(received, std::vector<int>(threads, calls));
}

void BackgroundWorkTest::handsBackToOneContextFromSeveralThreads()
{
    constexpr int threads = 8;
    constexpr int calls = 1000;
    QObject context;
    std::set<int> received;
    bool wrongThread = false;
    std::vector<std::unique_ptr<QThread>> callers;
    for (int t = 0; t < threads; ++t) {
        callers.emplace_back(QThread::create([&, t] {
            for (int i = 0; i < calls; ++i) {
                const int key = t * calls + i;
                BackgroundWork::run(
                    &context, [key] { return Counted(key); },
                    [&](Counted result) {
                        wrongThread |= QThread::currentThread() != context.thread();
                        received.insert(result.value);
                    });
            }
        }));
        callers.back()->start();
    }
    for (const auto &caller : callers)
        QVERIFY(caller->wait(60000));
    QVERIFY(spinUntil([&] { return received.size() == size_t(threads * calls); }));
    QVERIFY(!wrongThread);
    QCOMPARE(*received.begin(), 0);
    QCOMPARE(*received.rbegin(), threads * calls - 1);
    QCOMPARE(Counted::copies.load(), 0);
}

void BackgroundWorkTest::handsNothingOnOnceTheContextIsGone_data()
{
    QTest::addColumn<bool>("workFinishesFirst");
    // Deleted while the work runs, and between the end of the work and the hand-back.
    QTest::newRow("work under way") << false;
    QTest::newRow("work done, not yet handed on") << true;
}

void BackgroundWorkTest::handsNothingOnOnceTheContextIsGone()
{
    QFETCH(bool, workFinishesFirst);
    int handedOn = 0;
    for (int i = 0; i < 2000; ++i) {
        auto *context = new QObject;
        auto gate = std::make_shared<QSemaphore>();
        BackgroundWork::run(
            context,
            [gate, i] {
                gate->acquire();
                return Counted(i);
            },
            [&](Counted) { ++handedOn; });
        if (workFinishesFirst) {
            gate->release();
            QThreadPool::globalInstance()->waitForDone();
            delete context;
        } else {
            delete context;
            gate->release();
        }
        if (i % 100 == 0)
            QCoreApplication::processEvents();
    }
    QThreadPool::globalInstance()->waitForDone();
    flushDeferredDeletes();
    QCOMPARE(handedOn, 0);
    // Every result dropped, none kept by a watcher left behind.
    QCOMPARE(Counted::alive.load(), 0);

    // A hand-back that deletes its own context ends cleanly.
    auto *context = new QObject;
    bool handed = false;
    BackgroundWork::run(
        context, [] { return Counted(1); },
        [&](Counted) {
            handed = true;
            delete context;
        });
    QTRY_VERIFY(handed);
    flushDeferredDeletes();
    QCOMPARE(Counted::alive.load(), 0);
}

void BackgroundWorkTest::handsNothingOnInThreadsWhoseContextsAreGone()
{
    constexpr int threads = 8;
    constexpr int calls = 500;
    std::atomic<int> handedOn = 0;
    std::atomic<int> unsettled = 0;
    std::vector<std::unique_ptr<QThread>> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back(QThread::create([&handedOn, &unsettled] {
            // Shared with the work: a thread that gave up waiting may end before its work has run.
            const auto worked = std::make_shared<std::atomic<int>>(0);
            for (int i = 0; i < calls; ++i) {
                auto *context = new QObject;
                BackgroundWork::run(
                    context,
                    [i, worked] {
                        Counted result(i);
                        ++*worked;
                        return result;
                    },
                    [&handedOn](Counted) { ++handedOn; });
                if (i % 2)
                    QThread::yieldCurrentThread();
                delete context;
            }
            // The watchers of this thread end on its loop once their work is done; those of a
            // thread that has ended never do, and keep their results. A work that a busy pool
            // has not run yet has no result alive either: the thread waits for all of its work
            // to have run, then for every result to be gone.
            if (!spinUntil([&] { return *worked == calls && Counted::alive.load() == 0; }))
                ++unsettled;
            flushDeferredDeletes();
        }));
        workers.back()->start();
    }
    for (const auto &worker : workers)
        QVERIFY(worker->wait(60000));
    // A work that ends after its thread has would keep its result for good.
    QThreadPool::globalInstance()->waitForDone();
    QCOMPARE(unsettled.load(), 0);
    QCOMPARE(handedOn.load(), 0);
    QCOMPARE(Counted::alive.load(), 0);
}

QTEST_GUILESS_MAIN(BackgroundWorkTest)
#include "tst_backgroundwork.moc"
