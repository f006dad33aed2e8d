/*
 * Runs the playlist manager on a small real catalogue and real files, and checks its work from
 * three sides: what the manager returns, what the rows hold when read by plain SQL, and what bytes
 * end up on disk. The fixture copies songs, writes a playlist, imports it and then builds the
 * manager, so a test starts with three entries already stored. Edits such as moving, adding and
 * removing go to the catalogue at once, while the playlist file is rewritten by Save. The last
 * group of tests makes Save fail in different places and checks both the message and the untouched
 * file. One test stands outside the fixture, because it needs a second process that opens the same
 * catalogue.
 */
#include "../browse/countingprogress.h"
#include "../cataloguing/importfixture.h"

#include "config/language.h"
#include "platform/filenames.h"
#include "playlists/playlists.h"
#include "readers/playlistfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Googletest finds this overload by argument-dependent lookup, so it has to sit in the global
// namespace, where QString lives. Inside the unnamed namespace below it would not be found, and
// failures would print something less readable than the text.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

// A catalogue with three songs and a playlist naming the first one twice.
class Playlists : public ImportFixture {
protected:
    // The order matters: the base fixture makes the media folder and the session, the songs must
    // be on disk before the playlist that names them is imported, and the manager is built on the
    // finished catalogue. The language file is loaded because one test compares a message with its
    // English text.
    void SetUp() override {
        ImportFixture::SetUp();
        ASSERT_TRUE(Language().LoadFile(LanguageFilePath(QString())));
        a = copyMp3("cbr128_info.mp3", "a.mp3");
        b = copyMp3("cbr32_info.mp3", "b.mp3");
        c = copyMp3("id3v23_with_v1.mp3", "sub/c.mp3");
        // The two entries for the first song carry different titles, "First" and "Again", so a
        // test can tell them apart by description although their path is the same.
        list = writeText("list.m3u", ("#EXTM3U\n#EXTINF:1,First\n" + a + "\n#EXTINF:1,Second\n" +
                                      b + "\n#EXTINF:1,Again\n" + a + "\n")
                                         .toUtf8());
        code = catalogued(list);
        manager = std::make_unique<TPlaylistManager>(*session);
    }

    // Description and position of each entry, in list order.
    QStringList shown() {
        QStringList out;
        for (const TPlaylistItem& e : manager->Entries(code))
            out << QStringLiteral("%1:%2").arg(e.Position).arg(e.Description);
        return out;
    }
    // Row ids in list order. An id stays with its entry when the entry moves, so a list taken
    // before some moves still names the same entries afterwards, while its indexes no longer match
    // the places.
    QList<qint64> ids() {
        QList<qint64> out;
        for (const TPlaylistItem& e : manager->Entries(code))
            out << e.Id;
        return out;
    }
    // The stored rows as the sqlite3 shell sees them: nom and description by nom.
    QString stored() {
        // The rows are sorted in an inner select because group_concat joins them in the order it
        // receives them. Going round the manager shows a gap or a repeated nom that Entries might
        // hide.
        return sql("select group_concat(nom || ':' || description, ',') from (select * from "
                   "playlists where playlist=" +
                   QString::number(code) + " order by nom)");
    }

    // Full paths of the songs and of the playlist. The song c is on disk but not in the playlist,
    // so tests can add it as a new one.
    QString a, b, c, list;
    int code = 0;
    // A pointer, because the session the manager needs can be used only after the base SetUp has
    // run.
    std::unique_ptr<TPlaylistManager> manager;
};

} // namespace

TEST_F(Playlists, ListedWithTheirEntriesInOrder) {
    const QList<TPlaylistFileInfo> lists = manager->Playlists();
    ASSERT_EQ(lists.size(), 1);
    EXPECT_EQ(lists[0].Code, code);
    EXPECT_EQ(lists[0].Path, list);
    EXPECT_EQ(lists[0].Entries, 3);
    EXPECT_TRUE(lists[0].Mounted);
    EXPECT_EQ(manager->PlaylistAt(list), code);

    const QList<TPlaylistItem> entries = manager->Entries(code);
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0].Path, a);
    EXPECT_EQ(entries[2].Path, a);
    // File identifies the song and Id the entry, so a song named twice gives equal File values and
    // different Id values.
    EXPECT_EQ(entries[0].File, entries[2].File);
    EXPECT_NE(entries[0].Id, entries[2].Id);
    EXPECT_FALSE(entries[1].Absent);
    EXPECT_GT(entries[1].Seconds, 0);
    // The total counts the repeated song twice, once for each entry. The lengths in the playlist
    // text are all 1, so the sum is checked against the entries and not against a fixed number.
    EXPECT_EQ(lists[0].Seconds, entries[0].Seconds * 2 + entries[1].Seconds);
    EXPECT_EQ(shown(), (QStringList{"1:First", "2:Second", "3:Again"}));
}

