#pragma once

#include "export/PhotoExportSheetLayout.h"

#include <QDialog>
#include <QPointer>

#include <functional>

class ImageCache;
class PhotoExportGridModel;
class QAbstractButton;
class QComboBox;
class QFrame;
class QLabel;
class QListView;
class QMessageBox;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QToolButton;

// The modal sheet in which the photos matching a rule are copied to a folder
// or sent with KDE Connect. It holds no store: the window hands it plain
// values on every change and its buttons call the window's closures. The only
// state of its own is the method it shows, copy at first.
class PhotoExportSheet : public QDialog
{
    Q_OBJECT
public:
    struct Actions
    {
        std::function<void()> chooseDestination;
        std::function<void()> copy;
        std::function<void()> airDrop;
        std::function<void()> cancel;
        // Writes of the two bindings.
        std::function<void(PhotoExportRule)> setRule;
        std::function<void()> clearAirDropError;
        std::function<void()> clearCopyError;
    };

    // A null cache is the application's shared one.
    PhotoExportSheet(Actions actions, ImageCache *cache = nullptr, QWidget *parent = nullptr);
    ~PhotoExportSheet() override;

    void setInputs(const PhotoExportSheetInputs &inputs);
    PhotoExportMode mode() const { return m_mode; }

public Q_SLOTS:
    // Escape: ignored while a copy runs, else the sheet is closed.
    void reject() override;

Q_SIGNALS:
    // The window closed the sheet (Escape) rather than Cancel.
    void closedBySystem();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QWidget *buildHeader();
    QWidget *buildConfiguration();
    QWidget *buildSelectionHeader();
    QWidget *buildFooter();
    void setMode(PhotoExportMode mode);
    void refresh();
    void refreshSymbols();
    void refreshAlerts();
    void showAlert(QPointer<QMessageBox> &alert, const std::optional<QString> &message,
                   const QString &title, const QString &objectName,
                   const std::function<void()> &clear);
    void layoutGrid();
    void pressPrimary();

    Actions m_actions;
    PhotoExportSheetInputs m_inputs;
    PhotoExportMode m_mode = PhotoExportMode::copy;

    QLabel *m_headerSymbol = nullptr;
    QLabel *m_summary = nullptr;
    QToolButton *m_close = nullptr;
    QWidget *m_pickers = nullptr;
    QAbstractButton *m_copyMethod = nullptr;
    QAbstractButton *m_airDropMethod = nullptr;
    QComboBox *m_rule = nullptr;
    QLabel *m_targetSymbol = nullptr;
    QLabel *m_targetTitle = nullptr;
    QLabel *m_targetDetail = nullptr;
    QPushButton *m_change = nullptr;
    QLabel *m_ruleTitle = nullptr;
    QLabel *m_matchSymbol = nullptr;
    QLabel *m_matchCount = nullptr;
    QStackedWidget *m_content = nullptr;
    QLabel *m_emptySymbol = nullptr;
    QLabel *m_emptyTitle = nullptr;
    QLabel *m_emptyMessage = nullptr;
    QListView *m_grid = nullptr;
    PhotoExportGridModel *m_model = nullptr;
    QWidget *m_progressBlock = nullptr;
    QProgressBar *m_progressBar = nullptr;
    QLabel *m_progressText = nullptr;
    QLabel *m_readyCount = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_primary = nullptr;
    QPointer<QMessageBox> m_alert;
    QPointer<QMessageBox> m_copyAlert;
};
