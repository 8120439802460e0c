#pragma once

#include "storage/AnalysisStorageManager.h"

#include <QDialog>

#include <optional>

class AnalysisStorageManagementStore;
class QLabel;
class QMessageBox;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

// The sheet that shows what the managed sessions cost on disk, reveals their
// folders, deletes one session's data or clears every rebuildable cache. It
// lays out its store's listing, asks before anything is deleted and shows the
// store's errors; the work itself is the store's. Lists afresh each time it
// appears; "Done" closes it, also while an operation runs (which then goes on).
class AnalysisStorageManagementView : public QDialog
{
    Q_OBJECT
public:
    // Without a store, builds one over the user's own storage roots.
    explicit AnalysisStorageManagementView(AnalysisStorageManagementStore *store = nullptr,
                                           QWidget *parent = nullptr);

    AnalysisStorageManagementStore *store() const { return m_store; }

    // The session's photo folder name, else its identifier.
    static QString displayName(const ManagedAnalysisSession &session);
    // A byte count as the sheet shows it (SI units, the interface language's locale).
    static QString byteCount(qint64 bytes);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void rebuildRows();
    void updateState();
    void confirmDeletion(const ManagedAnalysisSession &session);
    void confirmCacheClear();
    void showError();
    QWidget *row(const ManagedAnalysisSession &session);
    QWidget *folderLine(const QString &title, const QString &symbol,
                        const std::optional<QString> &folder);

    AnalysisStorageManagementStore *m_store;
    std::optional<ManagedAnalysisSession> m_sessionToDelete;
    QLabel *m_total;
    QLabel *m_analysis;
    QLabel *m_cache;
    QToolButton *m_refresh;
    QStackedWidget *m_listRegion;
    QWidget *m_rows;
    QVBoxLayout *m_rowsLayout;
    QList<QToolButton *> m_deleteButtons;
    QPushButton *m_clearCache;
    QMessageBox *m_alert = nullptr;
};