// The same file twice is two entries: each moves and goes on its own, and the order column
// stays 1..n in the catalogue.
TEST_F(Playlists, DuplicatesMoveAndGoApartAndTheOrderStaysDense) {
    const QList<qint64> id = ids();
    // Three moves that cannot be made: the first entry up, the last one down, and an id that is
    // not in the list. Each returns false and must leave the stored rows as they were.
    EXPECT_FALSE(manager->MoveEntry(code, id[0], -1));
    EXPECT_FALSE(manager->MoveEntry(code, id[2], +1));
    EXPECT_FALSE(manager->MoveEntry(code, 999999, -1));
    EXPECT_EQ(stored(), "1:First,2:Second,3:Again");

    // The ids come from before the moves, so id[2] is still "Again" after it has gone from place 3
    // to 2 and then to 1. By then id[0], "First", is at place 2 and goes to 3.
    ASSERT_TRUE(manager->MoveEntry(code, id[2], -1));
    EXPECT_EQ(stored(), "1:First,2:Again,3:Second");
    ASSERT_TRUE(manager->MoveEntry(code, id[2], -1));
    EXPECT_EQ(stored(), "1:Again,2:First,3:Second");
    ASSERT_TRUE(manager->MoveEntry(code, id[0], +1));
    EXPECT_EQ(stored(), "1:Again,2:Second,3:First");

    // Removing place 1 closes the gap: "Second" goes from 2 to 1 and "First" from 3 to 2.
    ASSERT_TRUE(manager->RemoveEntries(code, {id[2]}));
    EXPECT_EQ(stored(), "1:Second,2:First");
    EXPECT_EQ(shown(), (QStringList{"1:Second", "2:First"}));
    // An id of another playlist is not touched.
    ASSERT_TRUE(manager->RemoveEntries(code + 1000, {id[0]}));
    EXPECT_EQ(stored(), "1:Second,2:First");
}

// Added at the focused place: the entries after it move down one place.
TEST_F(Playlists, AddedSongsTakeTheirPlaceAndADescription) {
    // The last argument is the place to insert after. With 2 the new entry gets place 3, which is
    // index 2 in the list, and "Again" goes from 3 to 4.
    const qint64 added = manager->AddFile(code, c, 2);
    ASSERT_GT(added, 0) << manager->LastError.toStdString();
    EXPECT_EQ(ids().at(2), added);
    const QList<TPlaylistItem> entries = manager->Entries(code);
    ASSERT_EQ(entries.size(), 4);
    EXPECT_EQ(entries[2].Path, c);
    // The tag's artist and title, else the file name.
    EXPECT_TRUE(entries[2].Description.contains(" - ")) << entries[2].Description.toStdString();
    EXPECT_EQ(stored(), "1:First,2:Second,3:" + entries[2].Description + ",4:Again");

    const QString bare = copyMp3("cbr128_bare.mp3", "bare.mp3");
    // A place beyond the end means the end: with four entries, 99 gives place 5. This song has no
    // artist and title to show, so its file name serves as the description.
    ASSERT_GT(manager->AddFile(code, bare, 99), 0);
    EXPECT_EQ(manager->Entries(code).last().Description, "bare.mp3");
    EXPECT_EQ(manager->Entries(code).last().Position, 5);

    // A failed add returns 0 and leaves its reason in LastError. The count of five afterwards
    // shows that no half-made entry stays behind.
    EXPECT_EQ(manager->AddFile(code, media + "missing.mp3", 0), 0);
    EXPECT_FALSE(manager->LastError.isEmpty());
    EXPECT_EQ(manager->Entries(code).size(), 5);
}

