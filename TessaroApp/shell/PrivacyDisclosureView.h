#pragma once

#include <QDialog>
#include <QList>
#include <QPointer>

#include <functional>

// The first-run privacy disclosure, a sheet over one main window: photos stay
// on this computer, what the two kinds of diagnostics are for, that both are on
// and can be turned off, with the privacy policy, a way to the settings window
// and Continue. Its only way out is Continue (or Return): Escape and the
// window's close button leave it up, and it never closes itself; its presenter
// removes it once the disclosure is accepted.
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
    // Shows the English text's translation now and again at every retranslate().
    template <typename Widget> Widget *localized(Widget *widget, const char *english);

    std::function<void()> m_onContinue;
    QList<std::pair<QPointer<QWidget>, const char *>> m_texts;
};
