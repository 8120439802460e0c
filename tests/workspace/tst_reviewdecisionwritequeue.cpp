#include "analysis/ReviewStateWriter.h"
#include "workspace/ReviewDecisionWriteQueue.h"

#include <QtTest>

#include <array>
#include <atomic>
#include <memory>

namespace {

// A hook large enough to live on the heap inside its std::function, that tells when it runs
// after it was destroyed: its destructor spoils the marks it checks.
class MarkedHook
{
public:
    static constexpr quint64 intact = 0x600d600d600d600dULL;

    explicit MarkedHook(std::shared_ptr<std::atomic<int>> spoiled) : m_spoiled(std::move(spoiled))
    {
        m_marks.fill(intact);
    }
    MarkedHook(const MarkedHook &) = default;
    MarkedHook &operator=(const MarkedHook &) = default;
    ~MarkedHook() { m_marks.fill(0); }

    void operator()() const
    {
        // Read again and again, as a hook that does some work would take its time.
        for (int pass = 0; pass < 16; ++pass) {
            for (const quint64 mark : m_marks) {
                if (mark != intact)
                    m_spoiled->fetch_add(1);
            }
        }
    }

private:
    std::shared_ptr<std::atomic<int>> m_spoiled;
    std::array<quint64, 8> m_marks{};
};

} // namespace

class TestReviewDecisionWriteQueue : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void theHookCanBeReplacedWhileJobsRun();
};

void TestReviewDecisionWriteQueue::theHookCanBeReplacedWhileJobsRun()
{
    // The hook is set from the owner's thread while the queue's thread runs jobs and calls it:
    // a replaced hook must never be called once it is gone, nor half replaced.
    ReviewDecisionWriteQueue queue(std::make_unique<ReviewStateWriter>());
    const auto spoiled = std::make_shared<std::atomic<int>>(0);
    std::atomic<int> ran{0};
    constexpr int jobs = 20000;
    for (int round = 0; round < jobs; ++round) {
        queue.post([&ran](ReviewStateWriter &) -> std::function<void()> {
            ran.fetch_add(1);
            return {};
        });
        for (int replacement = 0; replacement < 4; ++replacement)
            queue.setBeforeEachJob(MarkedHook(spoiled));
    }
    queue.finish();
    QCOMPARE(ran.load(), jobs);
    QCOMPARE(spoiled->load(), 0);
}

QTEST_GUILESS_MAIN(TestReviewDecisionWriteQueue)

#include "tst_reviewdecisionwritequeue.moc"
