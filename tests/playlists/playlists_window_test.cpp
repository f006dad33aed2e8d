/*
 * Works the playlist window the way a user does, by setting the focused row and clicking the tool
 * buttons, and reads the result from its two trees and from the catalogue. The fixture imports one
 * playlist and builds the window on the session, and a test calls Open before it uses the lists. A
 * recording messenger stands in for the dialogs: a test puts a file name into it before a click
 * that asks for one, and later reads the messages it collected.
 */
#include "../cataloguing/importfixture.h"
#include "../mainwindow/window_fixture.h"

#include "cataloguing/wait_window.h"
#include "config/language.h"
#include "playlists/playlists_window.h"

#include <QToolButton>
#include <QTreeWidget>

namespace {

class PlaylistWindow : public ImportFixture {
protected:
    // The titles differ from the file names, so a row shows whether its description came from the
    // playlist or from the name of an added file.
    void SetUp() override {
        ImportFixture::SetUp();
        ASSERT_TRUE(Language().LoadFile(LanguageFilePath(QString())));
        a = copyMp3("cbr128_info.mp3", "a.mp3");
        b = copyMp3("cbr32_info.mp3", "b.mp3");
        c = copyMp3("cbr128_bare.mp3", "c.mp3");
        list = writeText("list.m3u", "#EXTM3U\n#EXTINF:1,One\na.mp3\n#EXTINF:1,Two\nb.mp3\n"
                                     "#EXTINF:1,Three\na.mp3\n");
        code = catalogued(list);
        wait = std::make_unique<TfmWait>();
        fm = std::make_unique<TfmPlaylist>(*session, *wait);
    }
    // Descriptions from the second column, top to bottom. The file name is in column 0 and the
    // length in column 2.
    QStringList rows() {
        QStringList out;
        for (int i = 0; i < Part<QTreeWidget>(*fm, "tree")->topLevelItemCount(); ++i)
            out << Part<QTreeWidget>(*fm, "tree")->topLevelItem(i)->text(1);
        return out;
    }
    // Sets the current row, which is the one the move buttons act on and the one after which songs
    // are added.
    void focus(int row) {
        Part<QTreeWidget>(*fm, "tree")
            ->setCurrentItem(Part<QTreeWidget>(*fm, "tree")->topLevelItem(row));
    }

    TRecordingMessenger messenger;
    QString a, b, c, list;
    int code = 0;
    // Declared before the window, so it is destroyed after it; the window was given a reference to
    // it.
    std::unique_ptr<TfmWait> wait;
    std::unique_ptr<TfmPlaylist> fm;
};

} // namespace

