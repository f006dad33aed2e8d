/*
 * Checks that file names made of arbitrary bytes survive the way through QString, and that pipes,
 * devices and dead links are told apart from real files. PathFromNative and NativePath are the two
 * directions, and the later tests lean on them to build odd names and to compare listed ones byte
 * by byte. The listing test fills one folder by raw system calls, then lists it, opens from it and
 * asks for a file's size.
 */
#include "platform/filenames.h"

#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QUrl>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

// The fifth name is valid UTF-8 for U+F7E9, a code point that also serves to keep stray bytes. It
// must come back as its own three bytes and not collapse into one, or two different files would
// share a name.
TEST(FileNames, EveryByteStringComesBackExactly) {
    const QByteArray cases[] = {
        "plain.mp3",
        "caf\xc3\xa9.mp3",        // UTF-8
        "caf\xe9.mp3",            // Windows-1252 / Latin-1
        "caf\xe9 caf\xc3\xa9",    // both in one name
        "\xef\x9f\xa9.mp3",       // UTF-8 of a code point used for kept bytes
        "\xc0\xaf\x80\xff",       // overlong, lone continuation, never valid
        "cut\xe2\x82",            // sequence cut short by the end
        "\xed\xa0\x80 surrogate", // encoded surrogate
        "\xf0\x9f\x8e\xb5 note",  // four-byte sequence
    };
    for (const QByteArray& bytes : cases) {
        const QString text = PathFromNative(bytes);
        EXPECT_EQ(NativePath(text), bytes) << bytes.toHex().constData();
        // Whatever it holds, the text stores as UTF-8 and back unchanged.
        EXPECT_EQ(QString::fromUtf8(text.toUtf8()), text) << bytes.toHex().constData();
    }
    EXPECT_FALSE(HasRawNameBytes(PathFromNative("caf\xc3\xa9")));
    EXPECT_TRUE(HasRawNameBytes(PathFromNative("caf\xe9")));
    // The two spellings of one name stay two names.
    EXPECT_NE(PathFromNative("caf\xe9"), PathFromNative("caf\xc3\xa9"));
}

TEST(FileNames, FileUrlsCarryTheNamesBytes) {
    // The stray byte E9 is escaped as itself, not as the C3 A9 of a UTF-8 é, so the URL still
    // names the same file. The # is escaped too, since it would otherwise start a fragment.
    EXPECT_EQ(FileUrl(PathFromNative("/m/caf\xe9 #1.mp3")).toEncoded(),
              QByteArray("file:///m/caf%E9%20%231.mp3"));
    const QString utf8 = QStringLiteral("/m/café #1.mp3");
    EXPECT_EQ(FileUrl(utf8).toLocalFile(), utf8);
}

TEST(FileNames, KeptBytesAreShownThroughTheDecoder) {
    const auto latin1 = [](QByteArrayView b) { return QString::fromLatin1(b); };
    EXPECT_EQ(ReadableName(PathFromNative("/m/dossi\xe9r/caf\xe9\xe8.mp3"), latin1),
              QStringLiteral("/m/dossiér/caféè.mp3"));
    // A proper é is not a kept byte, so the decoder has no part in it.
    EXPECT_EQ(ReadableName(QStringLiteral("café"), latin1), QStringLiteral("café"));
}

TEST(FileNames, ListingTellsFilesFoldersAndSpecialEntriesApart) {
    QTemporaryDir tmp;
    const QByteArray base = QFile::encodeName(tmp.path()) + '/';
    ASSERT_EQ(::mkdir(base + "sub", 0755), 0);
    ASSERT_EQ(::mkfifo(base + "pipe.mp3", 0644), 0);
    // A link is judged by what it leads to: this one is Special for its device, "linked" is a
    // Folder, and "dead.mp3" is Broken because its target does not exist.
    ASSERT_EQ(::symlink("/dev/zero", base + "zero.mp3"), 0);
    ASSERT_EQ(::symlink(base + "nowhere", base + "dead.mp3"), 0);
    ASSERT_EQ(::symlink(base + "sub", base + "linked"), 0);
    const int fd = ::open(base + "caf\xe9.mp3", O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "abc", 3), 3);
    ::close(fd);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray sockPath = base + "sock.mp3";
    // Strictly less leaves at least one zero byte of the cleared sun_path behind the copied name,
    // which ends it.
    ASSERT_LT(size_t(sockPath.size()), sizeof addr.sun_path);
    std::memcpy(addr.sun_path, sockPath.constData(), size_t(sockPath.size()));
    // Binding is what creates the entry in the folder, and it stays there after the socket is
    // closed.
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(sock);

    QList<TFolderEntry> entries;
    ASSERT_TRUE(ListFolder(tmp.path(), entries));
    // Keyed by the native bytes, the map makes the comparison independent of the listing order. An
    // extra entry such as "." would make it fail.
    QMap<QByteArray, TEntryKind> kinds;
    for (const TFolderEntry& e : entries)
        kinds.insert(NativePath(e.Name), e.Kind);
    const QMap<QByteArray, TEntryKind> expected{
        {"sub", TEntryKind::Folder},       {"linked", TEntryKind::Folder},
        {"pipe.mp3", TEntryKind::Special}, {"zero.mp3", TEntryKind::Special},
        {"sock.mp3", TEntryKind::Special}, {"dead.mp3", TEntryKind::Broken},
        {"caf\xe9.mp3", TEntryKind::File},
    };
    EXPECT_EQ(kinds, expected);

    // A pipe is refused at once instead of waiting for a writer; the odd name opens.
    EXPECT_EQ(OpenRegularFile(tmp.path() + QStringLiteral("/pipe.mp3")), -1);
    // errno is read right after the refusal, before another system call can change it.
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(OpenRegularFile(tmp.path() + QStringLiteral("/zero.mp3")), -1);
    const int opened =
        OpenRegularFile(tmp.path() + QLatin1Char('/') + PathFromNative("caf\xe9.mp3"));
    ASSERT_GE(opened, 0);
    ::close(opened);
    const TPathStat st = StatPath(tmp.path() + QLatin1Char('/') + PathFromNative("caf\xe9.mp3"));
    EXPECT_TRUE(st.Exists && st.IsRegular);
    EXPECT_EQ(st.Size, 3);

    // Qt's own clean-up cannot see names that are not UTF-8.
    ::unlink(base + "caf\xe9.mp3");

    // A folder that cannot be listed returns false and passes the system's error number out
    // through the last argument.
    int error = 0;
    EXPECT_FALSE(ListFolder(tmp.path() + QStringLiteral("/missing"), entries, &error));
    EXPECT_EQ(error, ENOENT);
}
