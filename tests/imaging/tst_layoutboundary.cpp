/*
 * Checks that a LayoutBoundary wrapping a widget keeps size-neutral changes inside that widget
 * from relaying out the window, while still passing new size hints, hiding and deletion of its
 * content out to the layout around it. Each test builds a Window, which lays out the content,
 * directly or through a boundary, above a fixed-height sibling, then shows it and flushes posted
 * events. Assertions run only after Window::settle, because layout requests arrive as posted
 * events.
 */
#include "imaging/LayoutBoundary.h"
#include "support/LayoutRequestCounter.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

namespace {

// A window with `content` (or its boundary) above a sibling, shown and laid out.
struct Window
{
    QWidget window;
    QLabel *label = new QLabel(QStringLiteral("IMG_0001.jpg"));
    QWidget *content = new QWidget;
    QWidget *sibling = new QWidget;
    LayoutBoundary *boundary = nullptr;

    // With held true the content goes into a boundary; otherwise it sits in the window's column.
    // Left alignment keeps it at its hinted width instead of the full 600, so width changes show
    // up.
    explicit Window(bool held)
    {
        auto *row = new QHBoxLayout(content);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(label);
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        if (held) {
            boundary = new LayoutBoundary(content);
            column->addWidget(boundary, 0, Qt::AlignLeft);
        } else {
            column->addWidget(content, 0, Qt::AlignLeft);
        }
        // The sibling's y tells how much height the content above it takes.
        sibling->setFixedHeight(40);
        column->addWidget(sibling);
        column->addStretch(1);
        window.resize(600, 300);
        window.show();
        settle();
    }

    static void settle()
    {
        // Handling one posted layout request may post another to a parent, so one pass may not
        // reach the window.
        for (int pass = 0; pass < 3; ++pass)
            QApplication::sendPostedEvents();
    }
};

} // namespace

class TestLayoutBoundary : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void changesInsideStayInside_data();
    void changesInsideStayInside();
    void newWishesReachTheLayoutAround();
    void hiddenContentFreesItsRoom();
    void contentDeletedOnItsOwnLeavesItEmpty();
};

void TestLayoutBoundary::changesInsideStayInside_data()
{
    QTest::addColumn<bool>("held");
    QTest::addColumn<bool>("windowLaidOut");
    QTest::newRow("in a boundary") << true << false;
    QTest::newRow("in the layout itself") << false << true;
}

// A restyled label keeps its size: inside a boundary, the window's layout is left alone.
void TestLayoutBoundary::changesInsideStayInside()
{
    QFETCH(bool, held);
    QFETCH(bool, windowLaidOut);
    Window window(held);
    // The counter is installed after the constructor's settle, so only requests caused by the
    // restyle are counted.
    LayoutRequestCounter requests;
    window.window.installEventFilter(&requests);
    const QRect before = window.content->geometry();

    window.label->setStyleSheet(QStringLiteral("QLabel { color: #30d158; }"));
    // The new text keeps the old length, so the restyle is not meant to change the label's size.
    window.label->setText(QStringLiteral("IMG_0002.jpg"));
    Window::settle();

    QCOMPARE(requests.count > 0, windowLaidOut);
    QCOMPARE(window.content->geometry(), before);
}

void TestLayoutBoundary::newWishesReachTheLayoutAround()
{
    Window window(true);
    const int before = window.boundary->width();
    window.label->setText(QStringLiteral("IMG_0001 from the second camera body, renamed.jpg"));
    Window::settle();
    QVERIFY(window.boundary->width() > before);
    // The boundary takes the content's hinted size and the content fills it from its origin.
    QCOMPARE(window.boundary->size(), window.content->sizeHint());
    QCOMPARE(window.content->geometry(), window.boundary->rect());
}

void TestLayoutBoundary::hiddenContentFreesItsRoom()
{
    Window window(true);
    const int below = window.sibling->y();
    QVERIFY(below > 0);
    window.content->hide();
    Window::settle();
    QVERIFY(window.boundary->isHidden());
    QCOMPARE(window.sibling->y(), 0);
    window.content->show();
    Window::settle();
    QVERIFY(window.content->isVisible());
    QCOMPARE(window.sibling->y(), below);
}

void TestLayoutBoundary::contentDeletedOnItsOwnLeavesItEmpty()
{
    // The content is deleted behind the boundary's back; the boundary must drop it and answer -1,
    // meaning no height-for-width, rather than ask it.
    Window window(true);
    delete window.content;
    QVERIFY(!window.boundary->content());
    window.window.resize(500, 200);
    Window::settle();
    QCOMPARE(window.boundary->heightForWidth(100), -1);
}

QTEST_MAIN(TestLayoutBoundary)
#include "tst_layoutboundary.moc"
