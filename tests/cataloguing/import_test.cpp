/*
 * Imports files into a catalogue and checks the rows that result, from plain media files to
 * playlists. An import looks up the file's row and compares its stamp; a new, changed or outdated
 * file gets its files row written, with tags and info read as needed and artists, albums and
 * genres stored once by name. A playlist also imports the files it lists and links them in order
 * through the playlists table. Tests on the fixture work through its session, so counters and rows
 * add up within one test, and catalogued() returns the file's code.
 */
#include "importfixture.h"

#include "platform/filenames.h"
#include "readers/playlistfile.h"
#include "store/schema.h"
#include "store/values.h"

#include <QDateTime>
#include <QUrl>
#include <sqlite3.h>

using ImportTest = ImportFixture;

TEST(ImportTypes, ExtensionsMapToFileTypes) {
    // The look-up ignores case and takes the extension with or without its dot; an unknown or
    // empty one gives -1.
    const struct {
        const char* ext;
        int type;
    } cases[] = {{".mp3", 1},  {"MP3", 1},    {".Wma", 2},  {".ape", 3},  {".ogg", 4},
                 {".wav", 5},  {".cda", 6},   {".avi", 7},  {".mpg", 8},  {".MPEG", 8},
                 {".dat", 8},  {".pls", 9},   {".m3u", 10}, {".wmv", 11}, {".asf", 11},
                 {".mp4", 12}, {".m4a", 12},  {".mpc", 13}, {".mpp", 13}, {".mp+", 13},
                 {".aac", 14}, {".flac", 15}, {".wv", 16},  {".txt", -1}, {"", -1}};
    for (const auto& c : cases)
        EXPECT_EQ(FileTypeOfExt(QString::fromLatin1(c.ext)), c.type) << c.ext;
    EXPECT_EQ(ChannelModeOfCount(0), QStringLiteral("No audio"));
    EXPECT_EQ(ChannelModeOfCount(6), QStringLiteral("Unknown 6"));
}

TEST_F(ImportTest, NewFileGetsItsFilesTagsAndInfoRows) {
    const QString file =
        copyMp3(QStringLiteral("id3v23_with_v1.mp3"), QStringLiteral("Pop/song.mp3"));
    const int code = catalogued(file);
    ASSERT_GT(code, 0);

    const TVolume* volume = session->Disks.Volumes().VolumeOf(file);
    ASSERT_NE(volume, nullptr);
    // The stored folder is relative to the volume and keeps a slash at both ends. With a Root of
    // /media/x/ (9 characters) the folder /media/x/Pop is cut from index 8, giving /Pop, and the
    // slash is added: /Pop/.
    const QString expectedDir = QFileInfo(file).absolutePath().mid(volume->Root.size() - 1) + '/';
    // In SQLite, || with a NULL gives NULL, so a column left unset would blank the whole line. The
    // extension is stored in capitals, and a new file starts with rating 50, FlagShow 1 and no
    // plays, with -1 for tempo, mood and category.
    EXPECT_EQ(sql(QStringLiteral(
                  "select version||'|'||name||'|'||type||'|'||ext||'|'||disk||'|'||dir||'|'||"
                  "FileSize||'|'||CheckSum||'|'||DatePlay||'|'||rating||'|'||FlagShow||'|'||"
                  "tempo||'|'||mood||'|'||category||'|'||PlayCounter from files")),
              QStringLiteral("1090|song.mp3|1|.MP3|%1|%2|%3|0|0|50|1|-1|-1|-1|0")
                  .arg(volume->Root, expectedDir)
                  .arg(QFileInfo(file).size()));
    EXPECT_EQ(
        sql(QStringLiteral("select count(*) from drives where code=(select drive from files)")),
        QStringLiteral("1"));

    // Artist, album and genre are held as codes. The inner joins return nothing if one of them
    // points to no row, so this checks the links along with the texts.
    EXPECT_EQ(
        sql(QStringLiteral(
            "select t.track||'|'||t.bpm||'|'||t.title||'|'||a.name||'|'||l.name||'|'||"
            "t.AlbumArtist||'|'||t.year||'|'||g.name||'|'||t.comment||'|'||t.composer||'|'||"
            "t.OrigArtist||'|'||t.copyright||'|'||t.url||'|'||t.EncodedBy||'|'||t.ImagesCount "
            "from tags t join artists a on a.code=t.artist join albums l on l.code=t.album "
            "join genres g on g.code=t.genre")),
        QStringLiteral("3/12|120|Both Tags|Ann Artist|The Album|Various|1999|Rock|A comment|"
                       "Carl Composer|Orig Performer|2001 Label|http://example.org/x|"
                       "Encoder Person|2"));
    EXPECT_EQ(sql(QStringLiteral("select Lyrics from tags")),
              QStringLiteral("First line\nSecond line"));
    EXPECT_EQ(
        sql(QStringLiteral("select freq||'|'||vbr||'|'||duration||'|'||SecDuration from info")),
        QStringLiteral("44100|0|00:00|0"));

    // The file's time and the catalogue's day number agree to the second.
    cat.Query.ExecSQL(QStringLiteral("select FileDateChange from files"));
    // A day number holds the time as a fraction of a day, and the file's time can have parts of a
    // second, so one second of difference is allowed.
    const QDateTime stored = DayNumberToDateTime(cat.Query.FieldAsFloat(u"FileDateChange"));
    EXPECT_LE(std::abs(stored.secsTo(QFileInfo(file).lastModified())), 1);
}

