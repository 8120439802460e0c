#pragma once

#include "analysis/WorkspaceState.h"
#include "common/TessaroAppearance.h"
#include "shell/ElidedLabel.h"

#include <QWidget>

#include <QColor>

#include <functional>
#include <optional>

class QLabel;
class QProgressBar;
class QToolButton;

// The progress block under the sidebar list while an analysis runs: the stage,
// the percentage of a determinate run, a cancel button, a bar and the helper's
// message. Its object name is its accessibility identifier.
class SidebarAnalysisProgressView : public QWidget
{
    Q_OBJECT
public:
    explicit SidebarAnalysisProgressView(QWidget *parent = nullptr);

    void setProgress(const AnalysisProgress &progress);
    const AnalysisProgress &progress() const { return m_progress; }
    void setOnCancel(std::function<void()> onCancel) { m_onCancel = std::move(onCancel); }
    // Looks the stage name and the fixed texts up again.
    void retranslate();

    QLabel *stageLabel() const { return m_stage; }
    QLabel *percentageLabel() const { return m_percentage; }
    QProgressBar *bar() const { return m_bar; }
    ElidedLabel *messageLabel() const { return m_message; }
    QToolButton *cancelButton() const { return m_cancel; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void refresh();
    void applyBackground();

    AnalysisProgress m_progress;
    std::function<void()> m_onCancel;
    QLabel *m_stage;
    QLabel *m_percentage;
    QToolButton *m_cancel;
    QProgressBar *m_bar;
    ElidedLabel *m_message;
    // What the background and the cancel symbol were last drawn for.
    std::optional<ColorScheme> m_scheme;
    QColor m_cancelSymbol;
};
