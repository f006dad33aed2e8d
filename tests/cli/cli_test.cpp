/*
 * Runs the command-line program as a child process and checks its exit status, its two output
 * streams and the files it leaves behind. Most tests build a small tree in a temporary folder,
 * pass it to one or more commands and match parts of the text in the TCliRun they get back. Steps
 * within a test often share one catalogue file, so their order matters: a scan has to create it
 * before another command can read it. Two tests start the program themselves, since they need to
 * kill it midway or start two copies at once, and then question the catalogue through the sqlite3
 * tool.
 */
#include "cli_run.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
using CliRun = TCliRun;

CliRun runCli(const QStringList& args) {
    return RunCli(args);
}

// DropRootInChild is handed over for the child, so the test process keeps its own rights and can
// still remove the files afterwards.
CliRun runCliAsNobody(const QStringList& args) {
    return RunCli(args, DropRootInChild);
}
} // namespace

TEST(Cli, OnlyScanCreatesAMissingCatalogue) {
    const QString dir = NewTempDir();
    // A name in a fresh folder with nothing written there: each command in the loop meets a
    // missing file, as long as the ones before it created none.
    const QString path = dir + QStringLiteral("/cli.qvr");
    // A mistyped name must not leave a new empty catalogue behind.
    for (const QStringList& args :
         {QStringList{"catalog", "--catalog", path}, QStringList{"search", "--catalog", path},
          QStringList{"dupes", "--by", "title", "--catalog", path},
          QStringList{"disks", "--catalogue", "--catalog", path}}) {
        const CliRun r = runCli(args);
        EXPECT_EQ(r.status, 1) << args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(path + QStringLiteral(": no such catalogue")))
            << r.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(path));
    }
    // The scanned folder is the one that holds the catalogue, so "files 0 rows" below also shows
    // that the scan doesn't list its own catalogue.
    CliRun r = runCli({QStringLiteral("scan"), QStringLiteral("--catalog"), path, dir});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    r = runCli({QStringLiteral("catalog"), QStringLiteral("--catalog"), path});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    // The schema number is pinned here and in the empty-file test; a schema change has to update
    // both.
    EXPECT_TRUE(r.out.contains(QStringLiteral("Schema version: 48")));
    EXPECT_TRUE(r.out.contains(QRegularExpression(QStringLiteral("types\\s+16 rows"))));
    EXPECT_TRUE(r.out.contains(QRegularExpression(QStringLiteral("files\\s+0 rows"))));
}

// An empty --catalog is a slip (an unset variable), not a request for the default catalogue:
// a usage error before anything is opened.
TEST(Cli, AnEmptyCatalogueNameIsAUsageError) {
    // Both spellings are covered, an empty separate argument and "--catalog=" with nothing after
    // it, and the option stands before, after and between other arguments.
    for (const QStringList& args :
         {QStringList{"check", "--repair", "--catalog", ""}, QStringList{"catalog", "--catalog="},
          QStringList{"search", "--catalog", "", "--paths"},
          QStringList{"scan", "--catalog", "", NewTempDir()}}) {
        const CliRun r = runCli(args);
        // Status 2 is a usage error; a command that was understood but failed gives 1, as in the
        // tests around this one.
        EXPECT_EQ(r.status, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        EXPECT_TRUE(r.err.contains("--catalog needs a catalogue file")) << r.err.toStdString();
    }
}

// An empty file becomes a catalogue only through scan, the command that creates one; a command
// that reads, checks or sets leaves it as it is.
TEST(Cli, OnlyScanMakesACatalogueOfAnEmptyFile) {
    const QString dir = NewTempDir();
    const QString path = dir + "/empty.qvr";
    ASSERT_TRUE(WriteFileBytes(path, QByteArray()));
    // The set case names an a.mp3 that doesn't exist, yet the complaint must still be about the
    // catalogue.
    for (const QStringList& args :
         {QStringList{"catalog", "--catalog", path}, QStringList{"check", "--catalog", path},
          QStringList{"check", "--repair", "--catalog", path},
          QStringList{"search", "--catalog", path, "--paths"},
          QStringList{"set", "--catalog", path, "--rating", "80", dir + "/a.mp3"}}) {
        const CliRun r = runCli(args);
        EXPECT_EQ(r.status, 1) << args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(path + ": an empty file, not a catalogue"))
            << r.err.toStdString();
        // Checked after each command, so a failure names the one that wrote to the file; any write
        // would also spoil the empty-file case for the next command.
        EXPECT_EQ(QFileInfo(path).size(), 0) << args.join(' ').toStdString();
    }
    // Still the same zero-byte file the five commands refused, now turned into a catalogue in
    // place.
    CliRun r = runCli({"scan", "--catalog", path, dir});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    r = runCli({"catalog", "--catalog", path});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("Schema version: 48"));
}

