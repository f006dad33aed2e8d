/*
 * Drives the history, disks and formats windows by filling their widgets and calling their click
 * handlers directly, then checks widgets, messages and stored data. The fixture tests start from a
 * new catalogue with two disks and three files, and read results back through the separate sqlite3
 * program, so they see what reached the database file. The formats test needs no catalogue and
 * compares a template list with a tree model instead. Questions to the user are answered by
 * lambdas or by the messenger's Answer, which has to be set before the click that asks.
 */
#include "browse/collection_model.h"
#include "browse/formats_window.h"
#include "cataloguing/disks_window.h"
#include "cataloguing/history.h"
#include "cataloguing/history_window.h"
#include "cataloguing/session.h"
#include "cataloguing/wait_window.h"
#include "config/language.h"
#include "mainwindow/window_fixture.h"
#include "store/catalogue.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTreeView>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Disk 1 has number 0 and two files, disk 2 is an audio CD with number 7 and one file; the tests
// rely on these values. The disks window exists only after createDisks, so the history tests do
// without it.
class UpkeepWindowTest : public ::testing::Test {
protected:
    // The English texts are loaded before a test builds its window, because the tests compare
    // captions and messages word for word.
    void SetUp() override {
        PrepareProgramFolder();
        Language().LoadFile(QStringLiteral(CORVALIS_BUILD_PROGRAM_DIR "/English.lng"));
        // A failure here leaves SetUp at once, and the test body is then not run.
        ASSERT_EQ(cat.OpenCatalogue(NewTempDir() + QStringLiteral("/upkeep.qvr")),
                  TCatalogueResult::Ok);
        exec("insert into drives (code, type, id, label, disk, description, DateChange, "
             "available, number) values (1, 3, 11, 'Music', '/media/music/', 'The disk cannot "
             "be removed', '45000', 1, 0)");
        // For the audio CD the titles are in description while label holds a general name; the
        // change label test depends on this difference.
        exec("insert into drives (code, type, id, label, disk, description, DateChange, "
             "available, number) values (2, 10, 12, 'Audio CD', '/media/cdrom/', 'Nina / Blue', "
             "'45000', 1, 7)");
        exec("insert into files (code, drive, name, dir) values (1, 1, 'a.mp3', '/')");
        exec("insert into files (code, drive, name, dir) values (2, 1, 'b.mp3', '/')");
        exec("insert into files (code, drive, name, dir) values (3, 2, 'Track01.cda', '/')");
        main.resize(500, 400);
        main.show();
    }
    // A negative result fails the test and prints the statement. ASSERT leaves only this helper,
    // so the caller still goes on to its next line.
    void exec(const char* sql) { ASSERT_GE(cat.Query.ExecSQL(QString::fromUtf8(sql)), 0) << sql; }
    // Runs a statement in another process, which sees only committed data. Columns come back
    // joined by '|' and rows by line breaks, with outer white space trimmed. If the tool cannot
    // start, the result is an empty string and the comparison in the test fails.
    QString sql(const char* statement) const {
        QProcess p;
        p.start(QStringLiteral("sqlite3"),
                {QStringLiteral("-batch"), cat.DatabasePath, QString::fromUtf8(statement)});
        p.waitForFinished(30000);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
    // Builds in order of dependence: the session takes the wait window, and the disks window takes
    // parts of the session. Rows that the window should know from the start must be inserted
    // before this call.
    void createDisks() {
        wait = std::make_unique<TfmWait>(&main);
        session = std::make_unique<TCatalogueSession>(
            cat, *wait,
            TSessionSetup{TestDataPath(QStringLiteral("platform/machines/workstation")), {}, {}});
        fm = std::make_unique<TfmDisks>(session->Disks, session->Scanner(), *wait, wait.get(),
                                        &main);
        fm->CurrentOptions = [] { return TDiskOptions(); };
        Part<QComboBox>(*fm, "cbMode")->setCurrentIndex(1);
    }
    // Looks the row up by drive code, since positions can shift when the list changes; call it
    // again after an operation instead of keeping its result. It returns -1 for a code that is not
    // listed, which the removal test uses as its proof.
    int rowOfCode(int code) const {
        for (int i = 0; i < Part<TDiskListModel>(*fm, "model")->Rows().size(); ++i)
            if (Part<TDiskListModel>(*fm, "model")->Rows().at(i).Code == code)
                return i;
        return -1;
    }

    TCatalogue cat;
    QMainWindow main;
    TRecordingMessenger messenger;
    // Members are destroyed in reverse order: the disks window goes first, then the session and
    // the wait window it refers to, and only later main and cat. Moving these pointers above main
    // or cat would break that.
    std::unique_ptr<TfmWait> wait;
    std::unique_ptr<TCatalogueSession> session;
    std::unique_ptr<TfmDisks> fm;
};

} // namespace

