#include "shell/MainWindow.h"

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Brinvale"));
    setMinimumSize(1080, 680);
}
