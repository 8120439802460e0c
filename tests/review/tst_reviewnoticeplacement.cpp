#include "review/ReviewNoticePlacement.h"

#include <QtTest>

class TestReviewNoticePlacement : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void keepsTheMessageClear_data();
    void keepsTheMessageClear();
};

void TestReviewNoticePlacement::keepsTheMessageClear_data()
{
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QRect>("message");
    QTest::addColumn<QRect>("expected");

    const QSize card(300, 64);
    const QRect area(0, 0, 600, 500);
    // The middle of the area: x 149, y 217.
    QTest::newRow("no message: the middle") << area << QRect() << QRect({149, 217}, card);
    QTest::newRow("a message well above the middle")
        << area << QRect(0, 20, 600, 100) << QRect({149, 217}, card);
    // A message column as a photo that cannot be drawn shows it: 180 high in the middle.
    QTest::newRow("a message in the middle: just below it")
        << area << QRect(0, 160, 600, 180) << QRect({149, 340 + 16}, card);
    // 184 free above, 104 below: the card of 64 still fits below, next to what it speaks of.
    QTest::newRow("more room above but room enough below: just below it")
        << area << QRect(0, 200, 600, 180) << QRect({149, 380 + 16}, card);
    QTest::newRow("room only above: just above it")
        << area << QRect(0, 260, 600, 220) << QRect({149, 260 - 16 - 64}, card);
    QTest::newRow("an area that does not start at 0")
        << QRect(40, 100, 600, 500) << QRect(40, 260, 600, 180) << QRect({189, 440 + 16}, card);
    QTest::newRow("no room on either side: inside the area, on the larger side")
        << QRect(0, 0, 600, 200) << QRect(0, 40, 600, 140) << QRect({149, 0}, card);
}

void TestReviewNoticePlacement::keepsTheMessageClear()
{
    QFETCH(QRect, area);
    QFETCH(QRect, message);
    QFETCH(QRect, expected);
    const QRect placed = ReviewNoticePlacement::placed(area, expected.size(), message);
    QCOMPARE(placed, expected);
    QVERIFY(area.contains(placed));
}

QTEST_GUILESS_MAIN(TestReviewNoticePlacement)
#include "tst_reviewnoticeplacement.moc"
