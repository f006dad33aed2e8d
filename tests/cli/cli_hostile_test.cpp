/*
 * These tests feed the command-line program damaged, locked, read-only and foreign catalogues as
 * well as awkward files, and check that it reports the trouble and leaves the data intact. Each
 * test builds its own temporary folder, usually with a small catalogue made by a real scan, then
 * brings about one kind of trouble and runs the program as a child process. The result is judged
 * from outside: by exit status and output text, by comparing the catalogue's bytes, or by querying
 * it with the separate sqlite3 shell. No state passes from one test to the next.
 */
#include "cli_run.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
using CliRun = TCliRun;

// Only standard output comes back, so a statement that fails yields an empty string rather than a
// test failure. Several statements in one call give their results on separate lines, and the trim
// lets a single value be compared directly with text such as "ok" or "3".
QString sqlite(const QString& path, const QString& statement) {
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), path, statement});
    p.waitForFinished();
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// A folder every user can reach, for the cases run without root's rights.
QString sharedFolder() {
    // mkdtemp writes the chosen name over the six X characters, so this has to be a writable array
    // and not a pointer to a literal.
    char name[] = "/tmp/corvalis-hostile-XXXXXX";
    EXPECT_NE(mkdtemp(name), nullptr);
    // mkdtemp creates the folder for its owner alone (0700), and chmod, unlike a mode given at
    // creation, is not narrowed by the umask.
    chmod(name, 0777);
    return QString::fromLocal8Bit(name);
}

// Tests rely on exactly two songs named one.mp3 and two.mp3 being catalogued here. A failed scan
// is only recorded with EXPECT, since the ASSERT macros cannot be used in a function that returns
// a value, so the caller goes on.
QString scannedCatalogue(const QString& dir) {
    QDir().mkpath(dir + "/media");
    QFile::copy(TestDataPath("readers/mp3/id3v1_only.mp3"), dir + "/media/one.mp3");
    QFile::copy(TestDataPath("readers/mp3/id3v23_with_v1.mp3"), dir + "/media/two.mp3");
    const QString path = dir + "/cat.qvr";
    const CliRun r = RunCli({"scan", "--catalog", path, dir + "/media"});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    return path;
}
} // namespace

TEST(CliHostile, UnusableCataloguesAreRefusedWithTheReason) {
    const QString dir = NewTempDir();
    const QString good = scannedCatalogue(dir);
    // Make the catalogue longer than one page, so a cut shows.
    sqlite(good, "create table filler(x); insert into filler "
                 "select randomblob(1000) from (with recursive n(i) as (select 1 union all "
                 "select i+1 from n where i<200) select i from n)");
    const QByteArray whole = ReadFileBytes(good);
    // The first header is 47 characters long and the stated length of 48 takes in the NUL after
    // them, which a QByteArray made from the bare literal would lose. The truncated case keeps the
    // valid start of a real catalogue, so it can't be told by its header alone.
    struct {
        const char* name;
        QByteArray bytes;
        const char* says;
    } cases[] = {
        {"v2.qvr", QByteArray("** This file contains an SQLite 2.1 database **\0", 48) + "data",
         "an SQLite 2 database"},
        {"garbage.qvr", QByteArray(3000, 'x'), "no SQLite 3 database"},
        {"truncated.qvr", whole.left(whole.size() / 2), "the file is truncated"},
    };
    for (const auto& c : cases) {
        const QString path = dir + "/" + c.name;
        ASSERT_TRUE(WriteFileBytes(path, c.bytes));
        // The same file goes through all three commands before its bytes are compared, so a write
        // by any one of them would show.
        for (const QStringList& args : {QStringList{"catalog", "--catalog", path},
                                        QStringList{"scan", "--catalog", path, dir + "/media"},
                                        QStringList{"check", "--catalog", path}}) {
            const CliRun r = RunCli(args);
            EXPECT_EQ(r.status, 1) << c.name;
            EXPECT_TRUE(r.err.contains(path + ": ") && r.err.contains(c.says))
                << c.name << ": " << r.err.toStdString();
        }
        // Nothing was written into the file.
        EXPECT_EQ(ReadFileBytes(path), c.bytes) << c.name;
    }
    const QString other = dir + "/other.qvr";
    // This is a well-formed SQLite database with a table of its own, so the refusal has to come
    // from its contents and not from its header.
    sqlite(other, "create table x(a)");
    const CliRun r = RunCli({"catalog", "--catalog", other});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains("an SQLite database, but not a catalogue")) << r.err.toStdString();
}

