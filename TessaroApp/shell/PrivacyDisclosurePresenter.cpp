/*
 * Shows one disclosure sheet on each attached window while the acceptance flag is false, and
 * removes all of them once it turns true. Windows and sheets are held through QPointer, so entries
 * for destroyed objects read as null and are pruned on each append. Continue only runs the stored
 * callback; the sheets go when that leads to setCompleted(true).
 */
#include "shell/PrivacyDisclosurePresenter.h"

#include "shell/PrivacyDisclosureView.h"

PrivacyDisclosurePresenter::PrivacyDisclosurePresenter(bool completed,
                                                       std::function<void()> onContinue,
                                                       QObject *parent)
    : QObject(parent), m_completed(completed), m_onContinue(std::move(onContinue))
{}

void PrivacyDisclosurePresenter::attach(QWidget *window)
{
    // Entries for destroyed windows read as null and are dropped here, so the list does not keep
    // growing.
    m_windows.removeAll(nullptr);
    m_windows.append(window);
    if (!m_completed)
        present(window);
}

void PrivacyDisclosurePresenter::setCompleted(bool completed)
{
    // An unchanged value returns early, so a repeated setCompleted(false) never stacks a second
    // sheet on a window.
    if (completed == m_completed)
        return;
    m_completed = completed;
    if (completed) {
        for (const QPointer<PrivacyDisclosureView> &sheet : std::as_const(m_sheets)) {
            if (sheet) {
                sheet->hide();
                // Deleted later, not now, because setCompleted(true) may run from inside this very
                // sheet's Continue click.
                sheet->deleteLater();
            }
        }
        m_sheets.clear();
        return;
    }
    // The flag went back to false: every surviving window gets a fresh sheet.
    for (const QPointer<QWidget> &window : std::as_const(m_windows)) {
        if (window)
            present(window);
    }
}

void PrivacyDisclosurePresenter::retranslate()
{
    for (const QPointer<PrivacyDisclosureView> &sheet : std::as_const(m_sheets)) {
        if (sheet)
            sheet->retranslate();
    }
}

void PrivacyDisclosurePresenter::present(QWidget *window)
{
    // Parented to the window, the sheet dies with it; the lambda reaches m_onContinue through this
    // presenter at click time.
    auto *sheet = new PrivacyDisclosureView(
        [this] {
            if (m_onContinue)
                m_onContinue();
        },
        window);
    m_sheets.removeAll(nullptr);
    m_sheets.append(sheet);
    sheet->open();
}
