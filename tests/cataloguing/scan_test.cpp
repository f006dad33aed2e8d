/*
 * Runs whole scans against real folders and a real SQLite catalogue and checks the rows, counts
 * and messages they leave. A scan first collects paths folder by folder into Collected, then
 * imports them in batches, reporting both phases to a RecordingProgress that can also cancel or
 * interfere at a chosen step. Results are read back through sql(), which opens the catalogue named
 * by the fixture's path member, so some tests reassign path to look at another catalogue. Cases
 * that need lowered rights or a file-size limit run in a forked child, which reports by pipe or
 * exit status.
 */
#include "importfixture.h"

#include "browse/collection.h"
#include "browse/filelist.h"
#include "cataloguing/progress.h"
#include "cataloguing/scan.h"
#include "platform/filenames.h"
#include "testenv.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>

namespace {
// Records the phases and can cancel like the dialog's button after a number of steps.
class RecordingProgress : public TProgress {
public:
    // Starting a phase sets Running again, even after a cancel, but leaves SessionActive alone. A
    // scan cancelled while collecting therefore still gets a running import phase.
    void StartProgress(int maximum) override {
        Running = true;
        Phases << QStringLiteral("%1 (%2)").arg(PhaseText).arg(maximum);
    }
    void StepProgress() override {
        ++Steps;
        // The hook runs before the cancel check, so a test can act on the very step that cancels.
        // With CancelAfter = 2 the second step clears both flags; a negative value turns
        // cancelling off.
        if (OnStep)
            OnStep(Steps);
        if (CancelAfter >= 0 && Steps >= CancelAfter) {
            Running = false;
            SessionActive = false;
        }
    }
    // Records the argument and changes no flag, so a flag found cleared after FinishSession was
    // cleared by the scanner.
    void FinishProgress(bool endBackground) override { Finished << endBackground; }
    void KeepResponsive() override { ++Pauses; }

    QStringList Phases;
    QList<bool> Finished;
    // Counts over the whole life of the object: a second scan goes on from the first one's number.
    int Steps = 0;
    int Pauses = 0;
    int CancelAfter = -1;
    std::function<void(int step)> OnStep;
};

class ScanTest : public ImportFixture {
protected:
    // The base SetUp has to come first because it provides the session. Running is set by hand
    // since some tests call CollectTree directly, without a StartProgress, and collecting stops
    // when Running is false.
    void SetUp() override {
        ImportFixture::SetUp();
        scanner = &session->AttachProgress(progress);
        progress.Running = true;
    }

    // media ends with a slash, so cutting off its length leaves Sub/inner.flac rather than
    // /Sub/inner.flac.
    QStringList relative(const QStringList& paths) const {
        QStringList out;
        for (const QString& p : paths)
            out << p.mid(media.size());
        return out;
    }

    RecordingProgress progress;
    TScanner* scanner = nullptr;
};
} // namespace

TEST(ScanTypesTest, DefaultsAndLists) {
    const QList<bool> d = DefaultScanTypeChecks();
    ASSERT_EQ(d.size(), 16);
    EXPECT_FALSE(d[ScanTypeWAV]);
    EXPECT_EQ(d.count(true), 15);
    QStringList unknown;
    const QList<bool> l =
        ScanTypeChecksFromList(QStringLiteral("mp3,.FLAC,wav,mpeg,m4a,xyz"), &unknown);
    // A leading dot and the letter case do not matter: five of the six words tick one type each,
    // and xyz goes to the unknown list instead.
    EXPECT_TRUE(l[0] && l[7] && l[9] && l[12] && l[2]);
    EXPECT_EQ(l.count(true), 5);
    EXPECT_EQ(unknown, QStringList{QStringLiteral("xyz")});
    EXPECT_EQ(ScanTypeChecksFromList(QStringLiteral("opus"), nullptr).indexOf(true), 4); // Ogg
    // The 60 characters become the first 30, three dots and the last 10, 43 in all.
    EXPECT_EQ(ShortFolderText(QString(50, 'a') + QStringLiteral("0123456789")),
              QString(30, 'a') + QStringLiteral("...0123456789"));
}

TEST_F(ScanTest, CollectsSubfoldersFirstThenFilesByMaskInTableOrder) {
    // The files are created in an order unlike the expected one, so a list in creation order would
    // not pass. The empty ones suffice because collecting goes by name, with the .dat file as the
    // one whose content decides.
    copyMp3(QStringLiteral("cbr128_info.mp3"), QStringLiteral("z.mp3"));
    writeText(QStringLiteral("a.m3u"), "");
    writeText(QStringLiteral("b.OGG"), "");
    copyMp3(QStringLiteral("cbr128_info.mp3"), QStringLiteral("A.MP3"));
    writeText(QStringLiteral("clip.mpeg"), "");
    writeText(QStringLiteral("vcd.dat"), "not mpeg");
    writeText(QStringLiteral("sound.wav"), "");
    writeText(QStringLiteral(".hidden.mp3"), "");
    writeText(QStringLiteral("Sub/inner.flac"), "");
    writeText(QStringLiteral("Sub/Deeper/deep.wma"), "");
    writeText(QStringLiteral(".cache/skipped.mp3"), "");

    // Nine are counted: two in the subfolders and seven at the top, the .dat among them. The
    // hidden file is taken, but the hidden folder .cache is not entered.
    const int count = scanner->CollectTree(media, false);
    EXPECT_EQ(relative(scanner->Collected),
              (QStringList{QStringLiteral("Sub/Deeper/deep.wma"), QStringLiteral("Sub/inner.flac"),
                           QStringLiteral(".hidden.mp3"), QStringLiteral("A.MP3"),
                           QStringLiteral("z.mp3"), QStringLiteral("b.OGG"),
                           QStringLiteral("clip.mpeg"), QStringLiteral("a.m3u")}));
    // The ".dat" that is no MPEG stream is counted but not collected; WAV is not checked.
    EXPECT_EQ(count, 9);
    // Each folder walked lets a window breathe: the top, Sub and Sub/Deeper.
    EXPECT_EQ(progress.Pauses, 3);
    // Cleared so that the empty list below proves that the second mode counts without collecting.
    scanner->Collected.clear();
    EXPECT_EQ(scanner->CollectTree(media, true), 9);
    EXPECT_TRUE(scanner->Collected.isEmpty());
}

