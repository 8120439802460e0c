/*
 * Tests ReviewNoticeTimer by handing it a scheduler that only records each requested wait, its
 * delay and its callback, so each test fires the waits in any order, or not at all. The cases
 * check that an ended wait reports its key, that setting the same key again schedules nothing, and
 * that a wait whose key was replaced or cleared reports nothing when it ends late. The last case
 * uses the timer's own scheduler, where even a zero delay runs only on the event loop.
 */
#include "review/ReviewNoticeTimer.h"

#include <QTest>

#include <vector>

// Holds every scheduled call so the test decides when (and whether) it arrives.
struct ManualScheduler
{
    struct Call
    {
        std::chrono::milliseconds delay;
        std::function<void()> callback;
    };
    std::vector<Call> calls;

    ReviewNoticeTimer::Scheduler scheduler()
    {
        // The QObject argument is ignored; the lambda captures this, so the ManualScheduler must
        // outlive every scheduled call.
        return [this](std::chrono::milliseconds delay, QObject *, std::function<void()> callback) {
            calls.push_back({delay, std::move(callback)});
        };
    }
    // at() throws on an index not yet scheduled; the same call may be fired more than once.
    void fire(size_t index) { calls.at(index).callback(); }
};

class TestReviewNoticeTimer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void elapsedWaitReportsItsKey();
    void sameKeyKeepsTheRunningWait();
    void replacedOrStoppedWaitNeverReports();
    void realTimerRunsOnTheEventLoop();
};

void TestReviewNoticeTimer::elapsedWaitReportsItsKey()
{
    ManualScheduler manual;
    ReviewNoticeTimer timer(std::chrono::milliseconds(2400));
    timer.setScheduler(manual.scheduler());
    QStringList elapsed;
    timer.setOnElapsed([&](const QString &key) { elapsed << key; });
    timer.setKey(QStringLiteral("id-1"));
    QCOMPARE(manual.calls.size(), size_t(1));
    QCOMPARE(manual.calls[0].delay, std::chrono::milliseconds(2400));
    manual.fire(0);
    QCOMPARE(elapsed, QStringList{QStringLiteral("id-1")});
}

void TestReviewNoticeTimer::sameKeyKeepsTheRunningWait()
{
    ManualScheduler manual;
    ReviewNoticeTimer timer(std::chrono::milliseconds(1800));
    timer.setScheduler(manual.scheduler());
    int elapsed = 0;
    timer.setOnElapsed([&](const QString &) { ++elapsed; });
    timer.setKey(QStringLiteral("End of Review"));
    // A notice with the same title and another message: no new wait.
    timer.setKey(QStringLiteral("End of Review"));
    QCOMPARE(manual.calls.size(), size_t(1));
    manual.fire(0);
    QCOMPARE(elapsed, 1);
}

void TestReviewNoticeTimer::replacedOrStoppedWaitNeverReports()
{
    ManualScheduler manual;
    ReviewNoticeTimer timer(std::chrono::milliseconds(2400));
    timer.setScheduler(manual.scheduler());
    QStringList elapsed;
    timer.setOnElapsed([&](const QString &key) { elapsed << key; });

    timer.setKey(QStringLiteral("first"));
    timer.setKey(QStringLiteral("second"));
    QCOMPARE(manual.calls.size(), size_t(2));
    manual.fire(0); // the first wait ends after it was replaced
    QVERIFY(elapsed.isEmpty());
    manual.fire(1);
    QCOMPARE(elapsed, QStringList{QStringLiteral("second")});

    // Cleared before the wait ends: the late call does nothing.
    timer.setKey(QStringLiteral("third"));
    timer.setKey(std::nullopt);
    // Index 2 is the wait started for "third" just above, ended after the key was cleared.
    manual.fire(2);
    // Cleared and then the same key shown again: only the new wait counts.
    timer.setKey(QStringLiteral("third"));
    // Refires the stale wait: the key matches again, but index 3 is now the running wait, so this
    // call must still report nothing.
    manual.fire(2);
    QCOMPARE(elapsed, QStringList{QStringLiteral("second")});
    manual.fire(3);
    QCOMPARE(elapsed, (QStringList{QStringLiteral("second"), QStringLiteral("third")}));
}

void TestReviewNoticeTimer::realTimerRunsOnTheEventLoop()
{
    ReviewNoticeTimer timer(std::chrono::milliseconds(0));
    QString elapsed;
    timer.setOnElapsed([&](const QString &key) { elapsed = key; });
    timer.setKey(QStringLiteral("now"));
    // A zero delay still does not call back inside setKey; QTRY_COMPARE spins the event loop until
    // it does.
    QVERIFY(elapsed.isEmpty());
    QTRY_COMPARE(elapsed, QStringLiteral("now"));
}

QTEST_GUILESS_MAIN(TestReviewNoticeTimer)
#include "tst_reviewnoticetimer.moc"
