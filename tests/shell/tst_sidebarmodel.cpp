/*
 * Tests SidebarModel, which turns a SidebarContent into a flat list of rows: section headers, the
 * source folder, the photo counts, the smart collections and one row per analysis group. Each test
 * builds content from the SidebarFixtures helpers, passes it to setContent and checks rows(),
 * rowIDs() or a role read through index() and indexOfGroup(). Signal spies tell apart updates made
 * in place (dataChanged on the affected rows only) from rebuilds (modelReset and rowIDsChanged),
 * and a model built afresh from the same content serves as the reference. Language and locale are
 * reset before each test, because the texts and number formats depend on both.
 */
#include "SidebarFixtures.h"
#include "platform/SettingsStore.h"
#include "shell/SidebarModel.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace SidebarFixtures;

namespace {

// Turns a row kind into the short word used in describe(), so the expected lists stay readable.
QString kindName(SidebarRow::Kind kind)
{
    switch (kind) {
    case SidebarRow::Kind::sectionHeader:
        return QStringLiteral("header");
    case SidebarRow::Kind::folder:
        return QStringLiteral("folder");
    case SidebarRow::Kind::summary:
        return QStringLiteral("summary");
    case SidebarRow::Kind::summaryChild:
        return QStringLiteral("child");
    case SidebarRow::Kind::smartCollection:
        return QStringLiteral("collection");
    case SidebarRow::Kind::group:
        return QStringLiteral("group");
    }
    // Reached only for a value outside the listed kinds; it gives an empty first field rather than
    // failing.
    return QString();
}

// One line per row: kind|title|value or subtitle|symbol|id.
QStringList describe(const QList<SidebarRow> &rows)
{
    QStringList out;
    for (const SidebarRow &row : rows) {
        // Empty value, subtitle, symbol and group id fields are left out, so a header reduces to
        // "header|Title" and a summary child to "child|Title|count".
        QStringList parts{kindName(row.kind), row.title};
        if (!row.value.isEmpty())
            parts << row.value;
        if (!row.subtitle.isEmpty())
            parts << row.subtitle;
        if (!row.symbol.isEmpty())
            parts << row.symbol;
        if (!row.groupID.isEmpty())
            parts << row.groupID;
        out << parts.join(QLatin1Char('|'));
    }
    return out;
}

} // namespace

class TestSidebarModel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void emptyWorkspace();
    void loadedWorkspace();
    void groupSubtitle_data();
    void groupSubtitle();
    void countsUseTheLocalesGroupingSeparator_data();
    void countsUseTheLocalesGroupingSeparator();
    void onlyCollectionsAndGroupsCanBeSelected();
    void decisionsUpdateRowsInPlace();
    void rowsReadBeforeAChangeFollowIt();
    void changedContentReadsAsAFreshList_data();
    void changedContentReadsAsAFreshList();
    void newRowsResetTheList();
    void retranslateLooksTextsUpAgain();

private:
    // Declared before m_settings, so it is destroyed after it: the override on a file inside this
    // directory ends before the directory is removed.
    QTemporaryDir m_home;
    std::unique_ptr<SettingsStore::ScopedOverride> m_settings;
};

void TestSidebarModel::initTestCase()
{
    QVERIFY(m_home.isValid());
    // Points the settings store at a file in the temporary directory for the whole run, so setting
    // appLanguage never touches real settings.
    m_settings = std::make_unique<SettingsStore::ScopedOverride>(m_home.filePath("settings.ini"));
}

