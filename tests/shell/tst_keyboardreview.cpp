#include "analysis/AnalysisStorage.h"
#include "analysis/ReviewStateReader.h"
#include "platform/SettingsStore.h"
#include "shell/MainWindow.h"
#include "shell/MainWindowController.h"
#include "shell/StoreMainWindowWorkspace.h"
#include "support/StoreWindow.h"
#include "support/TestFiles.h"
#include "workspace/ReviewWorkspaceStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeySequence>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Three groups of a shoot kept with the photo folder: group_1 holds a1, a2,
// a3; group_2 b1, b2; group_3 c1. No photo has a decision yet.
struct Shoot
{
    QTemporaryDir root;
    QString photos = root.filePath(QStringLiteral("Shoot"));
    QString output =
        AnalysisStorageResolver().locations(photos, AnalysisStorageMode::portable).outputDirectory;
    QString stateFile = output + QStringLiteral("/review-state.json");

    QString photo(const QString &name) const { return photos + u'/' + name + u".jpg"; }

    bool write() const
    {
        const QList<QStringList> groups{
            {QStringLiteral("a1"), QStringLiteral("a2"), QStringLiteral("a3")},
            {QStringLiteral("b1"), QStringLiteral("b2")},
            {QStringLiteral("c1")}};
        QJsonArray groupRecords;
        for (const QStringList &names : groups) {
            QJsonArray records;
            for (const QString &name : names) {
                if (!writeTestFile(photo(name)))
                    return false;
                records.append(
                    QJsonObject{{"path", photo(name)}, {"filename", QString(name + u".jpg")}});
            }
            groupRecords.append(
                QJsonObject{{"id", QStringLiteral("group_%1").arg(groupRecords.size() + 1)},
                            {"photos", records}});
        }
        const QJsonObject analysis{
            {"summary",
             QJsonObject{{"total_photos", 6}, {"grouped_count", 6}, {"ungrouped_count", 0}}},
            {"groups", groupRecords},
            {"ungrouped", QJsonArray()},
            {"sourceRoot", photos},
            {"reviewStatePath", stateFile}};
        return writeTestFile(output + QStringLiteral("/analysis.json"),
                             QJsonDocument(analysis).toJson());
    }
};

// What one photo's decision comes to: its rating and whether it is picked.
struct Outcome
{
    std::optional<qint64> rating;
    bool pick = false;
    bool operator==(const Outcome &) const = default;
};

Outcome outcomeOf(const std::optional<ReviewDecision> &decision)
{
    return decision ? Outcome{decision->rating, decision->pick} : Outcome{};
}

QString describe(const Outcome &outcome)
{
    return QStringLiteral("rating %1, %2")
        .arg(outcome.rating ? QString::number(*outcome.rating) : QStringLiteral("none"),
             outcome.pick ? QStringLiteral("picked") : QStringLiteral("not picked"));
}

// Empty when the store's current photo is `photo` with `expected` as its
// decision and the review-state file on disk holds the same; else what differs.
QString mismatch(const ReviewWorkspaceStore &store, const Shoot &shoot, const QString &photo,
                 const Outcome &expected)
{
    const std::optional<AnalysisPhoto> current = store.currentPhoto();
    if (!current || current->path != shoot.photo(photo))
        return QStringLiteral("current photo is %1, not %2")
            .arg(current ? current->filename : QStringLiteral("none"), photo);
    if (outcomeOf(current->decision) != expected)
        return QStringLiteral("in memory: %1, expected %2")
            .arg(describe(outcomeOf(current->decision)), describe(expected));
    const Result<QHash<QString, ReviewDecision>> saved =
        ReviewStateReader::loadDecisions(shoot.stateFile);
    if (!saved)
        return QStringLiteral("review state unreadable: ") + saved.error()->localizedDescription();
    const std::optional<ReviewDecision> onDisk =
        saved.value().contains(current->path) ? std::optional(saved.value().value(current->path))
                                              : std::nullopt;
    if (outcomeOf(onDisk) != expected)
        return QStringLiteral("on disk: %1, expected %2")
            .arg(describe(outcomeOf(onDisk)), describe(expected));
    return {};
}

} // namespace

// A real window over the real workspace store, reviewed with keys alone: every
// key goes to the window's QWindow, and after every key both the store and the
// review-state file on disk are checked.
class KeyboardReviewTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void reviewWithKeysAlone_data();
    void reviewWithKeysAlone();
};

void KeyboardReviewTest::reviewWithKeysAlone_data()
{
    QTest::addColumn<QString>("preset"); // the "reviewShortcutProfile" setting
    QTest::addColumn<QKeySequence>("nextPhoto");
    QTest::addColumn<QKeySequence>("previousPhoto");
    QTest::addColumn<QKeySequence>("nextGroup");
    QTest::addColumn<QKeySequence>("rate");
    QTest::addColumn<int>("rating");
    QTest::addColumn<QKeySequence>("clearRating");
    QTest::addColumn<QKeySequence>("pick");
    QTest::addColumn<QKeySequence>("otherPresetPick"); // does nothing in this preset
    QTest::addColumn<QKeySequence>("undo");
    QTest::addColumn<QKeySequence>("redo");

    const QKeySequence right(Qt::Key_Right), left(Qt::Key_Left), down(Qt::Key_Down);
    const QKeySequence zero(Qt::Key_0), undo(Qt::CTRL | Qt::Key_Z),
        redo(Qt::SHIFT | Qt::CTRL | Qt::Key_Z);
    QTest::newRow("tessaro") << "tessaro" << right << left << down << QKeySequence(Qt::Key_3) << 3
                             << zero << QKeySequence(Qt::Key_Space) << QKeySequence(Qt::Key_T)
                             << undo << redo;
    // Keypad digits rate like the main ones.
    QTest::newRow("lightroomClassic")
        << "lightroomClassic" << right << left << down
        << QKeySequence(Qt::KeypadModifier | Qt::Key_4) << 4
        << QKeySequence(Qt::KeypadModifier | Qt::Key_0) << QKeySequence(Qt::Key_P)
        << QKeySequence(Qt::Key_Space) << undo << redo;
    QTest::newRow("photoMechanic")
        << "photoMechanic" << right << left << down << QKeySequence(Qt::Key_5) << 5 << zero
        << QKeySequence(Qt::Key_T) << QKeySequence(Qt::Key_Space) << undo << redo;
}

