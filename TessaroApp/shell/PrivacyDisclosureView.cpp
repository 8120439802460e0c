/*
 * Builds the first-run disclosure dialog: a header with icon, title and summary, two diagnostics
 * rows with a closing note, then a bar with the policy link, the settings link and Continue. Every
 * translated widget is registered through localized with its English text, and retranslate sets
 * all of those texts, first at the end of the constructor and again on each language change.
 * reject and closeEvent do nothing, so Escape and the close button leave the dialog up; Continue
 * only calls back, and the presenter is what removes the sheet.
 */
#include "shell/PrivacyDisclosureView.h"

#include "common/TessaroLocalization.h"
#include "shell/PrivacyPolicyView.h"
#include "shell/SettingsWindow.h"
#include "shell/SheetParts.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// The English text is the lookup key, so the same literal serves at construction and at every
// retranslate.
QString text(const char *english)
{
    return TessaroLocalization::string(QString::fromUtf8(english));
}

// A plain-text wrapping label scaled from the default font: size 1.4 gives 1.4 times the default
// point size, and secondary draws it in the muted placeholder colour. It starts empty; localized
// and retranslate fill it.
QLabel *wrapping(qreal size = 1.0, bool secondary = false)
{
    auto *label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * size);
    label->setFont(font);
    if (secondary)
        label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

using SheetParts::divider;

// The texts column takes stretch factor 1, so the symbol keeps its 24×24 box and the heading and
// detail wrap beside it.
QWidget *disclosureRow(const QString &symbol, const QColor &colour, QLabel *heading, QLabel *detail)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    layout->addWidget(SheetParts::symbol(symbol, 19, QSize(24, 24), colour), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    // The heading is made bold here, so callers pass it plain.
    QFont bold = heading->font();
    bold.setWeight(QFont::DemiBold);
    heading->setFont(bold);
    texts->addWidget(heading);
    texts->addWidget(detail);
    layout->addLayout(texts, 1);
    return row;
}

// A button drawn as a link in the accent colour.
QPushButton *linkButton(const char *name)
{
    auto *button = new QPushButton;
    button->setObjectName(QString::fromLatin1(name));
    button->setFlat(true);
    // Auto-default off keeps Return going to Continue even when a link button has focus.
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 2px 0; "
                                         "color: palette(highlight); }"));
    return button;
}

} // namespace

PrivacyDisclosureView::PrivacyDisclosureView(std::function<void()> onContinue, QWidget *parent)
    : QDialog(parent), m_onContinue(std::move(onContinue))
{
    setObjectName(QStringLiteral("brinvale.privacy-disclosure"));
    // Window-modal: only the parent main window is blocked, so the settings window opened from
    // here stays usable.
    setWindowModality(Qt::WindowModal);
    // The fixed width of 560 is what the wrapping labels wrap to.
    setFixedWidth(560);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(28, 28, 28, 28);
    header->setSpacing(16);
    // The accent is read from the palette once, when the dialog is built.
    const QColor accent = palette().color(QPalette::Highlight);
    header->addWidget(
        SheetParts::symbol(QStringLiteral("hand.raised.fill"), 30, QSize(38, 38), accent), 0,
        Qt::AlignTop);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(5);
    QLabel *title = localized(wrapping(1.4), "Your photos stay on this Computer");
    title->setObjectName(QStringLiteral("brinvale.privacy-disclosure-title"));
    QFont titleFont = title->font();
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    titles->addWidget(title);
    titles->addWidget(localized(wrapping(0.95, true),
                                "Brinvale processes photos and AI analysis locally. Diagnostics "
                                "are limited, privacy-safe, and under your control."));
    header->addLayout(titles, 1);
    layout->addLayout(header);
    layout->addWidget(divider());

    auto *body = new QVBoxLayout;
    body->setContentsMargins(28, 28, 28, 28);
    body->setSpacing(18);
    body->addWidget(disclosureRow(
        QStringLiteral("exclamationmark.shield"), accent, localized(wrapping(), "Crash Reports"),
        localized(wrapping(0.95, true), "Helps diagnose crashes and serious App failures.")));
    body->addWidget(
        disclosureRow(QStringLiteral("chart.bar.xaxis"), accent,
                      localized(wrapping(), "Anonymous Usage Analytics"),
                      localized(wrapping(0.95, true),
                                "Helps measure analysis, review, and export reliability.")));
    body->addWidget(localized(wrapping(0.95, true),
                              "Both are enabled by default. You can turn either off now or at any "
                              "time in Settings. Reports never include photos, previews, the "
                              "names or paths of your files, EXIF data, or AI embeddings."));
    layout->addLayout(body);
    layout->addWidget(divider());

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(28, 18, 28, 18);
    buttons->setSpacing(14);
    QPushButton *policy =
        localized(linkButton("brinvale.privacy-disclosure-policy"), "Privacy Policy…");
    // Each click opens a new policy dialog over this one, freed on close through WA_DeleteOnClose.
    connect(policy, &QPushButton::clicked, this, [this] {
        auto *sheet = new PrivacyPolicyView(this);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->open();
    });
    buttons->addWidget(policy);
    QPushButton *settings =
        localized(linkButton("brinvale.privacy-disclosure-settings"), "Review Privacy Settings");
    // The settings window opens beside the disclosure, which stays up.
    connect(settings, &QPushButton::clicked, this, [] { SettingsWindow::showShared(); });
    buttons->addWidget(settings);
    buttons->addStretch(1);
    auto *proceed = localized(new QPushButton, "Continue");
    proceed->setObjectName(QStringLiteral("brinvale.privacy-disclosure-continue"));
    // Continue is the default button, so Return presses it while Escape is swallowed by reject.
    proceed->setDefault(true);
    proceed->setAutoDefault(true);
    // Clicking does not close the dialog; it stays up until its presenter removes it.
    connect(proceed, &QPushButton::clicked, this, [this] {
        if (m_onContinue)
            m_onContinue();
    });
    buttons->addWidget(proceed);
    layout->addLayout(buttons);
    // First fill of every registered text; until this call the labels and buttons are empty.
    retranslate();
}

template <typename Widget>
Widget *PrivacyDisclosureView::localized(Widget *widget, const char *english)
{
    // Only the pointer is kept, so english must outlive the dialog; every caller passes a string
    // literal.
    m_texts.append({widget, english});
    return widget;
}

void PrivacyDisclosureView::retranslate()
{
    setWindowTitle(text("Privacy"));
    // Each widget gets its text by its type; a destroyed widget reads as null through QPointer and
    // matches neither cast.
    for (const auto &[widget, english] : std::as_const(m_texts)) {
        if (auto *label = qobject_cast<QLabel *>(widget))
            label->setText(text(english));
        else if (auto *button = qobject_cast<QAbstractButton *>(widget))
            button->setText(text(english));
    }
}

// Leaving reject empty also means done() is never called, so the dialog never emits rejected or
// finished.
void PrivacyDisclosureView::reject()
{
    // Escape does not dismiss the disclosure.
}

void PrivacyDisclosureView::closeEvent(QCloseEvent *event)
{
    // Ignoring the event keeps the disclosure on screen when the window's close button is used.
    event->ignore();
}