TEST_F(ScanTest, ScanPathImportsAndARescanChangesNothing) {
    copyMp3(QStringLiteral("id3v23_with_v1.mp3"), QStringLiteral("Rock/one.mp3"));
    copyMp3(QStringLiteral("id3v1_only.mp3"), QStringLiteral("Rock/two.mp3"));
    copyMp3(QStringLiteral("lame_vbr.mp3"), QStringLiteral("three.mp3"));
    writeText(QStringLiteral("empty/readme.txt"), "x");

    EXPECT_EQ(scanner->ScanPath(media, 0), 0);
    EXPECT_EQ(sql(QStringLiteral("select count(*) from files")), QStringLiteral("3"));
    EXPECT_EQ(sql(QStringLiteral("select count(*) from tags")), QStringLiteral("3"));
    // One phase collects and one imports. The maximum of the second is the number of collected
    // files, so readme.txt does not enter it.
    ASSERT_EQ(progress.Phases.size(), 2);
    EXPECT_TRUE(progress.Phases[1].endsWith(QStringLiteral("(3)")));
    EXPECT_EQ(progress.Steps, 3);

    // Whole rows are compared, with their codes and dates, so a rescan that rewrote an unchanged
    // file with a new date or code would be noticed.
    const QString dump =
        QStringLiteral("select * from files; select * from tags; select * from info; "
                       "select * from artists");
    const QString before = sql(dump);
    scanner->ScanPath(media, 0);
    EXPECT_EQ(sql(dump), before);
    EXPECT_EQ(sql(QStringLiteral("pragma integrity_check")), QStringLiteral("ok"));
}

TEST_F(ScanTest, CountsEveryScannedFileOnceWhateverPlaylistsImport) {
    // The playlist is collected after its own folder's files and before the top folder's: it
    // brings in one.mp3 before the scan reaches it, and a file outside the scanned tree.
    copyMp3(QStringLiteral("id3v23_with_v1.mp3"), QStringLiteral("one.mp3"));
    copyMp3(QStringLiteral("id3v1_only.mp3"), QStringLiteral("Sub/two.mp3"));
    writeText(QStringLiteral("bad.ogg"), "not ogg");
    writeText(QStringLiteral("Sub/list.m3u"),
              "#EXTM3U\n#EXTINF:1,One\n../one.mp3\n#EXTINF:1,Two\ntwo.mp3\n"
              "#EXTINF:1,Gone\n../gone.mp3\n#EXTINF:1,Far\n../../elsewhere.mp3\n");
    QFile::copy(TestDataPath(QStringLiteral("readers/mp3/lame_vbr.mp3")),
                dir + QStringLiteral("/elsewhere.mp3"));

    // Collected holds two.mp3, list.m3u, one.mp3 and bad.ogg. On the first scan the first three
    // are new and bad.ogg is unreadable; one.mp3 counts once although the playlist brought it in
    // earlier. On the rescan bad.ogg is unchanged like the others, since its row already matches.
    const struct {
        const char* scan;
        int fresh, updated, unchanged, unreadable, failed;
    } scans[] = {
        {"first scan", 3, 0, 0, 1, 0},
        {"rescan", 0, 0, 4, 0, 0},
    };
    for (const auto& s : scans) {
        SCOPED_TRACE(s.scan);
        // Starts each pass from zero so that the expectations of one scan do not include the
        // other's.
        session->Importer.Counts = TImportCounts();
        scanner->ScanPath(media, 0);
        ASSERT_EQ(scanner->Collected.size(), 4);
        const TImportCounts& c = session->Importer.Counts;
        EXPECT_EQ(c.New, s.fresh);
        EXPECT_EQ(c.Updated, s.updated);
        EXPECT_EQ(c.Unchanged, s.unchanged);
        EXPECT_EQ(c.Unreadable, s.unreadable);
        EXPECT_EQ(c.Failed, s.failed);
        EXPECT_EQ(c.Total(), 4);
    }
    // The playlist's entries were catalogued all the same.
    EXPECT_EQ(sql(QStringLiteral("select count(*) from playlists")), QStringLiteral("3"));
    // The four scanned files plus elsewhere.mp3, which has a row but is in none of the counts.
    // gone.mp3 does not exist and gets neither a file row nor a playlist entry, which leaves three
    // entries.
    EXPECT_EQ(sql(QStringLiteral("select count(*) from files")), QStringLiteral("5"));
}

TEST_F(ScanTest, ScanGivesTheRowsOfPlainImports) {
    // Names remembered during a scan must give the rows the look-ups give: exact, case-sensitive.
    const QStringList names = {QStringLiteral("1.mp3"), QStringLiteral("2.mp3"),
                               QStringLiteral("3.mp3"), QStringLiteral("4.mp3"),
                               QStringLiteral("5.mp3")};
    // Files 2 and 4 are copies of the same fixture, so the artist, album and genre added for the
    // first have to be found again for the second instead of being added twice.
    const QStringList fixtures = {
        QStringLiteral("id3v23_with_v1.mp3"), QStringLiteral("id3v1_only.mp3"),
        QStringLiteral("cbr128_info.mp3"), QStringLiteral("id3v1_only.mp3"),
        QStringLiteral("id3v24_utf8.mp3")};
    for (int i = 0; i < names.size(); ++i)
        copyMp3(fixtures[i], names[i]);
    scanner->ScanPath(media, 0);
    // The codes are part of the dump, so the comparison covers the order in which artists, albums
    // and genres were created as well as their names. It relies on the loop below importing in the
    // order of the scan, 1 to 5.
    const QString dump = QStringLiteral(
        "select f.name, t.track, t.title, a.code, a.name, l.code, l.artist, l.name, g.code, g.name "
        "from files f join tags t on t.code=f.code join artists a on a.code=t.artist "
        "join albums l on l.code=t.album join genres g on g.code=t.genre order by f.name; "
        "select count(*) from artists; select count(*) from albums; select count(*) from genres");
    const QString scanned = sql(dump);

    // The same files imported one by one into a second catalogue, which sql() reads from now.
    path = dir + QStringLiteral("/plain.qvr");
    TCatalogue plain;
    ASSERT_EQ(plain.OpenCatalogue(path), TCatalogueResult::Ok);
    TCatalogueSession plainSession(plain);
    for (const QString& name : names)
        EXPECT_TRUE(plainSession.Importer.ImportFile(media + name, false, 0).Ok());
    EXPECT_EQ(sql(dump), scanned);
    EXPECT_TRUE(scanned.contains(QStringLiteral("Ann Artist")));
}

