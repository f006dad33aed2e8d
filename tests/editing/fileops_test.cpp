/*
 * Copies, moves and deletes real MP3 files through TFileOperations and then compares three things:
 * the disk, the catalogue rows and the returned result. The fixture first puts files on disk and
 * in the catalogue, and hands their rows to the operation under test. Its callbacks answer
 * overwrite questions from a queue and count how often playback is stopped. Row numbers in a
 * result's Done are indexes into the list that was passed in, not catalogue codes. The test about
 * file permissions stands apart: it builds its own catalogue and runs the operations in a child
 * process with fewer rights.
 */
#include "../browse/countingprogress.h"
#include "../cataloguing/importfixture.h"

#include "browse/filelist.h"
#include "editing/fileops.h"
#include "editing/properties.h"
#include "platform/filenames.h"

#include <QTemporaryDir>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Adds the operations object and its recorded callbacks to the import fixture. A test fills
// `answers` before the call and reads `asked` and `stops` after it.
class FileOps : public ImportFixture {
protected:
    void SetUp() override {
        // The base set-up has to come first, as the session used on the next lines belongs to it.
        ImportFixture::SetUp();
        session->Disks.BuildDriveLetterMap(true);
        ops = std::make_unique<TFileOperations>(*session);
        // Answers are taken from the front, one for each question. With the queue empty the answer
        // is Skip, so an unexpected question overwrites nothing and still shows up in `asked`.
        ops->AskOverwrite = [this](const QString& source, const QString& target) {
            asked << QFileInfo(source).fileName() + "->" + target;
            return answers.isEmpty() ? TOverwriteAnswer::Skip : answers.takeFirst();
        };
        ops->StopPlayback = [this] { ++stops; };
    }

    // Catalogued copies of fixtures in media/, as grid rows.
    QList<TShellObjectData> songs(const QStringList& names) {
        // The fixtures take turns, so up to three names get files from different sources and a
        // mix-up between them shows in a content comparison. A fourth name would get the first
        // fixture again.
        const char* fixtures[] = {"cbr128_info.mp3", "cbr32_info.mp3", "cbr128_bare.mp3"};
        QList<TShellObjectData> rows;
        for (int i = 0; i < names.size(); ++i) {
            const QString file = copyMp3(QLatin1String(fixtures[i % 3]), names[i]);
            catalogued(file);
            rows << row(file);
        }
        return rows;
    }
    // Reads the row as the catalogue has it now. A path that is not found records a test failure
    // and gives back a default row, but does not stop the test.
    TShellObjectData row(const QString& path) {
        // The roots are loaded on each call instead of being kept, so a lookup after an operation
        // sees them as they then stand.
        TRootMap roots;
        roots.Load(cat, session->Disks);
        TShellObjectData r;
        EXPECT_TRUE(FindCatalogueFileByPath(cat.Query, roots, path, r)) << path.toStdString();
        return r;
    }
    // The same lookup as row(), except that a missing row is an ordinary answer here and not a
    // failure.
    bool inCatalogue(const QString& path) {
        TRootMap roots;
        roots.Load(cat, session->Disks);
        TShellObjectData r;
        return FindCatalogueFileByPath(cat.Query, roots, path, r);
    }
    // The path ends in a slash, which the tests count on when they append a file name to it.
    QString newFolder(const QString& name) {
        const QString f = dir + "/" + name + "/";
        QDir().mkpath(f);
        return f;
    }

    // Refers to the fixture's session, so it can be used only while that exists.
    std::unique_ptr<TFileOperations> ops;
    // One entry for each question, as the source's file name, "->" and the full target path.
    QStringList asked;
    QList<TOverwriteAnswer> answers;
    // Counts calls, not files: an operation on two files that stops playback once adds 1.
    int stops = 0;
};

// Turns failures into text for assertion messages, with the bare file name to keep them short.
QStringList reasons(const TFileOpResult& r) {
    QStringList out;
    for (const TFileOpFailure& f : r.Failures)
        out << QFileInfo(f.Path).fileName() + ": " + f.Reason;
    return out;
}

} // namespace

