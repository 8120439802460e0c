/*
 * Checks that RawDevelopments lets requests for one raw file made at the same time share a
 * development, and that developments drawing on a DecodingMemoryBudget stay within it. Each test
 * gives shared.image a develop callback that counts its calls and, through atomics lifted by
 * raiseTo, how many run at once. It then compares those counts and the returned images with what
 * each case expects. The first test holds its first development until waiting() reports every
 * later request queued. The later sizes must then be answered from that development, or from a
 * second one that never overlaps it.
 */
#include "imaging/DecodingMemoryBudget.h"
#include "imaging/RawDevelopments.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <array>
#include <atomic>
#include <optional>
#include <random>
#include <thread>
#include <vector>

namespace {

// A development of a 6000 x 4000 sensor: 3000 pixels wide at half size, made
// when that is enough for the size asked.
RawDevelopments::Developed fakeDevelopment(int maximumPixelSize)
{
    RawDevelopments::Developed developed;
    // Sizes up to 3000 fit in the half-size image: 1800 gets 3000 x 2000 with largest false, while
    // 5000 gets the full 6000 x 4000 with largest true.
    const bool half = maximumPixelSize <= 3000;
    developed.image = half ? QImage(3000, 2000, QImage::Format_RGB888)
                           : QImage(6000, 4000, QImage::Format_RGB888);
    developed.image.fill(Qt::gray);
    developed.largest = !half;
    return developed;
}

// compare_exchange_weak reloads seen when it fails, so the loop retries against whatever another
// thread stored and stops once most holds at least now.
template <typename Number> void raiseTo(std::atomic<Number> &most, Number now)
{
    Number seen = most.load();
    while (now > seen && !most.compare_exchange_weak(seen, now)) {
    }
}

} // namespace

class RawDevelopmentsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sizesAskedTogetherShareOneDevelopment_data();
    void sizesAskedTogetherShareOneDevelopment();
    void developmentsWithinABudgetFromManyThreads();
};

void RawDevelopmentsTest::sizesAskedTogetherShareOneDevelopment_data()
{
    // The first size starts the development; the others are asked while it
    // runs, as the sidebar, the filmstrip, the preview and the loupe ask.
    QTest::addColumn<QList<int>>("sides");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<int>("developments");
    QTest::newRow("thumbnail first, the rest within its half size")
        << QList<int>{256, 160, 1800, 3000} << false << 1;
    QTest::newRow("loupe first: every size from its full development")
        << QList<int>{6000, 256, 160, 1800} << false << 1;
    QTest::newRow("a size over the half size develops again, after it")
        << QList<int>{256, 160, 5000, 1800} << false << 2;
    QTest::newRow("a failure answers every size") << QList<int>{256, 160, 5000, 1800} << true << 1;
}

