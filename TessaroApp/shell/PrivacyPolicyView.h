#pragma once

#include <QDialog>
#include <QUrl>

#include <functional>

// The full privacy policy: a scrollable sheet with a close button, opened from
// the first-run disclosure and from the settings window. Its two links lead to
// the outside services' own privacy pages, opened in the default browser; only
// https addresses are ever opened.
class PrivacyPolicyView : public QDialog
{
    Q_OBJECT
public:
    explicit PrivacyPolicyView(QWidget *parent = nullptr);

    // Tests see the address a link would open instead of a browser starting.
    static void setLinkOpener(std::function<void(const QUrl &)> opener);

private:
    static void openLink(const QUrl &url);
};
