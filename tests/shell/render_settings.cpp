// Renders the settings window, the storage management sheet, the privacy
// disclosure and the privacy policy to <folder>/<name>.png, for looking at
// their layout: render_settings <folder> [light|dark] [english|simplifiedChinese]
// The storage sheet lists sessions made up in a temporary home folder.
#include "common/TessaroStyle.h"
#include "common/TessaroTheme.h"
#include "platform/SettingsStore.h"
#include "shell/AnalysisStorageManagementView.h"
#include "shell/PrivacyDisclosureView.h"
#include "shell/PrivacyPolicyView.h"
#include "shell/SettingsWindow.h"
#include "storage/AnalysisStorageManagementStore.h"
#include "support/TestFiles.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QToolButton>

namespace {

// Set once in main() before any save; every PNG is written here.
QString outputFolder;

// Runs five passes without waiting, so posted layout and paint events are handled before a grab.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

// The file is the name plus ".png" in outputFolder, so "policy" becomes policy.png.
void save(QWidget *widget, const QString &name)
{
    settle();
    widget->grab().save(QDir(outputFolder).filePath(name + QStringLiteral(".png")));
}

// The available area of the window's screen with the window drawn where it
// lies, its frame black: whether it fits the screen it opened on (run under
// "offscreen:configfile=<file>" for a screen of another size).
void saveOnScreen(QWidget *window, const QString &name)
{
    settle();
    const QRect available = window->screen()->availableGeometry();
    // The image has the size of the available area; the slate-grey fill stands for the empty
    // screen.
    QImage screen(available.size(), QImage::Format_RGB32);
    screen.fill(QColor(96, 104, 120));
    QPainter painter(&screen);
    // Both geometries are in global coordinates, so subtracting the area's top-left places them
    // inside the image, and anything outside the area is clipped. The black frame shows only where
    // the frame is larger than the client area drawn over it.
    painter.fillRect(window->frameGeometry().translated(-available.topLeft()), Qt::black);
    painter.drawImage(window->geometry().topLeft() - available.topLeft(), window->grab().toImage());
    painter.end();
    screen.save(QDir(outputFolder).filePath(name + QStringLiteral(".png")));
}

// Takes the first scroll area found; a fraction of 0.55 with a maximum of 1000 gives 550,
// truncated toward zero.
void scrollSettings(SettingsWindow *window, double fraction)
{
    QScrollBar *bar = window->findChild<QScrollArea *>()->verticalScrollBar();
    bar->setValue(int(bar->maximum() * fraction));
}

AnalysisStorageManagementView *storageSheet(QWidget *parent, const AnalysisStorageResolver &roots,
                                            const std::optional<QString> &protectedAnalysis,
                                            bool holdWork = false)
{
    AnalysisStorageManagementStore::Environment environment;
    // Tells the store which analysis is currently open; nullopt means none is.
    environment.protectedAnalysisURL = [protectedAnalysis] {
        return protectedAnalysis;
    };
    // Work runs at once on the calling thread, so sizes are ready when the sheet opens. With
    // holdWork the work is dropped and never runs, which keeps the sheet calculating.
    environment.runInBackground = [holdWork](std::function<void()> work) {
        if (!holdWork)
            work();
    };
    auto *store = new AnalysisStorageManagementStore(AnalysisStorageManager(roots), environment);
    auto *sheet = new AnalysisStorageManagementView(store, parent);
    // close() deletes the sheet, so each pointer is not used after its own close().
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    return sheet;
}

// Settles first so a dialog that was just requested is on screen, then returns the first visible
// box with that object name, or nullptr when none is visible.
QMessageBox *openBox(QWidget *parent, const char *name)
{
    settle();
    for (auto *box : parent->findChildren<QMessageBox *>(QString::fromLatin1(name))) {
        if (box->isVisible())
            return box;
    }
    return nullptr;
}

} // namespace