void TestSidebarModel::init()
{
    // Some tests switch the language or the default locale, so both are reset to English and en_US
    // before every test.
    SettingsStore::open()->setValue("appLanguage", "english");
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void TestSidebarModel::cleanup()
{
    QLocale::setDefault(QLocale::c());
}

void TestSidebarModel::emptyWorkspace()
{
    // With no collections and no groups, the Overview counts still read 0 and the Groups header
    // stays; no Selections section appears.
    SidebarContent content;
    content.sourceLabel = QStringLiteral("No session");
    SidebarModel model;
    model.setContent(content);
    QCOMPARE(describe(model.rows()), (QStringList{
                                         "header|Folder",
                                         "folder|No session|folder",
                                         "header|Overview",
                                         "summary|Total|0|photo.on.rectangle",
                                         "child|Grouped|0",
                                         "child|Ungrouped|0",
                                         "header|Groups",
                                     }));
    // Headers, the folder and the counts carry no id, so an empty workspace has no ids at all.
    QVERIFY(model.rowIDs().isEmpty());
}

void TestSidebarModel::loadedWorkspace()
{
    // group(id, photos, picks) builds a group with that many photos, of which the last argument
    // are picks, as the subtitles below show.
    AnalysisGroup raw = group(QStringLiteral("raw_preview"), 1);
    raw.photos[0].renderSource = PhotoRenderSource::unavailable();
    AnalysisGroup derived = group(QStringLiteral("group_0002"), 3, 2);
    derived.photos[0].renderSource = PhotoRenderSource::derivative(QStringLiteral("/cache/a.jpg"));
    SidebarContent content;
    content.sourceLabel = QStringLiteral("Wedding 2026");
    content.summary.totalPhotos = 5;
    content.summary.groupedCount = 4;
    content.summary.ungroupedCount = 1;
    content.smartCollections << collection(ReviewCollectionKind::picked, 2)
                             << collection(ReviewCollectionKind::rated, 0);
    // The groups stay in the order they were given: titles, symbols and subtitles come from each
    // id and its photo and pick counts, and nothing is sorted.
    content.groups << group(QStringLiteral("group_0001"), 1) << derived
                   << group(QStringLiteral("ungrouped"), 0) << raw
                   << group(QStringLiteral("all_photos"), 1);
    SidebarModel model;
    model.setContent(content);

    QCOMPARE(describe(model.rows()),
             (QStringList{
                 "header|Folder",
                 "folder|Wedding 2026|folder",
                 "header|Overview",
                 "summary|Total|5|photo.on.rectangle",
                 "child|Grouped|4",
                 "child|Ungrouped|1",
                 "header|Selections",
                 "collection|Picked|2|checkmark.circle.fill|review_collection_picked",
                 "collection|Rated|0|star.fill|review_collection_rated",
                 "header|Groups",
                 "group|Group 0001|1 photo|photo|group_0001",
                 "group|Group 0002|3 photos · 2 picks|photo|group_0002",
                 "group|Ungrouped|0 photos|tray|ungrouped",
                 "group|RAW Preview|1 photo|camera.aperture|raw_preview",
                 "group|All Photos|1 photo|photo.stack|all_photos",
             }));
    // Only collection and group rows have ids, listed in display order.
    QCOMPARE(model.rowIDs(),
             (QStringList{"review_collection_picked", "review_collection_rated", "group_0001",
                          "group_0002", "ungrouped", "raw_preview", "all_photos"}));

    // Thumbnails: the first photo's render path, none when it has nothing to draw.
    const auto thumbnail = [&](const QString &id) {
        // Reads a row's thumbnail path through indexOfGroup, which also finds collection rows by
        // id.
        return model.indexOfGroup(id).data(SidebarModel::ThumbnailPathRole).toString();
    };
    // The fixture gives each photo a path under /shoot/<group id>/; a derivative render source
    // replaces that path with the cached file.
    QCOMPARE(thumbnail("group_0001"), QStringLiteral("/shoot/group_0001/0.jpg"));
    QCOMPARE(thumbnail("group_0002"), QStringLiteral("/cache/a.jpg"));
    // An empty group and a first photo with an unavailable render source both give a null string,
    // not an empty path.
    QVERIFY(thumbnail("ungrouped").isNull());
    QVERIFY(thumbnail("raw_preview").isNull());
    // Row 1 is the folder row, the only one with this tooltip.
    QCOMPARE(model.index(1).data(Qt::ToolTipRole).toString(),
             QStringLiteral("Double-click to open in File Manager"));
}

void TestSidebarModel::groupSubtitle_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("photos");
    QTest::addColumn<int>("picked");
    QTest::addColumn<QString>("expected");
    QTest::newRow("one photo") << "english" << 1 << 0 << "1 photo";
    QTest::newRow("no photo") << "english" << 0 << 0 << "0 photos";
    QTest::newRow("several") << "english" << 12 << 0 << "12 photos";
    QTest::newRow("one pick") << "english" << 1 << 1 << "1 photo · 1 pick";
    QTest::newRow("several picks") << "english" << 7 << 3 << "7 photos · 3 picks";
    // The Chinese rows check that the subtitle is looked up in the language read from the settings
    // at the time the model is built.
    QTest::newRow("chinese") << "simplifiedChinese" << 7 << 3 << "7 张照片 · 已选 3 张";
    QTest::newRow("chinese, no pick") << "simplifiedChinese" << 1 << 0 << "1 张照片";
}