TEST_F(UpkeepWindowTest, HistoryDialogAddsSavesAndClosesAfterSave) {
    TfmHistory h(cat, &main);
    bool option = true;
    // Both lambdas share option by reference, so a value written by the dialog can be checked at
    // the end.
    h.ReadShowOption = [&] { return option; };
    h.WriteShowOption = [&](bool on) { option = on; };
    int asked = 0;
    h.AskDate = [&](const QDateTime& preset) {
        ++asked;
        return preset; // Esc in the calendar: dated now
    };
    h.AskName = [](const QString&, const QString& prompt) -> std::optional<QString> {
        EXPECT_EQ(prompt, QStringLiteral("Name of the location:"));
        return QStringLiteral("Attic box");
    };
    h.PreselectedDisk = 1;
    h.CloseAfterSave = true;
    h.show();
    ASSERT_EQ(Part<QComboBox>(h, "cbDisk")->count(), 2);
    // The list is not in code order: /media/cdrom/ has code 2 and still comes first.
    EXPECT_EQ(Part<QComboBox>(h, "cbDisk")->itemText(0),
              QStringLiteral("/media/cdrom/ (Audio CD)"));
    EXPECT_EQ(Part<QComboBox>(h, "cbDisk")->currentText(), QStringLiteral("/media/music/ (Music)"));
    EXPECT_EQ(Part<QSpinBox>(h, "edDiskNumber")->value(), 1); // number 0: the code is shown
    EXPECT_TRUE(Part<QCheckBox>(h, "cbShowDialog")->isChecked());
    EXPECT_EQ(Part<QComboBox>(h, "cbDate")->count(), 0);

    // Save without a date: the error, then a date is asked and an entry added; still open.
    Part<QSpinBox>(h, "edDiskNumber")->setValue(42);
    h.btnSaveClick();
    EXPECT_EQ(messenger.Messages, QStringList{"Please enter a correct date"});
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(h.isVisible());
    ASSERT_EQ(Part<QComboBox>(h, "cbDate")->count(), 1);
    // The number is stored although the save found no date, because it belongs to the drive and
    // not to a history entry.
    EXPECT_EQ(sql("select number from drives where code=1"), QStringLiteral("42"));

    // The location just added is the one selected, so the save stores it.
    h.btnAddLocationClick();
    ASSERT_EQ(Part<QComboBox>(h, "cbLocation")->count(), 1);
    EXPECT_EQ(Part<QComboBox>(h, "cbLocation")->currentText(), QStringLiteral("Attic box"));
    // The apostrophe would end a plain SQL string literal, so the text also checks that the
    // description is stored unchanged.
    Part<QPlainTextEdit>(h, "memoDescription")
        ->setPlainText(QStringLiteral("lent to Ann's brother"));
    Part<QCheckBox>(h, "cbShowDialog")->setChecked(false);
    Screenshot(&h, QStringLiteral("history"));
    h.btnSaveClick();
    EXPECT_FALSE(h.isVisible());
    EXPECT_FALSE(option);
    // The join yields a row only if the entry holds the code of the new location.
    EXPECT_EQ(sql("select h.drive, h.description, l.name from history h join locations l on "
                  "l.code=h.location"),
              QStringLiteral("1|lent to Ann's brother|Attic box"));

    // Reopened on the other disk, the entry belongs to the first one only.
    h.PreselectedDisk = 2;
    h.show();
    // PreselectedDisk is a drive code, not a list index: 2 picks the CD at index 0, whose own
    // number 7 is shown because it is not zero.
    EXPECT_EQ(Part<QSpinBox>(h, "edDiskNumber")->value(), 7);
    EXPECT_EQ(Part<QComboBox>(h, "cbDate")->count(), 0);
    Part<QComboBox>(h, "cbDisk")->setCurrentIndex(1);
    // The handler is called by hand, so the test does not depend on which signal a change of index
    // from code sends.
    h.DiskChange();
    ASSERT_EQ(Part<QComboBox>(h, "cbDate")->count(), 1);
    EXPECT_EQ(Part<QPlainTextEdit>(h, "memoDescription")->toPlainText(),
              QStringLiteral("lent to Ann's brother"));
    EXPECT_EQ(Part<QComboBox>(h, "cbLocation")->currentText(), QStringLiteral("Attic box"));
    // Deleting the location asks first; the entry keeps its code.
    messenger.Answer = TMsgResult::Yes;
    h.btnDeleteLocationClick();
    EXPECT_EQ(Part<QComboBox>(h, "cbLocation")->count(), 0);
    EXPECT_EQ(sql("select count(*) from history where location>0"), QStringLiteral("1"));
    // Answer is still Yes, should this button ask as well.
    h.btnDeleteDateClick();
    EXPECT_EQ(Part<QComboBox>(h, "cbDate")->count(), 0);
    h.close();
}

