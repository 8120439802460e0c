#pragma once

#include <QWidget>

class QLabel;

// The application's one settings window, opened from the Settings item of any
// main window's menu. Until the settings form exists it shows an empty panel.
class SettingsWindow : public QWidget
{
    Q_OBJECT
public:
    // Shows the settings window, creating it on first use, and brings it to the front.
    static SettingsWindow *showShared();
    // The settings window when it is open, else null.
    static SettingsWindow *shared();

    // The language setting changed: the texts are looked up again.
    void retranslate();

private:
    SettingsWindow();
};