TEST_F(Playlists, NewPlaylistsAreListedWhileEmptyAndFillFromTheFirstPlace) {
    // A name without an ending gets ".m3u". The two refusals below return 0: one names a file that
    // already exists, the other has an ending that is no playlist format.
    const int fresh = manager->NewPlaylist(media + "new");
    ASSERT_GT(fresh, 0) << manager->LastError.toStdString();
    EXPECT_TRUE(QFile::exists(media + "new.m3u"));
    EXPECT_EQ(manager->PlaylistAt(media + "new.m3u"), fresh);
    EXPECT_EQ(manager->Playlists().size(), 2);
    EXPECT_EQ(manager->NewPlaylist(media + "new.m3u"), 0);
    EXPECT_EQ(manager->NewPlaylist(media + "new.txt"), 0);

    // Place 0 inserts before everything, and in an empty list that gives position 1.
    ASSERT_GT(manager->AddFile(fresh, b, 0), 0);
    ASSERT_EQ(manager->Entries(fresh).size(), 1);
    EXPECT_EQ(manager->Entries(fresh)[0].Position, 1);
}

// ".m3u8" is M3U in UTF-8: the scan's walk finds it with the M3U type ticked, the manager lists,
// fills and saves it, and the saved file keeps its ending; a folder added brings none in.
TEST_F(Playlists, M3u8FilesAreM3UPlaylists) {
    const QString m3u8 =
        writeText("Ωμέγα.m3u8", ("#EXTM3U\n#EXTINF:1,Τίτλος\n" + b + "\n").toUtf8());
    TCountingProgress progress;
    TScanner& scanner = session->AttachProgress(progress);
    // The ticks run parallel to ScanTypes, one for each type. Turning on just the M3U one shows
    // that the longer ending is found through that type and needs none of its own.
    QList<bool> ticks(ScanTypes().size(), false);
    for (int i = 0; i < ScanTypes().size(); ++i)
        ticks[i] = ScanTypes()[i].FileType == ftM3U;
    scanner.Checked = ticks;
    progress.StartProgress(1);
    scanner.CollectFolderFiles(media, false);
    EXPECT_TRUE(scanner.Collected.contains(m3u8)) << scanner.Collected.join(' ').toStdString();
    // The scanner belongs to the session and is used again by AddFolder further down, so the names
    // found here are cleared first.
    scanner.Collected.clear();

    const int found = catalogued(m3u8);
    ASSERT_GT(found, 0);
    // The file is stored with the M3U type number and keeps its own ending in upper case, so the
    // two spellings can still be told apart in the catalogue.
    EXPECT_EQ(sql("select type||'|'||ext from files where code=" + QString::number(found)),
              QStringLiteral("10|.M3U8"));
    manager->LoadRoots();
    EXPECT_EQ(manager->Playlists().size(), 2);
    ASSERT_EQ(manager->Entries(found).size(), 1);
    EXPECT_EQ(manager->Entries(found)[0].Description, QStringLiteral("Τίτλος"));
    ASSERT_GT(manager->AddFile(found, a, 1), 0);
    ASSERT_TRUE(manager->Save(found).Ok());
    EXPECT_EQ(manager->Playlist(found).Path, m3u8);
    EXPECT_TRUE(
        ReadFileBytes(m3u8).contains(QStringLiteral(",Τίτλος\r\n").toUtf8() + NativePath(b)));

    const int fresh = manager->NewPlaylist(media + "new.m3u8");
    ASSERT_GT(fresh, 0) << manager->LastError.toStdString();
    EXPECT_EQ(manager->Playlist(fresh).Path, media + "new.m3u8");

    // With everything ticked, playlists would be collected too. AddFolder still has to leave them
    // out, although the folder now holds several.
    ticks.fill(true);
    scanner.Checked = ticks;
    const TPlaylistAddResult r = manager->AddFolder(code, media, 0, scanner, &progress);
    for (const TPlaylistItem& e : manager->Entries(code))
        EXPECT_FALSE(e.Path.endsWith(".m3u8")) << e.Path.toStdString();
    // Without this, the loop above would also pass if the folder had brought in nothing at all.
    EXPECT_FALSE(r.Added.isEmpty());
}