TEST(FolderLists, TenFoldersOldestFirst) {
    QStringList folders;
    // The result tells whether the list changed: an empty name adds nothing.
    EXPECT_FALSE(RememberFolder(folders, ""));
    EXPECT_TRUE(RememberFolder(folders, "/mnt/card"));
    // Folders are stored with a closing slash, so both spellings are one entry.
    EXPECT_FALSE(RememberFolder(folders, "/mnt/card/")) << "already there";
    EXPECT_EQ(folders, QStringList{"/mnt/card/"});
    for (int i = 2; i <= 10; ++i)
        RememberFolder(folders, QStringLiteral("/f%1").arg(i));
    // The loop added /f2 to /f10, nine folders after /mnt/card/, which makes ten. This one is the
    // eleventh and pushes out /mnt/card/, leaving /f2/ in front.
    EXPECT_TRUE(RememberFolder(folders, "/f1"));
    // A known folder keeps its place: /f1/ is still the last one below.
    EXPECT_FALSE(RememberFolder(folders, "/f5/"));
    ASSERT_EQ(folders.size(), 10);
    EXPECT_EQ(folders.first(), "/f2/") << "the oldest went";
    EXPECT_EQ(folders.last(), "/f1/");
    // A folder whose name holds "&" is kept as typed.
    EXPECT_TRUE(RememberFolder(folders, "/Rock & Roll"));
    EXPECT_EQ(folders.last(), "/Rock & Roll/");
}

TEST_F(FileOps, CopyCataloguesTheCopiesAndLeavesTheSources) {
    const QList<TShellObjectData> rows = songs({"a.mp3", "b.mp3", "c.mp3"});
    const QString target = newFolder("card");
    // Stands in for the progress window and counts what it is told: one step for each file and a
    // single finish for the run.
    TCountingProgress progress;
    const TFileOpResult r = ops->CopyFiles(rows, target, &progress, "Copying...");
    EXPECT_TRUE(r.Ok()) << reasons(r).join('\n').toStdString();
    EXPECT_EQ(r.Done, (QList<int>{0, 1, 2}));
    EXPECT_EQ(progress.Maximum, 3);
    EXPECT_EQ(progress.Steps, 3);
    EXPECT_EQ(progress.Finishes, 1);
    EXPECT_EQ(progress.PhaseText, "Copying...");
    for (const TShellObjectData& s : rows) {
        EXPECT_EQ(ReadFileBytes(target + s.FileName), ReadFileBytes(s.FilePath));
        EXPECT_TRUE(inCatalogue(target + s.FileName));
        EXPECT_TRUE(inCatalogue(s.FilePath));
        // The copy keeps the modification time of its source.
        EXPECT_EQ(QFileInfo(target + s.FileName).lastModified(),
                  QFileInfo(s.FilePath).lastModified());
    }
    EXPECT_EQ(stops, 0) << "a copy leaves playback alone";
    // Copies are written under a hidden temporary name. QDir leaves dot files out unless asked, so
    // without the Hidden flag a leftover would go unseen.
    EXPECT_TRUE(QDir(target).entryList({".corvalis-copy-*"}, QDir::Hidden | QDir::Files).isEmpty());
}