TEST_F(ScanTest, AFailedCommitStopsTheScanAndKeepsTheBatchesBeforeIt) {
    copyMp3(QStringLiteral("cbr128_info.mp3"), QStringLiteral("1.mp3"));
    copyMp3(QStringLiteral("id3v1_only.mp3"), QStringLiteral("2.mp3"));
    copyMp3(QStringLiteral("id3v1_only.mp3"), QStringLiteral("3.mp3"));
    // One file per batch makes each commit cover a single file: the first succeeds, the second
    // meets the reader's lock and the third is not reached.
    scanner->BatchFiles = 1;
    // A second connection reads while the second file's batch commits: the commit waits, then
    // fails and the batch is rolled back with the artist, album and genre rows it added.
    sqlite3* reader = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &reader), SQLITE_OK);
    progress.OnStep = [&](int step) {
        if (step == 1) {
            // A plain begin takes no lock in SQLite; the select does, and the open transaction
            // holds it until the commit after the scan. Acting on step 1 places the lock after the
            // first file's commit.
            EXPECT_EQ(sqlite3_exec(reader, "begin; select count(*) from files", nullptr, nullptr,
                                   nullptr),
                      SQLITE_OK);
        }
    };
    scanner->ScanPath(media, 0);
    // Ends the read transaction, and with it the lock, before the checks below query the
    // catalogue.
    sqlite3_exec(reader, "commit", nullptr, nullptr, nullptr);
    sqlite3_close(reader);

    EXPECT_TRUE(scanner->StopRequested);
    EXPECT_EQ(scanner->WriteError,
              QStringLiteral("The catalogue could not be written: database is locked (another "
                             "program is using the catalogue). 1 file was catalogued, 2 not."));
    EXPECT_EQ(scanner->Counts().New, 1);
    // Failed covers the file whose batch was rolled back and the one never tried, so New and
    // Failed still add up to the three files. Neither of them made a step.
    EXPECT_EQ(scanner->Counts().Failed, 2);
    EXPECT_EQ(progress.Steps, 1);
    EXPECT_EQ(sql(QStringLiteral("select name from files order by name")), QStringLiteral("1.mp3"));
    // This artist comes from the fixture behind 2.mp3 and 3.mp3. Finding none shows that the rows
    // added beside the file were rolled back with it.
    EXPECT_EQ(sql(QStringLiteral("select count(*) from artists where name='V1 Artist'")),
              QStringLiteral("0"));
    EXPECT_EQ(sql(QStringLiteral("pragma integrity_check")), QStringLiteral("ok"));
}

// The disk fills in the middle of a scan (a file-size limit in a child stands for it): the scan
// stops at the first batch that fails, keeps the batches before it whole and says so.
TEST_F(ScanTest, AFullDiskStopsAtTheFirstFailedBatch) {
    const int files = 400;
    const QString first = copyMp3(QStringLiteral("id3v23_with_v1.mp3"), QStringLiteral("0.mp3"));
    // Hard links give 400 names to one file's data, which keeps the set-up small while each name
    // becomes a row of its own.
    for (int i = 1; i < files; ++i)
        ASSERT_EQ(link(QFile::encodeName(first).constData(),
                       QFile::encodeName(media + QString::number(i) + ".mp3").constData()),
                  0);
    scanner->BatchFiles = 20;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // Taken before the fork, as the limit is set relative to the size of the catalogue before the
    // scan.
    const qint64 size = QFileInfo(path).size();
    // The limit applies to the process that sets it, so the parent can still open and query the
    // catalogue normally afterwards.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fds[0]);
        // Exceeding the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets
        // the write fail with an error that the scan can report.
        signal(SIGXFSZ, SIG_IGN);
        // 48 KiB of growth has to let some batches of 20 through but not all 400 files; the parent
        // checks both bounds. A change in row size or batch size may call for another margin.
        const rlimit lim{rlim_t(size + 48 * 1024), rlim_t(size + 48 * 1024)};
        setrlimit(RLIMIT_FSIZE, &lim);
        scanner->ScanPath(media, 0);
        // Three lines, split again by the parent: new files, failed files, error text. The error
        // itself must hold no line break, or the parent would find more than three parts.
        const QByteArray said = QByteArray::number(scanner->Counts().New) + '\n' +
                                QByteArray::number(scanner->Counts().Failed) + '\n' +
                                scanner->WriteError.toUtf8();
        (void)!write(fds[1], said.constData(), size_t(said.size()));
        // _exit skips destructors and exit handlers, so the child neither cleans up the fixture it
        // shares with the parent nor goes on with the other tests.
        _exit(0);
    }
    // While the parent holds its own copy of the write end, read would not report the end of the
    // data and the loop below would not finish.
    close(fds[1]);
    QByteArray said;
    char buf[1024];
    // Reads to the end before waiting, so the child cannot be stuck on a full pipe while the
    // parent waits for it.
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
        said.append(buf, int(n));
    close(fds[0]);
    int status = -1;
    waitpid(child, &status, 0);
    const QList<QByteArray> parts = said.split('\n');
    ASSERT_EQ(parts.size(), 3) << said.toStdString();
    const int stored = sql(QStringLiteral("select count(*) from files")).toInt();
    EXPECT_GT(stored, 0);
    EXPECT_LT(stored, files);
    EXPECT_EQ(stored % 20, 0) << "only whole batches are kept";
    EXPECT_EQ(parts[0].toInt(), stored);
    // Files of the failed batch and files never tried both count as failed: with 60 stored it
    // would be 340.
    EXPECT_EQ(parts[1].toInt(), files - stored);
    const QString error = QString::fromUtf8(parts[2]);
    EXPECT_TRUE(error.contains(QStringLiteral("the disk is full"))) << error.toStdString();
    EXPECT_TRUE(error.endsWith(
        QStringLiteral(". %1 files were catalogued, %2 not.").arg(stored).arg(files - stored)))
        << error.toStdString();
    EXPECT_EQ(sql(QStringLiteral("pragma integrity_check")), QStringLiteral("ok"));
}