// Root passes over permission bits, so the commands run with root's rights dropped; otherwise the
// 0444 catalogue would still be writable when the tests run as root. That is also why the folder
// must be open to other users.
TEST(CliHostile, AReadOnlyCatalogueIsSearchedButNotWritten) {
    const QString dir = sharedFolder();
    const QString path = scannedCatalogue(dir);
    // The mode mkpath gives depends on the umask, so it is set outright to let another user enter
    // the folder and read the songs.
    chmod(QFile::encodeName(dir + "/media").constData(), 0755);
    chmod(QFile::encodeName(path).constData(), 0444);
    const QByteArray before = ReadFileBytes(path);

    CliRun r = RunCli({"search", "--catalog", path, "--paths"}, DropRootInChild);
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    // Each listed path holds ".mp3" once, so two matches mean both songs were found.
    EXPECT_EQ(r.out.count(".mp3"), 2);
    r = RunCli({"check", "--catalog", path}, DropRootInChild);
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    // Every writing command says so once, not once per file.
    for (const QStringList& args : {QStringList{"scan", "--catalog", path, dir + "/media"},
                                    QStringList{"set", "--catalog", path, "--rating", "80",
                                                dir + "/media/one.mp3", dir + "/media/two.mp3"},
                                    QStringList{"tag", "--catalog", path, "--title", "T",
                                                dir + "/media/one.mp3", dir + "/media/two.mp3"}}) {
        r = RunCli(args, DropRootInChild);
        EXPECT_EQ(r.status, 1) << args[0].toStdString();
        // The set and tag commands name two songs each, so a message given per file would be
        // counted twice here.
        EXPECT_EQ(r.err.count("The catalogue is read-only: " + path), 1)
            << args[0].toStdString() << ": " << r.err.toStdString();
    }
    EXPECT_EQ(ReadFileBytes(path), before);
    QDir(dir).removeRecursively();
}

TEST(CliHostile, AFullDiskStopsTheScanAndKeepsASoundCatalogue) {
    const QString dir = NewTempDir();
    const QString path = dir + "/cat.qvr";
    // Scanning an empty folder creates a catalogue without songs, whose size is the base for the
    // limit below.
    ASSERT_EQ(RunCli({"scan", "--catalog", path, NewTempDir()}).status, 0);
    const qint64 empty = QFileInfo(path).size();
    // Many files with long tags: the catalogue must grow past the limit to hold them.
    QDir().mkpath(dir + "/media");
    const QByteArray mp3 = ReadFileBytes(TestDataPath("readers/mp3/id3v23_with_v1.mp3"));
    // The names run from 126 to 128 characters, which stays under the usual 255-byte limit for a
    // file name. Together the 400 names come to about 51 KB before any tag data is added.
    for (int i = 0; i < 400; ++i)
        WriteFileBytes(dir + QStringLiteral("/media/%1-%2.mp3").arg(i).arg(QString(120, 'n')), mp3);
    // The limit leaves 64 KiB of growth above the empty catalogue: enough to start writing, too
    // little for 400 songs.
    const rlim_t limit = rlim_t(empty + 64 * 1024);
    // An ignored signal and a resource limit both survive exec, so what is set here still holds
    // once the program itself is running.
    const CliRun r = RunCli({"scan", "--catalog", path, dir + "/media"}, [limit] {
        // The file-size limit makes writes fail with EFBIG instead of killing the process.
        std::signal(SIGXFSZ, SIG_IGN);
        // The hard limit equals the soft one, so a process without privileges cannot raise it
        // again.
        const rlimit rl{limit, limit};
        setrlimit(RLIMIT_FSIZE, &rl);
    });
    EXPECT_EQ(r.status, 1) << r.out.toStdString();
    // The prefix appearing once shows that the scan stops at the failure and does not report every
    // remaining song.
    EXPECT_TRUE(r.err.contains("could not be") && r.err.count("corvalis-cli scan:") == 1)
        << r.err.toStdString();
    EXPECT_EQ(sqlite(path, "pragma integrity_check"), "ok");
    // How many songs fit is left open; the checks need only fewer than 400 and a tags row for each
    // one kept.
    const int kept = sqlite(path, "select count(*) from files").toInt();
    EXPECT_LT(kept, 400);
    // Every file kept is whole: its tags row is there.
    EXPECT_EQ(sqlite(path, "select count(*) from files f join tags t on t.code=f.code").toInt(),
              kept);
}