TEST_F(PlaylistWindow, OpensOnTheFirstPlaylistAndMovesTheFocusedSong) {
    fm->Open();
    ASSERT_EQ(Part<QTreeWidget>(*fm, "treePlaylists")->topLevelItemCount(), 1);
    EXPECT_EQ(Part<QTreeWidget>(*fm, "treePlaylists")->topLevelItem(0)->text(0), "list.m3u");
    EXPECT_EQ(fm->CurrentPlaylist(), code);
    EXPECT_EQ(rows(), (QStringList{"One", "Two", "Three"}));
    EXPECT_EQ(Part<QTreeWidget>(*fm, "tree")->topLevelItem(0)->text(0), "a.mp3");
    EXPECT_TRUE(Part<QTreeWidget>(*fm, "tree")->topLevelItem(0)->text(2).contains(':'));
    fm->show();
    EXPECT_FALSE(Part<QToolButton>(*fm, "btnAddSelected")->isVisible());
    EXPECT_TRUE(Part<QToolButton>(*fm, "btnSave")->isVisible());

    // Moving the top row up changes nothing. After a move down the focus goes with the song, so a
    // second click moves "One" again, from place 2 to 3, without a new choice.
    focus(0);
    Part<QToolButton>(*fm, "btnSongUp")->click();
    EXPECT_EQ(rows(), (QStringList{"One", "Two", "Three"}));
    Part<QToolButton>(*fm, "btnSongDown")->click();
    EXPECT_EQ(rows(), (QStringList{"Two", "One", "Three"}));
    EXPECT_EQ(Part<QTreeWidget>(*fm, "tree")->currentItem()->text(1), "One");
    EXPECT_TRUE(Part<QTreeWidget>(*fm, "tree")->currentItem()->isSelected());
    Part<QToolButton>(*fm, "btnSongDown")->click();
    EXPECT_EQ(rows(), (QStringList{"Two", "Three", "One"}));
    EXPECT_EQ(sql("select group_concat(description) from (select description from playlists "
                  "order by nom)"),
              "Two,Three,One");

    // Added after the focused song, then deleted with another selected row.
    messenger.Files << c;
    // With "Two" focused in row 0 the new song lands in row 1 and takes the focus. Selecting row
    // 3, "One", as well lets one click delete two rows that are not neighbours, and the places
    // left must be 1 and 2.
    focus(0);
    Part<QToolButton>(*fm, "btnAddSong")->click();
    EXPECT_EQ(rows(), (QStringList{"Two", "c.mp3", "Three", "One"}));
    EXPECT_EQ(Part<QTreeWidget>(*fm, "tree")->currentItem()->text(1), "c.mp3");
    Part<QTreeWidget>(*fm, "tree")->topLevelItem(3)->setSelected(true);
    Part<QToolButton>(*fm, "btnDeleteSong")->click();
    EXPECT_EQ(rows(), (QStringList{"Two", "Three"}));
    EXPECT_EQ(sql("select group_concat(nom) from playlists"), "1,2");

    Part<QToolButton>(*fm, "btnSave")->click();
    EXPECT_TRUE(messenger.Messages.isEmpty()) << messenger.Messages.join(' ').toStdString();
    EXPECT_TRUE(ReadFileBytes(list).contains("#EXTINF:"));
    EXPECT_TRUE(ReadFileBytes(list).contains(",Three\r\n"));
    // The list in the window is still intact, so the second save fails for the missing file alone
    // and gives one message.
    QFile::remove(list);
    Part<QToolButton>(*fm, "btnSave")->click();
    ASSERT_EQ(messenger.Messages.size(), 1);
    EXPECT_TRUE(messenger.Messages[0].startsWith("The playlist file does not exist."));
}

TEST_F(PlaylistWindow, GridRowsAndNewPlaylists) {
    // A row as the main grid would hand it over. Opening with such rows brings up the button that
    // adds them; the first test opens without any and finds it hidden.
    TShellObjectData row;
    row.Code = 1;
    row.FilePath = c;
    fm->Open({row});
    fm->show();
    EXPECT_TRUE(Part<QToolButton>(*fm, "btnAddSelected")->isVisible());
    focus(2);
    Part<QToolButton>(*fm, "btnAddSelected")->click();
    EXPECT_EQ(rows(), (QStringList{"One", "Two", "Three", "c.mp3"}));

    // The new playlist becomes the current one and is empty. The rows given at opening are still
    // held, so the same song can be added to it, though no song has the focus.
    messenger.Files << media + "fresh.pls";
    Part<QToolButton>(*fm, "btnNewPlaylist")->click();
    ASSERT_EQ(Part<QTreeWidget>(*fm, "treePlaylists")->topLevelItemCount(), 2);
    EXPECT_EQ(Part<QTreeWidget>(*fm, "treePlaylists")->currentItem()->text(0), "fresh.pls");
    EXPECT_EQ(Part<QTreeWidget>(*fm, "tree")->topLevelItemCount(), 0);
    Part<QToolButton>(*fm, "btnAddSelected")->click();
    EXPECT_EQ(rows(), (QStringList{"c.mp3"}));
    EXPECT_TRUE(messenger.Messages.isEmpty()) << messenger.Messages.join(' ').toStdString();
}

TEST_F(PlaylistWindow, AddingNeedsAPlaylist) {
    // Takes away the rows of both playlist types, so the window opens with no current playlist.
    // Each of the three buttons must then give the same message and go no further.
    ASSERT_EQ(cat.Query.ExecSQL(QStringLiteral("delete from files where type in (9, 10)")), 0);
    fm->Open();
    EXPECT_EQ(fm->CurrentPlaylist(), 0);
    Part<QToolButton>(*fm, "btnAddSong")->click();
    Part<QToolButton>(*fm, "btnAddFolder")->click();
    Part<QToolButton>(*fm, "btnSave")->click();
    EXPECT_EQ(messenger.Messages, QStringList(3, "Please select a playlist first."));
}
