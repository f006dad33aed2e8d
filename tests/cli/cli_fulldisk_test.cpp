#include "cli_run.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

namespace {

// In the child: no file may grow past limit bytes, and growing one fails with EFBIG instead of
// killing the process, as a full disk fails a write.
std::function<void()> fileSizeLimit(rlim_t limit) {
    return [limit] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit lim{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &lim);
    };
}

QStringList hiddenFiles(const QString& folder) {
    return QDir(folder).entryList({".*"}, QDir::Files | QDir::Hidden);
}

} // namespace

// Each command that writes a file, run once with room and then again where its output no longer
// fits: the second run fails naming the full disk, and the first run's file is there unchanged.
TEST(CliFullDisk, WrittenFilesStayWholeWhenTheDiskIsFull) {
    const QString tree = NewTempDir();
    for (const char* f : {"cbr128_info.mp3", "cbr32_info.mp3", "id3v23_with_v1.mp3"})
        ASSERT_TRUE(QFile::copy(TestDataPath(QStringLiteral("readers/mp3/") + f), tree + "/" + f));
    const QString list = tree + "/list.m3u";
    ASSERT_TRUE(WriteFileBytes(list, "#EXTM3U\ncbr128_info.mp3\ncbr32_info.mp3\n"));
    const QString catalogue = NewTempDir() + "/full.qvr";
    const TCliRun scan = RunCli({"scan", "--catalog", catalogue, tree});
    ASSERT_EQ(scan.status, 0) << scan.err.toStdString();
    const TCliRun added =
        RunCli({"playlist", "--catalog", catalogue, "add", list, tree + "/id3v23_with_v1.mp3"});
    ASSERT_EQ(added.status, 0) << added.err.toStdString();

    const QString out = NewTempDir();
    const struct {
        const char* file;
        QStringList args;
    } cases[] = {
        {"files.csv", {"export", "--format", "csv", "--output", out + "/files.csv"}},
        {"files.xlsx", {"export", "--format", "xlsx", "--output", out + "/files.xlsx"}},
        {"files.m3u", {"export", "--format", "m3u", "--output", out + "/files.m3u"}},
        {"report.txt",
         {"report", "--kind", "1", "--range", "all", "--output", out + "/report.txt"}},
        {"report.html",
         {"report", "--kind", "3", "--range", "all", "--output", out + "/report.html"}},
        {"report.pdf",
         {"report", "--kind", "1", "--range", "all", "--output", out + "/report.pdf"}},
        {"list.m3u", {"playlist", "save", list}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = c.args.first() == "playlist" ? list : out + '/' + c.file;
        QStringList args = c.args;
        args.insert(1, "--catalog");
        args.insert(2, catalogue);
        const TCliRun first = RunCli(args);
        ASSERT_EQ(first.status, 0) << first.err.toStdString();
        const QByteArray before = ReadFileBytes(path);
        ASSERT_GT(before.size(), 64);

        const TCliRun full = RunCli(args, fileSizeLimit(64));
        EXPECT_NE(full.status, 0);
        EXPECT_TRUE(full.err.contains("the disk is full")) << full.err.toStdString();
        EXPECT_EQ(ReadFileBytes(path), before);
        EXPECT_EQ(hiddenFiles(QFileInfo(path).absolutePath()), QStringList());
    }
}