TEST(Cli, WithoutCatalogItUsesTheDefaultCatalogue) {
    // The scan comes first because catalog doesn't create a missing file; both commands must
    // arrive at the same default path for the second to succeed.
    CliRun r = runCli({QStringLiteral("scan"), NewTempDir()});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    r = runCli({QStringLiteral("catalog")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("/Corvalis/media.qvr")));
}

TEST(Cli, ErrorsGoToStderrWithAStatus) {
    struct TCase {
        QStringList args;
        int status;
        const char* says;
    };
    const QString folder = NewTempDir();
    const TCase cases[] = {
        {{"catalog", "--catalog", "/nonexistent/folder/x.qvr"}, 1, "/nonexistent/folder/x.qvr"},
        {{"scan", "--catalog", "/nonexistent/folder/x.qvr", folder},
         1,
         "/nonexistent/folder/x.qvr"},
        {{"nosuchcommand"}, 2, "usage:"},
        {{"catalog", "--catalog"}, 2, "--catalog needs a catalogue file"},
        {{"read", folder}, 1, "is a folder, not a file"},
        {{"read", folder + "/nothing.mp3"}, 1, "no such file"},
    };
    for (const TCase& c : cases) {
        const CliRun r = runCli(c.args);
        EXPECT_EQ(r.status, c.status) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String(c.says))) << r.err.toStdString();
    }
    const CliRun help = runCli({QStringLiteral("help")});
    EXPECT_EQ(help.status, 0);
    // The newline and two spaces tie the match to an entry of the command list, so the word
    // "disks" inside a sentence wouldn't pass.
    EXPECT_TRUE(help.out.contains(QStringLiteral("\n  disks ")));
    EXPECT_TRUE(runCli({QStringLiteral("help"), QStringLiteral("disks")})
                    .out.contains(QStringLiteral("--removable         read removable disks too")));
}