TEST_F(UpkeepWindowTest, HistorySaveNeverWritesTheShownDateBack) {
    // The three entries cover a full date with time, a short date with the month first, and text
    // that is no date.
    exec("insert into history values (1, 1, '2023-03-07 10:00:00', '', -1)");
    exec("insert into history values (2, 1, '3/9/23', '', -1)"); // as an older build stored it
    exec("insert into history values (3, 1, 'after Easter', '', -1)");
    // Keeps the default locale for the end of the test. The checks below are EXPECTs, because a
    // failed ASSERT would return early and leave the German locale to later tests.
    const QLocale saved;
    QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
    TfmHistory h(cat, &main);
    h.ReadShowOption = [] { return true; };
    h.WriteShowOption = [](bool) {};
    h.PreselectedDisk = 1;
    // The window has to stay open for six saves, three entries in each of two rounds.
    h.CloseAfterSave = false;
    h.show();
    QStringList shown;
    for (int i = 0; i < Part<QComboBox>(h, "cbDate")->count(); ++i)
        shown << Part<QComboBox>(h, "cbDate")->itemText(i);
    // Shown dates differ from stored ones: '3/9/23' is read as 9 March and appears as 09.03.23,
    // while the text without a date appears as it is.
    EXPECT_EQ(shown, (QStringList{"after Easter", "09.03.23", "07.03.23 10:00"}));
    // The second round starts from what the first one stored. Had a save written 09.03.23 back,
    // reading it month first would now give 3 September.
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < Part<QComboBox>(h, "cbDate")->count(); ++i) {
            Part<QComboBox>(h, "cbDate")->setCurrentIndex(i);
            h.DateChange();
            Part<QPlainTextEdit>(h, "memoDescription")
                ->setPlainText(QStringLiteral("saved %1").arg(round));
            h.btnSaveClick();
        }
    }
    // The description "saved 1" proves that the last round did write to each entry, so the
    // unchanged dates are not due to a save that did nothing.
    EXPECT_EQ(sql("select date_w, description from history order by code"),
              QStringLiteral("2023-03-07 10:00:00|saved 1\n3/9/23|saved 1\nafter Easter|saved 1"));
    h.close();
    QLocale::setDefault(saved);
}

TEST_F(UpkeepWindowTest, RemovingDisksAsksNamingThemAndTheirFiles) {
    createDisks();
    QSignalSpy changed(fm.get(), &TfmDisks::CatalogueChanged);
    // Removal goes by the check mark of a row, not by the selection in the tree.
    Part<TDiskListModel>(*fm, "model")->Rows()[rowOfCode(1)].Checked = true;
    messenger.Answer = TMsgResult::No;
    fm->btnDeleteDriveClick();
    // ASSERT is needed here, as first() must not be called on an empty list.
    ASSERT_EQ(messenger.Messages.size(), 1);
    EXPECT_TRUE(
        messenger.Messages.first().contains(QStringLiteral("/media/music/ (Music): 2 files")))
        << messenger.Messages.first().toStdString();
    EXPECT_EQ(sql("select count(*) from drives"), QStringLiteral("2"));
    EXPECT_EQ(changed.count(), 0);

    messenger.Answer = TMsgResult::Yes;
    // Ticked again, so the test does not depend on whether a refused removal keeps the check
    // marks.
    Part<TDiskListModel>(*fm, "model")->Rows()[rowOfCode(1)].Checked = true;
    fm->btnDeleteDriveClick();
    // Two statements give two lines: disk 2 is the one left, and 1 counts its single track. The
    // two files of disk 1 went with it.
    EXPECT_EQ(sql("select code from drives; select count(*) from files"), QStringLiteral("2\n1"));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(rowOfCode(1), -1);
}