TEST_F(ImportTest, UnchangedFileIsLeftAloneAndChangedFileIsRestamped) {
    const QString file = copyMp3(QStringLiteral("id3v24_utf8.mp3"), QStringLiteral("a.mp3"));
    const int code = catalogued(file);
    ASSERT_GT(code, 0);
    const QString dump =
        QStringLiteral("select * from files; select * from tags; select * from info");
    const QString before = sql(dump);
    EXPECT_EQ(catalogued(file), code);
    EXPECT_EQ(sql(dump), before);
    EXPECT_EQ(session->Importer.Counts.Unchanged, 1);

    // A new size restamps the row but does not read the tags again.
    cat.Query.ExecSQL(QStringLiteral("update tags set title='kept'"));
    // The title set by hand works as a marker: reading the tags again would replace it. The zeros
    // are appended, so the size changes while the existing bytes stay as they were.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write(QByteArray(100, '\0'));
    f.close();
    EXPECT_EQ(catalogued(file), code);
    EXPECT_EQ(sql(QStringLiteral("select FileSize||'|'||version from files")),
              QStringLiteral("%1|1090").arg(QFileInfo(file).size()));
    EXPECT_EQ(sql(QStringLiteral("select title from tags")), QStringLiteral("kept"));

    // Forced ("Update files"): read again.
    EXPECT_EQ(catalogued(file, true), code);
    EXPECT_EQ(sql(QStringLiteral("select title from tags")), QString::fromUtf8("日本 Title é"));
    EXPECT_EQ(sql(QStringLiteral("select count(*) from tags")), QStringLiteral("1"));
    EXPECT_EQ(sql(QStringLiteral("select count(*) from info")), QStringLiteral("1"));
}

TEST_F(ImportTest, OldRowsAreRewritten) {
    const QString file = copyMp3(QStringLiteral("cbr128_info.mp3"), QStringLiteral("b.mp3"));
    const int code = catalogued(file);
    // Either damage makes an otherwise unchanged file count as outdated: a version below 1090, or
    // a date held as text where a day number belongs.
    for (const char* damage : {"update files set version=1080",
                               "update files set FileDateChange='15.12.2026 03:00:43'"}) {
        SCOPED_TRACE(damage);
        cat.Query.ExecSQL(QString::fromLatin1(damage));
        EXPECT_EQ(catalogued(file), code);
        EXPECT_EQ(sql(QStringLiteral("select version from files")), QStringLiteral("1090"));
        cat.Query.ExecSQL(QStringLiteral("select FileDateChange from files"));
        // The damaged text would begin with 15.12 if read as a number, far below this bound, so
        // passing it needs a real day number.
        EXPECT_GT(cat.Query.FieldAsFloat(u"FileDateChange"), 40000.0);
    }
}

TEST_F(ImportTest, NamesThatLookLikeSqlOrPlaceholdersAreStoredAsTheyAre) {
    const QString names[] = {QStringLiteral("O'Brien's %1 song.mp3"),
                             QStringLiteral("50% off; drop table files.mp3"),
                             QStringLiteral("it's'.mp3")};
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const QString file =
            copyMp3(QStringLiteral("id3v1_only.mp3"), QStringLiteral("odd'dir %2/") + name);
        const int code = catalogued(file);
        ASSERT_GT(code, 0);
        // The second import has to find the row by the same odd name; a look-up that missed it
        // would add a row, and the count below would exceed 3.
        EXPECT_EQ(catalogued(file), code);
    }
    EXPECT_EQ(sql(QStringLiteral("select count(*) from files")), QStringLiteral("3"));
    EXPECT_EQ(sql(QStringLiteral("select name from files where name like 'O''Brien%'")),
              QStringLiteral("O'Brien's %1 song.mp3"));
    EXPECT_TRUE(sql(QStringLiteral("select dir from files limit 1"))
                    .endsWith(QStringLiteral("/odd'dir %2/")));
}