int main(int argc, char *argv[])
{
    QTemporaryDir home;
    // Set before QApplication is created, so anything that later resolves the home folder sees the
    // temporary one, and the storage roots below sit inside it.
    qputenv("HOME", QFile::encodeName(home.path()));
    QApplication app(argc, argv);
    QApplication::setStyle(new TessaroStyle);
    outputFolder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    // Only the exact word "light" selects the light scheme; anything else, or no argument, gives
    // dark.
    const bool light = argc > 2 && QByteArray(argv[2]) == "light";
    const QString language = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral("english");
    QApplication::setPalette(TessaroTheme::palette(light ? ColorScheme::light : ColorScheme::dark));
    SettingsStore::ScopedOverride settings(home.filePath(QStringLiteral("settings.ini")));
    SettingsStore::open()->setValue(QStringLiteral("appLanguage"), language);
    // Any language other than simplifiedChinese gets the English locale.
    QLocale::setDefault(language == QLatin1String("simplifiedChinese")
                            ? QLocale(QStringLiteral("zh-Hans"))
                            : QLocale(QLocale::English));

    SettingsWindow *window = SettingsWindow::showShared();
    save(window, QStringLiteral("settings-general"));
    saveOnScreen(window, QStringLiteral("settings-on-screen"));
    scrollSettings(window, 0.55);
    save(window, QStringLiteral("settings-privacy"));
    auto *preset =
        window->findChild<QComboBox *>(QStringLiteral("brinvale.settings-shortcut-preset"));
    for (const QString &profile :
         {QStringLiteral("lightroomClassic"), QStringLiteral("photoMechanic")}) {
        // findData gives -1 for a profile the combo box does not hold.
        const int index = preset->findData(profile);
        preset->setCurrentIndex(index);
        // QComboBox sends activated() only for user choices, not for setCurrentIndex(), so it is
        // emitted here by hand.
        Q_EMIT preset->activated(index);
        scrollSettings(window, 1.0);
        save(window, QStringLiteral("settings-shortcuts-") + profile);
    }

    // Sessions in the temporary home: one open, one ordinary, one whose analysis is gone
    // (only a cache), one without any cache.
    const AnalysisStorageResolver roots(home.filePath(QStringLiteral(".local/share")),
                                        home.filePath(QStringLiteral(".cache")));
    // Writes analysis.json only when a source is given, thumbs.bin of dataKB × 1000 bytes under
    // the application-support root, and e.bin under the caches root. For example, 48000 gives
    // 48,000,000 bytes, and a zero or empty argument writes nothing for that part.
    const auto session = [&](const QString &id, const QString &source, int dataKB, int cacheKB) {
        const QString data = roots.applicationSupportRoot() + QLatin1Char('/') + id;
        if (!source.isEmpty())
            writeTestFile(data + QStringLiteral("/analysis.json"),
                          QStringLiteral("{\"sourceRoot\": \"%1\"}").arg(source).toUtf8());
        if (dataKB)
            writeTestFile(data + QStringLiteral("/thumbs.bin"), QByteArray(dataKB * 1000, 't'));
        if (cacheKB)
            writeTestFile(roots.cachesRoot() + QLatin1Char('/') + id + QStringLiteral("/e.bin"),
                          QByteArray(cacheKB * 1000, 'e'));
    };

    QWidget parent;
    parent.resize(900, 700);
    parent.show();
    // Opened before any session is written, so it shows the empty list.
    AnalysisStorageManagementView *empty = storageSheet(&parent, roots, std::nullopt);
    empty->open();
    save(empty, QStringLiteral("storage-empty"));
    empty->close();

    session(QStringLiteral("Wedding-3f2a9c01b7de"),
            home.filePath(QStringLiteral("Pictures/Wedding")), 48000, 210000);
    session(QStringLiteral("Iceland-0b1c2d3e4f50"),
            QStringLiteral("/mnt/archive/2025/Road trip with a rather long folder name/Iceland"),
            12500, 0);
    // With no source and no data, only a cache folder exists for this id.
    session(QStringLiteral("Studio-77aa88bb99cc"), QString(), 0, 5400);
    // The first session's analysis.json, which the sheet is told is the open analysis.
    const QString open =
        roots.applicationSupportRoot() + QStringLiteral("/Wedding-3f2a9c01b7de/analysis.json");
    AnalysisStorageManagementView *listed = storageSheet(&parent, roots, open);
    listed->open();
    save(listed, QStringLiteral("storage-sessions"));

    // Rows and their buttons are found by object name, and the row's name ends in the session id.
    listed->findChild<QWidget *>(QStringLiteral("brinvale.storage-row-Iceland-0b1c2d3e4f50"))
        ->findChild<QToolButton *>(QStringLiteral("brinvale.storage-row-delete"))
        ->click();
    QMessageBox *confirm = openBox(&parent, "brinvale.storage-delete-dialog");
    save(confirm, QStringLiteral("storage-confirm-delete"));
    // Cancelling leaves the Iceland session listed.
    confirm->findChild<QPushButton *>(QStringLiteral("brinvale.storage-delete-cancel"))->click();
    listed->findChild<QPushButton *>(QStringLiteral("brinvale.storage-clear-cache"))->click();
    QMessageBox *clear = openBox(&parent, "brinvale.storage-clear-cache-dialog");
    save(clear, QStringLiteral("storage-confirm-clear"));
    // reject() closes the clear-cache dialog without clearing anything.
    clear->reject();
    // Deleting the session that is reported as open precedes the error alert captured next.
    listed->store()->deleteSession(QStringLiteral("Wedding-3f2a9c01b7de"));
    QMessageBox *alert = openBox(&parent, "brinvale.storage-error-alert");
    save(alert, QStringLiteral("storage-error"));
    alert->accept();
    listed->close();

    // holdWork drops the background work, so the sheet is captured while its sizes are still being
    // calculated.
    AnalysisStorageManagementView *working = storageSheet(&parent, roots, std::nullopt, true);
    working->open();
    save(working, QStringLiteral("storage-calculating"));
    working->close();

    // The disclosure's callback does nothing.
    PrivacyDisclosureView disclosure([] {}, &parent);
    disclosure.open();
    save(&disclosure, QStringLiteral("disclosure"));
    PrivacyPolicyView policy(&parent);
    policy.open();
    save(&policy, QStringLiteral("policy"));
    // The rest of the policy, a sheet's height at a time.
    QScrollBar *policyBar = policy.findChild<QScrollArea *>()->verticalScrollBar();
    // page starts at 1 and the file is named page + 1, so the first capture stays "policy" and the
    // rest are policy-2, policy-3 and so on. The loop ends once the bar reaches its maximum and
    // does not run at all when everything fits.
    for (int page = 1; policyBar->value() < policyBar->maximum(); ++page) {
        policyBar->setValue(policyBar->value() + policyBar->pageStep());
        save(&policy, QStringLiteral("policy-%1").arg(page + 1));
    }
    return 0;
}