void KeyboardReviewTest::reviewWithKeysAlone()
{
    QFETCH(QString, preset);
    QFETCH(QKeySequence, nextPhoto);
    QFETCH(QKeySequence, previousPhoto);
    QFETCH(QKeySequence, nextGroup);
    QFETCH(QKeySequence, rate);
    QFETCH(int, rating);
    QFETCH(QKeySequence, clearRating);
    QFETCH(QKeySequence, pick);
    QFETCH(QKeySequence, otherPresetPick);
    QFETCH(QKeySequence, undo);
    QFETCH(QKeySequence, redo);

    Shoot shoot;
    QVERIFY(shoot.write());
    SettingsStore::ScopedOverride settings(shoot.root.filePath(QStringLiteral("settings.ini")));
    SettingsStore::open()->setValue(QStringLiteral("appLanguage"), QStringLiteral("english"));
    SettingsStore::open()->setValue(QStringLiteral("reviewShortcutProfile"), preset);

    StoreWindow shown(
        std::make_unique<StoreMainWindowWorkspace>(shoot.root.filePath(QStringLiteral("app"))));
    MainWindow *window = shown.window();
    const ReviewWorkspaceStore &store = shown.store();
    QVERIFY(QTest::qWaitForWindowExposed(window));

    // Opened as "Open Existing" opens it: the folder, then the analysis kept with it.
    window->controller()->dropDirectory(shoot.photos);
    QTRY_VERIFY(window->storageChoiceSheet());
    window->controller()->openExisting(AnalysisStorageMode::portable, false);
    // The analysis is read off the main thread.
    QTRY_COMPARE(store.state().kind(), WorkspaceState::Kind::ready);
    QTRY_VERIFY(!window->storageChoiceSheet());
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    QCOMPARE(store.currentPhoto()->path, shoot.photo(QStringLiteral("a1")));

    const Outcome none;
    const Outcome rated{rating, false};
    const Outcome ratedAndPicked{rating, true};
    const Outcome pickedOnly{std::nullopt, true};
    const struct
    {
        const char *step;
        QKeySequence keys;
        const char *photo;
        Outcome outcome;
    } steps[] = {
        {"next photo", nextPhoto, "a2", none},
        {"previous photo", previousPhoto, "a1", none},
        {"next photo again", nextPhoto, "a2", none},
        {"rate", rate, "a2", rated},
        {"pick", pick, "a2", ratedAndPicked},
        {"another preset's pick key", otherPresetPick, "a2", ratedAndPicked},
        {"clear rating", clearRating, "a2", pickedOnly},
        {"undo the clear", undo, "a2", ratedAndPicked},
        {"undo the pick", undo, "a2", rated},
        {"redo the pick", redo, "a2", ratedAndPicked},
        {"next group", nextGroup, "b1", none},
        {"rate in the next group", rate, "b1", rated},
        {"undo that rating", undo, "b1", none},
        {"redo that rating", redo, "b1", rated},
    };
    const char *shownPhoto = "a1";
    Outcome shownOutcome = none;
    for (const auto &step : steps) {
        QSignalSpy windowToldOfChange(window->workspace(), &MainWindowWorkspace::changed);
        QTest::keySequence(window->windowHandle(), step.keys);
        // The decision is written off the window's thread; the window shows it once written.
        QTRY_VERIFY(!store.isSavingDecisions());
        const QString difference =
            mismatch(store, shoot, QString::fromLatin1(step.photo), step.outcome);
        QVERIFY2(difference.isEmpty(),
                 qPrintable(QString::fromLatin1(step.step) + u": " + difference));
        // One refresh of the whole window per key that changed something (in a
        // large session each one costs milliseconds), none for a key that did not.
        const bool changes = qstrcmp(step.photo, shownPhoto) != 0 || step.outcome != shownOutcome;
        QVERIFY2(windowToldOfChange.count() == (changes ? 1 : 0),
                 qPrintable(QStringLiteral("%1: the window was told of %2 changes")
                                .arg(QString::fromLatin1(step.step))
                                .arg(windowToldOfChange.count())));
        shownPhoto = step.photo;
        shownOutcome = step.outcome;
    }
    // The first group's decision stayed on disk through the later ones.
    const Result<QHash<QString, ReviewDecision>> saved =
        ReviewStateReader::loadDecisions(shoot.stateFile);
    QVERIFY(saved);
    QCOMPARE(outcomeOf(saved.value().value(shoot.photo(QStringLiteral("a2")))), ratedAndPicked);

    window->close();
    QTRY_VERIFY(!shown.window());
}

QTEST_MAIN(KeyboardReviewTest)
#include "tst_keyboardreview.moc"
