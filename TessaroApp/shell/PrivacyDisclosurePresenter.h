#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class PrivacyDisclosureView;
class QWidget;

// Covers every main window with the privacy disclosure for as long as the
// stored acceptance ("observabilityDisclosureCompleted") is false. The sheets
// follow the stored flag alone: Continue in any window runs the accept action,
// and the sheets go away from every window when the flag becomes true, whoever
// wrote it.
class PrivacyDisclosurePresenter : public QObject
{
    Q_OBJECT
public:
    // `onContinue` accepts the disclosure: it is expected to store the flag and
    // then call setCompleted(true).
    PrivacyDisclosurePresenter(bool completed, std::function<void()> onContinue,
                               QObject *parent = nullptr);

    // A main window to cover while the disclosure is not accepted.
    void attach(QWidget *window);
    void setCompleted(bool completed);
    // The language setting changed: open sheets show their texts in the new language.
    void retranslate();
    bool isCompleted() const { return m_completed; }

private:
    void present(QWidget *window);

    bool m_completed;
    std::function<void()> m_onContinue;
    QList<QPointer<QWidget>> m_windows;
    QList<QPointer<PrivacyDisclosureView>> m_sheets;
};