TEST(Cli, ReadSaysWhyAFileGaveNoRecord) {
    const QString dir = NewTempDir();
    // Returns the full path for the table below. The file is closed when f goes out of scope, so
    // its bytes are on hand before the program starts. EXPECT is used because ASSERT contains a
    // bare return, which a lambda returning a value can't have.
    auto write = [&](const char* name, const QByteArray& bytes) {
        QFile f(dir + QLatin1Char('/') + QLatin1String(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    };
    const struct {
        QString path;
        const char* says;
    } cases[] = {
        {write("notes.txt", "hello"), "not a media file"},
        {write("empty.flac", ""), "the file is empty"},
        {write("noise.flac", QByteArray(4096, 'x')), "no valid FLAC data"},
    };
    for (const auto& c : cases) {
        const CliRun r = runCli({QStringLiteral("read"), c.path});
        EXPECT_EQ(r.status, 1) << qPrintable(c.path);
        EXPECT_TRUE(r.err.contains(QLatin1String(c.says))) << r.err.toStdString();
        // The failure shows on both streams: the reason on stderr and an error field in the record
        // on stdout.
        EXPECT_TRUE(r.out.contains(QStringLiteral("error:"))) << r.out.toStdString();
    }
    // Index 2 is noise.flac; keep it in that place or change the index along with the table.
    const CliRun j = runCli({QStringLiteral("read"), QStringLiteral("--json"), cases[2].path});
    EXPECT_TRUE(j.out.contains(QStringLiteral("\"error\": \"the reader found no valid FLAC")))
        << j.out.toStdString();
}

TEST(Cli, ReadOfAnUnreadableFileSaysSo) {
    // Root reads every file: the cases run in a child as an unprivileged user, in a folder
    // every user can reach.
    char shared[] = "/tmp/corvalis-read-XXXXXX";
    // mkdtemp replaces the X's in the array itself and makes the folder with mode 0700, which is
    // why the chmod to 0755 has to follow before another user can enter.
    ASSERT_NE(mkdtemp(shared), nullptr);
    const QString dir = QString::fromLocal8Bit(shared);
    chmod(shared, 0755);
    QDir().mkpath(dir + QStringLiteral("/closed"));
    for (const QString& name : {QStringLiteral("/locked.mp3"), QStringLiteral("/closed/in.mp3")})
        ASSERT_TRUE(
            QFile::copy(TestDataPath(QStringLiteral("readers/mp3/id3v1_only.mp3")), dir + name));
    // Two different refusals: locked.mp3 has no read bit for anyone, while in.mp3 sits in a folder
    // that users other than its owner can't pass through.
    chmod(QFile::encodeName(dir + QStringLiteral("/locked.mp3")).constData(), 0200);
    chmod(QFile::encodeName(dir + QStringLiteral("/closed")).constData(), 0700);
    const CliRun r = runCliAsNobody({QStringLiteral("read"), dir + QStringLiteral("/locked.mp3"),
                                     dir + QStringLiteral("/closed/in.mp3")});
    // Removed before the checks, so a failed expectation doesn't leave the folder in /tmp.
    QDir(dir).removeRecursively();
    EXPECT_EQ(r.status, 1);
    // The system's reason, in the user's language as the child is.
    const QString reason = QString::fromLocal8Bit(std::strerror(EACCES));
    // Two matches mean one message for each file: the first refusal must not stop the command from
    // trying the second file.
    EXPECT_EQ(r.err.count(QStringLiteral("cannot be opened: ") + reason), 2) << r.err.toStdString();
}

TEST(Cli, ScanThenRescanAndReadAFile) {
    const QString tree = NewTempDir();
    QDir().mkpath(tree + QStringLiteral("/a/b"));
    QFile::copy(TestDataPath(QStringLiteral("readers/mp3/id3v23_with_v1.mp3")),
                tree + QStringLiteral("/a/one.mp3"));
    QFile::copy(TestDataPath(QStringLiteral("readers/mp3/id3v1_only.mp3")),
                tree + QStringLiteral("/a/b/two.mp3"));
    QFile::copy(TestDataPath(QStringLiteral("readers/mp3/noid3.wav")),
                tree + QStringLiteral("/a/b/three.wav"));
    const QString catalogue = NewTempDir() + QStringLiteral("/scan.qvr");

    CliRun r = runCli({QStringLiteral("scan"), QStringLiteral("--catalog"), catalogue, tree});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    // Three files were copied but 2 are new: the wav isn't taken in without --types. The word
    // boundary keeps 20 or 21 from passing as 2.
    EXPECT_TRUE(r.out.contains(QRegularExpression(QStringLiteral("new\\s+2\\b"))))
        << r.out.toStdString();
    r = runCli({QStringLiteral("scan"), QStringLiteral("--catalog"), catalogue, tree});
    EXPECT_TRUE(r.out.contains(QRegularExpression(QStringLiteral("unchanged\\s+2\\b"))))
        << r.out.toStdString();
    // The mp3 files are already catalogued, so the single new file is three.wav, let in by the
    // type filter.
    r = runCli({QStringLiteral("scan"), QStringLiteral("--catalog"), catalogue,
                QStringLiteral("--types"), QStringLiteral("wav"), tree});
    EXPECT_TRUE(r.out.contains(QRegularExpression(QStringLiteral("new\\s+1\\b"))))
        << r.out.toStdString();
    // An unknown type name is a usage error, hence status 2.
    EXPECT_EQ(
        runCli({QStringLiteral("scan"), QStringLiteral("--types"), QStringLiteral("nope"), tree})
            .status,
        2);

    r = runCli(
        {QStringLiteral("read"), QStringLiteral("--json"), tree + QStringLiteral("/a/one.mp3")});
    ASSERT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.contains(QStringLiteral("\"title\": \"Both Tags\""))) << r.out.toStdString();
}

TEST(Cli, ScanSummaryCountsFilesNotPlaylistEntries) {
    const QString tree = NewTempDir();
    QDir().mkpath(tree + QStringLiteral("/b"));
    QFile::copy(TestDataPath(QStringLiteral("readers/mp3/id3v23_with_v1.mp3")),
                tree + QStringLiteral("/a.mp3"));
    QFile::copy(TestDataPath(QStringLiteral("readers/mp3/id3v1_only.mp3")),
                tree + QStringLiteral("/b/c.mp3"));
    QFile list(tree + QStringLiteral("/b/list.m3u"));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    // Entries are relative to the list's own folder: ../a.mp3 is the file at the top of the tree,
    // c.mp3 lies beside the list and missing.mp3 exists nowhere. The files on disk are thus a.mp3,
    // c.mp3 and list.m3u, three in all.
    list.write(
        "#EXTM3U\n#EXTINF:1,A\n../a.mp3\n#EXTINF:1,C\nc.mp3\n#EXTINF:1,Missing\nmissing.mp3\n");
    // Closing flushes the text; without it the scan could find an empty or partial list.
    list.close();
    const QString catalogue = NewTempDir() + QStringLiteral("/summary.qvr");

    const struct {
        const char* scan;
        const char* line;
    } scans[] = {
        {"first scan", "new\\s+3\\b"},
        {"rescan", "unchanged\\s+3\\b"},
    };
    for (const auto& s : scans) {
        SCOPED_TRACE(s.scan);
        const CliRun r =
            runCli({QStringLiteral("scan"), QStringLiteral("--catalog"), catalogue, tree});
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_TRUE(r.out.contains(QRegularExpression(QLatin1String(s.line))))
            << r.out.toStdString();
        int total = 0;
        // Adds up the five summary lines, each of which must be present even when its number is 0.
        // The first scan gives 3+0+0+0+0 and the rescan 0+0+3+0+0; playlist entries counted as
        // files would push the total above 3.
        for (const char* kind : {"new", "updated", "unchanged", "unreadable", "failed"}) {
            const QRegularExpressionMatch m =
                QRegularExpression(QStringLiteral("\\n  %1\\s+(\\d+)\\n").arg(QLatin1String(kind)))
                    .match(r.out);
            ASSERT_TRUE(m.hasMatch()) << kind;
            total += m.captured(1).toInt();
        }
        EXPECT_EQ(total, 3) << r.out.toStdString();
    }
    // Asked after both scans: the list has three entries, one of them missing, and the table holds
    // 2 rows. A rescan that added its rows again would make it 4.
    QProcess q;
    q.start(QStringLiteral("sqlite3"),
            {catalogue, QStringLiteral("select count(*) from playlists")});
    q.waitForFinished();
    EXPECT_EQ(QString::fromUtf8(q.readAllStandardOutput()).trimmed(), QStringLiteral("2"));
}

// A scan killed at any moment leaves a sound catalogue in which every catalogued file has the
// rows its import wrote.
TEST(Cli, KilledScanLeavesAConsistentCatalogue) {
    const QString tree = NewTempDir();
    // 20 folders of 60 copies give 1200 files, enough work for the scan to be caught while it is
    // still writing.
    for (int d = 0; d < 20; ++d) {
        const QString folder = tree + QStringLiteral("/d%1").arg(d);
        QDir().mkpath(folder);
        for (int i = 0; i < 60; ++i)
            QFile::copy(TestDataPath(QStringLiteral("readers/mp3/id3v23_with_v1.mp3")),
                        folder + QStringLiteral("/f%1.mp3").arg(i));
    }
    const QString catalogue = NewTempDir() + QStringLiteral("/killed.qvr");
    QProcess scan;
    // Started directly, because the test needs a handle on the running process to kill it.
    scan.start(QStringLiteral(CORVALIS_BUILD_PROGRAM_DIR "/corvalis-cli"),
               {QStringLiteral("scan"), QStringLiteral("--catalog"), catalogue, tree});
    ASSERT_TRUE(scan.waitForStarted());
    // The probe must not create the catalogue itself: a file the shell made before the scan
    // started would be an empty database the scan refuses.
    auto count = [&] {
        if (!QFileInfo::exists(catalogue))
            return 0;
        QProcess q;
        q.start(QStringLiteral("sqlite3"), {QStringLiteral("-readonly"), catalogue,
                                            QStringLiteral("select count(*) from files")});
        // If the query fails, because the table isn't there yet or the database is busy, stdout
        // stays empty and toInt gives 0, so the loop below simply asks again.
        q.waitForFinished();
        return QString::fromUtf8(q.readAllStandardOutput()).trimmed().toInt();
    };
    // Kill it after the first batch reached the disk, while it is still writing.
    for (int i = 0; i < 6000 && scan.state() == QProcess::Running && count() == 0; ++i)
        QThread::msleep(10);
    // SIGKILL can't be caught, so the scan gets no chance to finish or tidy up. Waiting for its
    // end makes sure no writer is left when the checks open the catalogue.
    scan.kill();
    scan.waitForFinished();

    // Opened without -readonly, unlike the probe, so that SQLite can recover from whatever journal
    // the killed writer left.
    auto shell = [&](const QString& sql) {
        QProcess q;
        q.start(QStringLiteral("sqlite3"), {catalogue, sql});
        q.waitForFinished();
        return QString::fromUtf8(q.readAllStandardOutput()).trimmed();
    };
    EXPECT_EQ(shell(QStringLiteral("pragma integrity_check")), QStringLiteral("ok"));
    // Guards the next check, which an empty files table would pass without proving anything.
    EXPECT_GT(shell(QStringLiteral("select count(*) from files")).toInt(), 0);
    // Counts files that lack a tags row or an info row; a single half-imported file makes it 1.
    EXPECT_EQ(shell(QStringLiteral(
                  "select count(*) from files f where not exists (select 1 from tags t "
                  "where t.code=f.code) or not exists (select 1 from info i where i.code=f.code)")),
              QStringLiteral("0"));
}

// Two scans that both find the catalogue missing start together (both wait on one pipe that is
// closed when both are ready): each time both succeed and the catalogue is whole.
TEST(Cli, TwoScansCreatingOneCatalogueBothSucceed) {
    const QString tree = NewTempDir();
    ASSERT_TRUE(QFile::copy(TestDataPath("readers/mp3/cbr128_info.mp3"), tree + "/a.mp3"));
    const QByteArray cli = CORVALIS_BUILD_PROGRAM_DIR "/corvalis-cli";
    // Each round uses a new folder, so both scans face a missing catalogue again; repeating gives
    // the race more chances to show.
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        const QString dir = NewTempDir();
        const QByteArray catalogue = QFile::encodeName(dir + "/new.qvr");
        int gate[2];
        ASSERT_EQ(::pipe(gate), 0);
        pid_t children[2];
        for (pid_t& child : children) {
            child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                ::close(gate[1]);
                // Nothing is ever written to the pipe: read blocks until the last write end is
                // closed and then returns 0. Each child must therefore close its own copy first,
                // or it would wait for itself forever; the parent's close after both forks
                // releases the two together.
                char c;
                while (::read(gate[0], &c, 1) > 0) {
                }
                const int null = ::open("/dev/null", O_WRONLY);
                ::dup2(null, 1);
                ::dup2(null, 2);
                // execl replaces the process, so the line after it is reached only on failure.
                // There _exit(127) ends the child at once, keeping it from carrying on with the
                // parent's loop and checks.
                const QByteArray folder = QFile::encodeName(tree);
                ::execl(cli.constData(), cli.constData(), "scan", "--catalog",
                        catalogue.constData(), folder.constData(), nullptr);
                ::_exit(127);
            }
        }
        ::close(gate[0]);
        ::close(gate[1]);
        for (pid_t child : children) {
            // Starts at -1 so that a failed waitpid can't look like success: its low seven bits
            // are 127, which WIFEXITED doesn't take for a normal exit.
            int status = -1;
            ::waitpid(child, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        }
        QProcess sqlite;
        // Two statements in one call print "ok" and then the count. A count of 1 shows that the
        // scans didn't each add their own row for a.mp3.
        sqlite.start("sqlite3", {dir + "/new.qvr", "pragma integrity_check; select count(*) from "
                                                   "files where name='a.mp3'"});
        sqlite.waitForFinished();
        EXPECT_EQ(QString::fromUtf8(sqlite.readAllStandardOutput()), "ok\n1\n");
        // Hidden files are listed too, so a journal, lock or temporary file left beside the
        // catalogue fails the test.
        EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList{"new.qvr"});
    }
}
