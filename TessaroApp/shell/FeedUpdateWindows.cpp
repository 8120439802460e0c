/*
 * Shows the update framework's results as plain Qt dialogs. Each show method goes through
 * present(), which deletes any window still up and builds a fresh dialog with a headline, a
 * plain-text body and an empty button box. The caller then finds that box, adds its own buttons
 * and opens the dialog window-modally. The window is held through a QPointer, so when it deletes
 * itself on close the pointer clears, and the next present() or the destructor has nothing to
 * delete. Addresses are opened through the injected opener, which defaults to the desktop
 * services.
 */
#include "shell/FeedUpdateWindows.h"

#include "common/TessaroLocalization.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Looks up the localized form of an English source string.
QString text(const char *english)
{
    return TessaroLocalization::string(QString::fromUtf8(english));
}

// Localizes the English pattern and fills its %@ places from the arguments, in order.
QString format(const char *english, const QVariantList &arguments)
{
    return TessaroLocalization::format(QString::fromUtf8(english), arguments);
}

// Adds a button of the given role and names it, so it can be found by object name.
QPushButton *addButton(QDialogButtonBox *buttons, const QString &title,
                       QDialogButtonBox::ButtonRole role, const char *objectName)
{
    QPushButton *button = buttons->addButton(title, role);
    button->setObjectName(QString::fromLatin1(objectName));
    return button;
}

// Maps each failure kind to its localized sentence; a value outside the listed kinds falls through
// to an empty string.
QString failureText(FeedUpdateFailure failure)
{
    switch (failure) {
    case FeedUpdateFailure::feedUnreachable:
        return text("Brinvale could not reach the update server.");
    case FeedUpdateFailure::feedUnreadable:
        return text("The update information could not be read.");
    case FeedUpdateFailure::insecureAddress:
        return text("The update address is not a secure https address, so it was not opened.");
    case FeedUpdateFailure::downloadFailed:
        return text("The update could not be downloaded.");
    case FeedUpdateFailure::saveFailed:
        return text("The update could not be saved in your download folder.");
    case FeedUpdateFailure::signatureFailure:
        return text("Signature failure: the downloaded file is not signed by the makers of "
                    "Brinvale, so it has been deleted.");
    }
    return {};
}

} // namespace

// An empty opener is replaced with one that hands the address to the desktop, so m_openUrl can
// always be called.
FeedUpdateWindows::FeedUpdateWindows(UrlOpener openUrl) : m_openUrl(std::move(openUrl))
{
    if (!m_openUrl)
        m_openUrl = [](const QUrl &url) {
            QDesktopServices::openUrl(url);
        };
}

// m_window is a QPointer, so if the dialog has already closed and deleted itself, this deletes
// nothing.
FeedUpdateWindows::~FeedUpdateWindows()
{
    delete m_window;
}

QDialog *FeedUpdateWindows::present(const QString &headline, const QString &body)
{
    // Only one result window exists at a time: a window still up from an earlier result is deleted
    // before the new one is built.
    delete m_window;
    // Parented to the active window so it opens over it; with no active window it becomes a
    // top-level dialog.
    auto *window = new QDialog(QApplication::activeWindow());
    m_window = window;
    window->setObjectName(QStringLiteral("brinvale.update-window"));
    // Closing deletes the dialog, and the QPointer then clears by itself.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(text("Software Update"));
    auto *layout = new QVBoxLayout(window);
    auto *title = new QLabel(headline);
    title->setObjectName(QStringLiteral("brinvale.update-headline"));
    // The headline can hold a version taken from the feed, so it is plain text as well.
    title->setTextFormat(Qt::PlainText);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);
    auto *message = new QLabel(body);
    message->setObjectName(QStringLiteral("brinvale.update-message"));
    // Versions and server messages come from outside: never read as markup.
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(message);
    // Left empty here: each show method adds its own buttons and finds this box with findChild,
    // which works because the dialog holds only this one box.
    auto *buttons = new QDialogButtonBox;
    buttons->setObjectName(QStringLiteral("brinvale.update-buttons"));
    // Any reject-role button rejects and any accept-role button accepts, so OK, Later and Download
    // all close the window.
    QObject::connect(buttons, &QDialogButtonBox::rejected, window, &QDialog::reject);
    QObject::connect(buttons, &QDialogButtonBox::accepted, window, &QDialog::accept);
    layout->addWidget(buttons);
    return window;
}

void FeedUpdateWindows::showUpToDate(const QString &currentVersion)
{
    QDialog *window =
        present(text("You’re up to date."),
                format("Brinvale %@ is the newest version available.", {currentVersion}));
    auto *buttons = window->findChild<QDialogButtonBox *>();
    addButton(buttons, text("OK"), QDialogButtonBox::AcceptRole, "brinvale.update-close");
    // open() shows the dialog window-modally and returns at once.
    window->open();
}

void FeedUpdateWindows::showUpdateFound(const AppcastItem &item, const QString &currentVersion,
                                        std::function<void()> download)
{
    // The %@ places are filled in order: for an item versioned 2.4 and a current 2.3, the body
    // names 2.4 first and 2.3 second.
    QDialog *window =
        present(format("Version %@ is available.", {item.displayVersion}),
                format("Brinvale %@ can be downloaded; you have %@. The download is saved in "
                       "your download folder and shown in the file manager once its signature "
                       "is checked; install it the way you installed this version.",
                       {item.displayVersion, currentVersion}));
    auto *buttons = window->findChild<QDialogButtonBox *>();
    // There is no download button for an address the updater will not open; the user still gets
    // Later.
    if (FeedUpdater::isOpenable(item.downloadURL)) {
        QPushButton *get = addButton(buttons, text("Download"), QDialogButtonBox::AcceptRole,
                                     "brinvale.update-download");
        get->setDefault(true);
        // As an accept-role button, Download both starts the download and closes the window.
        QObject::connect(get, &QPushButton::clicked, window, [download] { download(); });
    }
    if (FeedUpdater::isOpenable(item.releaseNotesLink)) {
        // Opening the notes leaves the window up, so the user can still download.
        QPushButton *notes = addButton(buttons, text("Release Notes"), QDialogButtonBox::ActionRole,
                                       "brinvale.update-release-notes");
        // The link and the opener are copied into the handler, so the handler does not reach back
        // into this object.
        const QUrl link = item.releaseNotesLink;
        const UrlOpener openUrl = m_openUrl;
        QObject::connect(notes, &QPushButton::clicked, window, [openUrl, link] { openUrl(link); });
    }
    addButton(buttons, text("Later"), QDialogButtonBox::RejectRole, "brinvale.update-close");
    window->open();
}

void FeedUpdateWindows::showFailure(FeedUpdateFailure failure, const QString &detail)
{
    // A non-empty detail goes under the failure's sentence after a blank line; an empty detail
    // adds nothing.
    QString body = failureText(failure);
    if (!detail.isEmpty())
        body += QStringLiteral("\n\n") + detail;
    QDialog *window = present(text("Update Error"), body);
    auto *buttons = window->findChild<QDialogButtonBox *>();
    addButton(buttons, text("OK"), QDialogButtonBox::AcceptRole, "brinvale.update-close");
    window->open();
}
