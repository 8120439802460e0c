#pragma once

#include "shell/ReviewCommand.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QAction;
class QMenu;
class QWidget;

// What a main window offers the Review menu and Undo/Redo: plain values read
// from its workspace, and the operations to call.
struct ReviewCommandActions
{
    // "Undo Rating", "Undo Pick" or "Undo", as the decision history gives it.
    QString undoTitle;
    QString redoTitle;
    bool canUndo = false;
    bool canRedo = false;
    // A photo is current, the workspace can be navigated and no sheet is shown.
    bool canNavigate = false;
    // As canNavigate, and the photo's decisions may change (not a RAW preview).
    bool canModify = false;
    bool isLoupeEnabled = false;
    bool isImmersive = false;
    std::function<void()> undo;
    std::function<void()> redo;
    // Performs a command; the menus ignore the result.
    std::function<bool(ReviewCommand)> perform;
};

// The Edit menu's Undo and Redo (Ctrl+Z, Shift+Ctrl+Z) and the "Review" menu.
// With no actions (no main window to act on) every item is disabled and shows
// its fallback title. The review items carry no shortcut: single keys act only
// through the key-event bridge.
class ReviewCommandMenu : public QObject
{
    Q_OBJECT
public:
    // The menus are children of `menuParent` (normally the main window).
    explicit ReviewCommandMenu(QWidget *menuParent = nullptr);
    ~ReviewCommandMenu() override;

    QAction *undoAction() const { return m_undo; }
    QAction *redoAction() const { return m_redo; }
    QMenu *reviewMenu() const { return m_review; }

    void setActions(std::optional<ReviewCommandActions> actions);
    const std::optional<ReviewCommandActions> &actions() const { return m_actions; }

    // Looks every title up again, after the interface language changed.
    void retranslate();

private:
    QAction *addCommand(QMenu *menu, ReviewCommand command);
    void perform(ReviewCommand command);
    // The window hands its actions over on every change, a photo move included: the titles
    // are looked up again only when the language or what they name changed.
    void refresh(bool retranslate);
    void setTitles(const ReviewCommandActions &actions);

    // What the titles were last chosen by.
    struct TitleInputs
    {
        bool hasActions = false;
        bool isLoupeEnabled = false;
        bool isImmersive = false;
        bool operator==(const TitleInputs &) const = default;
    };

    std::optional<ReviewCommandActions> m_actions;
    TitleInputs m_titleInputs;
    QAction *m_undo = nullptr;
    QAction *m_redo = nullptr;
    QMenu *m_review = nullptr;
    QMenu *m_rating = nullptr;
    QAction *m_previousPhoto = nullptr;
    QAction *m_nextPhoto = nullptr;
    QAction *m_previousGroup = nullptr;
    QAction *m_nextGroup = nullptr;
    QAction *m_clearRating = nullptr;
    QList<QAction *> m_stars;
    QAction *m_togglePick = nullptr;
    QAction *m_toggleLoupe = nullptr;
    QAction *m_toggleImmersive = nullptr;
};
