#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Brinvale"));
    QApplication::setApplicationName(QStringLiteral("Brinvale"));
    QApplication::setDesktopFileName(QStringLiteral("org.brinvale.Brinvale"));
    // The review window needs its workspace store; until then an empty frame.
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Brinvale"));
    window.setMinimumSize(1080, 680);
    window.show();
    return app.exec();
}
