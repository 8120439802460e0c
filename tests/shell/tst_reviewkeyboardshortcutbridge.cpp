/*
 * Drives real key events through shown windows to check ReviewKeyboardShortcutBridge. Once it is
 * attached to a window and enabled, it turns key presses into review commands and passes them to
 * its command handler. The handler's return value decides what happens to the key: true consumes
 * it, and false lets it go on to the focused widget. KeySink records the keys that get through,
 * and Recorder stands in for the handler. BridgedWindow wires these together, so showWithBridge
 * attaches, enables and installs the handler before the window is shown.
 */
#include "shell/ReviewKeyboardShortcutBridge.h"

#include <QAction>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>
#include <QtTest>

namespace {

// A focusable widget that records the keys that reach it.
class KeySink : public QWidget
{
public:
    // StrongFocus lets the sink take keyboard focus, so any key the bridge leaves alone lands
    // here.
    KeySink() { setFocusPolicy(Qt::StrongFocus); }
    QList<int> keys;

protected:
    // Only the key code is recorded; no check needs the text or the modifiers.
    void keyPressEvent(QKeyEvent *event) override { keys << event->key(); }
};

// A plain main window: a key sink with the focus, and a line edit.
struct TestWindow
{
    QWidget window;
    // Once the layout adds them, both children belong to window, so Qt deletes them with it.
    KeySink *sink = new KeySink;
    QLineEdit *edit = new QLineEdit;

    TestWindow()
    {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(sink);
        layout->addWidget(edit);
        window.resize(200, 120);
    }

    // The sink gets focus before the wait, so keys sent to the window go to the sink unless
    // something takes them first. Returns false if the window never becomes active.
    bool show()
    {
        window.show();
        window.activateWindow();
        sink->setFocus();
        return QTest::qWaitForWindowActive(&window);
    }

    // Keys are sent to the QWindow rather than to a widget, so they enter through the window the
    // way a real press does.
    QWindow *handle() const { return window.windowHandle(); }
};

// Stands in for the application's command handler. It logs each command's debug name and answers
// with handled, which defaults to true, meaning the key is consumed.
struct Recorder
{
    QStringList commands;
    bool handled = true;

    ReviewKeyboardShortcutBridge::CommandHandler handler()
    {
        // The lambda captures this, so the Recorder must outlive the bridge that holds it. In
        // BridgedWindow the recorder is declared before the bridge, so it is destroyed after it.
        return [this](ReviewCommand command) {
            commands << command.debugName();
            return handled;
        };
    }
};

// A shown test window with an enabled bridge that records its commands.
struct BridgedWindow : TestWindow
{
    Recorder recorder;
    ReviewKeyboardShortcutBridge bridge;

    // Attaching and enabling happen before show(), so the bridge is in place for the very first
    // key.
    bool showWithBridge()
    {
        bridge.attach(&window);
        bridge.setEnabled(true);
        bridge.setOnCommand(recorder.handler());
        return show();
    }
};

} // namespace

class TestReviewKeyboardShortcutBridge : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void handledKeyIsSeenOnceAndConsumed();
    void unhandledKeyGoesOnToTheFocusedWidget();
    void disabledBridgeTakesNoKey();
    void textEditorKeepsEveryKey();
    void eachBridgeSeesOnlyItsOwnWindow();
    void menuShortcutsStillReachTheirActions();
    void presetChangeActsFromTheNextKey();
};

void TestReviewKeyboardShortcutBridge::handledKeyIsSeenOnceAndConsumed()
{
    BridgedWindow w;
    QVERIFY(w.showWithBridge());

    // Under the default preset, P resolves to togglePick, Right to nextPhoto and 3 to
    // setRating(3).
    QTest::keyClick(w.handle(), Qt::Key_P);
    QTest::keyClick(w.handle(), Qt::Key_Right);
    QTest::keyClick(w.handle(), Qt::Key_3);

    QCOMPARE(w.recorder.commands, (QStringList{"togglePick", "nextPhoto", "setRating(3)"}));
    // The handler answered true each time, so none of the three keys reached the focused sink.
    QVERIFY(w.sink->keys.isEmpty());
}

void TestReviewKeyboardShortcutBridge::unhandledKeyGoesOnToTheFocusedWidget()
{
    BridgedWindow w;
    w.recorder.handled = false; // e.g. Escape while the immersive review is not shown
    QVERIFY(w.showWithBridge());

    // The handler sees Escape and declines it, so Escape still reaches the sink. X resolves to no
    // command, so the handler is never called for it and it passes straight through.
    QTest::keyClick(w.handle(), Qt::Key_Escape);
    QTest::keyClick(w.handle(), Qt::Key_X); // no command at all

    QCOMPARE(w.recorder.commands, QStringList{"exitImmersive"});
    QCOMPARE(w.sink->keys, (QList<int>{Qt::Key_Escape, Qt::Key_X}));
}

