#pragma once

#include <QDialog>

// The full privacy policy: a scrollable sheet with a close button, opened from
// the first-run disclosure and from the settings window. It says what each kind
// of diagnostics carries and which host, if any, this build sends it to.
class PrivacyPolicyView : public QDialog
{
    Q_OBJECT
public:
    explicit PrivacyPolicyView(QWidget *parent = nullptr);
};