// An existing different file is replaced only at the user's word: skip, overwrite all, cancel.
TEST_F(FileOps, OverwritingAsksFirst) {
    const QList<TShellObjectData> rows = songs({"a.mp3", "b.mp3", "c.mp3"});
    const QString target = newFolder("card");
    // Each target gets content that names its file, so the checks can tell an untouched file from
    // a replaced one.
    for (const TShellObjectData& s : rows)
        ASSERT_TRUE(WriteFileBytes(target + s.FileName, "older " + s.FileName.toUtf8()));

    // a.mp3 is asked about and skipped, b.mp3 is asked about and overwritten, and c.mp3 is
    // overwritten without a question. A skipped file is counted in Skipped; it is neither done nor
    // a failure.
    answers = {TOverwriteAnswer::Skip, TOverwriteAnswer::OverwriteAll};
    TFileOpResult r = ops->CopyFiles(rows, target, nullptr, QString());
    EXPECT_TRUE(r.Ok());
    EXPECT_EQ(r.Skipped, 1);
    EXPECT_EQ(r.Done, (QList<int>{1, 2}));
    EXPECT_EQ(asked, (QStringList{"a.mp3->" + target + "a.mp3", "b.mp3->" + target + "b.mp3"}))
        << "overwrite all asks no more";
    EXPECT_EQ(ReadFileBytes(target + "a.mp3"), "older a.mp3");
    EXPECT_EQ(ReadFileBytes(target + "c.mp3"), ReadFileBytes(rows[2].FilePath));

    // Cancel stops before the file asked about; moving nothing, removing no row.
    ASSERT_TRUE(WriteFileBytes(target + "a.mp3", "older a.mp3"));
    asked.clear();
    answers = {TOverwriteAnswer::Cancel};
    // The same rows again, now as a move: a cancel must leave the source, its row and the target
    // as they were.
    r = ops->MoveFiles(rows, target, nullptr, QString());
    EXPECT_TRUE(r.Cancelled);
    EXPECT_TRUE(r.Done.isEmpty());
    EXPECT_EQ(asked.size(), 1);
    EXPECT_TRUE(QFile::exists(rows[0].FilePath));
    EXPECT_TRUE(inCatalogue(rows[0].FilePath));
    EXPECT_EQ(ReadFileBytes(target + "a.mp3"), "older a.mp3");
}

TEST_F(FileOps, MoveOnOneFileSystemReplacesTheTargetAndTheRow) {
    const QList<TShellObjectData> rows = songs({"a.mp3", "b.mp3"});
    const QString target = newFolder("other");
    ASSERT_TRUE(WriteFileBytes(target + "a.mp3", "older"));
    // Read before the move, because the source path is gone afterwards.
    const QByteArray content = ReadFileBytes(rows[0].FilePath);
    answers = {TOverwriteAnswer::Overwrite};
    const TFileOpResult r = ops->MoveFiles(rows, target, nullptr, QString());
    EXPECT_TRUE(r.Ok()) << reasons(r).join('\n').toStdString();
    EXPECT_EQ(r.Done, (QList<int>{0, 1}));
    // Playback is stopped once for the run, although two files move.
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(ReadFileBytes(target + "a.mp3"), content);
    for (const TShellObjectData& s : rows) {
        EXPECT_FALSE(QFile::exists(s.FilePath));
        EXPECT_FALSE(inCatalogue(s.FilePath));
        EXPECT_TRUE(inCatalogue(target + s.FileName));
    }
    // The code is checked as well as the path: the moved file gets a new row, and the old one may
    // not remain under its old code.
    EXPECT_EQ(sql("select count(*) from files where code=" + QString::number(rows[0].Code)), "0");
    // The rows as the lists are to show them now: the new place under the new code.
    ASSERT_EQ(r.Moved.size(), 2);
    // Moved runs parallel to the rows that were passed in. Path and code are new, while the title
    // is carried over.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(r.Moved[i].FilePath, target + rows[i].FileName);
        EXPECT_EQ(r.Moved[i].Code, row(target + rows[i].FileName).Code);
        EXPECT_EQ(r.Moved[i].Title, rows[i].Title);
    }

    // A stale row (the old code) removes nothing, and says so.
    const TFileOpResult stale = ops->DeleteFromDatabase({rows[0]}, nullptr, QString());
    EXPECT_TRUE(stale.Ok());
    EXPECT_TRUE(stale.Done.isEmpty());
    // A row that is no longer there is counted apart from the failures, which is why the result is
    // still Ok.
    EXPECT_EQ(stale.NotInCatalogue, 1);
    EXPECT_TRUE(inCatalogue(target + "a.mp3"));
}

