#include "shell/PrivacyPolicyView.h"

#include "shell/SheetParts.h"

#include "common/TessaroLocalization.h"

#include <QDesktopServices>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The outside services behind the two sharing switches, and their public privacy pages.
const QString crashReportService = QStringLiteral("Sentry");
const QString analyticsService = QStringLiteral("TelemetryDeck");
const QUrl crashReportPrivacyPage(QStringLiteral("https://sentry.io/privacy/"));
const QUrl analyticsPrivacyPage(QStringLiteral("https://telemetrydeck.com/privacy/"));

std::function<void(const QUrl &)> &linkOpener()
{
    static std::function<void(const QUrl &)> opener;
    return opener;
}

QString text(const char *english)
{
    return TessaroLocalization::string(QString::fromUtf8(english));
}

QString format(const char *englishTemplate, const QVariantList &arguments)
{
    return TessaroLocalization::format(QString::fromUtf8(englishTemplate), arguments);
}

QLabel *wrapping(const QString &content)
{
    auto *label = new QLabel(content);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

QWidget *policySection(const QString &title, const QStringList &paragraphs)
{
    auto *section = new QWidget;
    auto *layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    QLabel *heading = wrapping(title);
    QFont bold = heading->font();
    bold.setWeight(QFont::DemiBold);
    heading->setFont(bold);
    layout->addWidget(heading);
    for (const QString &paragraph : paragraphs) {
        QLabel *body = wrapping(paragraph);
        body->setForegroundRole(QPalette::PlaceholderText);
        layout->addWidget(body);
    }
    return section;
}

} // namespace

PrivacyPolicyView::PrivacyPolicyView(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("brinvale.privacy-policy"));
    setWindowTitle(text("Privacy Policy"));
    setWindowModality(Qt::WindowModal);
    setFixedSize(660, 640);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(24, 24, 24, 24);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    auto *title = new QLabel(text("Privacy Policy"));
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.35);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    titles->addWidget(title);
    auto *effective = new QLabel(text("Effective July 11, 2026"));
    QFont footnote = effective->font();
    footnote.setPointSizeF(footnote.pointSizeF() * 0.9);
    effective->setFont(footnote);
    effective->setForegroundRole(QPalette::PlaceholderText);
    titles->addWidget(effective);
    header->addLayout(titles);
    header->addStretch(1);
    auto *close = new QToolButton;
    close->setObjectName(QStringLiteral("brinvale.privacy-policy-close"));
    close->setAutoRaise(true);
    close->setIcon(
        SheetParts::icon(QStringLiteral("xmark"), palette().color(QPalette::ButtonText)));
    close->setToolTip(text("Close"));
    connect(close, &QToolButton::clicked, this, &QDialog::accept);
    header->addWidget(close, 0, Qt::AlignTop);
    layout->addLayout(header);
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setForegroundRole(QPalette::Mid);
    layout->addWidget(line);

    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("brinvale.privacy-policy-scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto *content = new QWidget;
    auto *body = new QVBoxLayout(content);
    body->setContentsMargins(24, 24, 24, 24);
    body->setSpacing(24);
    body->addWidget(wrapping(text("Brinvale is built for local photo review. This policy explains "
                                  "what stays on your computer and what limited diagnostics may "
                                  "leave it.")));
    body->addWidget(policySection(
        text("Local Photo Processing"),
        {text("Photos, previews, thumbnails, EXIF metadata, face or person information, and AI "
              "embeddings are processed locally and are never uploaded by Brinvale.")}));
    body->addWidget(policySection(
        text("Diagnostics We Collect"),
        {text("Crash reports may include the App version, Linux major version, CPU architecture, "
              "and native crash stack. Anonymous analytics use fixed event names and bucketed "
              "counts or durations."),
         format("%@ may generate random installation or session identifiers that are not linked "
                "to an account, a hardware serial number, or the identity of a photo.",
                {analyticsService}),
         text("Diagnostics never include photos, filenames, paths, EXIF, GPS, exact capture times, "
              "AI embeddings, helper output, names, email addresses, Apple IDs, or IP "
              "addresses.")}));
    body->addWidget(policySection(
        text("Your Controls"),
        {text("Crash reports and anonymous usage analytics are enabled by default. You can turn "
              "either off independently in Settings under Privacy & Diagnostics. Turning a switch "
              "off stops new sends immediately.")}));
    body->addWidget(policySection(
        text("Service Providers"),
        {format("%@ processes crash reports and %@ processes anonymous usage analytics. Brinvale "
                "configures both services to minimize data and disables cross-app tracking.",
                {crashReportService, analyticsService})}));
    body->addWidget(policySection(
        text("Data Use"),
        {text("Diagnostics are used only to improve reliability, performance, and the "
              "photo-review workflow. Brinvale does not sell data, show targeted advertising, or "
              "track activity across apps or websites.")}));
    body->addWidget(policySection(
        text("Retention and Changes"),
        {text("Diagnostic data is retained only as needed for product improvement and according "
              "to the configured service plans. Material policy changes will be disclosed before "
              "they take effect.")}));
    body->addWidget(policySection(
        text("Contact"),
        {text("Send privacy questions through the support channel that provided your Brinvale "
              "build.")}));

    auto *links = new QHBoxLayout;
    links->setSpacing(18);
    const auto link = [&](const char *name, const QString &label, const QUrl &url) {
        auto *anchor =
            new QLabel(QStringLiteral("<a href=\"%1\">%2</a>")
                           .arg(url.toString(QUrl::FullyEncoded), label.toHtmlEscaped()));
        anchor->setObjectName(QString::fromLatin1(name));
        anchor->setTextFormat(Qt::RichText);
        anchor->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
        anchor->setToolTip(url.toString());
        connect(anchor, &QLabel::linkActivated, this,
                [](const QString &address) { openLink(QUrl(address)); });
        links->addWidget(anchor);
    };
    link("brinvale.privacy-policy-crash-link", format("%@ Privacy Policy", {crashReportService}),
         crashReportPrivacyPage);
    link("brinvale.privacy-policy-analytics-link",
         format("%@ Privacy Information", {analyticsService}), analyticsPrivacyPage);
    links->addStretch(1);
    body->addLayout(links);
    body->addStretch(1);
    scroll->setWidget(content);
    layout->addWidget(scroll, 1);
}

void PrivacyPolicyView::setLinkOpener(std::function<void(const QUrl &)> opener)
{
    linkOpener() = std::move(opener);
}

void PrivacyPolicyView::openLink(const QUrl &url)
{
    // A page of the policy may only ever lead to a secure web address.
    if (url.scheme() != QLatin1String("https") || url.host().isEmpty())
        return;
    if (linkOpener())
        linkOpener()(url);
    else
        QDesktopServices::openUrl(url);
}
