#pragma once

#include <QWidget>

#include <functional>

class QFormLayout;
class QScreen;
class QScrollArea;

// The application's one settings window, opened from the Settings item of any
// main window's menu: language and appearance, the default storage location
// with the storage management sheet, the two sharing switches with the privacy
// policy, and the single-key review preset with its keys. Every control writes
// its setting the moment the user changes it (and only then); there is nothing
// to confirm. The form holds no copy of a setting: it reads the store whenever
// it is built.
class SettingsWindow : public QWidget
{
    Q_OBJECT
public:
    // Shows the settings window, creating it on first use, and brings it to the front.
    static SettingsWindow *showShared();
    // The settings window when it is open, else null.
    static SettingsWindow *shared();
    // Called after every write, so that the open windows follow the new value
    // at once instead of waiting for the settings file to be noticed.
    static void setSettingWrittenHandler(std::function<void()> handler);

    // The language setting changed: the form is built anew in the new language.
    void retranslate();

    // Where a window of `frame` (its title bar and borders included) lies
    // once fitted to a screen's `available` area: no taller than the area,
    // and moved only as far as it must be to lie wholly on it.
    static QRect fittedFrame(const QRect &frame, const QRect &available);

protected:
    // The symbols of the form are drawn in the appearance's colours: a new
    // appearance builds the form anew.
    void changeEvent(QEvent *event) override;
    // Escape closes the window, as it does any dialog: there is nothing to confirm.
    void keyPressEvent(QKeyEvent *event) override;

private:
    SettingsWindow();
    QWidget *buildForm();
    void fillShortcutRows();
    void write(const QString &key, const QVariant &value, const QVariant &defaultValue);
    void settingWritten();
    // As tall as the form wants, within the screen the window is on, or
    // in the middle of `opensOn` when it opens there.
    void fitToScreen(const QScreen *opensOn);

    QScrollArea *m_scroll = nullptr;
    QFormLayout *m_shortcutRows = nullptr;
    int m_wantedHeight = 0; // what shows every row of the form at once
};
