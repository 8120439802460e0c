#include "shell/PrivacyDisclosureView.h"

#include "common/TessaroLocalization.h"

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
    m_title = new QLabel;
    QFont titleFont = m_title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    layout->addWidget(m_title);
    m_detail = new QLabel;
    m_detail->setWordWrap(true);
    m_detail->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(m_detail);
    layout->addSpacing(18);
    auto *proceed = new QPushButton;
    m_continue = proceed;
    proceed->setObjectName(QStringLiteral("brinvale.privacy-disclosure-continue"));
    proceed->setDefault(true);
    proceed->setAutoDefault(true);
    connect(proceed, &QPushButton::clicked, this, [this] {
        if (m_onContinue)
            m_onContinue();
    });
    layout->addWidget(proceed, 0, Qt::AlignRight);
    retranslate();
}

void PrivacyDisclosureView::retranslate()
{
    m_title->setText(
        TessaroLocalization::string(QStringLiteral("Your photos stay on this Computer")));
    m_detail->setText(TessaroLocalization::string(
        QStringLiteral("Brinvale processes photos and AI analysis locally. Diagnostics are "
                       "limited, privacy-safe, and under your control.")));
    m_continue->setText(TessaroLocalization::string(QStringLiteral("Continue")));
}

void PrivacyDisclosureView::reject()
{
    // Escape does not dismiss the disclosure.
}

void PrivacyDisclosureView::closeEvent(QCloseEvent *event)
{
    event->ignore();
}
