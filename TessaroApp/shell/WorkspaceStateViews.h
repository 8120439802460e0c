#pragma once

#include "analysis/WorkspaceState.h"
#include "export/PhotoCopyExportModels.h"

#include <QFrame>
#include <QWidget>

#include <functional>

class QLabel;
class QVariantAnimation;
class QPushButton;

// The views that fill or head the review area when there is no review to
// show or something must be reported over it. None holds a store: each gets
// plain values and callbacks from the main window.

// The workspace with no session: a button to choose a folder and, in its
// outlined box, the only drop target of the window, which takes exactly one folder.
class EmptyWorkspaceView : public QWidget
{
    Q_OBJECT
public:
    explicit EmptyWorkspaceView(QWidget *parent = nullptr);

    void setOnAnalyze(std::function<void()> onAnalyze) { m_onAnalyze = std::move(onAnalyze); }
    void setOnDropDirectory(std::function<void(const QString &)> onDrop)
    {
        m_onDropDirectory = std::move(onDrop);
    }

    bool isDropTargeted() const { return m_isDropTargeted; }
    // The reason the last drop was refused, shown under the button; empty when none.
    QString dropErrorMessage() const { return m_dropErrorMessage; }

    // Validates dropped URLs: hands one folder on and returns true, or keeps the
    // refusal's message and returns false.
    bool handleDrop(const QList<QUrl> &urls);
    // A drag entering (true) or leaving (false) the view. The tint and outline
    // follow over `highlightDurationMilliseconds` (0 switches at once).
    void setDropTargeted(bool targeted);
    void setHighlightDuration(int milliseconds) { m_highlightDuration = milliseconds; }

protected:
    // Drags are taken by the outlined box (the drop target) only.
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void dragEntered(QDragEnterEvent *event);
    void dropped(QDropEvent *event);
    void refresh();

    std::function<void()> m_onAnalyze;
    std::function<void(const QString &)> m_onDropDirectory;
    bool m_isDropTargeted = false;
    // 0 shows the resting outline, 1 the targeted one; in between while it changes.
    qreal m_highlight = 0;
    int m_highlightDuration = 140;
    QVariantAnimation *m_highlightAnimation = nullptr;
    QString m_dropErrorMessage;
    QWidget *m_box = nullptr;
    QLabel *m_symbol = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_error = nullptr;
};

// An analysis runs and no photo has been found yet.
class AnalysisPreparingView : public QWidget
{
    Q_OBJECT
public:
    explicit AnalysisPreparingView(QWidget *parent = nullptr);
};

// A failure with nothing to review.
class FailureView : public QWidget
{
    Q_OBJECT
public:
    FailureView(const AnalysisFailure &failure, bool canRetry, std::function<void()> onRetry,
                std::function<void()> onChooseFolder, std::function<void()> onCopyDiagnostics,
                QWidget *parent = nullptr);
};

// A failure reported above a review that stays usable.
class AnalysisInterruptionBar : public QFrame
{
    Q_OBJECT
public:
    AnalysisInterruptionBar(const AnalysisFailure &failure, bool canRetry,
                            std::function<void()> onRetry, std::function<void()> onCopyDiagnostics,
                            QWidget *parent = nullptr);
};

// The result of a finished copy export.
class PhotoExportCompletionBanner : public QFrame
{
    Q_OBJECT
public:
    PhotoExportCompletionBanner(const PhotoCopyExportResult &result,
                                std::function<void()> onRevealDestination,
                                std::function<void()> onCopyPath, std::function<void()> onDismiss,
                                QWidget *parent = nullptr);

    // "3 copied, 1 skipped • /path/to/folder", in the language in force.
    static QString summaryText(const PhotoCopyExportResult &result);
};
