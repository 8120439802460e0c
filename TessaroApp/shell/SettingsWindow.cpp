#include "shell/SettingsWindow.h"

#include "common/TessaroLocalization.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace {
QPointer<SettingsWindow> sharedWindow;
} // namespace

SettingsWindow::SettingsWindow()
{
    setObjectName(QStringLiteral("brinvale.settings-window"));
    setAttribute(Qt::WA_DeleteOnClose);
    // The application ends with its last main window, even while settings are open.
    setAttribute(Qt::WA_QuitOnClose, false);
    auto *layout = new QVBoxLayout(this);
    auto *form = new QLabel;
    form->setObjectName(QStringLiteral("brinvale.settings-form"));
    form->setMinimumSize(480, 320);
    layout->addWidget(form);
    retranslate();
}

SettingsWindow *SettingsWindow::showShared()
{
    if (!sharedWindow)
        sharedWindow = new SettingsWindow;
    sharedWindow->show();
    sharedWindow->raise();
    sharedWindow->activateWindow();
    return sharedWindow;
}

SettingsWindow *SettingsWindow::shared()
{
    return sharedWindow;
}

void SettingsWindow::retranslate()
{
    setWindowTitle(TessaroLocalization::string(QStringLiteral("Settings")));
}
