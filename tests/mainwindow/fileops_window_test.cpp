#include "browse/filelist_model.h"
#include "cataloguing/session.h"
#include "config/language.h"
#include "editing/fileops_window.h"
#include "editing/properties.h"
#include "mainwindow/main_window.h"
#include "mainwindow/options_window.h"
#include "platform/settings.h"
#include "window_fixture.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QTreeView>
#include <gtest/gtest.h>

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

// The main window over the default catalogue, with catalogued MP3 copies in the temporary list.
class FileCommands : public ::testing::Test {
protected:
    void SetUp() override {
        PrepareProgramFolder();
        QFile::remove(TSettingsKey::SettingsFilePath("Corvalis"));
        Language().Clear();
        media = NewTempDir() + "/";
    }

    // Catalogues copies of a fixture and puts them into the temporary list, all selected.
    void listInOut(Tfm& fm, const QStringList& names) {
        fm.Session->Disks.BuildDriveLetterMap(true);
        QList<TShellObjectData> rows;
        for (const QString& n : names) {
            ASSERT_TRUE(QFile::copy(TestDataPath("readers/mp3/cbr128_info.mp3"), media + n));
            ASSERT_TRUE(fm.Session->Importer.ImportFile(media + n, false, 0).Ok());
            TRootMap roots;
            roots.Load(fm.Catalogue, fm.Session->Disks);
            TShellObjectData r;
            ASSERT_TRUE(FindCatalogueFileByPath(fm.Catalogue.Query, roots, media + n, r));
            rows << r;
        }
        Part<TFileListModel>(fm, "outModel")->AppendUnique(rows);
        Part<QTreeView>(fm, "treeOut")->selectAll();
        // The commands act on the grid the mouse was last over.
        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(Part<QTreeView>(fm, "treeOut")->viewport(), &enter);
    }
    QAction* action(Tfm& fm, const char* name) { return fm.findChild<QAction*>(name); }
    // The folder items of a submenu (after the clear and choose items and the separator).
    QList<QAction*> folderItems(QMenu* menu) {
        QList<QAction*> items;
        for (QAction* a : menu->actions())
            if (!a->isSeparator() && a->objectName().isEmpty())
                items << a;
        return items;
    }

    QString media;
    TRecordingMessenger messenger;
};

} // namespace