void TestSidebarModel::groupSubtitle()
{
    QFETCH(QString, language);
    QFETCH(int, photos);
    QFETCH(int, picked);
    QFETCH(QString, expected);
    // Set before the model exists, so the texts it builds already use this language.
    SettingsStore::open()->setValue("appLanguage", language);
    SidebarModel model;
    model.setContent(workspace({group(QStringLiteral("group_0001"), photos, picked)}));
    QCOMPARE(model.indexOfGroup("group_0001").data(SidebarModel::SubtitleRole).toString(),
             expected);
}

void TestSidebarModel::countsUseTheLocalesGroupingSeparator_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("expected");
    QTest::newRow("en_US") << QLocale(QLocale::English, QLocale::UnitedStates) << "1,204";
    QTest::newRow("de_DE") << QLocale(QLocale::German, QLocale::Germany) << "1.204";
}

void TestSidebarModel::countsUseTheLocalesGroupingSeparator()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, expected);
    // The default locale is read while formatting, so it must be set before setContent; cleanup
    // restores the C locale.
    QLocale::setDefault(locale);
    SidebarContent content = workspace({});
    content.summary.totalPhotos = 1204;
    content.smartCollections[0] = collection(ReviewCollectionKind::picked, 1204);
    SidebarModel model;
    model.setContent(content);
    // Row 3 is the Total summary: header, folder, header, summary. 1204 must show as 1,204 in
    // en_US and 1.204 in de_DE.
    QCOMPARE(model.index(3).data(SidebarModel::ValueRole).toString(), expected);
    QCOMPARE(
        model.indexOfGroup("review_collection_picked").data(SidebarModel::ValueRole).toString(),
        expected);
}

void TestSidebarModel::onlyCollectionsAndGroupsCanBeSelected()
{
    SidebarModel model;
    // Two groups plus the two collections that workspace() supplies give four selectable rows, the
    // same ones rowIDs() lists.
    model.setContent(workspace(numberedGroups(2)));
    QStringList selectable;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row);
        if (model.flags(index).testFlag(Qt::ItemIsSelectable))
            selectable << index.data(SidebarModel::GroupIDRole).toString();
    }
    QCOMPARE(selectable, model.rowIDs());
    QCOMPARE(selectable.size(), 4);
}

void TestSidebarModel::decisionsUpdateRowsInPlace()
{
    // A thousand groups make it clear whether a change touches one row or the whole list.
    SidebarContent content = workspace(numberedGroups(1000));
    SidebarModel model;
    model.setContent(content);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy ids(&model, &SidebarModel::rowIDsChanged);

    // A pick in group 500: its row and the Picked collection change, nothing else.
    content.groups[499].photos[0].decision = ReviewDecision{std::nullopt, true, false, false};
    ++content.smartCollections[0].photoCount;
    model.setContent(content);

    QCOMPARE(resets.count(), 0);
    QCOMPARE(ids.count(), 0);
    // Exactly two dataChanged signals, top row first: the Picked collection row (value 0 to 1),
    // then the group row.
    QCOMPARE(changes.count(), 2);
    QCOMPARE(changes.at(0).at(0).value<QModelIndex>().data(SidebarModel::ValueRole).toString(),
             QStringLiteral("1"));
    QCOMPARE(changes.at(1).at(0).value<QModelIndex>().data(SidebarModel::SubtitleRole).toString(),
             QStringLiteral("3 photos · 1 pick"));
}

void TestSidebarModel::rowsReadBeforeAChangeFollowIt()
{
    SidebarContent content = workspace(numberedGroups(1000));
    SidebarModel model;
    model.setContent(content);
    const auto subtitle = [&](const QString &id) {
        return model.indexOfGroup(id).data(SidebarModel::SubtitleRole).toString();
    };
    // Reads the row before the change, so the test also covers a row whose texts were already
    // built.
    QCOMPARE(subtitle("group_0500"), QStringLiteral("3 photos"));
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);

    // A pick in a group whose row was on screen, and one in a group never read.
    content.groups[499].photos[0].decision = ReviewDecision{std::nullopt, true, false, false};
    // groups[899] is group_0900, whose row has not been read; photoCount is left alone, so no
    // collection row changes.
    content.groups[899].photos[1].decision = ReviewDecision{std::nullopt, true, false, false};
    model.setContent(content);

    QCOMPARE(subtitle("group_0500"), QStringLiteral("3 photos · 1 pick"));
    QCOMPARE(subtitle("group_0900"), QStringLiteral("3 photos · 1 pick"));
    QList<int> rows;
    for (const QList<QVariant> &change : std::as_const(changes))
        rows << change.at(0).value<QModelIndex>().row();
    // One dataChanged per changed group, in row order, and none for other rows.
    QCOMPARE(rows, (QList<int>{model.indexOfGroup("group_0500").row(),
                               model.indexOfGroup("group_0900").row()}));
    // What was read before and after is what a list built afresh shows.
    SidebarModel fresh;
    fresh.setContent(content);
    // A model updated in place must equal one built from scratch.
    QCOMPARE(model.rows(), fresh.rows());
}