void TestReviewKeyboardShortcutBridge::disabledBridgeTakesNoKey()
{
    BridgedWindow w;
    // Checked before showWithBridge enables the bridge. It is then disabled again, which tests
    // switching it off after it has been attached.
    QVERIFY(!w.bridge.isEnabled()); // starts disabled
    QVERIFY(w.showWithBridge());
    w.bridge.setEnabled(false);

    QTest::keyClick(w.handle(), Qt::Key_P);
    QTest::keyClick(w.handle(), Qt::Key_Left);

    QVERIFY(w.recorder.commands.isEmpty());
    QCOMPARE(w.sink->keys, (QList<int>{Qt::Key_P, Qt::Key_Left}));
}

void TestReviewKeyboardShortcutBridge::textEditorKeepsEveryKey()
{
    BridgedWindow w;
    QVERIFY(w.showWithBridge());

    // Once the line edit has focus, every key is typed into it and none reaches the handler, even
    // P, Space and 3, which otherwise resolve to commands.
    w.edit->setFocus();
    QTRY_VERIFY(w.edit->hasFocus());
    QTest::keyClick(w.handle(), Qt::Key_P);
    QTest::keyClick(w.handle(), Qt::Key_Space);
    QTest::keyClick(w.handle(), Qt::Key_3);
    QTest::keyClick(w.handle(), Qt::Key_Left);
    QTest::keyClick(w.handle(), Qt::Key_Z);

    QVERIFY(w.recorder.commands.isEmpty());
    // Left moved the cursor back over the 3 before z was typed.
    QCOMPARE(w.edit->text(), QStringLiteral("p z3"));
}

void TestReviewKeyboardShortcutBridge::eachBridgeSeesOnlyItsOwnWindow()
{
    BridgedWindow first;
    BridgedWindow second;
    QVERIFY(first.showWithBridge());
    QVERIFY(second.showWithBridge());

    // The clicks cross over, second window first, so a bridge that saw the other window's keys
    // would log the wrong command.
    QTest::keyClick(second.handle(), Qt::Key_Down);
    QTest::keyClick(first.handle(), Qt::Key_F);

    QCOMPARE(first.recorder.commands, QStringList{"toggleImmersive"});
    QCOMPARE(second.recorder.commands, QStringList{"nextGroup"});

    // A window without a bridge gets its keys untouched.
    TestWindow other;
    QVERIFY(other.show());
    QTest::keyClick(other.handle(), Qt::Key_P);
    QCOMPARE(other.sink->keys, QList<int>{Qt::Key_P});
    // Still two in total: the P sent to the window without a bridge reached neither recorder.
    QCOMPARE(first.recorder.commands.size() + second.recorder.commands.size(), 2);
}

void TestReviewKeyboardShortcutBridge::menuShortcutsStillReachTheirActions()
{
    BridgedWindow w;
    QVERIFY(w.showWithBridge());
    QAction undo(QStringLiteral("Undo"));
    undo.setShortcut(QKeySequence(QStringLiteral("Ctrl+Z")));
    // Adding the action to the window makes Ctrl+Z a shortcut for that window.
    w.window.addAction(&undo);
    QSignalSpy triggered(&undo, &QAction::triggered);

    // Both presses carry a modifier and so resolve to no command. The bridge leaves them alone:
    // Ctrl+Z fires the action, and Shift+Right reaches the sink as an ordinary key.
    QTest::keyClick(w.handle(), Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(w.handle(), Qt::Key_Right, Qt::ShiftModifier);

    QCOMPARE(triggered.count(), 1);
    QVERIFY(w.recorder.commands.isEmpty());
    // QTest presses Ctrl and Shift themselves first; Z went to the action.
    QCOMPARE(w.sink->keys, (QList<int>{Qt::Key_Control, Qt::Key_Shift, Qt::Key_Right}));
}

void TestReviewKeyboardShortcutBridge::presetChangeActsFromTheNextKey()
{
    BridgedWindow w;
    QVERIFY(w.showWithBridge());

    QTest::keyClick(w.handle(), Qt::Key_Space);
    // After this call, Space means nothing and T picks. The first Space, sent under the default
    // preset, was a pick.
    w.bridge.setProfile(ReviewShortcutProfile::photoMechanic);
    QTest::keyClick(w.handle(), Qt::Key_Space);
    QTest::keyClick(w.handle(), Qt::Key_T);

    QCOMPARE(w.recorder.commands, (QStringList{"togglePick", "togglePick"}));
    // Only the second Space, sent after the switch, got through to the sink.
    QCOMPARE(w.sink->keys, QList<int>{Qt::Key_Space});
}

// QTEST_MAIN creates a full QApplication, which shown widgets and window activation need.
QTEST_MAIN(TestReviewKeyboardShortcutBridge)
#include "tst_reviewkeyboardshortcutbridge.moc"
