/*
 * Builds the Undo and Redo actions and a Review menu with a Rating submenu, and sends each item's
 * trigger to the operations in an optional ReviewCommandActions set by the main window. Each
 * trigger checks m_actions and the needed function again before calling, so items do nothing while
 * no actions are set. refresh runs after construction, after each setActions and after each
 * retranslate. It always updates the enabled states, but rewrites the titles only when the
 * language changed or when the values the titles depend on differ from m_titleInputs.
 */
#include "shell/ReviewCommandMenu.h"

#include "common/TessaroLocalization.h"
#include "shell/MenuActionCall.h"

#include <QAction>
#include <QMenu>

using TessaroLocalization::string;

ReviewCommandMenu::ReviewCommandMenu(QWidget *menuParent) : QObject(menuParent)
{
    m_undo = new QAction(this);
    m_undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    // canUndo is checked again here rather than relying on the action's enabled state, and undo is
    // called only when it is set.
    connect(m_undo, &QAction::triggered, this, [this] {
        if (m_actions && m_actions->canUndo && m_actions->undo)
            callCopy(m_actions->undo);
    });
    m_redo = new QAction(this);
    m_redo->setShortcut(QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_Z));
    connect(m_redo, &QAction::triggered, this, [this] {
        if (m_actions && m_actions->canRedo && m_actions->redo)
            callCopy(m_actions->redo);
    });

    // The menu's parent is menuParent, not this, so a parent widget deletes it. The destructor
    // covers the case with no parent.
    m_review = new QMenu(menuParent);
    m_previousPhoto = addCommand(m_review, ReviewCommand::Kind::previousPhoto);
    m_nextPhoto = addCommand(m_review, ReviewCommand::Kind::nextPhoto);
    m_previousGroup = addCommand(m_review, ReviewCommand::Kind::previousGroup);
    m_nextGroup = addCommand(m_review, ReviewCommand::Kind::nextGroup);
    m_review->addSeparator();
    // The Rating submenu is a child of m_review and goes away with it.
    m_rating = m_review->addMenu(QString());
    m_clearRating = addCommand(m_rating, ReviewCommand::Kind::clearRating);
    m_rating->addSeparator();
    // m_stars[i] is the action for i + 1 stars. setTitles relies on this order for its plural
    // lookup.
    for (int stars = 1; stars <= 5; ++stars)
        m_stars << addCommand(m_rating, ReviewCommand::setRating(stars));
    m_togglePick = addCommand(m_review, ReviewCommand::Kind::togglePick);
    m_review->addSeparator();
    m_toggleLoupe = addCommand(m_review, ReviewCommand::Kind::toggleLoupe);
    m_toggleImmersive = addCommand(m_review, ReviewCommand::Kind::toggleImmersive);

    // No actions are set yet, so every item starts disabled and shows its fallback title.
    refresh(true);
}

ReviewCommandMenu::~ReviewCommandMenu()
{
    // The menus belong to the parent widget; without one they are ours.
    if (!m_review->parent())
        delete m_review;
}

QAction *ReviewCommandMenu::addCommand(QMenu *menu, ReviewCommand command)
{
    QAction *action = menu->addAction(QString());
    // The command is captured by value, so each star action keeps its own rating.
    connect(action, &QAction::triggered, this, [this, command] { perform(command); });
    return action;
}

void ReviewCommandMenu::perform(ReviewCommand command)
{
    if (m_actions && m_actions->perform)
        callCopy(m_actions->perform, command);
}

void ReviewCommandMenu::setActions(std::optional<ReviewCommandActions> actions)
{
    // Passing nullopt detaches the window: the triggers become no-ops and refresh disables every
    // item.
    m_actions = std::move(actions);
    refresh(false);
}

void ReviewCommandMenu::retranslate()
{
    refresh(true);
}

void ReviewCommandMenu::refresh(bool retranslate)
{
    // An all-default value stands in when there are no actions, so every flag reads false.
    const ReviewCommandActions none;
    const ReviewCommandActions &a = m_actions ? *m_actions : none;
    const TitleInputs inputs{m_actions.has_value(), a.isLoupeEnabled, a.isImmersive};
    // Moving to another photo leaves TitleInputs unchanged, so no title is looked up. Turning the
    // loupe on flips isLoupeEnabled, and the titles are set again.
    if (retranslate || inputs != m_titleInputs) {
        m_titleInputs = inputs;
        setTitles(a);
    }
    // The undo and redo texts are taken on every refresh, because the history's titles change with
    // each decision and are not part of TitleInputs.
    if (m_actions) {
        m_undo->setText(a.undoTitle);
        m_redo->setText(a.redoTitle);
    }
    m_undo->setEnabled(a.canUndo);
    m_redo->setEnabled(a.canRedo);
    for (QAction *move : {m_previousPhoto, m_nextPhoto, m_previousGroup, m_nextGroup})
        move->setEnabled(a.canNavigate);
    // Disabling the submenu's own action greys out the Rating entry in the Review menu.
    m_rating->menuAction()->setEnabled(a.canModify);
    m_clearRating->setEnabled(a.canModify);
    for (QAction *stars : std::as_const(m_stars))
        stars->setEnabled(a.canModify);
    m_togglePick->setEnabled(a.canModify);
    // Loupe and immersive follow canNavigate, not canModify, so they stay available where
    // decisions cannot change.
    m_toggleLoupe->setEnabled(a.canNavigate);
    m_toggleImmersive->setEnabled(a.canNavigate);
}

void ReviewCommandMenu::setTitles(const ReviewCommandActions &a)
{
    // Without a window the history's titles are not there: the plain ones stand in.
    if (!m_actions) {
        m_undo->setText(string(QStringLiteral("Undo")));
        m_redo->setText(string(QStringLiteral("Redo")));
    }
    m_review->setTitle(string(QStringLiteral("Review")));
    // The English keys are kept as plain C strings and converted with fromUtf8 before lookup.
    const std::pair<QAction *, const char *> moves[] = {
        {m_previousPhoto, "Previous Photo"},
        {m_nextPhoto, "Next Photo"},
        {m_previousGroup, "Previous Group"},
        {m_nextGroup, "Next Group"},
    };
    for (const auto &[action, title] : moves)
        action->setText(string(QString::fromUtf8(title)));
    m_rating->setTitle(string(QStringLiteral("Rating")));
    m_clearRating->setText(string(QStringLiteral("Clear Rating")));
    for (qsizetype i = 0; i < m_stars.size(); ++i)
        m_stars[i]->setText(TessaroLocalization::plural(QStringLiteral("star.count"), i + 1));
    m_togglePick->setText(string(QStringLiteral("Pick / Unpick")));
    // The title names what a trigger would do now: with the loupe on, it reads "Exit Photo Loupe".
    m_toggleLoupe->setText(string(a.isLoupeEnabled ? QStringLiteral("Exit Photo Loupe")
                                                   : QStringLiteral("Enter Photo Loupe")));
    m_toggleImmersive->setText(string(a.isImmersive ? QStringLiteral("Exit Immersive Review")
                                                    : QStringLiteral("Enter Immersive Review")));
}