TEST_F(ScanTest, EmptyFolderHasAnEmptyImportPhase) {
    scanner->ScanPath(media, 0);
    // The import phase is started even with nothing to import, with a maximum of 0.
    ASSERT_EQ(progress.Phases.size(), 2);
    EXPECT_TRUE(progress.Phases[1].endsWith(QStringLiteral("(0)")));
    EXPECT_EQ(sql(QStringLiteral("select count(*) from files")), QStringLiteral("0"));
}

TEST_F(ScanTest, CancelDuringImportStopsAfterTheCurrentFileAndKeepsWholeFiles) {
    for (int i = 0; i < 6; ++i)
        copyMp3(QStringLiteral("id3v23_with_v1.mp3"), QStringLiteral("f%1.mp3").arg(i));
    // The second step clears Running, so the scan ends with two files stored and four still to
    // come.
    progress.CancelAfter = 2;
    scanner->ScanPath(media, 0);
    EXPECT_TRUE(scanner->StopRequested);
    EXPECT_EQ(sql(QStringLiteral("select count(*) from files")), QStringLiteral("2"));
    // Counts the files that lack a tags or an info row; zero means the cancel did not split a
    // file's rows.
    EXPECT_EQ(sql(QStringLiteral(
                  "select count(*) from files f where not exists (select 1 from tags t "
                  "where t.code=f.code) or not exists (select 1 from info i where i.code=f.code)")),
              QStringLiteral("0"));
    // While stopped nothing more is scanned; a new session clears the flag.
    progress.CancelAfter = -1;
    // Cancelling is switched off because Steps is already at 2 and would stop a later scan at its
    // first step. What holds this scan back is StopRequested alone.
    scanner->ScanPath(media, 0);
    EXPECT_EQ(sql(QStringLiteral("select count(*) from files")), QStringLiteral("2"));
    scanner->StopRequested = false;
    // Takes up the four files left over; the two already stored bring the count to six.
    scanner->ScanPath(media, 0);
    EXPECT_EQ(sql(QStringLiteral("select count(*) from files")), QStringLiteral("6"));
}

TEST_F(ScanTest, CancelDuringCollectionImportsWhatWasFound) {
    copyMp3(QStringLiteral("cbr128_info.mp3"), QStringLiteral("A/a.mp3"));
    copyMp3(QStringLiteral("cbr128_info.mp3"), QStringLiteral("B/b.mp3"));
    int folders = 0;
    // Descriptions come for the top folder, A and then B. Clearing Running on the third stops the
    // walk before b.mp3 is collected, and the import phase that follows sets Running again, so
    // a.mp3 is still imported.
    scanner->OnDescription = [&](const QString&) {
        if (++folders == 3)
            progress.Running = false;
    };
    scanner->ScanPath(media, 0);
    EXPECT_EQ(relative(scanner->Collected), QStringList{QStringLiteral("A/a.mp3")});
    EXPECT_EQ(sql(QStringLiteral("select name from files")), QStringLiteral("a.mp3"));
}

TEST_F(ScanTest, FinishSessionBringsTheProgramBackFromBackground) {
    progress.Background = true;
    progress.SessionActive = true;
    // Both flags must be cleared by the scanner itself, and the one recorded call must carry true
    // for ending the background state.
    scanner->FinishSession();
    EXPECT_FALSE(progress.Background);
    EXPECT_FALSE(progress.SessionActive);
    EXPECT_EQ(progress.Finished, QList<bool>{true});
}

namespace {
// Column types of every row of the tables an import writes, one line per distinct combination.
const char* const StoredTypes =
    "select distinct 'files', typeof(version), typeof(name), typeof(type), typeof(ext), "
    "typeof(disk), typeof(dir), typeof(drive), typeof(FileSize), typeof(CheckSum), "
    "typeof(DateAdd), typeof(DateChange), typeof(DatePlay), typeof(rating), "
    "typeof(FileDateChange) from files; "
    "select distinct 'info', typeof(code), typeof(bitrate), typeof(vbr), typeof(freq), "
    "typeof(mode), typeof(duration), typeof(SecDuration), typeof(version), typeof(codec), "
    "typeof(width), typeof(height), typeof(fps), typeof(VideoBitrate) from info; "
    "select distinct 'tags', typeof(code), typeof(tag), typeof(track), typeof(bpm), typeof(title), "
    "typeof(artist), typeof(album), typeof(AlbumArtist), typeof(year), typeof(genre), "
    "typeof(GenreID), typeof(comment), typeof(Lyrics), typeof(ImagesCount) from tags; "
    "select distinct 'playlists', typeof(playlist), typeof(file), typeof(description), "
    "typeof(nom) from playlists";
} // namespace