// Across file systems the file is copied whole, then the source removed.
TEST_F(FileOps, MoveToAnotherFileSystem) {
    // /dev/shm is usually a file system in memory and so a different one from the test folder. The
    // folder is removed when this object goes out of scope.
    QTemporaryDir shm(QStringLiteral("/dev/shm/corvalis-test-XXXXXX"));
    QString target;
    // A rename works only within one file system, so the device numbers tell whether this run
    // takes the copying way. On equal numbers the test still runs, with the same expectations.
    if (shm.isValid() && StatPath(shm.path()).Device != StatPath(media).Device)
        target = FolderWithSlash(shm.path());
    else
        target = newFolder("elsewhere"); // no tmpfs: two folders of one file system
    const QList<TShellObjectData> rows = songs({"a.mp3", "b.mp3"});
    const QByteArray content = ReadFileBytes(rows[1].FilePath);
    const TFileOpResult r = ops->MoveFiles(rows, target, nullptr, QString());
    EXPECT_TRUE(r.Ok()) << reasons(r).join('\n').toStdString();
    EXPECT_EQ(r.Done.size(), 2);
    EXPECT_EQ(ReadFileBytes(target + "b.mp3"), content);
    EXPECT_FALSE(QFile::exists(rows[1].FilePath));
    EXPECT_FALSE(inCatalogue(rows[1].FilePath));
    EXPECT_TRUE(inCatalogue(target + "b.mp3"));
    // The temporary name used while copying must be gone after a move as well.
    EXPECT_TRUE(QDir(target).entryList({".corvalis-copy-*"}, QDir::Hidden | QDir::Files).isEmpty());
}

// Moving or copying a file onto itself (its own folder, or a hard link to it) would lose it.
TEST_F(FileOps, SameFileIsRefused) {
    const QList<TShellObjectData> rows = songs({"a.mp3"});
    const QByteArray content = ReadFileBytes(rows[0].FilePath);
    // A hard link is a second name for the same file. The two paths differ, so comparing paths
    // alone would miss it, and replacing one with the other could cost the content.
    const QString linked = newFolder("linked");
    ASSERT_EQ(
        ::link(NativePath(rows[0].FilePath).constData(), NativePath(linked + "a.mp3").constData()),
        0);
    // The file's own folder is given with and without its closing slash, then the folder of the
    // link. Each is tried as a move and as a copy, six runs in all.
    for (const QString& folder : {media, media.chopped(1), linked}) {
        SCOPED_TRACE(folder.toStdString());
        for (bool move : {true, false}) {
            // The queue would agree to overwriting. The refusal therefore has to come from the
            // file check, and since `asked` stays empty at the end, it comes before the question.
            answers = {TOverwriteAnswer::OverwriteAll};
            const TFileOpResult r = move ? ops->MoveFiles(rows, folder, nullptr, QString())
                                         : ops->CopyFiles(rows, folder, nullptr, QString());
            ASSERT_EQ(r.Failures.size(), 1);
            EXPECT_TRUE(r.Failures[0].Reason.contains("same file"));
            EXPECT_TRUE(r.Done.isEmpty());
            EXPECT_EQ(ReadFileBytes(rows[0].FilePath), content);
            EXPECT_TRUE(inCatalogue(rows[0].FilePath));
        }
    }
    EXPECT_TRUE(asked.isEmpty());
}

TEST_F(FileOps, CancelStopsBetweenFiles) {
    const QList<TShellObjectData> rows = songs({"a.mp3", "b.mp3", "c.mp3"});
    const QString target = newFolder("other");
    TCountingProgress progress;
    // The cancel takes effect after the first step, so a.mp3 has moved completely and b.mp3 has
    // not been touched.
    progress.CancelAfter = 1;
    const TFileOpResult r = ops->MoveFiles(rows, target, &progress, QString());
    EXPECT_TRUE(r.Cancelled);
    EXPECT_EQ(r.Done, QList<int>{0});
    EXPECT_FALSE(inCatalogue(rows[0].FilePath)) << "a file moved before the cancel";
    EXPECT_TRUE(QFile::exists(rows[1].FilePath));
    EXPECT_TRUE(inCatalogue(rows[1].FilePath));
    EXPECT_FALSE(QFile::exists(target + "b.mp3"));
}

TEST_F(FileOps, MissingTargetFolderOrReadOnlyCatalogueRefusesEverything) {
    const QList<TShellObjectData> rows = songs({"a.mp3"});
    // Refused is set when the whole run is turned down before it starts. Failures, in contrast,
    // belong to single files.
    TFileOpResult r = ops->CopyFiles(rows, dir + "/nowhere", nullptr, QString());
    EXPECT_FALSE(r.Refused.isEmpty());
    // Set only now, because songs() had to write to the catalogue.
    cat.ReadOnly = true;
    r = ops->DeleteFiles(rows, true, nullptr, QString());
    EXPECT_FALSE(r.Refused.isEmpty());
    // The file has to survive too: deleting it while its row cannot be removed would leave a row
    // without a file.
    EXPECT_TRUE(QFile::exists(rows[0].FilePath));
}

