/*
 * Checks that a safe write either replaces a file whole or leaves the old one alone, keeps its
 * mode, follows links and leaves no temporary files behind. The temporaries have names that begin
 * with a dot, so the tests look for leftovers with hiddenEntries and for permissions with modeOf.
 * A full disk is imitated in a forked child with a file size limit; its result comes back through
 * a pipe, and the parent then examines the files it left.
 */
#include "testenv.h"

#include "platform/safefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

namespace {

// entryList leaves out dot files unless Hidden is given, and the expression then drops the visible
// ones. The list comes sorted by name, so it can be compared with a sorted list.
QStringList hiddenEntries(const QString& folder) {
    return QDir(folder)
        .entryList(QDir::Files | QDir::Hidden | QDir::System)
        .filter(QRegularExpression("^\\."));
}

// The mask 07777 cuts off the file type and keeps the permission, set-id and sticky bits. If stat
// fails, the zeroed structure gives mode 0.
mode_t modeOf(const QString& path) {
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}

// Runs write in a child whose files may not grow past limit bytes (SIGXFSZ ignored, so a write
// fails with EFBIG as on a full disk); returns what the child's result said, or "ok".
QString underFileSizeLimit(rlim_t limit, const std::function<TResult()>& write) {
    int fds[2];
    if (::pipe(fds) != 0)
        return QStringLiteral("no pipe");
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        ::signal(SIGXFSZ, SIG_IGN);
        // The limit holds for regular files of the child alone, so neither the pipe back nor the
        // parent's own writing is affected.
        const rlimit lim{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &lim);
        // The child works on a copy of the parent's memory. What write does reaches the test
        // through the disk and the returned text, not through captured variables.
        const TResult r = write();
        const QByteArray said = r ? QByteArray("ok") : r.Message().toUtf8();
        (void)!::write(fds[1], said.constData(), size_t(said.size()));
        ::_exit(0);
    }
    ::close(fds[1]);
    QByteArray said;
    char buf[512];
    // The loop ends at end of file, which needs every writing end closed: the parent closed its
    // own above, and the child's goes when it exits. Reading before waitpid keeps a long message
    // from blocking the child on a full pipe while the parent waits for it.
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
        said.append(buf, n);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return QString::fromUtf8(said);
}

} // namespace

TEST(SafeFile, ReplacesTheContentAndKeepsTheMode) {
    const QString dir = NewTempDir();
    const QString path = dir + "/list.m3u";
    ASSERT_TRUE(WriteFileBytes(path, "old content"));
    ::chmod(QFile::encodeName(path).constData(), 0640);
    ASSERT_TRUE(WriteFileSafely(path, "new"));
    EXPECT_EQ(ReadFileBytes(path), "new");
    EXPECT_EQ(modeOf(path), 0640u);
    EXPECT_EQ(hiddenEntries(dir), QStringList());

    // A new file gets what the umask leaves, not the temporary file's private mode.
    const mode_t mask = ::umask(022);
    // A new file starts from 0666, and the mask 022 leaves 0644. The mask belongs to the whole
    // process, so it is put back right after the write.
    ASSERT_TRUE(WriteFileSafely(dir + "/fresh.txt", ""));
    ::umask(mask);
    EXPECT_EQ(modeOf(dir + "/fresh.txt"), 0644u);
    // A mode passed by the caller takes the place of the default for a new file.
    ASSERT_TRUE(WriteFileSafely(dir + "/menu.desktop", "x", 0755u));
    EXPECT_EQ(modeOf(dir + "/menu.desktop"), 0755u);
}

