#include "shell/ReviewCommandMenu.h"

#include "common/TessaroLocalization.h"

#include <QAction>
#include <QMenu>

using TessaroLocalization::string;

ReviewCommandMenu::ReviewCommandMenu(QWidget *menuParent) : QObject(menuParent)
{
    m_undo = new QAction(this);
    m_undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    connect(m_undo, &QAction::triggered, this, [this] {
        if (m_actions && m_actions->canUndo && m_actions->undo)
            m_actions->undo();
    });
    m_redo = new QAction(this);
    m_redo->setShortcut(QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_Z));
    connect(m_redo, &QAction::triggered, this, [this] {
        if (m_actions && m_actions->canRedo && m_actions->redo)
            m_actions->redo();
    });

    m_review = new QMenu(menuParent);
    m_previousPhoto = addCommand(m_review, ReviewCommand::Kind::previousPhoto);
    m_nextPhoto = addCommand(m_review, ReviewCommand::Kind::nextPhoto);
    m_previousGroup = addCommand(m_review, ReviewCommand::Kind::previousGroup);
    m_nextGroup = addCommand(m_review, ReviewCommand::Kind::nextGroup);
    m_review->addSeparator();
    m_rating = m_review->addMenu(QString());
    m_clearRating = addCommand(m_rating, ReviewCommand::Kind::clearRating);
    m_rating->addSeparator();
    for (int stars = 1; stars <= 5; ++stars)
        m_stars << addCommand(m_rating, ReviewCommand::setRating(stars));
    m_togglePick = addCommand(m_review, ReviewCommand::Kind::togglePick);
    m_review->addSeparator();
    m_toggleLoupe = addCommand(m_review, ReviewCommand::Kind::toggleLoupe);
    m_toggleImmersive = addCommand(m_review, ReviewCommand::Kind::toggleImmersive);

    refresh();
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
    connect(action, &QAction::triggered, this, [this, command] { perform(command); });
    return action;
}

void ReviewCommandMenu::perform(ReviewCommand command)
{
    if (m_actions && m_actions->perform)
        m_actions->perform(command);
}

void ReviewCommandMenu::setActions(std::optional<ReviewCommandActions> actions)
{
    m_actions = std::move(actions);
    refresh();
}

void ReviewCommandMenu::retranslate()
{
    refresh();
}

void ReviewCommandMenu::refresh()
{
    const ReviewCommandActions none;
    const ReviewCommandActions &a = m_actions ? *m_actions : none;

    m_undo->setText(m_actions ? a.undoTitle : string(QStringLiteral("Undo")));
    m_undo->setEnabled(a.canUndo);
    m_redo->setText(m_actions ? a.redoTitle : string(QStringLiteral("Redo")));
    m_redo->setEnabled(a.canRedo);

    m_review->setTitle(string(QStringLiteral("Review")));
    const std::pair<QAction *, const char *> moves[] = {
        {m_previousPhoto, "Previous Photo"},
        {m_nextPhoto, "Next Photo"},
        {m_previousGroup, "Previous Group"},
        {m_nextGroup, "Next Group"},
    };
    for (const auto &[action, title] : moves) {
        action->setText(string(QString::fromUtf8(title)));
        action->setEnabled(a.canNavigate);
    }

    m_rating->setTitle(string(QStringLiteral("Rating")));
    m_rating->menuAction()->setEnabled(a.canModify);
    m_clearRating->setText(string(QStringLiteral("Clear Rating")));
    m_clearRating->setEnabled(a.canModify);
    for (qsizetype i = 0; i < m_stars.size(); ++i) {
        m_stars[i]->setText(TessaroLocalization::plural(QStringLiteral("star.count"), i + 1));
        m_stars[i]->setEnabled(a.canModify);
    }
    m_togglePick->setText(string(QStringLiteral("Pick / Unpick")));
    m_togglePick->setEnabled(a.canModify);

    m_toggleLoupe->setText(string(a.isLoupeEnabled ? QStringLiteral("Exit Photo Loupe")
                                                   : QStringLiteral("Enter Photo Loupe")));
    m_toggleLoupe->setEnabled(a.canNavigate);
    m_toggleImmersive->setText(string(a.isImmersive ? QStringLiteral("Exit Immersive Review")
                                                    : QStringLiteral("Enter Immersive Review")));
    m_toggleImmersive->setEnabled(a.canNavigate);
}