TEST(CliHostile, AnotherProgramsLockIsWaitedForThenNamed) {
    const QString dir = NewTempDir();
    const QString path = scannedCatalogue(dir);
    QFile::copy(TestDataPath("readers/mp3/lame_vbr.mp3"), dir + "/media/three.mp3");
    sqlite3* other = nullptr;
    // This second connection belongs to the test process, so the lock can be taken and released at
    // chosen moments. "begin immediate" takes the write lock at once without changing anything,
    // and a rollback gives it up.
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &other), SQLITE_OK);

    // A lock released within the wait: the scan goes on.
    ASSERT_EQ(sqlite3_exec(other, "begin immediate", nullptr, nullptr, nullptr), SQLITE_OK);
    // The scan is started directly and not through RunCli, because the lock has to be released
    // while the scan is still running.
    QProcess p;
    p.start(QStringLiteral(CORVALIS_BUILD_PROGRAM_DIR "/corvalis-cli"),
            {"scan", "--catalog", path, dir + "/media"});
    ASSERT_TRUE(p.waitForStarted());
    // The pause lets the scan run into the lock. It must stay shorter than the program's own wait,
    // or the scan would give up before the rollback.
    QThread::msleep(800);
    sqlite3_exec(other, "rollback", nullptr, nullptr, nullptr);
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    // Two songs come from the first scan, and three.mp3 is the one added after the lock was
    // released.
    EXPECT_EQ(sqlite(path, "select count(*) from files"), "3");

    // A lock held for good: the scan gives up after the wait and says why, once.
    QFile::copy(TestDataPath("readers/mp3/id3v1_only.mp3"), dir + "/media/four.mp3");
    ASSERT_EQ(sqlite3_exec(other, "begin immediate", nullptr, nullptr, nullptr), SQLITE_OK);
    // RunCli returns only after the command has ended, so the lock is held for the whole run this
    // time.
    const CliRun r = RunCli({"scan", "--catalog", path, dir + "/media"});
    sqlite3_exec(other, "rollback", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.count("database is locked (another program is using the catalogue)"), 1)
        << r.err.toStdString();
    // The count is still 3 because four.mp3 could not be added.
    EXPECT_EQ(sqlite(path, "select count(*) from files"), "3");
    EXPECT_EQ(sqlite(path, "pragma integrity_check"), "ok");
}

TEST(CliHostile, ScanJsonListsSkippedFilesAndExitsZero) {
    const QString dir = NewTempDir();
    QDir().mkpath(dir + "/media");
    QFile::copy(TestDataPath("readers/mp3/id3v1_only.mp3"), dir + "/media/one.mp3");
    // Opening a pipe for reading blocks until something opens it for writing, so a scan that
    // simply opened this one would hang.
    ASSERT_EQ(mkfifo(QFile::encodeName(dir + "/media/pipe.flac").constData(), 0644), 0);
    // The link has a song's extension but leads to a device whose data has no end.
    ASSERT_EQ(symlink("/dev/zero", QFile::encodeName(dir + "/media/zero.ogg").constData()), 0);
    const CliRun r = RunCli({"scan", "--json", "--catalog", dir + "/cat.qvr", dir + "/media"});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    const QJsonObject o = QJsonDocument::fromJson(r.out.toUtf8()).object();
    EXPECT_EQ(o["new"].toInt(), 1);
    EXPECT_EQ(o["skipped"].toInt(), 2);
    QStringList skipped;
    // Cutting off the temporary folder makes the text predictable: the path of the pipe becomes
    // "/media/pipe.flac".
    for (const QJsonValue& p : o["problems"].toArray())
        skipped << p["kind"].toString() + " " + p["path"].toString().mid(dir.size());
    // The order in which a folder is walked is not fixed, so both sides are compared sorted.
    skipped.sort();
    EXPECT_EQ(skipped,
              (QStringList{"not-regular /media/pipe.flac", "not-regular /media/zero.ogg"}));
}