TEST_F(ScanTest, BoundValuesKeepTheStoredTypesAndTheCatalogueCanChangeBetweenScans) {
    // The apostrophes in the folder and in the playlist title would end a quoted SQL string early,
    // so they show that the values arrive as data and come back unaltered.
    copyMp3(QStringLiteral("id3v1_only.mp3"), QStringLiteral("it's/one.mp3"));
    const QString avi = media + QStringLiteral("two.avi");
    ASSERT_TRUE(QFile::copy(TestDataPath(QStringLiteral("readers/avi/xvid_pcm.avi")), avi));
    writeText(QStringLiteral("list.m3u"),
              "#EXTM3U\n#EXTINF:1,It's a title\nit's/one.mp3\n#EXTINF:2,x\ntwo.avi\n");
    ASSERT_EQ(scanner->ScanPath(media, 0), 0);

    // As the statements with the values written into them stored them (day numbers and fps
    // have no declared type: text stays text, a whole fps an integer).
    const QString types = QStringLiteral("files|integer|text|integer|text|text|text|integer|"
                                         "integer|integer|text|text|text|integer|text\n"
                                         "info|integer|text|integer|integer|text|text|integer|text|"
                                         "text|integer|integer|integer|integer\n"
                                         "tags|integer|integer|text|text|text|integer|integer|text|"
                                         "text|integer|integer|text|text|integer\n"
                                         "playlists|integer|integer|text|integer");
    // The queries select distinct combinations, so one line per table means that its rows all
    // agree on their types, including those of the playlist beside the two media files.
    EXPECT_EQ(sql(QString::fromLatin1(StoredTypes)), types);
    EXPECT_EQ(sql(QStringLiteral("select p.nom, f.name, p.description from playlists p "
                                 "join files f on f.code=p.file order by p.nom")),
              QStringLiteral("1|one.mp3|It's a title\n2|two.avi|x"));
    // A whole frame rate comes back as 10 and not 10.0, in keeping with the integer type expected
    // above.
    EXPECT_EQ(sql(QStringLiteral("select fps from info i join files f on f.code=i.code "
                                 "where f.name='two.avi'")),
              QStringLiteral("10"));
    // Of files, just the name, folder and size are compared, since a second catalogue filled at a
    // later moment has other dates of adding.
    const QString dump =
        QStringLiteral("select name, dir, FileSize from files order by code; "
                       "select * from tags; select * from info; select * from playlists");
    const QString first = sql(dump);

    // The statements prepared for this catalogue must let it be compacted and copied ...
    EXPECT_EQ(cat.CompactCatalogue(), TCatalogueResult::Ok) << cat.LastError.toStdString();
    const QString copy = dir + QStringLiteral("/copy.qvr");
    EXPECT_EQ(cat.SaveCatalogueAs(copy), TCatalogueResult::Ok) << cat.LastError.toStdString();

    // ... and closed when another one is opened: the next scan writes there.
    const QString firstPath = path;
    path = dir + QStringLiteral("/other.qvr");
    ASSERT_EQ(cat.OpenCatalogue(path), TCatalogueResult::Ok);
    // Each entry is a link from an open descriptor to its file. If one led to the first catalogue,
    // a statement or connection would still be holding it open. System entries are listed too, so
    // that descriptors on sockets and pipes are not filtered out.
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        EXPECT_NE(QFileInfo(fds.filePath(fd)).symLinkTarget(),
                  QFileInfo(firstPath).canonicalFilePath());
    // The same scanner now fills the empty catalogue, so its statements have to be prepared anew
    // for this one; equal rows and types show that nothing was carried over.
    ASSERT_EQ(scanner->ScanPath(media, 0), 0);
    EXPECT_EQ(sql(QString::fromLatin1(StoredTypes)), types);
    EXPECT_EQ(sql(dump), first);

    // From here path just selects what sql() reads. The first catalogue and the copy must be as
    // they were, untouched by the scan into the other one.
    path = firstPath;
    EXPECT_EQ(sql(dump), first);
    path = copy;
    EXPECT_EQ(sql(dump), first);
    EXPECT_EQ(sql(QStringLiteral("pragma integrity_check")), QStringLiteral("ok"));
}

TEST(FolderScanProblemTest, MissingFilesAndUnreadableFoldersAreNamed) {
    const QString dir = NewTempDir();
    WriteFileBytes(dir + "/file.mp3", "x");
    // An empty string means that the folder can be scanned.
    EXPECT_EQ(FolderScanProblem(dir), QString());
    EXPECT_EQ(FolderScanProblem(dir + "/none"), "The folder does not exist: " + dir + "/none");
    EXPECT_EQ(FolderScanProblem(dir + "/file.mp3"), "Not a folder: " + dir + "/file.mp3");

    // Root lists every folder: the locked case is judged in a child without root's rights, in
    // a folder every user can reach.
    char shared[] = "/tmp/corvalis-scan-XXXXXX";
    // mkdtemp replaces the X characters in place, so shared holds the real name from here on.
    ASSERT_NE(mkdtemp(shared), nullptr);
    const QString base = QString::fromLocal8Bit(shared);
    // mkdtemp creates the folder with mode 0700, which would keep the child out once it has given
    // up root.
    chmod(shared, 0755);
    QDir().mkpath(base + "/open");
    QDir().mkpath(base + "/locked");
    // 0300 allows entering and writing but not listing, so the folder exists and can be reached,
    // and reading it is the one thing that fails.
    chmod(QFile::encodeName(base + "/locked").constData(), 0300);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Has to come before both checks, as root would be able to list the locked folder.
        DropRootInChild();
        const bool open = FolderScanProblem(base + "/open").isEmpty();
        const bool locked = FolderScanProblem(base + "/locked")
                                .startsWith(QLatin1String("The folder cannot be read ("));
        // A failed expectation in the child would not reach the parent's test result, so both
        // answers are packed into the exit status.
        _exit(open && locked ? 0 : 1);
    }
    int status = -1;
    waitpid(child, &status, 0);
    // Removed before the assertions so that a failing one does not leave the folder behind.
    QDir(base).removeRecursively();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "97: the child could not give up root";
}