// A folder brings its media files in collected order and no playlists; the scan's ticks are
// as they were.
TEST_F(Playlists, FoldersAddTheirMediaButNoPlaylists) {
    TCountingProgress progress;
    TScanner& scanner = session->AttachProgress(progress);
    // A partial choice of types, so that comparing Checked with ticks after each call would show
    // if AddFolder had left its own choice in the scanner.
    QList<bool> ticks(ScanTypes().size(), false);
    ticks[0] = true;
    ticks[14] = true;
    scanner.Checked = ticks;
    writeText("sub/inner.pls", "[playlist]\nFile1=c.mp3\n");
    copyMp3("cbr32_info.mp3", "sub/deeper/d.mp3");
    copyMp3("id3chunk.wav", "sub/e.wav");

    const TPlaylistAddResult r = manager->AddFolder(code, media + "sub", 1, scanner, &progress);
    EXPECT_FALSE(r.Cancelled);
    EXPECT_EQ(scanner.Checked, ticks);
    ASSERT_EQ(r.Added.size(), 3);
    QStringList paths;
    // Cutting off the length of media leaves paths relative to it, which works because media ends
    // with a slash.
    for (const TPlaylistItem& e : manager->Entries(code))
        paths << e.Path.mid(media.size());
    // Inserted after place 1, the three files push the old second and third entries to places 5
    // and 6. Files of a subfolder come before those of the folder itself, and inner.pls is
    // missing.
    EXPECT_EQ(paths, (QStringList{"a.mp3", "sub/deeper/d.mp3", "sub/c.mp3", "sub/e.wav", "b.mp3",
                                  "a.mp3"}));

    // Steps still holds the count of the first run and must start from zero, or the cancel limit
    // would be measured from the wrong point. The entry added before the stop stays and is
    // reported.
    progress.Steps = 0;
    progress.CancelAfter = 1;
    const TPlaylistAddResult stopped =
        manager->AddFolder(code, media + "sub", 0, scanner, &progress);
    EXPECT_TRUE(stopped.Cancelled);
    EXPECT_EQ(stopped.Added.size(), 1);
    EXPECT_EQ(scanner.Checked, ticks);
}

// Saved in the playlist's own format and read back by the import into the same entries.
TEST_F(Playlists, SavedFilesReadBackIntoTheSameEntries) {
    const QString pls = writeText("other.pls", "[playlist]\nFile1=b.mp3\nTitle1=Only\n");
    const int plsCode = catalogued(pls);
    // A title in another script and the duplicate must survive.
    ASSERT_GT(manager->AddFile(plsCode, c, 1), 0);
    // The order is now "First", "Again", "Second", so the repeated song fills places 1 and 2. The
    // statement below renames place 1, which is why the saved text is later searched for the new
    // title followed by the path of a.
    ASSERT_TRUE(manager->MoveEntry(code, ids()[2], -1));
    TSqlStatement rename;
    rename.Add("update playlists set description=? where playlist=? and nom=1",
               {QStringLiteral("Ωμέγα – 東京"), qint64(code)});
    ASSERT_GE(cat.Query.ExecSQL(rename), 0);

    // Song and description are compared for both formats, in order. Row ids are left out, since
    // what has to survive the trip through the file is the content of the list.
    for (const int playlist : {code, plsCode}) {
        SCOPED_TRACE(playlist);
        QStringList before;
        for (const TPlaylistItem& e : manager->Entries(playlist))
            before << QString::number(e.File) + "|" + e.Description;
        const TResult saved = manager->Save(playlist);
        ASSERT_TRUE(saved.Ok()) << saved.Message().toStdString();
        const TPlaylistFileInfo info = manager->Playlist(playlist);
        const QByteArray bytes = ReadFileBytes(info.Path);
        // Save also updates the playlist's own rows in the catalogue, so the stored size must
        // equal the bytes just written and the stored length the sum shown by the manager.
        EXPECT_EQ(sql("select FileSize from files where code=" + QString::number(playlist)),
                  QString::number(bytes.size()));
        EXPECT_EQ(sql("select SecDuration from info where code=" + QString::number(playlist)),
                  QString::number(info.Seconds));
        // Importing the file again must return the same code; another code would mean the playlist
        // had been catalogued twice.
        ASSERT_EQ(catalogued(info.Path, true), playlist);
        QStringList after;
        for (const TPlaylistItem& e : manager->Entries(playlist))
            after << QString::number(e.File) + "|" + e.Description;
        EXPECT_EQ(after, before);
    }
    const QByteArray m3u = ReadFileBytes(list);
    EXPECT_TRUE(m3u.startsWith("#EXTM3U\r\n#EXTINF:"));
    EXPECT_TRUE(m3u.contains(QStringLiteral(",Ωμέγα – 東京\r\n").toUtf8() + NativePath(a)));
    const QByteArray plsText = ReadFileBytes(pls);
    EXPECT_TRUE(plsText.startsWith("[playlist]\r\nPlaylistName=Corvalis 5.9\r\nFile1=" +
                                   NativePath(b) + "\r\nTitle1=Only\r\nLength1="));
    EXPECT_TRUE(plsText.endsWith("NumberOfEntries=2\r\nVersion=2\r\n\r\n"));
}