// Remembered folders come from the settings, carry their folder in the item, show an "&" as
// typed, and go back to the settings at close.
TEST_F(FileCommands, RememberedFoldersAreMenuItems) {
    const QString rock = NewTempDir() + "/Rock & Roll";
    QDir().mkpath(rock);
    {
        TSettingsKey key;
        key.WriteInteger("KolCopy", 2);
        key.WriteString("CopyTo1", "/mnt/card/");
        key.WriteString("CopyTo2", rock + "/");
        ASSERT_TRUE(key.Flush());
    }
    {
        Tfm fm({});
        ASSERT_TRUE(fm.LoadLanguage("English"));
        QList<QAction*> items = folderItems(Part<QMenu>(fm, "pmnCopyFiles"));
        ASSERT_EQ(items.size(), 2);
        EXPECT_EQ(Part<QMenu>(fm, "pmnCopyFiles")->actions().value(0),
                  action(fm, "pmnClearCopyList"));
        EXPECT_EQ(Part<QMenu>(fm, "pmnCopyFiles")->actions().value(1), action(fm, "pmnCopyToNew"));
        EXPECT_EQ(items[1]->text(), QString(rock + "/").replace("&", "&&"));
        EXPECT_EQ(items[1]->data().toString(), rock + "/");
        EXPECT_TRUE(folderItems(Part<QMenu>(fm, "pmnMoveFiles")).isEmpty());

        // Copying to the remembered folder copies and catalogues; the list stays as it was.
        listInOut(fm, {"a.mp3", "b.mp3"});
        items[1]->trigger();
        EXPECT_TRUE(QFile::exists(rock + "/a.mp3"));
        EXPECT_TRUE(QFile::exists(rock + "/b.mp3"));
        EXPECT_EQ(folderItems(Part<QMenu>(fm, "pmnCopyFiles")).size(), 2);
        EXPECT_EQ(Part<TFileListModel>(fm, "outModel")->rowCount(), 2) << "a copy leaves the rows";

        // A new folder for a move: the files go, their rows (here and in the main grid) show
        // the new place, the folder is kept.
        auto* outModel = Part<TFileListModel>(fm, "outModel");
        auto* filesModel = Part<TFileListModel>(fm, "filesModel");
        filesModel->AppendUnique({outModel->Row(1)});
        const qint32 oldCode = outModel->Row(0).Code;
        const QString moved = NewTempDir();
        messenger.Files = {moved};
        action(fm, "pmnMoveToNew")->trigger();
        EXPECT_TRUE(QFile::exists(moved + "/a.mp3"));
        EXPECT_FALSE(QFile::exists(media + "a.mp3"));
        ASSERT_EQ(outModel->rowCount(), 2);
        EXPECT_EQ(outModel->Row(0).FilePath, moved + "/a.mp3");
        EXPECT_NE(outModel->Row(0).Code, oldCode);
        EXPECT_EQ(filesModel->Row(0).FilePath, moved + "/b.mp3");
        EXPECT_EQ(filesModel->Row(0).Code, outModel->Row(1).Code);
        // Dropping a moved row from the catalogue drops the file's row, not a stale code.
        Part<QTreeView>(fm, "treeOut")
            ->selectionModel()
            ->select(outModel->index(0, 0),
                     QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        action(fm, "pmnDeleteFilesfromDatabase")->trigger();
        EXPECT_EQ(outModel->rowCount(), 1);
        TRootMap roots;
        roots.Load(fm.Catalogue, fm.Session->Disks);
        TShellObjectData gone;
        EXPECT_FALSE(FindCatalogueFileByPath(fm.Catalogue.Query, roots, moved + "/a.mp3", gone));
        // A row whose file the catalogue no longer holds stays, and the command says so.
        TShellObjectData stale = outModel->Row(0);
        stale.Code = oldCode;
        outModel->MoveRow(0, stale);
        Part<QTreeView>(fm, "treeOut")->selectAll();
        messenger.Messages.clear();
        action(fm, "pmnDeleteFilesfromDatabase")->trigger();
        EXPECT_EQ(outModel->rowCount(), 1);
        ASSERT_EQ(messenger.Messages.size(), 1);
        EXPECT_TRUE(messenger.Messages[0].contains("no longer in the catalogue"));
        outModel->Clear();
        items = folderItems(Part<QMenu>(fm, "pmnMoveFiles"));
        ASSERT_EQ(items.size(), 1);
        EXPECT_EQ(items[0]->data().toString(), moved + "/");
        Screenshot(&fm, "copy-menu");
        fm.close();
    }
    TSettingsKey key;
    EXPECT_EQ(key.ReadInteger("KolCopy"), 2);
    EXPECT_EQ(key.ReadString("CopyTo2"), rock + "/");
    EXPECT_EQ(key.ReadInteger("KolMove"), 1);
}

TEST_F(FileCommands, DeleteFilesAsksWithTheNumberAndKeepsRowsOnNo) {
    Tfm fm({});
    ASSERT_TRUE(fm.LoadLanguage("English"));
    listInOut(fm, {"a.mp3", "b.mp3", "c.mp3"});
    Part<QCheckBox>(*Part<TfmOptions>(fm, "fmOptions"), "cbRecycleBin")->setChecked(true);
    Part<TfmOptions>(fm, "fmOptions")->ApplyOptions();
    messenger.Answer = TMsgResult::No;
    action(fm, "pmnDeleteFiles")->trigger();
    ASSERT_EQ(messenger.Messages.size(), 1);
    EXPECT_EQ(messenger.Messages[0], "Delete 3 files for good? This cannot be undone.");
    EXPECT_EQ(Part<TFileListModel>(fm, "outModel")->rowCount(), 3);
    // One file is named.
    Part<QTreeView>(fm, "treeOut")
        ->selectionModel()
        ->select(Part<TFileListModel>(fm, "outModel")->index(1, 0),
                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    action(fm, "pmnDeleteFiles")->trigger();
    ASSERT_EQ(messenger.Messages.size(), 2);
    EXPECT_EQ(messenger.Messages[1], "Delete \u201cb.mp3\u201d for good? This cannot be undone.");
    Part<QTreeView>(fm, "treeOut")->selectAll();
    EXPECT_TRUE(QFile::exists(media + "a.mp3"));

    messenger.Answer = TMsgResult::Yes;
    action(fm, "pmnDeleteFiles")->trigger();
    EXPECT_EQ(Part<TFileListModel>(fm, "outModel")->rowCount(), 0);
    EXPECT_FALSE(QFile::exists(media + "a.mp3"));
}

// The export takes every row of the temporary list with its visible columns in their order.
TEST_F(FileCommands, ExportWritesTheTemporaryList) {
    Tfm fm({});
    ASSERT_TRUE(fm.LoadLanguage("English"));
    listInOut(fm, {"a.mp3", "b.mp3"});
    Part<QTreeView>(fm, "treeOut")->clearSelection();
    QHeaderView* header = Part<QTreeView>(fm, "treeOut")->header();
    for (int c = 0; c < header->count(); ++c)
        header->setSectionHidden(c, c != 0 && c != 3);
    header->moveSection(header->visualIndex(3), 0);
    const QString dir = NewTempDir();
    messenger.Files = {dir + "/list", dir + "/list.pls"};
    action(fm, "pmnExport2CSV")->trigger();
    const QByteArray csv = ReadFileBytes(dir + "/list.csv");
    EXPECT_TRUE(csv.startsWith("\xEF\xBB\xBFTitle;FileName\r\n")) << csv.toStdString();
    EXPECT_TRUE(csv.contains(";a.mp3\r\n"));
    EXPECT_TRUE(csv.contains(";b.mp3\r\n"));
    EXPECT_TRUE(messenger.Filters.value(0).startsWith("CSV")) << "the kind's entry first";
    EXPECT_TRUE(messenger.Filters.value(0).contains("*.xlsx"));

    action(fm, "pmnExport2PLS")->trigger();
    EXPECT_TRUE(ReadFileBytes(dir + "/list.pls").contains("File2=" + media.toUtf8() + "b.mp3"));
    TRootMap roots;
    roots.Load(fm.Catalogue, fm.Session->Disks);
    TShellObjectData pls;
    EXPECT_TRUE(FindCatalogueFileByPath(fm.Catalogue.Query, roots, dir + "/list.pls", pls))
        << "the playlist is catalogued at once";
    EXPECT_TRUE(messenger.Messages.isEmpty()) << messenger.Messages.join('\n').toStdString();
}
