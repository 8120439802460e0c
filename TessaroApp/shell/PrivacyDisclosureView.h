#pragma once

#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;

// The first-run privacy disclosure, a sheet over one main window. Its only way
// out is Continue (or Return): Escape and the window's close button leave it up,
// and it never closes itself; its presenter removes it once the disclosure is
// accepted. Until the full disclosure with its rows and the privacy policy
// exists, it shows the heading and the Continue button.
class PrivacyDisclosureView : public QDialog
{
    Q_OBJECT
public:
    PrivacyDisclosureView(std::function<void()> onContinue, QWidget *parent = nullptr);

    void reject() override;
    // The language setting changed: the texts are looked up again.
    void retranslate();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    std::function<void()> m_onContinue;
    QLabel *m_title;
    QLabel *m_detail;
    QPushButton *m_continue;
};