TEST_F(ImportTest, TagRulesOfTheMp3Reader) {
    // ID3v1 fills what ID3v2 leaves empty.
    const QString v1 = copyMp3(QStringLiteral("id3v1_only.mp3"), QStringLiteral("v1.mp3"));
    TShellObjectData d;
    ReadMediaData(session->Readers, v1, 0, d);
    EXPECT_TRUE(d.Valid);
    EXPECT_EQ(d.Title, QStringLiteral("V1 Title"));
    EXPECT_EQ(d.Track, QStringLiteral("7"));
    EXPECT_EQ(d.GenreID, 8);
    EXPECT_EQ(d.Genre, QStringLiteral("Jazz"));

    // A bracketed genre number is stripped; one album name shared by two artists is one row.
    TShellObjectData a;
    a.Valid = true;
    a.Artist = QStringLiteral("First");
    a.Album = QStringLiteral("Greatest Hits");
    a.Genre = QStringLiteral("(17)Rock");
    TShellObjectData b = a;
    b.Artist = QStringLiteral("Second");
    // 0 means success. StoreTags() is called directly with codes that have no files row, and First
    // has to go in first, because the shared album row keeps the artist it was created with.
    ASSERT_EQ(session->Importer.StoreTags(1, a), 0);
    ASSERT_EQ(session->Importer.StoreTags(2, b), 0);
    EXPECT_EQ(sql(QStringLiteral("select name from genres")), QStringLiteral("Rock"));
    EXPECT_EQ(sql(QStringLiteral("select count(*)||'|'||min(artist) from albums")),
              QStringLiteral("1|%1").arg(
                  sql(QStringLiteral("select code from artists where name='First'"))));

    // An unreadable file keeps its files row without tags or info.
    const QString junk = writeText(QStringLiteral("junk.mp3"), QByteArray(3000, 'x'));
    // The extension is enough to earn the file its row; 3000 letters hold no MP3 frame, so nothing
    // valid is read to store with it.
    const int code = catalogued(junk);
    ASSERT_GT(code, 0);
    EXPECT_EQ(sql(QStringLiteral("select count(*) from tags where code=%1").arg(code)),
              QStringLiteral("0"));
    EXPECT_EQ(sql(QStringLiteral("select count(*) from info where code=%1").arg(code)),
              QStringLiteral("0"));
}

TEST_F(ImportTest, MissingFilesAndFolders) {
    EXPECT_EQ(session->Importer.ImportFile(media + QStringLiteral("nothere.mp3"), false, 0).Status,
              TImportStatus::Missing);
    // A folder exists but is no file, so it is reported in the same way as a missing one.
    EXPECT_EQ(session->Importer.ImportFile(media, false, 0).Status, TImportStatus::Missing);
    EXPECT_EQ(session->Importer.Counts.Failed, 2);
    EXPECT_EQ(sql(QStringLiteral("select count(*) from files")), QStringLiteral("0"));
}