void TestSidebarModel::changedContentReadsAsAFreshList_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("resets");
    QTest::newRow("a pick in a group") << "pick" << false;
    QTest::newRow("a group emptied") << "empty" << false;
    QTest::newRow("the folder renamed") << "rename folder" << false;
    // Only a change of ids (group_0002 replaced by group_0009, same number of rows) resets; the
    // other changes are updates in place.
    QTest::newRow("a group with another id in its place") << "replace group" << true;
}

void TestSidebarModel::changedContentReadsAsAFreshList()
{
    QFETCH(QString, change);
    QFETCH(bool, resets);
    SidebarContent content = workspace(numberedGroups(4));
    SidebarModel model;
    model.setContent(content);
    QSignalSpy resetSpy(&model, &QAbstractItemModel::modelReset);

    if (change == "pick") {
        // groups[2] is group_0003.
        content.groups[2].photos[1].decision = ReviewDecision{std::nullopt, true, false, false};
        ++content.smartCollections[0].photoCount;
    } else if (change == "empty") {
        content.groups[0].photos.clear();
    } else if (change == "rename folder") {
        content.sourceLabel = QStringLiteral("Wedding 2027");
    } else {
        content.groups[1] = group(QStringLiteral("group_0009"), 3);
    }
    model.setContent(content);

    SidebarModel fresh;
    fresh.setContent(content);
    // describe() first gives a readable diff on failure; the full rows comparison then covers
    // fields describe() leaves out.
    QCOMPARE(describe(model.rows()), describe(fresh.rows()));
    QCOMPARE(model.rows(), fresh.rows());
    QCOMPARE(model.rowIDs(), fresh.rowIDs());
    QCOMPARE(resetSpy.count(), resets ? 1 : 0);
    // group_0003 keeps the same position as in the fresh model after every kind of change.
    QCOMPARE(model.indexOfGroup("group_0003").row(), fresh.indexOfGroup("group_0003").row());
}

void TestSidebarModel::newRowsResetTheList()
{
    SidebarContent content = workspace(numberedGroups(3));
    SidebarModel model;
    model.setContent(content);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy ids(&model, &SidebarModel::rowIDsChanged);

    // Adding a row changes the ids, so the model resets once and reports the new id list once.
    content.groups << group(QStringLiteral("group_0004"), 2);
    model.setContent(content);
    QCOMPARE(resets.count(), 1);
    QCOMPARE(ids.count(), 1);
    // The new group goes last, after the existing groups.
    QCOMPARE(model.indexOfGroup("group_0004").row(), model.rowCount() - 1);

    // The Selections section leaving changes the ids as well.
    content.smartCollections.clear();
    // Dropping the collections removes the Selections rows and their ids, so rowIDsChanged fires
    // again.
    model.setContent(content);
    QCOMPARE(ids.count(), 2);
    QVERIFY(!model.indexOfGroup("review_collection_picked").isValid());
}

void TestSidebarModel::retranslateLooksTextsUpAgain()
{
    SidebarModel model;
    model.setContent(workspace({group(QStringLiteral("group_0001"), 2, 1)}));
    SettingsStore::open()->setValue("appLanguage", "simplifiedChinese");
    // Changing the setting alone leaves the built texts as they are; row 0 is the Folder header.
    QCOMPARE(model.index(0).data().toString(), QStringLiteral("Folder")); // kept until asked

    // retranslate() rebuilds headers, subtitles and collection titles in the current language.
    model.retranslate();
    QCOMPARE(model.index(0).data().toString(), QStringLiteral("文件夹"));
    const QModelIndex row = model.indexOfGroup("group_0001");
    QCOMPARE(row.data(SidebarModel::SubtitleRole).toString(),
             QStringLiteral("2 张照片 · 已选 1 张"));
    QCOMPARE(model.indexOfGroup("review_collection_picked").data().toString(),
             QStringLiteral("已选"));
}

QTEST_MAIN(TestSidebarModel)
#include "tst_sidebarmodel.moc"