TEST_F(FileOps, DeleteToTrashAndAtOnce) {
    const QList<TShellObjectData> rows = songs({"a.mp3", "b.mp3"});
    TShellObjectData gone = rows[1];
    // This row carries the code of b.mp3 but a path that does not exist. If rows were dropped
    // without regard to the failed deletion, b.mp3 would lose its row.
    gone.FilePath = media + "never-there.mp3";
    // The second argument chooses the way: false moves to the trash, true deletes at once.
    TFileOpResult r = ops->DeleteFiles({rows[0], gone}, false, nullptr, QString());
    EXPECT_EQ(r.Done, QList<int>{0});
    ASSERT_EQ(r.Failures.size(), 1);
    EXPECT_EQ(r.Failures[0].Path, gone.FilePath);
    EXPECT_FALSE(QFile::exists(rows[0].FilePath));
    EXPECT_FALSE(inCatalogue(rows[0].FilePath));
    EXPECT_TRUE(inCatalogue(rows[1].FilePath)) << "the row of a file not deleted stays";
    // The trash follows the desktop layout: the file goes under files/, and a .trashinfo entry
    // with the same name goes under info/.
    const QString trash = qEnvironmentVariable("XDG_DATA_HOME") + "/Trash/";
    EXPECT_TRUE(QFile::exists(trash + "files/a.mp3")) << "recoverable from the trash";
    EXPECT_TRUE(QFile::exists(trash + "info/a.mp3.trashinfo"));

    r = ops->DeleteFiles({rows[1]}, true, nullptr, QString());
    EXPECT_TRUE(r.Ok());
    EXPECT_FALSE(QFile::exists(rows[1].FilePath));
    // Deleting at once must not leave a copy in the trash.
    EXPECT_FALSE(QFile::exists(trash + "files/b.mp3"));
    EXPECT_FALSE(inCatalogue(rows[1].FilePath));
    // One stop for each of the two calls.
    EXPECT_EQ(stops, 2);
}