// An entry whose disk is not mounted is listed as absent and saved with its catalogued path.
TEST_F(Playlists, EntriesOnAbsentDisksAreKept) {
    TSqlStatement s;
    // These rows describe a song on a drive that is not there. Its playlist row takes nom 2, which
    // "Second" already has, so the test looks for the entry by its file code and not by its index.
    s << "insert into drives values (77, 2, 424242, 'AWAY', '/media/away/', 0, 'Removable', "
         "'AWAY', 0, 0, 1, 1, 0);"
      << "insert into files (code, name, type, ext, disk, dir, drive, FileSize) values (7000, "
         "'gone.mp3', 1, '.MP3', '/media/away/', '/Music/', 77, 10);"
      << "insert into info (code, SecDuration) values (7000, 200);";
    s.Add("insert into playlists values (?, 7000, 'Far away', 2);", {qint64(code)});
    ASSERT_GE(cat.Query.ExecSQL(s), 0) << cat.Query.LastError().toStdString();
    // The drive was added behind the manager's back, so its roots are loaded again before the
    // entries are read.
    manager->LoadRoots();

    QList<TPlaylistItem> entries = manager->Entries(code);
    ASSERT_EQ(entries.size(), 4);
    const TPlaylistItem* away = nullptr;
    for (const TPlaylistItem& e : entries)
        if (e.File == 7000)
            away = &e;
    ASSERT_NE(away, nullptr);
    EXPECT_TRUE(away->Absent);
    // The path is put together from disk, dir and name. The disk ends with a slash and dir begins
    // with one, and just one of them is kept.
    EXPECT_EQ(away->Path, "/media/away/Music/gone.mp3");
    EXPECT_EQ(away->Seconds, 200);

    const TResult saved = manager->Save(code);
    ASSERT_TRUE(saved.Ok()) << saved.Message().toStdString();
    const QList<TPlaylistEntry> written =
        ParseM3U(DecodePlaylistText(ReadFileBytes(list), TCodePage()));
    ASSERT_EQ(written.size(), 4);
    int at = -1;
    for (int i = 0; i < written.size(); ++i)
        if (written[i].Path == "/media/away/Music/gone.mp3")
            at = i;
    ASSERT_GE(at, 0);
    EXPECT_EQ(written[at].Title, "Far away");
    // The length of 200 comes from the info row, since the song itself cannot be opened.
    EXPECT_TRUE(ReadFileBytes(list).contains("#EXTINF:200,Far away\r\n"));
    EXPECT_EQ(manager->Entries(code).size(), 4);
}

// A playlist named in a legacy code page is rewritten under its own bytes, not a UTF-8 twin.
TEST_F(Playlists, NamesThatAreNotUtf8AreSavedInPlace) {
    // A lone byte E9 before a full stop is not valid UTF-8. The file is made with plain system
    // calls because Qt would encode the name and create a different one.
    const QByteArray raw = NativePath(media) + "mix-\xE9.m3u";
    const QByteArray old = "#EXTM3U\n#EXTINF:1,Only\na.mp3\n";
    {
        const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, old.constData(), size_t(old.size())), old.size());
        ::close(fd);
    }
    const QString path = PathFromNative(raw);
    ASSERT_TRUE(HasRawNameBytes(path));
    const int rawCode = catalogued(path);
    // The old text does not name b, so finding b in the file later proves that this very file was
    // rewritten.
    ASSERT_GT(manager->AddFile(rawCode, b, 1), 0);
    const TResult saved = manager->Save(rawCode);
    EXPECT_TRUE(saved.Ok()) << saved.Message().toStdString();
    // Qt spells the kept byte in UTF-8: no file may appear under that name.
    EXPECT_FALSE(QFile::exists(path));
    QFile f;
    ASSERT_TRUE(OpenRegularQFile(f, path, false));
    const QByteArray now = f.readAll();
    EXPECT_TRUE(now.startsWith("#EXTM3U\r\n#EXTINF:")) << now.toStdString();
    EXPECT_TRUE(now.contains(NativePath(b)));
    ::unlink(raw.constData());
}