TEST_F(ScanTest, SpecialFilesAreSkippedAndLegacyNamesKeptByteForByte) {
    copyMp3(QStringLiteral("id3v23_with_v1.mp3"), QStringLiteral("plain.mp3"));
    const QByteArray base = NativePath(media);
    // Four entries that carry an .mp3 name but are not regular files. Opening the pipe would block
    // and /dev/zero would never end, so the scan must judge them by their stat before it opens
    // anything.
    ASSERT_EQ(::mkfifo(base + "pipe.mp3", 0644), 0);
    ASSERT_EQ(::symlink("/dev/zero", base + "zero.mp3"), 0);
    ASSERT_EQ(::symlink(base + "nothing", base + "dead.mp3"), 0);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // sock.mp3 has 8 characters and the terminating zero needs one more. The structure starts
    // zeroed, so copying the 8 without a terminator is enough.
    ASSERT_LT(size_t(base.size()) + 9, sizeof addr.sun_path);
    std::memcpy(addr.sun_path, (base + "sock.mp3").constData(), size_t(base.size()) + 8);
    // bind creates the socket's file, which stays in the folder after the descriptor is closed.
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(sock);
    // One name in Windows-1252 beside its UTF-8 spelling, and a folder named in Windows-1252.
    const QString latin = media + PathFromNative("caf\xe9.mp3");
    const QString utf8 = media + QStringLiteral("café.mp3");
    const QString folder = media + PathFromNative("dossi\xe9r");
    ASSERT_EQ(::mkdir(NativePath(folder).constData(), 0755), 0);
    const QByteArray mp3 =
        ReadFileBytes(TestDataPath(QStringLiteral("readers/mp3/id3v1_only.mp3")));
    // The files are written through system calls with the bytes from NativePath, so the names on
    // disk are exactly the ones intended, without another encoding step between.
    for (const QString& target : {latin, utf8, folder + QStringLiteral("/inner.mp3")}) {
        const int fd = ::open(NativePath(target).constData(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, mp3.constData(), size_t(mp3.size())), mp3.size());
        ::close(fd);
    }

    scanner->ScanPath(media, 0);
    const TImportCounts& c = session->Importer.Counts;
    // plain.mp3, the two spellings of the café name and inner.mp3. The pipe, the socket and the
    // two links count as skipped, which is not an error.
    EXPECT_EQ(c.New, 4);
    EXPECT_EQ(c.Skipped, 4);
    EXPECT_FALSE(c.HasErrors());
    QStringList skipped;
    for (const TImportProblem& p : c.Problems)
        if (p.Kind == TImportProblem::TKind::NotRegular)
            skipped << p.Path.mid(media.size());
    EXPECT_EQ(skipped, (QStringList{"dead.mp3", "pipe.mp3", "sock.mp3", "zero.mp3"}));
    // Both spellings are rows of their own, each with the tags read through its own bytes.
    EXPECT_EQ(sql("select count(*) from files f join tags t on t.code=f.code "
                  "where t.title<>''"),
              "4");
    // Both names begin with caf but differ in their stored form; a conversion that mapped them to
    // the same text would leave one.
    EXPECT_EQ(sql("select count(distinct name) from files where name like 'caf%'"), "2");

    session->Importer.Counts = TImportCounts();
    scanner->ScanPath(media, 0);
    // The rows are matched with their files again, which needs the stored names to lead back to
    // the same bytes; a lossy name would turn up as new.
    EXPECT_EQ(session->Importer.Counts.Unchanged, 4);
    EXPECT_EQ(session->Importer.Counts.New + session->Importer.Counts.Updated, 0);

    // The live listing lists and reads the odd name and shows it in the legacy code page.
    TMediaReaders readers;
    TFileRows rows;
    ListComputerFolder(media, TFormatFilter::AllDown(), readers, rows);
    QStringList shown;
    for (std::size_t i = 0; i < rows.Count(); ++i)
        if (rows.Row(i).Valid)
            shown << FileCellText(rows.Row(i), fcFileName);
    // Sorted because the order of the listing is not what is tested. The two spellings look alike
    // on screen and so appear twice.
    shown.sort();
    EXPECT_EQ(shown, (QStringList{"café.mp3", "café.mp3", "plain.mp3"}));

    // The computer tree offers the folder, shown readably, opened in its own bytes.
    TTreeNodeData top;
    top.FilePath = media;
    const QList<TTreeNodeData> children = FolderChildren(top);
    ASSERT_EQ(children.size(), 1);
    EXPECT_EQ(children[0].FileName, "dossiér");
    // The shown name is readable text, but the path keeps the single byte of the original and ends
    // with a slash, ready for names to be added.
    EXPECT_EQ(NativePath(children[0].FilePath), base + "dossi\xe9r/");

    // Qt's own clean-up cannot see names that are not UTF-8.
    ::unlink(NativePath(latin).constData());
    ::unlink(NativePath(folder + "/inner.mp3").constData());
    ::rmdir(NativePath(folder).constData());
}

TEST_F(ScanTest, AnUnreadableFolderIsNamedInTheProblems) {
    char shared[] = "/tmp/corvalis-scan-XXXXXX";
    ASSERT_NE(mkdtemp(shared), nullptr);
    const QString base = QString::fromLocal8Bit(shared);
    chmod(shared, 0755);
    QDir().mkpath(base + "/locked");
    // Mode 0 takes away entering as well as listing. The folder above it stays readable, so the
    // walk finds this one and fails on it alone.
    chmod(QFile::encodeName(base + "/locked").constData(), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        DropRootInChild();
        // Collecting is enough here: the unreadable folder is recorded during the walk, before any
        // import.
        scanner->CollectTree(base, false);
        const TImportCounts& c = session->Importer.Counts;
        // Judged inside the child, because the counts it fills are its own copy of memory and the
        // parent would still see them empty. The folder is named with a trailing slash and the
        // system's reason for EACCES.
        const bool named =
            c.Problems.size() == 1 &&
            c.Problems[0].Kind == TImportProblem::TKind::UnreadableFolder &&
            c.Problems[0].Path == base + "/locked/" && c.HasErrors() &&
            ScanProblemsText(c, QString(), nullptr)
                .startsWith("Folders that could not be read:\n  " + base + "/locked/ (" +
                            QString::fromLocal8Bit(std::strerror(EACCES)) + ")");
        _exit(named ? 0 : 1);
    }
    int status = -1;
    waitpid(child, &status, 0);
    QDir(base).removeRecursively();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "97: the child could not give up root";
}

