#pragma once

#include "shell/ReviewCommand.h"

#include <QObject>
#include <QPointer>
#include <QWindow>

#include <functional>

class QWidget;

// Turns single key presses in one main window into review commands. It
// watches that window's QWindow only (another window's keys never reach it),
// looks at each key press once, before any widget, and leaves every key alone
// while a text editor has the focus. A key whose command was handled is
// consumed; any other key goes on to the focused widget and the menus.
class ReviewKeyboardShortcutBridge : public QObject
{
    Q_OBJECT
public:
    // Performs a command; true when it was handled.
    using CommandHandler = std::function<bool(ReviewCommand)>;

    explicit ReviewKeyboardShortcutBridge(QObject *parent = nullptr);
    ~ReviewKeyboardShortcutBridge() override;

    // Watches this window's keys; none stops watching.
    void attach(QWindow *window);
    // Watches the window of a top-level widget, creating its native window if needed.
    void attach(QWidget *topLevel);
    QWindow *window() const { return m_window; }

    // Whether single keys act at all (a photo is current and no sheet is shown).
    void setEnabled(bool enabled) { m_enabled = enabled; }
    bool isEnabled() const { return m_enabled; }

    void setProfile(ReviewShortcutProfile profile) { m_profile = profile; }
    ReviewShortcutProfile profile() const { return m_profile; }

    void setOnCommand(CommandHandler handler) { m_onCommand = std::move(handler); }

    // True for a widget that takes typed text (line edits, text views, spin
    // boxes, editable combo boxes), so that typing is never taken for a shortcut.
    static bool isTextEditor(const QObject *focusObject);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWindow> m_window;
    bool m_enabled = false;
    ReviewShortcutProfile m_profile = ReviewShortcutProfile::tessaro;
    CommandHandler m_onCommand;
};