TEST_F(ImportTest, ALockedCatalogueIsAnEngineErrorAndNoRowChanges) {
    const QString known = copyMp3(QStringLiteral("id3v1_only.mp3"), QStringLiteral("known.mp3"));
    ASSERT_GT(catalogued(known), 0);
    const QString fresh = copyMp3(QStringLiteral("cbr128_info.mp3"), QStringLiteral("fresh.mp3"));
    // The disk is known, as in a scan, so the file's own look-up is the first statement.
    const int disk = sql(QStringLiteral("select drive from files")).toInt();
    ASSERT_GT(disk, 0);
    const QString dump = QStringLiteral("select * from files; select * from tags; "
                                        "select * from info; select * from artists");
    const QString before = sql(dump);

    // Another program holds the catalogue's write lock while the files are imported.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "begin exclusive", nullptr, nullptr, nullptr), SQLITE_OK);
    // fresh would add rows and known, being forced, would rewrite its own; without force an
    // unchanged file might need no write at all.
    for (const auto& [file, force] : {std::pair{fresh, false}, std::pair{known, true}}) {
        SCOPED_TRACE(file.toStdString());
        const TImportResult r = session->Importer.ImportFile(file, force, disk);
        EXPECT_EQ(r.Status, TImportStatus::EngineError);
        EXPECT_FALSE(r.Error.isEmpty());
    }
    EXPECT_EQ(session->Importer.Counts.Failed, 2);
    EXPECT_EQ(sqlite3_exec(other, "rollback", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);

    // artists is part of the dump, so a name row left behind by a failed import would show as
    // well.
    EXPECT_EQ(sql(dump), before);
    EXPECT_GT(catalogued(fresh), 0);
}

TEST_F(ImportTest, AFailedNameLookUpIsTheImportsErrorForTheCallerToShow) {
    const QString file =
        copyMp3(QStringLiteral("id3v23_with_v1.mp3"), QStringLiteral("Pop/song.mp3"));
    session->Importer.SupportAddress = QStringLiteral("help@example.org");
    // Renaming the table makes the artist look-up fail while the rest of the catalogue still
    // works.
    ASSERT_GE(cat.Query.ExecSQL(QStringLiteral("alter table artists rename to gone")), 0)
        << cat.Query.LastError().toStdString();
    const TImportResult r = session->Importer.ImportFile(file, false, 0);
    EXPECT_EQ(r.Status, TImportStatus::EngineError);
    EXPECT_EQ(r.Error, QStringLiteral("Error! The artist could not be stored. Please report this "
                                      "to help@example.org."));
    EXPECT_EQ(session->Importer.LookupFailure(), r.Error);
}

TEST_F(ImportTest, PlaylistsBecomeEntries) {
    copyMp3(QStringLiteral("id3v1_only.mp3"), QStringLiteral("Album/one.mp3"));
    copyMp3(QStringLiteral("cbr128_info.mp3"), QStringLiteral("Album/two.mp3"));
    writeText(QStringLiteral("Album/notes.txt"), "text");
    // The list mixes LF and CRLF, uses a backslash once, and has an entry without #EXTINF, a text
    // file and a file that does not exist. Three entries remain, numbered 1 to 3 without gaps.
    const QString m3u = writeText(
        QStringLiteral("list.m3u"),
        "#EXTM3U\n#EXTINF:120,Artist - One\nAlbum/one.mp3\n#EXTINF:60,Two\r\nAlbum\\two.mp3\r\n"
        "Album/notlisted.mp3\n#EXTINF:5,Notes\nAlbum/notes.txt\n#EXTINF:1,Gone\nAlbum/gone.mp3\n");
    const int code = catalogued(m3u);
    ASSERT_GT(code, 0);
    EXPECT_EQ(sql(QStringLiteral(
                  "select group_concat(f.name||'='||p.description||'@'||p.nom, ';') from "
                  "(select * from playlists order by nom) p join files f on f.code=p.file")),
              QStringLiteral("one.mp3=Artist - One@1;two.mp3=Two@2;notes.txt=Notes@3"));
    // 120 + 60 + 5 + 1 = 186: the length of gone.mp3 counts although the entry is dropped.
    EXPECT_EQ(sql(QStringLiteral("select SecDuration from info where code=%1").arg(code)),
              QStringLiteral("186"));
    // An entry of unknown kind: type -1, no tags or info.
    EXPECT_EQ(sql(QStringLiteral(
                  "select type||'|'||(select count(*) from tags t where t.code=f.code)||'|'||"
                  "(select count(*) from info i where i.code=f.code) from files f where "
                  "name='notes.txt'")),
              QStringLiteral("-1|0|0"));

    // Unchanged, the playlist is still rebuilt.
    cat.Query.ExecSQL(QStringLiteral("delete from playlists"));
    EXPECT_EQ(catalogued(m3u), code);
    EXPECT_EQ(sql(QStringLiteral("select count(*) from playlists")), QStringLiteral("3"));

    // File1 is relative to the playlist's folder and File2 absolute. File2 has no title, so its
    // description is empty, and Length2=x is no number and adds 0, which leaves a total of 60.
    // PlaylistName becomes the title in tags.
    const QString pls =
        writeText(QStringLiteral("list.pls"),
                  "[playlist]\nFile1=Album/two.mp3\nTitle1=Second\nLength1=60\nFile2=" +
                      (media + QStringLiteral("Album/one.mp3")).toUtf8() +
                      "\nLength2=x\nNumberOfEntries=2\nPlaylistName=Mix\n");
    const int plsCode = catalogued(pls);
    ASSERT_GT(plsCode, 0);
    EXPECT_EQ(sql(QStringLiteral("select group_concat(f.name||'='||p.description, ';') from "
                                 "(select * from playlists "
                                 "where playlist=%1 order by nom) p join files f on f.code=p.file")
                      .arg(plsCode)),
              QStringLiteral("two.mp3=Second;one.mp3="));
    EXPECT_EQ(sql(QStringLiteral(
                      "select t.title||'|'||i.SecDuration from tags t join info i on i.code=t.code "
                      "where t.code=%1")
                      .arg(plsCode)),
              QStringLiteral("Mix|60"));

    // Without #EXTINF lines: catalogued with duration 0, no entries.
    const QString bare = writeText(QStringLiteral("bare.m3u"), "Album/one.mp3\n");
    const int bareCode = catalogued(bare);
    EXPECT_EQ(sql(QStringLiteral("select SecDuration from info where code=%1").arg(bareCode)),
              QStringLiteral("0"));
    EXPECT_EQ(sql(QStringLiteral("select count(*) from playlists where playlist=%1").arg(bareCode)),
              QStringLiteral("0"));
}

TEST_F(ImportTest, PlaylistsThatNameThemselvesEnd) {
    writeText(QStringLiteral("a.m3u"), "#EXTINF:1,b\nb.m3u\n#EXTINF:1,a\na.m3u\n");
    writeText(QStringLiteral("b.m3u"), "#EXTINF:1,a\na.m3u\n");
    // a.m3u lists b.m3u and itself, and b.m3u lists a.m3u, so an import that followed entries
    // without noticing files already in progress would not return. Each of the two files still
    // gets one row.
    const int code = catalogued(media + QStringLiteral("a.m3u"));
    ASSERT_GT(code, 0);
    EXPECT_EQ(sql(QStringLiteral("select count(*) from files")), QStringLiteral("2"));
}

TEST(ImportPlaylists, TextAndEntryRules) {
    // Valid UTF-8 is taken as such, with or without a byte order mark, which is dropped. A lone E9
    // byte is not valid UTF-8, so the code page decides: é by default, й under Windows-1251.
    EXPECT_EQ(DecodePlaylistText(QByteArray("\xEF\xBB\xBF\xC3\xA9"), TCodePage()),
              QString::fromUtf8("é"));
    EXPECT_EQ(DecodePlaylistText(QByteArray("\xC3\xA9"), TCodePage()), QString::fromUtf8("é"));
    EXPECT_EQ(DecodePlaylistText(QByteArray("\xE9"), TCodePage()), QString::fromUtf8("é"));
    EXPECT_EQ(DecodePlaylistText(QByteArray("\xE9"), TCodePage(QStringLiteral("Windows-1251"))),
              QString::fromUtf8("й"));
    const QString folder = QStringLiteral("/m/lists/");
    EXPECT_EQ(ResolvePlaylistEntry(folder, QStringLiteral("/abs/x.mp3")),
              QStringLiteral("/abs/x.mp3"));
    EXPECT_EQ(ResolvePlaylistEntry(folder, QStringLiteral("sub\\x.mp3")),
              QStringLiteral("/m/lists/sub/x.mp3"));
    EXPECT_EQ(ResolvePlaylistEntry(folder, QStringLiteral("file:///a%20b/x.mp3")),
              QStringLiteral("/a b/x.mp3"));
    // A drive letter has no meaning here, so the path is taken as relative to the playlist's
    // folder.
    EXPECT_EQ(ResolvePlaylistEntry(folder, QStringLiteral("C:\\Music\\x.mp3")),
              QStringLiteral("/m/lists/C:/Music/x.mp3"));
    EXPECT_EQ(ResolvePlaylistEntry(folder, QStringLiteral("..\\x.mp3")),
              QStringLiteral("/m/x.mp3"));
    // A leading backslash stands for the root passed as third argument; without one it is the root
    // of the file system.
    EXPECT_EQ(ResolvePlaylistEntry(folder, QStringLiteral("\\Music\\x.mp3"), QStringLiteral("/m/")),
              QStringLiteral("/m/Music/x.mp3"));
    EXPECT_EQ(ResolvePlaylistEntry(folder, QStringLiteral("\\Music\\x.mp3")),
              QStringLiteral("/Music/x.mp3"));

    // A repeated File1 starts its entry afresh, so title A is lost with path a. A repeated Title2
    // just replaces the title, and File3 has none.
    const QList<TPlaylistEntry> pls = ParsePLS(QStringLiteral(
        "[playlist]\nFile1=a\nTitle1=A\nFile1=a2\nFile2=b\nTitle2=B\nTitle2=B2\nFile3=c\n"));
    ASSERT_EQ(pls.size(), 3);
    EXPECT_EQ(pls[0].Path, QStringLiteral("a2"));
    EXPECT_EQ(pls[0].Title, QString());
    EXPECT_EQ(pls[1].Title, QStringLiteral("B2"));
    EXPECT_EQ(pls[2].Title, QString());
    // #EXTINF:1 has no comma and so no title. The empty line after #EXTINF:2,T uses up that
    // header, so y has none and is left out.
    const QList<TPlaylistEntry> m3u = ParseM3U(QStringLiteral("#EXTINF:1\nx\n#EXTINF:2,T\n\ny\n"));
    ASSERT_EQ(m3u.size(), 1);
    EXPECT_EQ(m3u[0].Path, QStringLiteral("x"));
    EXPECT_EQ(m3u[0].Title, QString());
}

TEST(ImportPlaylists, EntriesAreNormalisedBeforeTheyAreStored) {
    const QString folder = QStringLiteral("/m/lists/");
    // Surplus .. steps stop at the root: four of them from /m/lists/ still give /etc/passwd. A
    // file URL counts as local with no host or with localhost, while the host "server" gives an
    // empty path. %E9 becomes the raw byte E9, hence PathFromNative(), and %00 ends the path.
    const struct {
        const char* entry;
        QString path;
    } cases[] = {
        {"../../../../etc/passwd", "/etc/passwd"},
        {"./a/./b/../x.mp3", "/m/lists/a/x.mp3"},
        {"/abs//deep/../x.mp3", "/abs/x.mp3"},
        {"file:///a%20b/../x.mp3", "/x.mp3"},
        {"file://localhost/etc/hostname", "/etc/hostname"},
        {"FILE:/caf%E9.mp3", "/" + PathFromNative("caf\xe9.mp3")},
        {"file://server/share/x.mp3", QString()},
        {"file:///x.mp3%00/etc/passwd", "/x.mp3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NormalisedPlaylistEntry(folder, QString::fromUtf8(c.entry)), c.path) << c.entry;
    // A real NUL character cannot be a table row, because fromUtf8() on a char pointer stops at
    // the first one. It cuts the entry just as %00 does.
    EXPECT_EQ(NormalisedPlaylistEntry(folder, QStringLiteral("x.mp3") + QChar(0) + "/etc/passwd"),
              QStringLiteral("/m/lists/x.mp3"));
}

TEST_F(ImportTest, HostilePlaylistEntriesStoreCleanPathsOfRealFiles) {
    copyMp3(QStringLiteral("id3v1_only.mp3"), QStringLiteral("Album/one.mp3"));
    writeText(QStringLiteral("Album/notes.txt"), "text");
    // Two steps up from Lists lead past media to dir, so this file is outside the imported folder
    // but can still be reached.
    QFile::copy(TestDataPath(QStringLiteral("readers/mp3/cbr128_info.mp3")),
                dir + QStringLiteral("/outside.mp3"));
    // The NUL is added as a char, because a string literal would end at it; QByteArray keeps it
    // and the text after it. Percent-encoding spares '/', so the URL keeps its folders.
    const QByteArray text =
        QByteArray("#EXTINF:1,Up\n../Album/./one.mp3\n#EXTINF:1,Cut\n../Album/notes.txt") + '\0' +
        "/etc/passwd\n#EXTINF:1,Out\n../../outside.mp3\n#EXTINF:1,Url\nfile://" +
        QUrl::toPercentEncoding(media + "Album/one.mp3", "/") +
        "\n#EXTINF:1,Far\nfile://nas/x.mp3\n";
    ASSERT_GT(catalogued(writeText(QStringLiteral("Lists/list.m3u"), text)), 0);
    EXPECT_EQ(sql("select group_concat(p.description||'='||f.name, ';') from "
                  "(select * from playlists order by nom) p join files f on f.code=p.file"),
              "Up=one.mp3;Cut=notes.txt;Out=outside.mp3;Url=one.mp3");
    const QString outsideDir = sql("select dir from files where name='outside.mp3'");
    // The stored folder is relative to its volume, so it is compared as the end of the full path.
    // A lone / would match any folder, hence the size check.
    EXPECT_TRUE(outsideDir.size() > 1 && (dir + "/").endsWith(outsideDir))
        << outsideDir.toStdString();
    EXPECT_EQ(sql("select count(*) from files where dir like '%/./%' or dir like '%/../%'"), "0");
    EXPECT_EQ(sql("select count(*) from files where name='passwd'"), "0");
    // The file outside the scanned folder is listed and read; the text file is never opened.
    EXPECT_EQ(sql("select type||'|'||(select count(*) from tags t where t.code=f.code)||'|'||"
                  "(select count(*) from info i where i.code=f.code) from files f where "
                  "name in ('outside.mp3', 'notes.txt') order by name"),
              "-1|0|0\n1|1|1");
}

TEST_F(ImportTest, ContentDecidesTheTypeOfAviAndDatFiles) {
    auto copy = [&](const QString& fixture, const QString& as) {
        const QString target = media + as;
        QFile::copy(TestDataPath(fixture), target);
        return target;
    };
    // The content outranks the extension: .avi maps to type 7, but the same extension is stored as
    // 11 for ASF and 8 for MPEG content. icon is the value expected in StateIcon.
    const struct {
        const char* fixture;
        const char* as;
        int type;
        int icon;
    } cases[] = {
        {"readers/avi/xvid_pcm.avi", "real.avi", 7, 25},
        {"readers/asf/video.wmv", "asf.avi", 11, 36},
        {"readers/mpeg/mpeg1.mpg", "mpeg.avi", 8, 39},
        {"readers/mpeg/mpeg2.mpg", "vcd.dat", 8, 39},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.as);
        const QString file = copy(QString::fromLatin1(c.fixture), QString::fromLatin1(c.as));
        TShellObjectData d;
        ReadMediaData(session->Readers, file, 0, d);
        EXPECT_TRUE(d.Valid);
        EXPECT_EQ(d.StateIcon, c.icon);
        EXPECT_GT(d.Width, 0);
        const int code = catalogued(file);
        ASSERT_GT(code, 0);
        EXPECT_EQ(sql(QStringLiteral("select type from files where code=%1").arg(code)),
                  QString::number(c.type));
        EXPECT_EQ(
            sql(QStringLiteral("select count(*) from info where code=%1 and width>0").arg(code)),
            QStringLiteral("1"));
    }
    EXPECT_TRUE(IsMpegDataFile(session->Readers, media + QStringLiteral("vcd.dat")));
    EXPECT_FALSE(
        IsMpegDataFile(session->Readers, copy(QStringLiteral("readers/mp3/cbr128_info.mp3"),
                                              QStringLiteral("x.dat"))));

    // A WAV file: stream from the WAV reader, tags from its ID3v2 chunk.
    TShellObjectData w;
    ReadMediaData(session->Readers,
                  copy(QStringLiteral("readers/mp3/id3chunk.wav"), QStringLiteral("tagged.wav")), 0,
                  w);
    EXPECT_TRUE(w.Valid);
    EXPECT_GT(w.Freq, 0);
    EXPECT_FALSE(w.Title.isEmpty());
}

// FLAC and Ogg streams that announce no bit rate get the average of their audio; rows an older
// build stored with 0 are read again by the next rescan, and no other row is.
TEST_F(ImportTest, LosslessAndOggRowsGetTheAverageBitRateAndOlderRowsAreRefilled) {
    // A computed average is checked against a range, least to most, while a rate announced by the
    // stream must match exactly, so its two bounds are both 64.
    const struct {
        const char* fixture;
        int least, most; // kbit/s; "most" is ffprobe's rate of the whole file, headers included
    } cases[] = {
        {"flac/padding.flac", 36, 72},
        {"ogg/flac.ogg", 29, 58},
        {"ogg/opus.opus", 25, 49},
        {"ogg/stereo.ogg", 64, 64}, // announced by the Vorbis header
    };
    QStringList files;
    for (const auto& c : cases) {
        const QString target = media + QFileInfo(QString::fromLatin1(c.fixture)).fileName();
        ASSERT_TRUE(QFile::copy(TestDataPath(QStringLiteral("readers/") + c.fixture), target));
        files << target;
    }
    // Serves as the control: its rate is set to 0 like the others below, but as an MP3 it must not
    // be read again.
    const QString mp3 = copyMp3(QStringLiteral("cbr128_info.mp3"), QStringLiteral("c.mp3"));
    // Rates come in the order of files, so an index fits cases as well. A missing row gives 0,
    // which is below each lower bound.
    auto rates = [&] {
        QList<int> out;
        for (const QString& f : files)
            out << sql(QStringLiteral("select i.bitrate from info i join files f on f.code=i.code "
                                      "where f.name='%1'")
                           .arg(QFileInfo(f).fileName()))
                       .toInt();
        return out;
    };
    for (const QString& f : files)
        ASSERT_GT(catalogued(f), 0);
    ASSERT_GT(catalogued(mp3), 0);
    const QList<int> first = rates();
    for (qsizetype i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(cases[i].fixture);
        EXPECT_GE(first[i], cases[i].least);
        EXPECT_LE(first[i], cases[i].most);
    }

    // As an older build left the catalogue: rates of 0, and the data passes since not run.
    ASSERT_EQ(sql(QStringLiteral("update info set bitrate='0'; pragma user_version=1; "
                                 "select count(*) from info where bitrate='0'")),
              QStringLiteral("5"));
    {
        // The five zero rows are the four files and the MP3. Opening at version 1 runs the later
        // data passes, which put the four FLAC and Ogg rows below version 1090 and leave the MP3's
        // alone; that makes the next import read those four again.
        TCatalogue reopened;
        ASSERT_EQ(reopened.OpenCatalogue(path), TCatalogueResult::Ok);
    }
    EXPECT_EQ(sql(QStringLiteral("select count(*) from files where version<1090")),
              QStringLiteral("4"));
    session->Importer.Counts = {};
    for (const QString& f : files)
        catalogued(f);
    catalogued(mp3);
    EXPECT_EQ(rates(), first);
    EXPECT_EQ(session->Importer.Counts.Unchanged, 1); // the MP3 is not read again
    // The 0 written by hand is still there, which shows that the MP3's info was not read again.
    EXPECT_EQ(sql(QStringLiteral("select bitrate from info i join files f on f.code=i.code "
                                 "where f.type=1")),
              QStringLiteral("0"));
}

// Playlists written on another system: '\' separators, ".." and a leading '\' for the root of the
// playlist's disk; a name that really holds '\' is taken as written. Every entry that names no
// file is reported with its playlist.
TEST_F(ImportTest, BackslashEntriesResolveAndEntriesNamingNoFileAreReported) {
    copyMp3(QStringLiteral("id3v1_only.mp3"), QStringLiteral("Album/one.mp3"));
    const QString two = copyMp3(QStringLiteral("cbr128_info.mp3"), QStringLiteral("Album/two.mp3"));
    // A backslash may be part of a file name here, so this is one file called odd\name.mp3 in
    // Lists and not a folder with a file in it.
    copyMp3(QStringLiteral("id3v1_only.mp3"), QStringLiteral("Lists/odd\\name.mp3"));
    const TVolume* volume = session->Disks.Volumes().VolumeOf(two);
    ASSERT_NE(volume, nullptr);
    // Cut as for a stored folder, the path starts with the volume's slash; with the slashes
    // turned, it becomes an entry that starts at the disk's root.
    QString fromRoot = two.mid(volume->Root.size() - 1);
    fromRoot.replace(QLatin1Char('/'), QLatin1Char('\\'));
    const QString m3u = writeText(
        QStringLiteral("Lists/win.m3u"),
        "#EXTM3U\r\n#EXTINF:1,Up\r\n..\\Album\\one.mp3\r\n#EXTINF:2,Root\r\n" + fromRoot.toUtf8() +
            "\r\n#EXTINF:3,Odd\r\nodd\\name.mp3\r\n#EXTINF:4,Gone\r\n..\\Album\\gone.mp3\r\n"
            "#EXTINF:5,Drive\r\nC:\\Music\\x.mp3\r\n");
    const int code = catalogued(m3u);
    ASSERT_GT(code, 0);
    // Entries 1 to 3 resolve by different rules: .. through backslashes, the disk's root, and a
    // name kept whole since such a file exists. The other two get no row.
    EXPECT_EQ(sql(QStringLiteral(
                  "select group_concat(f.dir||f.name||'='||p.description, ';') from "
                  "(select * from playlists order by nom) p join files f on f.code=p.file")),
              QStringLiteral("%1Album/one.mp3=Up;%1Album/two.mp3=Root;%1Lists/odd\\name.mp3=Odd")
                  .arg(media.mid(volume->Root.size() - 1)));
    QStringList missing;
    for (const TImportProblem& p : session->Importer.Counts.Problems) {
        // Path names the playlist and Reason the entry as it was written, with its backslashes, in
        // the order of the list.
        EXPECT_EQ(p.Kind, TImportProblem::TKind::MissingEntry);
        EXPECT_EQ(p.Path, m3u);
        missing << p.Reason;
    }
    EXPECT_EQ(missing,
              (QStringList{"no such file: ..\\Album\\gone.mp3", "no such file: C:\\Music\\x.mp3"}));
    // Missing entries are listed as problems but do not make the import count as having errors.
    EXPECT_FALSE(session->Importer.Counts.HasErrors());
}