namespace {
// The catalogue as the sqlite3 shell dumps it, with the stamps of when rows were written blanked.
QString maskedDump(const QString& catalogue, const QString& scratch) {
    // QFile::copy does not overwrite, so the scratch file of an earlier round has to go first.
    // Working on a copy keeps the blanking update away from the catalogue that the next scan
    // continues with. The sqlite3 shell must be on the search path.
    QFile::remove(scratch);
    EXPECT_TRUE(QFile::copy(catalogue, scratch));
    QProcess p;
    p.start(QStringLiteral("sqlite3"),
            {QStringLiteral("-batch"), scratch,
             QStringLiteral("update files set DateAdd=null, DateChange=null; "
                            "update drives set DateAdd=null, DateChange=null")});
    p.waitForFinished(30000);
    p.start(QStringLiteral("sqlite3"),
            {QStringLiteral("-batch"), scratch, QStringLiteral(".dump")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Sets access and modification time to a whole second, so the size stays the same while the time
// the scan compares differs.
void setModified(const QString& file, time_t when) {
    const struct timespec times[2] = {{when, 0}, {when, 0}};
    EXPECT_EQ(::utimensat(AT_FDCWD, file.toUtf8().constData(), times, 0), 0);
}
} // namespace

TEST_F(ScanTest, ReadingAheadOnOtherThreadsGivesTheRowsOfAScanOnOne) {
    // Every reader fixture (well-formed, truncated and damaged files of every format), more than
    // the read-ahead window holds, an empty file and a playlist whose entries are imported
    // before their own turn in the walk.
    const QString fixtures = TestDataPath(QStringLiteral("readers"));
    QStringList copied;
    QDirIterator it(fixtures, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString from = it.next();
        // The extra 1 drops the slash after the fixture folder, since media already ends with one.
        const QString to = media + from.mid(fixtures.size() + 1);
        QDir().mkpath(QFileInfo(to).path());
        ASSERT_TRUE(QFile::copy(from, to));
        copied << to;
    }
    // Makes sure that there is enough material: with few files the window would not fill and the
    // threads would hardly be tested.
    ASSERT_GT(copied.size(), 100);
    writeText(QStringLiteral("empty.mp3"), QByteArray());
    // One entry that exists, one that does not, and then every .avi and .flac copied. This makes
    // the importer meet files out of the order in which they were read ahead.
    QByteArray list = "mp3/id3v1_only.mp3\nwv/nothere.wv\n";
    for (const QString& f : copied)
        if (f.endsWith(QLatin1String(".avi")) || f.endsWith(QLatin1String(".flac")))
            list += f.mid(media.size()).toUtf8() + '\n';
    writeText(QStringLiteral("a list.m3u"), list);

    const QString threaded = dir + QStringLiteral("/threaded.qvr");
    TCatalogue other;
    ASSERT_EQ(other.OpenCatalogue(threaded), TCatalogueResult::Ok);
    TCatalogueSession otherSession(other);
    RecordingProgress otherProgress;
    otherProgress.Running = true;
    TScanner& ahead = otherSession.AttachProgress(otherProgress);
    // With 0 threads the files are read on the scanning thread, which gives the reference that the
    // three threads have to reproduce.
    scanner->ReadAheadThreads = 0;
    ahead.ReadAheadThreads = 3;

    // Scans the same tree into both catalogues and compares counts and masked dumps. The dumps
    // hold codes as well, so the threaded scan must also import in the same order. One dump is
    // returned so that the two rounds can be compared with each other.
    auto scanBoth = [&] {
        session->Importer.Counts = TImportCounts();
        otherSession.Importer.Counts = TImportCounts();
        scanner->ScanPath(media, 0);
        ahead.ScanPath(media, 0);
        const TImportCounts& a = session->Importer.Counts;
        const TImportCounts& b = otherSession.Importer.Counts;
        EXPECT_EQ(std::tuple(a.New, a.Updated, a.Unchanged, a.Unreadable, a.Failed, a.Skipped),
                  std::tuple(b.New, b.Updated, b.Unchanged, b.Unreadable, b.Failed, b.Skipped));
        EXPECT_EQ(a.PerType, b.PerType);
        EXPECT_EQ(a.Problems.size(), b.Problems.size());
        const QString one = maskedDump(path, dir + QStringLiteral("/one.dump.qvr"));
        EXPECT_EQ(maskedDump(threaded, dir + QStringLiteral("/threaded.dump.qvr")), one);
        return one;
    };
    const QString first = scanBoth();
    EXPECT_GT(first.count(QLatin1String("INSERT INTO files")), 100);
    EXPECT_EQ(otherSession.Importer.Counts.New, session->Importer.Counts.New);
    // Confirms that damaged files took part, so the agreement covers failed reads too.
    EXPECT_GT(session->Importer.Counts.Unreadable, 0);

    // Unchanged, touched, grown, vanished and new files, and a file a playlist names again.
    for (int i = 0; i < copied.size(); ++i) {
        // The divisors overlap on purpose: file 5 is only touched, file 35 is touched and then
        // grown, which gives it a new time again, and file 0 goes through all four, being copied
        // before it is removed.
        if (i % 5 == 0)
            setModified(copied[i], 1000000000 + i);
        if (i % 7 == 0) {
            QFile f(copied[i]);
            ASSERT_TRUE(f.open(QIODevice::Append));
            f.write("TAIL");
        }
        if (i % 11 == 0)
            QFile::copy(copied[i], copied[i] + QStringLiteral(".new.mp3"));
        if (i % 13 == 0)
            QFile::remove(copied[i]);
    }
    const QString second = scanBoth();
    // Without this, two scans that both missed the changes would still agree and pass.
    EXPECT_NE(second, first);
    EXPECT_GT(session->Importer.Counts.Updated, 10);
    EXPECT_GT(session->Importer.Counts.Unchanged, 10);
}

TEST_F(ScanTest, LinksToVirtualFileSystemsAreNotWalkedAndLinksOffTheDiskAreNamed) {
    copyMp3(QStringLiteral("id3v1_only.mp3"), QStringLiteral("plain.mp3"));
    copyMp3(QStringLiteral("id3v1_only.mp3"), QStringLiteral("Real/inner.mp3"));
    const QByteArray base = NativePath(media);
    ASSERT_EQ(::symlink("/proc", base + "proc"), 0);
    ASSERT_EQ(::symlink("/sys", base + "sys"), 0);
    // Leads to a folder inside the same tree: it must neither be reported nor have its files
    // catalogued a second time.
    ASSERT_EQ(::symlink(base + "Real", base + "same-disk"), 0);
    // A folder on another file system (tmpfs) is walked, and the link to it named.
    QString other;
    const TPathStat shm = StatPath(QStringLiteral("/dev/shm"));
    // This part runs where /dev/shm is a folder on another device than media. Elsewhere other
    // stays empty and the expectations below leave it out.
    if (shm.IsDir && shm.Device != StatPath(media).Device) {
        char folder[] = "/dev/shm/corvalis-scan-XXXXXX";
        if (::mkdtemp(folder)) {
            other = QString::fromLocal8Bit(folder);
            ASSERT_EQ(::symlink(folder, base + "elsewhere"), 0);
        }
    }

    scanner->ScanPath(media, 0);
    QDir(other).removeRecursively();
    // The top, Real (same-disk is Real again) and elsewhere: nothing under /proc or /sys.
    EXPECT_EQ(progress.Pauses, other.isEmpty() ? 2 : 3);
    EXPECT_EQ(sql("select count(*) from files where dir like '%proc%' or dir like '%sys%'"), "0");
    const TImportCounts& c = session->Importer.Counts;
    // Links that lead off the disk are listed as problems for the user to know of, but do not make
    // the scan count as failed.
    EXPECT_FALSE(c.HasErrors());
    QString expected = "Folders that lead outside the scanned disk:\n";
    if (!other.isEmpty())
        expected += "  " + media + "elsewhere/ (a link to " + other + " on another disk)\n";
    expected += "  " + media +
                "proc/ (a link to /proc, a virtual file system (proc): not walked)\n" + "  " +
                media + "sys/ (a link to /sys, a virtual file system (sysfs): not walked)\n";
    EXPECT_EQ(ScanProblemsText(c, QString(), nullptr), expected);
    // plain.mp3 and inner.mp3. The second is stored once although it can be reached through Real
    // and through same-disk.
    EXPECT_EQ(sql("select count(*) from files"), "2");
}

// Past the system's path limit nothing can be opened by its path: the folders there are named in
// the problems with the reason, and the scan does not look clean.
TEST_F(ScanTest, FoldersPastThePathLimitAreNamedNotSkippedInSilence) {
    copyMp3(QStringLiteral("id3v1_only.mp3"), QStringLiteral("plain.mp3"));
    const QByteArray mp3 =
        ReadFileBytes(TestDataPath(QStringLiteral("readers/mp3/id3v1_only.mp3")));
    // 200 bytes fit the usual limit of 255 for a single name. 24 levels of 201 bytes with the
    // slash come to 4824, past the 4096 of a whole path.
    const QByteArray part(200, 'd');
    QString deepest = media;
    int fd = ::open(NativePath(media).constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    QString tooLong;
    int reachable = 0;
    for (int level = 0; level < 24; ++level) {
        // Each level is made relative to the descriptor of its parent, since the deeper folders
        // can no longer be named by a full path. The parent is closed once the child is open, so
        // one folder descriptor is held at a time.
        ASSERT_EQ(::mkdirat(fd, part.constData(), 0755), 0);
        const int next = ::openat(fd, part.constData(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        ASSERT_GE(next, 0);
        fd = next;
        deepest += QString::fromLatin1(part) + QLatin1Char('/');
        // PATH_MAX includes the terminating zero, so a path of 4096 bytes is already too long. The
        // first such folder is remembered, and reachable counts the levels above it.
        if (tooLong.isEmpty() && NativePath(deepest).size() >= PATH_MAX)
            tooLong = deepest;
        reachable += tooLong.isEmpty() ? 1 : 0;
        const int song = ::openat(fd, "song.mp3", O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(song, 0);
        ASSERT_EQ(::write(song, mp3.constData(), size_t(mp3.size())), mp3.size());
        ::close(song);
    }
    ::close(fd);
    ASSERT_FALSE(tooLong.isEmpty());

    scanner->ScanPath(media, 0);
    // rm can descend step by step and so removes folders whose full path is too long. It runs
    // before the assertions, so a failing one does not leave the tree behind.
    QProcess::execute(QStringLiteral("rm"),
                      {QStringLiteral("-rf"), media + QString::fromLatin1(part)});
    const TImportCounts& c = session->Importer.Counts;
    EXPECT_TRUE(c.HasErrors());
    QList<TImportProblem> problems;
    for (const TImportProblem& p : c.Problems)
        if (p.Kind != TImportProblem::TKind::NoMediaData)
            problems << p;
    ASSERT_FALSE(problems.isEmpty());
    // The walk comes before the import, so the folder where it had to stop is recorded ahead of
    // any song that fails later.
    const TImportProblem& first = problems.first();
    EXPECT_EQ(first.Kind, TImportProblem::TKind::UnreadableFolder);
    EXPECT_EQ(first.Path, tooLong);
    EXPECT_EQ(first.Reason, LongPathReason());
    EXPECT_EQ(LongPathReason(), "the path is longer than the 4096 bytes the system can open");
    // Every file above the limit is catalogued, or named when its own path is too long.
    EXPECT_EQ(c.New + c.Failed, 1 + reachable);
    for (const TImportProblem& p : problems.mid(1))
        EXPECT_EQ(p.Reason, LongPathReason()) << p.Path.size();
}

// What the window says after a scan: a summary that went well, no "media without data" for a
// playlist, and when nothing was added because the files found are of a type left unticked,
// which type to tick.
TEST_F(ScanTest, TheSummaryCountsPlaylistsAsFilesAndNamesTheUntickedTypes) {
    for (const char* name : {"a.wav", "Sub/b.WAV"}) {
        QDir().mkpath(QFileInfo(media + name).path());
        ASSERT_TRUE(QFile::copy(TestDataPath("readers/mp3/noid3.wav"), media + name));
    }
    scanner->ResetCounts();
    scanner->ScanPath(media, 0);
    // A reference to the importer's own counts, so after the second scan below it shows the new
    // figures without being fetched again.
    const TImportCounts& c = session->Importer.Counts;
    EXPECT_EQ(c.Total(), 0);
    // The extension is taken without regard to case, so a.wav and b.WAV fall under one entry.
    // Neither enters Total(), because files of an unticked type are not imported.
    EXPECT_EQ(scanner->Unticked, (QMap<QString, int>{{"WAV", 2}}));
    EXPECT_EQ(UntickedTypesHint(c, scanner->Unticked),
              "Nothing was added: 2 files found are of a type not ticked under \u201cScan file "
              "types\u201d (WAV). Tick it and scan again to catalogue them.");

    copyMp3(QStringLiteral("id3v1_only.mp3"), QStringLiteral("one.mp3"));
    writeText(QStringLiteral("Mixed.pls"),
              "[playlist]\nFile1=one.mp3\nTitle1=One\nNumberOfEntries=1\nVersion=2\n");
    scanner->ResetCounts();
    scanner->ScanPath(media, 0);
    // The song and the playlist count as one file each. The playlist has no media data of its own,
    // yet it must not be listed as unreadable.
    EXPECT_EQ(c.New, 2);
    EXPECT_EQ(c.Unreadable, 0);
    EXPECT_TRUE(c.Problems.isEmpty())
        << ScanProblemsText(c, QString(), [](const QString& p) { return p; }).toStdString();
    // The two WAV files are still in the folder, but the hint is for scans that added nothing, so
    // it stays empty once something was added.
    EXPECT_EQ(UntickedTypesHint(c, scanner->Unticked), QString());
    EXPECT_EQ(ScanSummaryText(c), "Scan finished: 2 files added, 0 changed, 0 unchanged");
    EXPECT_EQ(sql(QStringLiteral("select count(*) from playlists")), QStringLiteral("1"));
}
