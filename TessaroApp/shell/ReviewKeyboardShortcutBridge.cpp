/*
 * Filters key presses on one QWindow and turns them into review commands through
 * ReviewCommand::resolve, using the stored preset and a handler set by the owner. attach moves the
 * event filter from one window to another. The destructor detaches, so a window that outlives the
 * bridge no longer points to it. A press is consumed only when a command resolves and the handler
 * returns true.
 */
#include "shell/ReviewKeyboardShortcutBridge.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

ReviewKeyboardShortcutBridge::ReviewKeyboardShortcutBridge(QObject *parent) : QObject(parent) {}

ReviewKeyboardShortcutBridge::~ReviewKeyboardShortcutBridge()
{
    // m_window is a QPointer, so if the window is already destroyed it reads null and
    // removeEventFilter is skipped.
    attach(static_cast<QWindow *>(nullptr));
}

void ReviewKeyboardShortcutBridge::attach(QWindow *window)
{
    // Attaching the same window again returns early, so the filter is never installed twice.
    if (m_window == window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (m_window)
        m_window->installEventFilter(this);
}

void ReviewKeyboardShortcutBridge::attach(QWidget *topLevel)
{
    if (!topLevel) {
        attach(static_cast<QWindow *>(nullptr));
        return;
    }
    // window() climbs to the top level, so a child widget passed in still attaches its top-level
    // window.
    QWidget *window = topLevel->window();
    if (!window->windowHandle())
        window->winId(); // creates the native window the keys arrive at
    attach(window->windowHandle());
}

bool ReviewKeyboardShortcutBridge::isTextEditor(const QObject *focusObject)
{
    if (!focusObject)
        return false;
    if (qobject_cast<const QLineEdit *>(focusObject) ||
        qobject_cast<const QTextEdit *>(focusObject) ||
        qobject_cast<const QPlainTextEdit *>(focusObject) ||
        qobject_cast<const QAbstractSpinBox *>(focusObject))
        return true;
    // A non-editable combo box takes no typed text, so shortcuts still act while it has the focus.
    if (const auto *combo = qobject_cast<const QComboBox *>(focusObject))
        return combo->isEditable();
    // The viewport of a text view can hold the focus on its behalf.
    if (const auto *widget = qobject_cast<const QWidget *>(focusObject)) {
        // A QTextEdit can put the focus on its viewport child. That widget's parent is the
        // QTextEdit and it equals the parent's viewport, so it counts as an editor.
        const QWidget *parent = widget->parentWidget();
        return parent &&
               (qobject_cast<const QTextEdit *>(parent) ||
                qobject_cast<const QPlainTextEdit *>(parent)) &&
               widget == static_cast<const QAbstractScrollArea *>(parent)->viewport();
    }
    return false;
}

bool ReviewKeyboardShortcutBridge::eventFilter(QObject *watched, QEvent *event)
{
    // Other events, other watched objects, a disabled bridge and a missing handler all get default
    // handling.
    if (event->type() != QEvent::KeyPress || watched != m_window || !m_enabled || !m_onCommand)
        return QObject::eventFilter(watched, event);

    const auto *keyEvent = static_cast<QKeyEvent *>(event);
    ReviewKeyPress press;
    press.key = keyEvent->key();
    press.text = keyEvent->text();
    press.modifiers = keyEvent->modifiers();
    press.isAutoRepeat = keyEvent->isAutoRepeat();
    press.textEditorHasFocus = isTextEditor(m_window->focusObject());

    const std::optional<ReviewCommand> command = ReviewCommand::resolve(press, m_profile);
    // An unresolved key returns false, so it goes on to the focused widget and the menus.
    if (!command)
        return false;
    // Copy the handler: performing a command may replace it.
    const CommandHandler handler = m_onCommand;
    // The handler's result becomes the filter's result, and true consumes the key.
    return handler(*command);
}