TEST_F(Playlists, SavingAMissingFileIsRefused) {
    // Save replaces an existing file and does not make a missing one, so after the refusal there
    // must still be nothing at that path.
    ASSERT_TRUE(QFile::remove(list));
    const TResult saved = manager->Save(code);
    EXPECT_TRUE(saved.Failed());
    EXPECT_TRUE(saved.Message().contains(list)) << saved.Message().toStdString();
    EXPECT_FALSE(QFile::exists(list));
    const TResult none = manager->Save(123456);
    EXPECT_TRUE(none.Failed());
    EXPECT_EQ(none.Message(), "Please select a playlist first.");
}

// Root ignores file modes: a child that is uid 65534 cannot write into root's folder, is told
// so, and the file keeps its bytes.
TEST(PlaylistsAsUser, AFailedSaveIsReportedAndTheFileStays) {
    // mkdtemp writes the final name into this array, so it must be writable. The same array is
    // used again for the first chmod.
    char name[] = "/tmp/corvalis-playlists-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    const QString dir = QString::fromLocal8Bit(name);
    const QString locked = dir + "/locked/";
    QDir().mkpath(locked);
    const QString song = locked + "a.mp3", list = locked + "list.m3u";
    ASSERT_TRUE(QFile::copy(TestDataPath("readers/mp3/cbr128_info.mp3"), song));
    const QByteArray old = "#EXTM3U\n#EXTINF:1,Old\na.mp3\n";
    ASSERT_TRUE(WriteFileBytes(list, old));
    const QString path = dir + "/cat.qvr";
    int code = 0;
    {
        // The block closes the parent's catalogue before the fork, because an open SQLite
        // connection must not be carried into a child process.
        TCatalogue cat;
        ASSERT_EQ(cat.OpenCatalogue(path), TCatalogueResult::Ok);
        TCatalogueSession session(cat);
        const TImportResult r = session.Importer.ImportFile(list, false, 0);
        ASSERT_TRUE(r.Ok());
        code = r.Code;
        TPlaylistManager manager(session);
        ASSERT_EQ(manager.Entries(code).size(), 1);
    }
    ::chmod(name, 0777);
    ::chmod(NativePath(path).constData(), 0666);
    ::chmod(NativePath(locked).constData(), 0755);
    ::chmod(NativePath(list).constData(), 0666);

    // The modes set above open the outer folder and the catalogue to the child, and leave "locked"
    // readable but not writable. The list itself may be written, so a refusal comes from the
    // folder, where no new file can be made.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group is dropped first, because after setuid the process would no longer be allowed
        // to change it. The child leaves through _exit, so it does not run the test framework's
        // exit code a second time.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(97);
        TCatalogue mine;
        if (mine.OpenCatalogue(path) != TCatalogueResult::Ok)
            ::_exit(98);
        TCatalogueSession s(mine);
        TPlaylistManager m(s);
        ::_exit(m.Save(code).Ok() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "97: could not drop root; 1: the save said it worked";
    EXPECT_EQ(ReadFileBytes(list), old);
    QDir(dir).removeRecursively();
}

// A save that fails in the catalogue says the engine's reason, not what the query last said
// while the entries were read.
TEST_F(Playlists, AFailedStampSaysTheEnginesReason) {
    // The trigger makes any update of the files table fail with a known text, which hits the step
    // of Save that stores the size and date. Being temporary, it exists for this connection alone.
    ASSERT_GE(cat.Query.ExecSQL("create temp trigger refuse before update on files begin "
                                "select raise(abort, 'stamps are refused here'); end"),
              0)
        << cat.Query.ErrorText().toStdString();
    const TResult saved = manager->Save(code);
    EXPECT_TRUE(saved.Failed());
    EXPECT_TRUE(saved.Message().startsWith("the file's size and date could not be stored: "))
        << saved.Message().toStdString();
    EXPECT_TRUE(saved.Message().endsWith(": stamps are refused here"))
        << saved.Message().toStdString();
}