TEST(CliHostile, CheckFindsAndRepairsOrphansInOneGo) {
    const QString dir = NewTempDir();
    const QString path = scannedCatalogue(dir);
    CliRun r = RunCli({"check", "--catalog", path});
    EXPECT_EQ(r.status, 0) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("Integrity: ok\nReferences: ok"));
    // The two counts come back as two lines in one string, which is compared as a whole after the
    // repair.
    const QString clean = sqlite(path, "select count(*) from tags; select count(*) from artists");
    // Codes 9999, 9998 and 9997 belong to no file, the artist "Nobody" is used by no tags row, and
    // file 5000 sits on drive 4242, which does not exist. The tags row of file 5000 has an owner
    // until that file is removed.
    sqlite(path, "insert into tags (int_number, code, tag) values (null, 9999, 2);"
                 "insert into info (code) values (9998);"
                 "insert into artists values (null, 'Nobody');"
                 "insert into playlists values (9997, 1, 'x', 1);"
                 "insert into files (code, name, drive) values (5000, 'gone.mp3', 4242);"
                 "insert into tags (int_number, code, tag) values (null, 5000, 2)");
    // Without --repair the problems are reported and the status is 1, and the rows stay for the
    // next command to remove.
    r = RunCli({"check", "--catalog", path});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.contains("Found 1 files whose disk is gone")) << r.out.toStdString();
    r = RunCli({"check", "--repair", "--catalog", path});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    // Two tags rows are expected: the one for 9999, and the one for 5000 that becomes an orphan
    // only once its file is gone. Removing files after tags would leave the second one for another
    // run.
    for (const char* line :
         {"Removed 1 files whose disk is gone", "Removed 2 tags rows whose", "Removed 1 info rows",
          "Removed 1 playlist entries", "Removed 1 artists"})
        EXPECT_TRUE(r.out.contains(line)) << line << "\n" << r.out.toStdString();
    EXPECT_EQ(sqlite(path, "select count(*) from tags; select count(*) from artists"), clean);
    EXPECT_EQ(RunCli({"check", "--catalog", path}).status, 0);
}

TEST(CliHostile, ARelativeCatalogueMeansTheCurrentFolder) {
    const QString dir = NewTempDir();
    QDir().mkpath(dir + "/media");
    // The last argument is the child's working folder, against which both "here.qvr" and "media"
    // are resolved. The output must give the catalogue's full path.
    const CliRun r = RunCli({"scan", "--catalog", "here.qvr", "media"}, nullptr, dir);
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(dir + "/here.qvr"));
    EXPECT_TRUE(r.out.contains("Catalogue: " + dir + "/here.qvr"));
}

