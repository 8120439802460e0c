#pragma once

#include "storage/AnalysisStorageChoice.h"

#include <QDialog>

#include <functional>

class QButtonGroup;
class QCheckBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

// Asks where the analysis of a chosen photo folder lives, shows whether an
// earlier analysis of the selected mode exists and offers the buttons that fit
// it. It only collects a choice: it never closes itself (its presenter closes
// it when the pending folder is cleared) and never changes its inputs.
class AnalysisStorageChoiceSheet : public QDialog
{
    Q_OBJECT
public:
    using ChoiceHandler = std::function<void(AnalysisStorageMode mode, bool rememberAsDefault)>;

    AnalysisStorageChoiceSheet(const QString &sourceDirectory,
                               const QMap<AnalysisStorageMode, ExistingAnalysisStatus> &statuses,
                               bool canAnalyze, AnalysisStorageMode selectedMode,
                               bool rememberAsDefault, QWidget *parent = nullptr);

    void setOnOpenExisting(ChoiceHandler handler) { m_onOpenExisting = std::move(handler); }
    void setOnAnalyze(ChoiceHandler handler) { m_onAnalyze = std::move(handler); }
    // "Cancel", Escape and closing the sheet all give up the folder.
    void setOnCancel(std::function<void()> handler) { m_onCancel = std::move(handler); }

    QString sourceDirectory() const { return m_sourceDirectory; }
    AnalysisStorageMode selectedMode() const { return m_selectedMode; }
    void setSelectedMode(AnalysisStorageMode mode);
    bool rememberAsDefault() const;
    void setRememberAsDefault(bool remember);

    // The buttons after "Cancel", left to right, as now shown.
    QList<QPushButton *> choiceButtons() const { return m_choiceButtons; }
    QPushButton *cancelButton() const { return m_cancel; }
    QLabel *statusLabel() const { return m_statusLabel; }

public Q_SLOTS:
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void rebuildForMode();
    void refreshSymbols();
    void fitHeight();

    QString m_sourceDirectory;
    QMap<AnalysisStorageMode, ExistingAnalysisStatus> m_statuses;
    bool m_canAnalyze;
    AnalysisStorageMode m_selectedMode;
    ChoiceHandler m_onOpenExisting;
    ChoiceHandler m_onAnalyze;
    std::function<void()> m_onCancel;

    QLabel *m_headerSymbol = nullptr;
    QButtonGroup *m_modes = nullptr;
    QLabel *m_detail = nullptr;
    QWidget *m_statusBox = nullptr;
    QLabel *m_statusSymbol = nullptr;
    QLabel *m_statusLabel = nullptr;
    QLabel *m_statusFootnote = nullptr;
    QCheckBox *m_remember = nullptr;
    QHBoxLayout *m_buttonRow = nullptr;
    QPushButton *m_cancel = nullptr;
    QList<QPushButton *> m_choiceButtons;
};
