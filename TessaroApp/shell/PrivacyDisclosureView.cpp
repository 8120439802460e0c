#include "shell/PrivacyDisclosureView.h"

#include "analysis/TessaroLocalization.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

PrivacyDisclosureView::PrivacyDisclosureView(std::function<void()> onContinue, QWidget *parent)
    : QDialog(parent), m_onContinue(std::move(onContinue))
{
    setObjectName(QStringLiteral("brinvale.privacy-disclosure"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(560);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 28, 28, 18);
    layout->setSpacing(5);
    auto *title = new QLabel(
        TessaroLocalization::string(QStringLiteral("Your photos stay on this Computer")));
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    layout->addWidget(title);
    auto *detail = new QLabel(TessaroLocalization::string(
        QStringLiteral("Brinvale processes photos and AI analysis locally. Diagnostics are "
                       "limited, privacy-safe, and under your control.")));
    detail->setWordWrap(true);
    detail->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(detail);
    layout->addSpacing(18);
    auto *proceed = new QPushButton(TessaroLocalization::string(QStringLiteral("Continue")));
    proceed->setObjectName(QStringLiteral("brinvale.privacy-disclosure-continue"));
    proceed->setDefault(true);
    proceed->setAutoDefault(true);
    connect(proceed, &QPushButton::clicked, this, [this] {
        if (m_onContinue)
            m_onContinue();
    });
    layout->addWidget(proceed, 0, Qt::AlignRight);
}

void PrivacyDisclosureView::reject()
{
    // Escape does not dismiss the disclosure.
}

void PrivacyDisclosureView::closeEvent(QCloseEvent *event)
{
    event->ignore();
}