// A catalogue carrying statements of its own is refused before any of them runs, and is left
// as it was: a trigger that wipes the tags on a rating change, and a view.
TEST(CliHostile, ForeignTriggersAndViewsAreRefused) {
    const QString dir = NewTempDir();
    const QString path = scannedCatalogue(dir);
    const QString tags = sqlite(path, "select count(*) from tags");
    // With no tags rows to begin with, a trigger that wiped them would go unnoticed.
    ASSERT_NE(tags, "0");
    const struct {
        const char* sql;
        const char* says;
    } cases[] = {
        {"create trigger wipe after update on files begin delete from tags; end",
         "a trigger this program did not create (wipe)"},
        {"create view every_tag as select * from tags", "a view this program did not create"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        sqlite(path, c.sql);
        // The bytes are read after the foreign statement went in, so they differ later only if one
        // of the commands wrote something.
        const QByteArray before = ReadFileBytes(path);
        // One writing and one reading command are tried, since the refusal must not depend on
        // whether a command would fire the trigger.
        for (const QStringList& args :
             {QStringList{"set", "--catalog", path, "--rating", "80", dir + "/media/one.mp3"},
              QStringList{"search", "--catalog", path, "--paths"}}) {
            const CliRun r = RunCli(args);
            EXPECT_EQ(r.status, 1) << args[0].toStdString();
            EXPECT_TRUE(r.err.contains(path + ": ") && r.err.contains(c.says))
                << r.err.toStdString();
        }
        EXPECT_EQ(ReadFileBytes(path), before);
        EXPECT_EQ(sqlite(path, "select count(*) from tags"), tags);
        // Each round creates only one of the two, hence "if exists"; dropping it leaves the next
        // round with a single foreign object.
        sqlite(path, "drop trigger if exists wipe; drop view if exists every_tag");
    }
    // The command refused above now succeeds on the same catalogue, which ties the refusals to the
    // trigger and the view.
    EXPECT_EQ(RunCli({"set", "--catalog", path, "--rating", "80", dir + "/media/one.mp3"}).status,
              0);
    EXPECT_EQ(sqlite(path, "select count(*) from tags"), tags);
}

// A name that is not UTF-8 is named on the command line in its own bytes. The shell's printf
// makes those bytes: QProcess hands over only text. Each argument is given to printf's %b, so
// "\0351" in it is the byte 0xE9.
TEST(CliHostile, NamesThatAreNotUtf8AreNamedInTheirOwnBytes) {
    const QString dir = NewTempDir();
    // The literal is split after \xe9 because a hex escape takes in every hex digit that follows,
    // and the "d" of "dia" is one. In the file name below, the full stop ends the escape by
    // itself.
    const QByteArray folder = QFile::encodeName(dir) + QByteArray("/m\xe9") + "dia";
    ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
    const QByteArray mp3 = ReadFileBytes(TestDataPath("readers/mp3/id3v23_with_v1.mp3"));
    FILE* out = std::fopen(folder + "/caf\xe9.mp3", "wb");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(std::fwrite(mp3.constData(), 1, size_t(mp3.size()), out), size_t(mp3.size()));
    std::fclose(out);
    const QString catalogue = dir + "/cat.qvr";
    // The doubled backslash passes the characters \0351 on to printf as text. Octal 351 is 3*64 +
    // 5*8 + 1 = 233, which is 0xE9.
    const QString media = dir + "/m\\0351dia";
    const QString track = media + "/caf\\0351.mp3";
    // For {"read", track} the script becomes exec "$0" followed by one "$(printf '%b' '...')" for
    // each argument, with the program's path as $0. Through exec the exit status is the program's
    // own. Arguments stand between single quotes, so they must not contain one.
    const auto run = [](const QStringList& args) {
        QString script = QStringLiteral("exec \"$0\"");
        for (const QString& a : args)
            script += QStringLiteral(" \"$(printf '%b' '") + a + QStringLiteral("')\"");
        QProcess p;
        p.start("sh", {"-c", script, CORVALIS_BUILD_PROGRAM_DIR "/corvalis-cli"});
        p.waitForFinished(120000);
        return TCliRun{p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                       QString::fromUtf8(p.readAllStandardError())};
    };

    TCliRun r = run({"scan", "--catalog", catalogue, media});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(sqlite(catalogue, "select count(*) from files"), "1");
    // From here on the same track is named to read, set, tag and playlist add in turn. The
    // catalogue holds one song, so each query needs no condition to find its row.
    r = run({"read", track});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("title:")) << r.out.toStdString();
    r = run({"set", "--catalog", catalogue, "--rating", "80", track});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(sqlite(catalogue, "select rating from files"), "80");
    r = run({"tag", "--catalog", catalogue, "--title", "Renamed", track});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(sqlite(catalogue, "select title from tags"), "Renamed");
    r = run({"playlist", "new", "--catalog", catalogue, dir + "/list.m3u"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    r = run({"playlist", "add", "--catalog", catalogue, dir + "/list.m3u", track});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(sqlite(catalogue, "select count(*) from playlists"), "1");
    ::unlink(folder + "/caf\xe9.mp3");
    ::rmdir(folder.constData());
}