TEST(SafeFile, WritesThroughALinkToItsTarget) {
    const QString dir = NewTempDir();
    QDir().mkpath(dir + "/real");
    ASSERT_TRUE(WriteFileBytes(dir + "/real/target.csv", "old"));
    // The link's text is relative and counts from the folder of the link, not from the current
    // folder of the process.
    ASSERT_TRUE(QFile::link("real/target.csv", dir + "/link.csv"));
    ASSERT_TRUE(WriteFileSafely(dir + "/link.csv", "new"));
    EXPECT_TRUE(QFileInfo(dir + "/link.csv").isSymLink());
    EXPECT_EQ(ReadFileBytes(dir + "/real/target.csv"), "new");

    // A dangling link gets its target made.
    ASSERT_TRUE(QFile::link("real/later.csv", dir + "/dangling.csv"));
    ASSERT_TRUE(WriteFileSafely(dir + "/dangling.csv", "made"));
    EXPECT_TRUE(QFileInfo(dir + "/dangling.csv").isSymLink());
    EXPECT_EQ(ReadFileBytes(dir + "/real/later.csv"), "made");
}

TEST(SafeFile, APipeIsWrittenDirectly) {
    const QString fifo = NewTempDir() + "/pipe";
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // The reading end is open first, so the writer's open does not wait.
    const int reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    // Renaming a temporary file over the pipe would leave the reader with nothing and a regular
    // file in its place, which the checks below would notice.
    const TResult r = WriteFileSafely(fifo, "through the pipe");
    EXPECT_TRUE(r) << r.Message().toStdString();
    char buf[64] = {};
    const ssize_t n = ::read(reader, buf, sizeof buf);
    ::close(reader);
    // A failed read returns -1, and QByteArray takes a negative length as a request to measure the
    // string itself, so it is raised to 0.
    EXPECT_EQ(QByteArray(buf, int(std::max<ssize_t>(n, 0))), "through the pipe");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(fifo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// With no room the old file stays whole, the temporary file is gone and the reason is named.
TEST(SafeFile, AFullDiskKeepsTheOldFile) {
    const QString dir = NewTempDir();
    const QString path = dir + "/report.txt";
    // The 3000 old bytes fit under the limit of 4096 and the 20000 new ones do not, so the write
    // fails partway through.
    const QByteArray old(3000, 'o');
    ASSERT_TRUE(WriteFileBytes(path, old));
    const QString said =
        underFileSizeLimit(4096, [&] { return WriteFileSafely(path, QByteArray(20000, 'n')); });
    EXPECT_TRUE(said.contains("the disk is full")) << said.toStdString();
    EXPECT_TRUE(said.contains(path)) << said.toStdString();
    EXPECT_EQ(ReadFileBytes(path), old);
    EXPECT_EQ(hiddenEntries(dir), QStringList());
    // What fits is written.
    EXPECT_EQ(underFileSizeLimit(4096, [&] { return WriteFileSafely(path, "short"); }), "ok");
    EXPECT_EQ(ReadFileBytes(path), "short");
}

// A leftover goes when its name has our form with a six-character ending and it is old, even if it
// belonged to another file than the one written. The kept names each miss one condition: fresh1 is
// new, .hidden has another form, and toolong7 has eight characters.
TEST(SafeFile, AWriteInAFolderRemovesOurStaleTemporaries) {
    const QString dir = NewTempDir();
    const QStringList stale = {".song.mp3.corvalis-a1B2c3", ".export-Xy12Zq.xlsx"};
    const QStringList kept = {".song.mp3.corvalis-fresh1", ".hidden",
                              ".song.mp3.corvalis-toolong7"};
    for (const QString& name : stale + kept)
        ASSERT_TRUE(WriteFileBytes(dir + '/' + name, "x"));
    // Access and modification time are both set two hours back; the fresh one keeps the time of
    // its writing.
    const utimbuf old{::time(nullptr) - 7200, ::time(nullptr) - 7200};
    for (const QString& name : stale + QStringList{".hidden", ".song.mp3.corvalis-toolong7"})
        ASSERT_EQ(::utime(QFile::encodeName(dir + '/' + name).constData(), &old), 0);
    ASSERT_TRUE(WriteFileSafely(dir + "/song.m3u", "x"));
    QStringList expected = kept;
    expected.sort();
    EXPECT_EQ(hiddenEntries(dir), expected);
}