// Root ignores file modes: the child gives them force by becoming uid and gid 65534. A file in
// a folder it cannot write is neither deleted nor moved, and keeps its row.
TEST(FileOpsAsUser, FilesThatCannotGoKeepTheirRows) {
    // mkdtemp writes the final name into this array, so it cannot be a string constant.
    char name[] = "/tmp/corvalis-fileops-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    const QString dir = QString::fromLocal8Bit(name);
    const QString locked = dir + "/locked/", open = dir + "/open/", target = dir + "/target/";
    const QString path = dir + "/cat.qvr";
    for (const QString& f : {locked, open, target})
        QDir().mkpath(f);
    // Deleting or moving a file needs write permission on its folder, not on the file. So a and c,
    // in the locked folder, must stay, and b can go.
    const QString a = locked + "a.mp3", b = open + "b.mp3", c = locked + "c.mp3";
    ASSERT_TRUE(QFile::copy(TestDataPath("readers/mp3/cbr128_info.mp3"), a));
    ASSERT_TRUE(QFile::copy(TestDataPath("readers/mp3/cbr32_info.mp3"), b));
    ASSERT_TRUE(QFile::copy(TestDataPath("readers/mp3/cbr128_bare.mp3"), c));
    QList<TShellObjectData> rows;
    {
        // The block closes catalogue and session before the fork. An open SQLite connection must
        // not be carried into a child process, so each side opens its own.
        TCatalogue cat;
        ASSERT_EQ(cat.OpenCatalogue(path), TCatalogueResult::Ok);
        TCatalogueSession session(cat);
        session.Disks.BuildDriveLetterMap(true);
        TRootMap roots;
        for (const QString& f : {a, b, c}) {
            ASSERT_TRUE(session.Importer.ImportFile(f, false, 0).Ok());
            roots.Load(cat, session.Disks);
            TShellObjectData r;
            ASSERT_TRUE(FindCatalogueFileByPath(cat.Query, roots, f, r));
            rows << r;
        }
    }
    // The child writes the catalogue and the open folders; the locked one is root's, 0755.
    for (const QString& f : {dir, open, target})
        ::chmod(NativePath(f).constData(), 0777);
    ::chmod(NativePath(path).constData(), 0666);
    ::chmod(NativePath(locked).constData(), 0755);

    // A child is used because a process that has given up root cannot take it back, and the tests
    // after this one run in the parent.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group is changed first: once the user is no longer root, setgid would be refused.
        // Status 97 tells this failure from a wrong result, and 98 means that the catalogue did
        // not open.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(97);
        TCatalogue mine;
        if (mine.OpenCatalogue(path) != TCatalogueResult::Ok)
            ::_exit(98);
        TCatalogueSession s(mine);
        s.Disks.BuildDriveLetterMap(true);
        TFileOperations o(s);
        // Index 0 is in the locked folder and must fail; index 1 is in the open one and must be
        // done. The child leaves through _exit, so it does not go on to run the parent's remaining
        // tests.
        const TFileOpResult del = o.DeleteFiles({rows[0], rows[1]}, true, nullptr, QString());
        const TFileOpResult mov = o.MoveFiles({rows[2]}, target, nullptr, QString());
        ::_exit(del.Done == QList<int>{1} && del.Failures.size() == 1 && mov.Done.isEmpty() &&
                        mov.Failures.size() == 1
                    ? 0
                    : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The exit status has a meaning only if the child ended by itself and not through a signal.
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 97) << "could not drop to uid 65534";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(QFile::exists(a));
    EXPECT_FALSE(QFile::exists(b));
    EXPECT_TRUE(QFile::exists(c));
    EXPECT_FALSE(QFile::exists(target + "c.mp3"));
    // The sqlite3 program reads the file by itself, so the check does not depend on a catalogue
    // object. The rows of a and c must be left, and that of b gone.
    QProcess p;
    p.start("sqlite3", {"-batch", path, "select code from files order by code"});
    p.waitForFinished(30000);
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()).trimmed().split('\n'),
              (QStringList{QString::number(rows[0].Code), QString::number(rows[2].Code)}));
    QDir(dir).removeRecursively();
}

// Dropping rows: a song leaves every playlist, a playlist loses its entries; files stay.
TEST_F(FileOps, DeleteFromDatabaseDropsPlaylistEntries) {
    const QList<TShellObjectData> rows = songs({"a.mp3", "b.mp3"});
    // Written after the songs were catalogued, so its two entries can be tied to their codes; the
    // queries below count by those codes.
    const QString list = writeText("list.m3u", "#EXTM3U\n#EXTINF:1,A\na.mp3\n#EXTINF:1,B\nb.mp3\n");
    const int listCode = catalogued(list);
    ASSERT_EQ(sql(QStringLiteral("select count(*) from playlists where playlist=%1").arg(listCode)),
              "2");
    // A row with code -1 carries a path and no catalogue code. It is reported as done like the
    // other one, although both name a.mp3.
    TShellObjectData live;
    live.Code = -1;
    live.FilePath = media + "a.mp3";
    TFileOpResult r = ops->DeleteFromDatabase({rows[0], live}, nullptr, QString());
    EXPECT_TRUE(r.Ok());
    EXPECT_EQ(r.Done, (QList<int>{0, 1}));
    EXPECT_EQ(sql(QStringLiteral("select count(*) from playlists where file=%1").arg(rows[0].Code)),
              "0");
    // Only the entry of a.mp3 went: two entries less one.
    EXPECT_EQ(sql(QStringLiteral("select count(*) from playlists where playlist=%1").arg(listCode)),
              "1");
    EXPECT_TRUE(QFile::exists(rows[0].FilePath));

    TShellObjectData playlist = row(list);
    // Deleting the playlist's own row takes the remaining entry with it, but not the row of the
    // song it pointed to.
    r = ops->DeleteFromDatabase({playlist}, nullptr, QString());
    EXPECT_TRUE(r.Ok());
    EXPECT_EQ(sql("select count(*) from playlists"), "0");
    EXPECT_TRUE(inCatalogue(rows[1].FilePath));
}
