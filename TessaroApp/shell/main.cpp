#include "shell/MainWindow.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Brinvale"));
    QApplication::setApplicationName(QStringLiteral("Brinvale"));
    QApplication::setDesktopFileName(QStringLiteral("org.brinvale.Brinvale"));
    MainWindow window;
    window.show();
    return app.exec();
}
