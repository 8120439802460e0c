#include "imaging/DecodingMemoryBudget.h"

#include <QtTest>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

// The memory that every photo reading of a run shares: what is held at once
// never goes over it, every reservation is given back, a request larger than
// all of it is refused at once, and readings that wait all get their turn.
class DecodingMemoryBudgetTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void moreThanTheWholeBudgetIsRefusedAtOnce();
    void growingTakesOnlyWhatIsFree();
    void manyReservationsInARow();
    void manyReservationsFromSeveralThreads();
};

void DecodingMemoryBudgetTest::moreThanTheWholeBudgetIsRefusedAtOnce()
{
    DecodingMemoryBudget budget(1000);
    QVERIFY(!budget.reserve(1001));
    QVERIFY(!budget.reserve(-1));
    std::optional<DecodingMemoryBudget::Reservation> all = budget.reserve(1000);
    QVERIFY(all);
    QCOMPARE(budget.inUse(), 1000);
    // Refused without waiting for the holder, even while all of it is held.
    QVERIFY(!budget.reserve(5000));
    all.reset();
    QCOMPARE(budget.inUse(), 0);
}

void DecodingMemoryBudgetTest::growingTakesOnlyWhatIsFree()
{
    DecodingMemoryBudget budget(1000);
    std::optional<DecodingMemoryBudget::Reservation> first = budget.reserve(300);
    std::optional<DecodingMemoryBudget::Reservation> second = budget.reserve(300);
    QVERIFY(first && second);
    QVERIFY(first->tryGrowTo(700));
    QVERIFY(!second->tryGrowTo(301));
    QCOMPARE(second->bytes(), 300);
    QVERIFY(second->tryGrowTo(200)); // already holds as much
    QCOMPARE(budget.inUse(), 1000);
    first->release();
    QVERIFY(second->tryGrowTo(1000));
    // A reservation moved from is empty; the one it went to gives it back.
    DecodingMemoryBudget::Reservation moved = std::move(*second);
    second.reset();
    QCOMPARE(budget.inUse(), 1000);
    moved.release();
    QCOMPARE(budget.inUse(), 0);
    QCOMPARE(budget.peak(), 1000);
}

void DecodingMemoryBudgetTest::manyReservationsInARow()
{
    DecodingMemoryBudget budget(1 << 20);
    std::mt19937 random(7);
    for (int i = 0; i < 20'000; ++i) {
        const qint64 bytes = qint64(random() % (1 << 20)) + 1;
        std::optional<DecodingMemoryBudget::Reservation> held = budget.reserve(bytes);
        QVERIFY(held);
        QCOMPARE(budget.inUse(), bytes);
        held->tryGrowTo(bytes + qint64(random() % (1 << 20)));
        QVERIFY(budget.inUse() <= budget.capacity());
    }
    QCOMPARE(budget.inUse(), 0);
    QVERIFY(budget.peak() <= budget.capacity());
}

void DecodingMemoryBudgetTest::manyReservationsFromSeveralThreads()
{
    // More threads than a small machine has cores, each asking in turn for
    // small and large parts of the budget and growing some of them, as the
    // readings of a run do.
    constexpr qint64 capacity = 1000;
    constexpr int threads = 12;
    constexpr int rounds = 3000;
    DecodingMemoryBudget budget(capacity);
    std::atomic<qint64> heldNow{0};
    std::atomic<qint64> mostHeld{0};
    std::atomic<int> granted{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            std::mt19937 random(unsigned(t) + 1);
            for (int i = 0; i < rounds; ++i) {
                const qint64 bytes = i % 50 == 0 ? capacity : qint64(random() % 300) + 1;
                std::optional<DecodingMemoryBudget::Reservation> held = budget.reserve(bytes);
                if (!held)
                    continue;
                ++granted;
                qint64 mine = held->bytes();
                if (random() % 3 == 0 && held->tryGrowTo(mine + qint64(random() % 200)))
                    mine = held->bytes();
                const qint64 now = heldNow.fetch_add(mine) + mine;
                qint64 most = mostHeld.load();
                while (now > most && !mostHeld.compare_exchange_weak(most, now)) {
                }
                heldNow.fetch_sub(mine);
            }
        });
    }
    for (std::thread &thread : pool)
        thread.join();
    // Every request fitted the budget, so every one was granted in the end.
    QCOMPARE(granted.load(), threads * rounds);
    QVERIFY2(mostHeld.load() <= capacity, qPrintable(QString::number(mostHeld.load())));
    QVERIFY(budget.peak() <= capacity);
    QCOMPARE(budget.inUse(), 0);
}

QTEST_GUILESS_MAIN(DecodingMemoryBudgetTest)
#include "tst_decodingmemorybudget.moc"