void RawDevelopmentsTest::sizesAskedTogetherShareOneDevelopment()
{
    QFETCH(QList<int>, sides);
    QFETCH(bool, fails);
    QFETCH(int, developments);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("IMG_0001.dng"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("raw") == 3);
    file.close();

    RawDevelopments shared;
    std::atomic<int> running{0};
    std::atomic<int> mostRunning{0};
    std::atomic<int> developed{0};
    std::atomic<bool> othersJoined{true};
    const auto develop = [&](int maximumPixelSize) {
        // running counts the develop calls in progress, and mostRunning keeps its peak, which must
        // end at 1.
        raiseTo(mostRunning, ++running);
        ++developed;
        // The first development lasts until every other size waits for it.
        if (developed == 1) {
            QDeadlineTimer deadline(10'000);
            // Waits up to 10 seconds for all requests but the first to queue; with four sizes that
            // is 3.
            while (shared.waiting() < int(sides.size()) - 1 && !deadline.hasExpired())
                std::this_thread::yield();
            // Recorded for the test thread to verify after the joins; a timeout leaves it false.
            othersJoined = shared.waiting() == int(sides.size()) - 1;
        }
        --running;
        // A failing case returns an empty Developed, and every request must then get a null image.
        return fails ? RawDevelopments::Developed() : fakeDevelopment(maximumPixelSize);
    };
    std::vector<QImage> images(size_t(sides.size()));
    std::vector<std::thread> threads;
    threads.emplace_back([&] { images[0] = shared.image(path, sides[0], develop); });
    QDeadlineTimer started(10'000);
    // The later requests start only once the first is inside develop, so they find its development
    // running.
    while (developed.load() == 0 && !started.hasExpired())
        std::this_thread::yield();
    for (qsizetype i = 1; i < sides.size(); ++i)
        threads.emplace_back([&, i] { images[size_t(i)] = shared.image(path, sides[i], develop); });
    for (std::thread &thread : threads)
        thread.join();

    QVERIFY(othersJoined);
    // In the third case, 256 starts a half-size development, and 160 and 1800 fit within it, but
    // 5000 needs a full one, so develop runs twice.
    QCOMPARE(developed.load(), developments);
    QCOMPARE(shared.developments(), qint64(developments));
    QCOMPARE(mostRunning.load(), 1);
    for (qsizetype i = 0; i < sides.size(); ++i) {
        const QImage &image = images[size_t(i)];
        QCOMPARE(image.isNull(), fails);
        if (!fails)
            QCOMPARE(std::max(image.width(), image.height()), sides[i]);
    }
}

void RawDevelopmentsTest::developmentsWithinABudgetFromManyThreads()
{
    // Several photos asked at many sizes from more threads than a small
    // machine has cores, each development drawing its estimate from one
    // budget that holds at most two of them: the estimates running at once
    // never exceed it, and no photo is developed twice at once.
    constexpr int photos = 3;
    constexpr int threads = 8;
    constexpr int rounds = 1500;
    // Estimates run from 300 to 599 against 1000, so whether another reservation fits depends on
    // those already held, and reserve can refuse.
    constexpr qint64 capacity = 1000;
    QTemporaryDir folder;
    QStringList paths;
    for (int p = 0; p < photos; ++p) {
        paths << folder.filePath(QStringLiteral("IMG_%1.dng").arg(p));
        QFile file(paths.last());
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("raw") == 3);
    }
    DecodingMemoryBudget budget(capacity);
    RawDevelopments shared;
    std::atomic<qint64> drawnNow{0};
    std::atomic<qint64> mostDrawn{0};
    std::array<std::atomic<int>, photos> runningOf{};
    std::atomic<int> mostOfOnePhoto{0};
    std::atomic<int> served{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            // Seeded per thread, so each thread repeats its own sequence of requests, though the
            // interleaving varies.
            std::mt19937 random(unsigned(t) + 1);
            for (int i = 0; i < rounds; ++i) {
                const int photo = int(random() % photos);
                // Sides of 16, 32, 64 or 128.
                const int side = 16 << (random() % 4);
                const qint64 estimate = 300 + qint64(random() % 300);
                const QImage image = shared.image(paths[photo], side, [&](int maximumPixelSize) {
                    RawDevelopments::Developed developed;
                    std::optional<DecodingMemoryBudget::Reservation> held =
                        budget.reserve(estimate);
                    // The refused development has a null image. Even so, the check that every
                    // request was served requires shared.image to return a non-null image.
                    if (!held)
                        return developed;
                    // These counts change only while the reservation is held. mostOfOnePhoto of 1
                    // shows no photo had two developments at once, and mostDrawn tracks the sum
                    // held.
                    raiseTo(mostOfOnePhoto, ++runningOf[size_t(photo)]);
                    raiseTo(mostDrawn, drawnNow += estimate);
                    developed.image =
                        QImage(maximumPixelSize, maximumPixelSize / 2, QImage::Format_RGB888);
                    // Random, so both values of largest are exercised.
                    developed.largest = random() % 2 == 0;
                    drawnNow -= estimate;
                    --runningOf[size_t(photo)];
                    developed.held =
                        std::make_shared<DecodingMemoryBudget::Reservation>(std::move(*held));
                    // The reservation moves into the result, shrunk to a third of the estimate.
                    // Memory stays drawn while the development is kept, and inUse of 0 at the end
                    // requires every one to be released.
                    developed.held->shrinkTo(estimate / 3);
                    return developed;
                });
                if (!image.isNull() && std::max(image.width(), image.height()) <= side)
                    ++served;
            }
        });
    }
    for (std::thread &thread : pool)
        thread.join();

    QCOMPARE(served.load(), threads * rounds);
    QVERIFY2(mostDrawn.load() <= capacity, qPrintable(QString::number(mostDrawn.load())));
    QVERIFY(budget.peak() <= capacity);
    QCOMPARE(mostOfOnePhoto.load(), 1);
    // Every reservation, including those kept with developments, must be gone once the threads
    // end.
    QCOMPARE(budget.inUse(), 0);
}

QTEST_GUILESS_MAIN(RawDevelopmentsTest)
#include "tst_rawdevelopments.moc"
