/*
 * Builds the privacy policy dialog: a fixed-size, window-modal sheet with a title header and a
 * close button above a vertically scrolling column of sections. Each section is a bold heading
 * followed by paragraphs in the muted placeholder colour, all plain-text wrapping labels. Every
 * text is looked up through the localization layer once, in the constructor. The service-providers
 * section reads the bundled diagnostics recipients and states, separately for crash reports and
 * for analytics, either the recipient the build names or that it sends nowhere.
 */
#include "shell/PrivacyPolicyView.h"

#include "shell/SheetParts.h"

#include "common/TessaroLocalization.h"
#include "diagnostics/RemoteObservabilityConfiguration.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The English text is the lookup key for its translation.
QString text(const char *english)
{
    return TessaroLocalization::string(QString::fromUtf8(english));
}

// The English template is the lookup key; the arguments are passed alongside it to
// TessaroLocalization::format to fill its %@ placeholder.
QString format(const char *englishTemplate, const QVariantList &arguments)
{
    return TessaroLocalization::format(QString::fromUtf8(englishTemplate), arguments);
}

// Plain text keeps the policy wording from being read as rich text; word wrap lets it follow the
// scroll area's width.
QLabel *wrapping(const QString &content)
{
    auto *label = new QLabel(content);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// Heading and paragraphs sit 8 apart inside a section; sections are spaced 24 apart by the
// caller's layout.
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
    // Every paragraph becomes its own label, so an empty list gives a heading alone.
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
    // The size is fixed at 660 by 640; anything taller than the body area scrolls.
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
    // The title is drawn at 1.35 times the default point size, in semibold.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.35);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    titles->addWidget(title);
    auto *effective = new QLabel(text("Effective July 11, 2026"));
    // A footnote under the title at 0.9 times the default size, muted like the section paragraphs.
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
    // The close button ends the dialog through accept.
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
    // A resizable content widget follows the viewport's width, so the labels wrap to it rather
    // than widening the content.
    scroll->setWidgetResizable(true);
    // With the horizontal bar off and the vertical bar always on, the viewport width never changes
    // as content grows, so the text does not rewrap when scrolling becomes needed.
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
         text("The native crash stack is the signal that ended Brinvale and, for each frame, the "
              "file name of the program or library it was in with the offset into it, plus the "
              "file names, load addresses and sizes of the program's loaded files. A report of a "
              "handled issue (a failed analysis, the privacy check) carries its name and, for a "
              "failed analysis, the kind of failure, the last analysis stage and the helper's "
              "exit code. Every report also carries the time it was made, a random number that "
              "names that report alone, and the build's diagnostics environment."),
         text("Each analytics event carries the build's analytics application identifier, the "
              "event's name and its values, with \"not_collected\" in place of locale, region, "
              "language, screen, time zone, calendar, accessibility and usage-history details. "
              "Brinvale sends no installation, session, device or user identifier."),
         text("Diagnostics never include photos, the names or paths of your files, EXIF, GPS, "
              "exact capture times, AI embeddings, helper output, names, email addresses, user "
              "or computer names, or IP addresses.")}));
    body->addWidget(policySection(
        text("Your Controls"),
        {text("Crash reports and anonymous usage analytics are enabled by default. You can turn "
              "either off independently in Settings under Privacy & Diagnostics. Turning a switch "
              "off stops new sends immediately.")}));
    // Read once here; each recipient is optional and decides which of the two sentences below is
    // shown.
    const DiagnosticsRecipients recipients = DiagnosticsRecipients::bundled();
    body->addWidget(policySection(
        text("Service Providers"),
        {text("Crash reports and anonymous usage analytics go only to the services that the "
              "build you use names; a build that names none sends nothing. Brinvale sends them "
              "through its own clients, only what this policy lists, and does no cross-app "
              "tracking. Like any server, a service sees the network address a report comes "
              "from; Brinvale puts no address in a report."),
         recipients.crashReports
             ? format("This build sends crash reports to %@.", {*recipients.crashReports})
             : text("This build sends crash reports nowhere."),
         recipients.analytics
             ? format("This build sends anonymous usage analytics to %@.", {*recipients.analytics})
             : text("This build sends anonymous usage analytics nowhere.")}));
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

    // The stretch keeps the sections at the top when they are shorter than the viewport.
    body->addStretch(1);
    // The content is handed to the scroll area only after every section is in its layout.
    scroll->setWidget(content);
    // Stretch factor 1 gives the scroll area all height left under the header and the line.
    layout->addWidget(scroll, 1);
}