TEST_F(UpkeepWindowTest, VisibleColumnMenusLocationsAndLabels) {
    // Added from 25 down to 1, so the order of creation is the reverse of the order by name. The
    // leading zero makes text order agree with the numbers, and 25 exceeds the twenty that the
    // menu shows.
    for (int i = 25; i >= 1; --i)
        AddLocation(cat, QStringLiteral("Place %1").arg(i, 2, 10, QLatin1Char('0')));
    createDisks();
    fm->show();
    QSignalSpy changed(fm.get(), &TfmDisks::CatalogueChanged);

    // A click on the Visible cell hides the disk; a row of an uncatalogued disk only changes icon.
    fm->ToggleVisible(rowOfCode(1));
    EXPECT_EQ(sql("select available from drives where code=1"), QStringLiteral("0"));
    EXPECT_EQ(changed.count(), 1);
    // SetSelectedVisible works on the selection, unlike ToggleVisible, which is given a row.
    Part<QTreeView>(*fm, "tree")
        ->selectionModel()
        ->select(Part<TDiskListModel>(*fm, "model")->index(rowOfCode(1), 0),
                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
    fm->SetSelectedVisible(true);
    EXPECT_EQ(sql("select available from drives where code=1"), QStringLiteral("1"));
    EXPECT_TRUE(Part<TDiskListModel>(*fm, "model")->Rows().at(rowOfCode(1)).Visible);

    // The first twenty locations by name.
    QStringList items;
    // The menu may hold hidden actions, which do not count towards the twenty.
    for (QAction* a : Part<QMenu>(*fm, "mnMoveLocation")->actions())
        if (a->isVisible())
            items << a->text();
    ASSERT_EQ(items.size(), 20);
    EXPECT_EQ(items.first(), QStringLiteral("Place 01"));
    EXPECT_EQ(items.last(), QStringLiteral("Place 20"));
    // Disk 1 is still selected, so the move adds a history entry for it. History was empty before,
    // which is why a single row is expected.
    Part<QMenu>(*fm, "mnMoveLocation")->actions().at(2)->trigger();
    EXPECT_EQ(sql("select h.drive, l.name from history h join locations l on l.code=h.location"),
              QStringLiteral("1|Place 03"));

    // Change label: an audio CD's titles, another disk's label.
    QStringList prompts;
    fm->AskLabel = [&](const QString& caption, const QString& prompt,
                       const QString& current) -> std::optional<QString> {
        prompts << caption + QLatin1Char('|') + prompt + QLatin1Char('|') + current;
        return current + QStringLiteral(" (mine)");
    };
    Part<QTreeView>(*fm, "tree")
        ->setCurrentIndex(Part<TDiskListModel>(*fm, "model")->index(rowOfCode(2), 0));
    fm->mnChangeLabelClick();
    Part<QTreeView>(*fm, "tree")
        ->setCurrentIndex(Part<TDiskListModel>(*fm, "model")->index(rowOfCode(1), 0));
    fm->mnChangeLabelClick();
    // The CD is offered its description for editing and the other disk its label.
    EXPECT_EQ(prompts, (QStringList{"Change label|New label for /media/cdrom/|Nina / Blue",
                                    "Change label|New label for /media/music/|Music"}));
    // Only the offered column changes; the other one of each disk keeps its value.
    EXPECT_EQ(
        sql("select label, description from drives order by code"),
        QStringLiteral("Music (mine)|The disk cannot be removed\nAudio CD|Nina / Blue (mine)"));
    fm->close();
}

TEST(FormatsWindow, ComposesSavesAddsAndDeletesInStepWithTheTree) {
    QList<TTreeTemplate> templates = DefaultTemplates();
    // Two rows with one format: only the first tree node follows a save.
    templates.append({QStringLiteral("%03"), QStringLiteral("Albums again"), 19});
    TCollectionModel model;
    // Four rows come before the formats, so template i starts out at tree row 4 + i: template 1 is
    // row 5 and template 16 is row 20.
    model.SetTopLevel(TopLevelNodes(templates));
    QTreeView view;
    view.setModel(&model);
    TfmFormats fm(templates, &model, &view);
    fm.show();
    auto caption = [&](int row) { return model.index(row, 0).data().toString(); };
    ASSERT_EQ(model.rowCount(), 4 + 17);
    EXPECT_EQ(Part<QLineEdit>(fm, "edFormat")->text(), QStringLiteral("%02\\%03 (%04)"));
    EXPECT_EQ(Part<QComboBox>(fm, "cbPicture")->currentText(), QStringLiteral("14"));
    Screenshot(&fm, QStringLiteral("formats"));

    Part<QLineEdit>(fm, "edFormat")->clear();
    Part<QLineEdit>(fm, "edDescription")->clear();
    // Exactly one value may begin with the prefix, otherwise the wrong one could be added. One
    // click extends both the format and the description, so %02 also brings in "Artist".
    auto pick = [&](const char* prefix) {
        const QList<QListWidgetItem*> found =
            Part<QListWidget>(fm, "lbValues")
                ->findItems(QLatin1String(prefix), Qt::MatchStartsWith);
        ASSERT_EQ(found.size(), 1);
        Part<QListWidget>(fm, "lbValues")->setCurrentItem(found.first());
        fm.btnLeftClick();
    };
    pick("%02");
    fm.btnBackSlashClick();
    pick("%03");
    EXPECT_EQ(Part<QLineEdit>(fm, "edFormat")->text(), QStringLiteral("%02\\%03"));
    EXPECT_EQ(Part<QLineEdit>(fm, "edDescription")->text(), QStringLiteral("Artist\\Album"));

    // Save over the row "%03" (the second): the tree's first "%03" node changes, not the last.
    Part<QTreeWidget>(fm, "tree")->setCurrentItem(Part<QTreeWidget>(fm, "tree")->topLevelItem(1));
    // Both fields are filled after the row is chosen, so whatever the choice loads into them is
    // replaced before the save.
    Part<QLineEdit>(fm, "edDescription")->setText(QStringLiteral("Artist\\Album"));
    Part<QLineEdit>(fm, "edFormat")->setText(QStringLiteral("%02\\%03"));
    Part<QComboBox>(fm, "cbPicture")->setCurrentIndex(9);
    fm.btnSaveFormatClick();
    EXPECT_EQ(templates.at(1).Format, QStringLiteral("%02\\%03"));
    EXPECT_EQ(caption(5), QStringLiteral("Artist\\Album"));
    EXPECT_EQ(model.Node(model.index(5, 0))->FilePath, QStringLiteral("%02\\%03"));
    EXPECT_EQ(model.Node(model.index(5, 0))->StateIcon, 9);
    // This node still has the old format "%03", which shows that the save stopped at the first
    // match.
    EXPECT_EQ(caption(20), QStringLiteral("Albums again"));

    // The fields still hold the saved values, so templates 1 and 17 now share one format, and the
    // new node is row 4 + 17 = 21.
    fm.btnNewFormatClick();
    EXPECT_EQ(templates.size(), 18);
    EXPECT_EQ(caption(21), QStringLiteral("Artist\\Album"));
    EXPECT_EQ(fm.SelectedRow(), 17);

    // Deleting the last row removes the first tree node with its format: the saved one.
    fm.btnDeleteFormatClick();
    EXPECT_EQ(templates.size(), 17);
    EXPECT_EQ(model.rowCount(), 4 + 17);
    // The list lost row 17 but the tree lost row 5, so later nodes move up by one: the former row
    // 6 is now 5 and the new node goes from 21 to 20.
    EXPECT_EQ(caption(5), QStringLiteral("Years\\Artists"));
    EXPECT_EQ(caption(20), QStringLiteral("Artist\\Album"));
}
