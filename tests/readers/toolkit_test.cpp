/*
 * These tests fix the contracts of the low-level tools under the tag readers and writers: byte
 * decoding, clamped file reads, text codecs, genre and duration tables, and the two ways of
 * changing a file. Bad input is expected to give a marked failure, a fallback or a shortened
 * result. The file tests work in temporary directories, and the rewrite tests compare whole files
 * afterwards to show what was replaced and what was kept. One test changes a stored setting and
 * has to remove it again before it ends.
 */
#include "readers/bytes.h"
#include "readers/rewrite.h"
#include "readers/tagmodel.h"
#include "readers/textcodec.h"

#include "platform/settings.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {} // namespace

TEST(Bytes, EndianAndSyncsafe) {
    const uint8_t b[] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
    EXPECT_EQ(bytes::BE16(b), 0x1234u);
    EXPECT_EQ(bytes::BE24(b), 0x123456u);
    EXPECT_EQ(bytes::BE32(b), 0x12345678u);
    EXPECT_EQ(bytes::LE16(b), 0x3412u);
    EXPECT_EQ(bytes::LE32(b), 0x78563412u);
    EXPECT_EQ(bytes::LE64(b), 0xF0DEBC9A78563412ull);

    // Each byte carries seven bits, so 02 01 gives 2 * 128 + 1.
    const uint8_t ss[] = {0x00, 0x00, 0x02, 0x01}; // 257
    EXPECT_TRUE(bytes::IsSyncsafe(ss));
    EXPECT_EQ(bytes::Syncsafe32(ss), 257u);
    // The bytes from 0x9A on have their high bit set, which a syncsafe number may not have.
    EXPECT_FALSE(bytes::IsSyncsafe(b + 4));
    uint8_t out[4];
    // 127 and 128 lie on either side of the first carry: 128 is stored as 00 00 01 00.
    for (uint32_t v : {0u, 127u, 128u, 257u, 1000000u, bytes::kSyncsafeMax}) {
        bytes::PutSyncsafe32(out, v);
        EXPECT_TRUE(bytes::IsSyncsafe(out));
        EXPECT_EQ(bytes::Syncsafe32(out), v);
    }
}

TEST(Bytes, UnsyncAndDecimal) {
    // One zero is dropped after an FF, and only one: FF 00 00 becomes FF 00. The last FF has
    // nothing after it and stays, so seven bytes shrink to five.
    EXPECT_EQ(bytes::RemoveUnsync(QByteArray("\xFF\x00\xE0\xFF\x00\x00\xFF", 7)),
              QByteArray("\xFF\xE0\xFF\x00\xFF", 5));
    // Leading zeros do not make the number octal. Since -1 marks a failure, an empty field can be
    // told from a real 0.
    EXPECT_EQ(bytes::ParseDecimal("000123"), 123);
    EXPECT_EQ(bytes::ParseDecimal(""), -1);
    EXPECT_EQ(bytes::ParseDecimal("12a"), -1);
    EXPECT_EQ(bytes::ParseDecimal(" 12"), -1);
}

TEST(Bytes, CursorNeverReadsPastTheEnd) {
    const QByteArray data("\x01\x02\x03\x04\x05", 5);
    bytes::TByteCursor c(data);
    EXPECT_EQ(c.BE32(), 0x01020304u);
    EXPECT_TRUE(c.Ok());
    // A read that does not fit returns 0, and 0 is also a valid value, so callers have to ask Ok()
    // to tell the two apart. The failed read also leaves the cursor at the end rather than on the
    // spare byte.
    EXPECT_EQ(c.BE16(), 0u); // only one byte left
    EXPECT_FALSE(c.Ok());
    EXPECT_TRUE(c.AtEnd());

    bytes::TByteCursor d(data);
    // A negative length is refused, so a damaged size field cannot move the cursor backwards.
    EXPECT_FALSE(d.Skip(-1));
    bytes::TByteCursor e(data);
    EXPECT_EQ(e.Take(0x7FFFFFFF).size(), 5); // a huge length yields what is there, marked failed
    EXPECT_FALSE(e.Ok());
}

TEST(MediaFile, ReadsAreClampedToTheFile) {
    const QString path = NewTempDir() + QStringLiteral("/f.bin");
    ASSERT_TRUE(WriteFileBytes(path, QByteArray("0123456789")));
    TMediaFile f;
    ASSERT_TRUE(f.Open(path));
    EXPECT_EQ(f.Size(), 10);
    EXPECT_EQ(f.ReadAt(8, 100), QByteArray("89"));
    // An offset equal to the size is already outside the file.
    EXPECT_TRUE(f.ReadAt(10, 1).isEmpty());
    EXPECT_TRUE(f.ReadAt(-1, 4).isEmpty());
    EXPECT_TRUE(f.ReadAt(0, qint64(1) << 40).size() == 10); // no allocation beyond the file
    EXPECT_TRUE(f.HasAt(3, "345"));
    // Only "89" is left at offset 8; a match on part of the pattern does not count.
    EXPECT_FALSE(f.HasAt(8, "890"));

    TMediaFile missing;
    EXPECT_FALSE(missing.Open(path + QStringLiteral(".absent")));
    EXPECT_FALSE(missing.ErrorString().isEmpty());
    TMediaFile dir;
    // A directory is refused at Open, so callers need no check of their own before reading.
    EXPECT_FALSE(dir.Open(QFileInfo(path).path()));
}

// Within one import every component's Open shares one descriptor, and reads served from the
// head and tail windows give the same bytes as reads of the file.
TEST(MediaFile, SharedFileOpensOnceAndReadsTheSameBytes) {
    const QString dir = NewTempDir();
    const qint64 window = TSharedMediaFile::kWindow;
    // The sizes run from empty through exactly two windows and one byte more, to a file with a
    // wide middle that lies more than a window from both ends.
    for (const qint64 size : {qint64(0), qint64(100), 2 * window, 2 * window + 1, 5 * window}) {
        SCOPED_TRACE(size);
        const QString path = dir + QStringLiteral("/f%1.bin").arg(size);
        QByteArray content(qsizetype(size), Qt::Uninitialized);
        // i * 7 alone would repeat every 256 bytes. Adding i / 251 makes bytes 256 apart differ,
        // so a read from an offset wrong by that much is noticed.
        for (qsizetype i = 0; i < content.size(); ++i)
            content[i] = char(i * 7 + i / 251);
        ASSERT_TRUE(WriteFileBytes(path, content));

        // The readers below are not handed this object; they find it by path, so it must exist
        // before the first Open and outlive the reads.
        TSharedMediaFile shared(path);
        TMediaFile first;
        ASSERT_TRUE(first.Open(path));
        // Gone from its folder, the file is still read through the descriptor opened first.
        ASSERT_EQ(::unlink(QFile::encodeName(path).constData()), 0);
        // The name is already unlinked here, so the answer has to come from the shared file and
        // not from the folder.
        EXPECT_TRUE(TMediaFile::Exists(path));
        TMediaFile second;
        ASSERT_TRUE(second.Open(path));
        EXPECT_EQ(second.Size(), size);
        first.Close(); // the shared descriptor stays open for the others
        // The third and fourth ranges straddle a point one window from the start and one window
        // from the end, where a read must join bytes from two sources. The last asks for 100 bytes
        // with 4 left.
        const qint64 ranges[][2] = {
            {0, 10},           {0, size},       {window - 5, 10}, {size - window - 3, 10},
            {size - 128, 128}, {size / 2, 300}, {size - 4, 100}};
        for (const auto& r : ranges) {
            // Small files make some starts negative or too large. Those are skipped because mid()
            // and ReadAt() need not agree there; for the empty file that leaves no range at all.
            if (r[0] < 0 || r[0] >= size)
                continue;
            EXPECT_EQ(second.ReadAt(r[0], r[1]), content.mid(qsizetype(r[0]), qsizetype(r[1])))
                << r[0] << "+" << r[1];
        }
        EXPECT_EQ(shared.OpenError(), 0);
    }
}

TEST(MediaFile, SharedFileReportsWhyItCannotOpen) {
    const QString dir = NewTempDir();
    {
        TSharedMediaFile missing(dir + QStringLiteral("/absent.mp3"));
        TMediaFile f;
        EXPECT_FALSE(f.Open(dir + QStringLiteral("/absent.mp3")));
        EXPECT_FALSE(TMediaFile::Exists(dir + QStringLiteral("/absent.mp3")));
        // The reader only returns false; the errno value is kept by the shared object, where the
        // code that opened the scope can ask for it.
        EXPECT_EQ(missing.OpenError(), ENOENT);
    }
    // A pipe named like a media file is never waited on.
    const QString fifo = dir + QStringLiteral("/pipe.mp3");
    // No process writes to this pipe, so a plain blocking open for reading would hang the test
    // instead of failing it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    TSharedMediaFile shared(fifo);
    TMediaFile f;
    EXPECT_FALSE(f.Open(fifo));
    EXPECT_EQ(f.ErrorString(), QStringLiteral("Not a regular file"));
    EXPECT_EQ(shared.OpenError(), EINVAL);
    // Another path inside the scope opens on its own.
    const QString other = dir + QStringLiteral("/other.bin");
    ASSERT_TRUE(WriteFileBytes(other, QByteArray("abc")));
    TMediaFile o;
    ASSERT_TRUE(o.Open(other));
    EXPECT_EQ(o.ReadAt(0, 3), QByteArray("abc"));
}

TEST(CodePage, DecodesAndEncodesLegacyText) {
    struct Case {
        const char* page;
        QByteArray bytes;
        QString text;
    };
    // The pages are named in several styles, such as "cp1250" and the bare "1253". Byte 0x80
    // separates two similar pages: Windows-1252 reads it as the euro sign, ISO-8859-1 as U+0080.
    const Case cases[] = {
        {"Windows-1252", QByteArray("Caf\xE9 \x80 \x9C"), QStringLiteral(u"Café € œ")},
        {"Windows-1251", QByteArray("\xCF\xF0\xE8\xE2\xE5\xF2"), QStringLiteral(u"Привет")},
        {"cp1250", QByteArray("\x8A\xE8"), QStringLiteral(u"Šč")},
        {"1253", QByteArray("\xE1\xE2"), QStringLiteral(u"αβ")},
        {"ISO-8859-1", QByteArray("\xE9\x80"), QString(QChar(0xE9)) + QChar(0x80)},
        {"UTF-8", QByteArray("\xC3\xA9"), QStringLiteral(u"é")},
        {"KOI8-R", QByteArray("\xF0\xD2\xC9"), QStringLiteral(u"При")},
    };
    for (const Case& c : cases) {
        const TCodePage cp{QString::fromLatin1(c.page)};
        EXPECT_TRUE(cp.IsValid()) << c.page;
        EXPECT_EQ(cp.Decode(c.bytes), c.text) << c.page;
        EXPECT_EQ(cp.Encode(c.text), c.bytes) << c.page;
        EXPECT_TRUE(cp.CanEncode(c.text)) << c.page;
    }
    // An undefined byte of Windows-1252 reads as the C1 control of the same value.
    EXPECT_EQ(TCodePage().Decode("\x81"), QString(QChar(0x81)));
    // A character the page lacks becomes "?" and the text after it is kept. That loss is silent,
    // so CanEncode() is the way to learn of it beforehand.
    EXPECT_EQ(TCodePage().Encode(QStringLiteral(u"Жx")), QByteArray("?x"));
    EXPECT_FALSE(TCodePage().CanEncode(QStringLiteral(u"Ж")));

    const TCodePage bogus(QStringLiteral("no-such-page"));
    // An unknown name still gives a usable page, Windows-1252; only IsValid() reveals that the
    // requested one was not found.
    EXPECT_FALSE(bogus.IsValid());
    EXPECT_EQ(bogus.Name(), QStringLiteral("Windows-1252"));
}

TEST(CodePage, SettingChoosesThePage) {
    // This relies on no LegacyCodePage value being stored when the test starts.
    EXPECT_EQ(LegacyCodePage().Name(), QStringLiteral("Windows-1252"));
    {
        TSettingsKey key;
        key.WriteString(QStringLiteral("LegacyCodePage"), QStringLiteral("Windows-1251"));
        ASSERT_TRUE(key.Flush());
    }
    // The new value applies without a restart: 0xC0 is now a Cyrillic letter, where Windows-1252
    // has an accented Latin one.
    EXPECT_EQ(LegacyCodePage().Decode("\xC0"), QStringLiteral(u"А"));
    TSettingsKey key;
    // Without this, tests run later against the same settings would decode legacy text as
    // Windows-1251.
    key.DeleteValue(QStringLiteral("LegacyCodePage"));
    ASSERT_TRUE(key.Flush());
}

TEST(TextHelpers, Utf8StopsAtTheFirstBrokenSequence) {
    EXPECT_EQ(text::DecodeUtf8("abc"), QStringLiteral("abc"));
    EXPECT_EQ(text::DecodeUtf8("\xC3\xA9t\xC3\xA9"), QStringLiteral(u"été"));
    EXPECT_EQ(text::DecodeUtf8("\xE2\x82\xAC!"), QStringLiteral(u"€!"));
    EXPECT_EQ(text::DecodeUtf8("\xF0\x9F\x8E\xB5"), QStringLiteral(u"🎵"));
    // "(" cannot continue the sequence that C3 starts. Decoding ends there, and even the valid
    // "rest" is dropped; no replacement character is added.
    EXPECT_EQ(text::DecodeUtf8("ok\xC3(rest"), QStringLiteral("ok"));
    EXPECT_EQ(text::DecodeUtf8("ok\xE2\x82"), QStringLiteral("ok")); // cut off by the end
    EXPECT_EQ(text::DecodeUtf8("ok\x80"), QStringLiteral("ok"));
    EXPECT_EQ(text::EncodeUtf8(QStringLiteral(u"é€")), QByteArray("\xC3\xA9\xE2\x82\xAC"));
}

TEST(TextHelpers, Utf16HonoursTheByteOrderMark) {
    EXPECT_EQ(text::DecodeUtf16(QByteArray("\xFF\xFEh\x00i\x00", 6)), QStringLiteral("hi"));
    EXPECT_EQ(text::DecodeUtf16(QByteArray("\xFE\xFF\x00h\x00i", 6)), QStringLiteral("hi"));
    // Without a byte order mark the text is taken as little-endian: 68 00 is "h".
    EXPECT_EQ(text::DecodeUtf16(QByteArray("h\x00i\x00!", 5)),
              QStringLiteral("hi")); // odd byte dropped
    EXPECT_EQ(text::DecodeUtf16BE(QByteArray("\x04\x1F", 2)), QStringLiteral(u"П"));
    // Both kinds of padding go, the zero bytes and then the spaces in front of them.
    EXPECT_EQ(text::TrimFixedField(QByteArray("ab  \0\0", 6)), QByteArrayView("ab"));
}

TEST(TagModel, GenreListAndLookup) {
    EXPECT_EQ(genres::kNames.size(), 148u);
    EXPECT_EQ(genres::Name(0), QStringLiteral("Blues"));
    EXPECT_EQ(genres::Name(12), QStringLiteral("Other"));
    EXPECT_EQ(genres::Name(17), QStringLiteral("Rock"));
    EXPECT_EQ(genres::Name(136), QStringLiteral("Christian Gangsta"));
    EXPECT_EQ(genres::Name(147), QStringLiteral("Synthpop"));
    // Valid numbers run from 0 to 147; the first one past the list gives an empty name, not
    // "Other".
    EXPECT_EQ(genres::Name(148), QString());
    EXPECT_EQ(genres::IndexOf(QStringLiteral("rOcK")), 17);
    EXPECT_EQ(genres::IndexOf(QStringLiteral("Drum & Bass")), 127);
    // An unlisted genre maps to 12, the number of "Other", so the result alone cannot tell an
    // unknown name from a real "Other".
    EXPECT_EQ(genres::IndexOf(QStringLiteral("Polka Metal")), 12);
}

TEST(TagModel, DurationFormats) {
    // Hours always shown, and hours only from one hour on: each format under its own name.
    const struct {
        qint64 seconds;
        const char* hms;
        const char* shortText;
    } cases[] = {{0, "00:00:00", "00:00"},       {59, "00:00:59", "00:59"},
                 {3599, "00:59:59", "59:59"},    {3600, "01:00:00", "01:00:00"},
                 {3725, "01:02:05", "01:02:05"}, {360000, "100:00:00", "100:00:00"}};
    // 3599 and 3600 sit on either side of the point where the short form gains its hours. 360000
    // seconds shows that hours are not wrapped at 24 or cut to two digits.
    for (const auto& c : cases) {
        EXPECT_EQ(DurationHmsText(c.seconds), QLatin1String(c.hms)) << c.seconds;
        EXPECT_EQ(DurationShortText(c.seconds), QLatin1String(c.shortText)) << c.seconds;
    }
}

TEST(Rewrite, ReplacesTheFileAndKeepsPermissions) {
    const QString dir = NewTempDir();
    const QString path = dir + QStringLiteral("/song.mp3");
    ASSERT_TRUE(WriteFileBytes(path, QByteArray("HEADAUDIODATA")));
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);

    TMediaFile src;
    ASSERT_TRUE(src.Open(path));
    TFileRewrite rw(path);
    ASSERT_TRUE(rw.Begin());
    // The temporary file is hidden and lies beside the target. Being in the same directory keeps
    // it on the same file system, which an atomic rename needs.
    EXPECT_TRUE(QFileInfo(rw.TempPath()).fileName().startsWith(QLatin1Char('.')));
    EXPECT_EQ(QFileInfo(rw.TempPath()).path(), dir);
    ASSERT_TRUE(rw.Write("NEWHEAD!"));
    // With no length given, the copy runs from offset 4 to the end of the source: "HEAD" is left
    // out and the nine bytes of "AUDIODATA" follow the new eight-byte head.
    ASSERT_TRUE(rw.CopyFrom(src, 4));
    ASSERT_TRUE(rw.Commit()) << rw.ErrorString().toStdString();
    src.Close();

    EXPECT_EQ(ReadFileBytes(path), QByteArray("NEWHEAD!AUDIODATA"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // The replacement is a new file, so the 0640 mode has to be carried over to it on purpose.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // Hidden files are counted too, so a temporary file left behind would make this 2.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST(Rewrite, FailureLeavesTheOriginalUntouched) {
    const QString dir = NewTempDir();
    const QString path = dir + QStringLiteral("/song.mp3");
    ASSERT_TRUE(WriteFileBytes(path, QByteArray("ORIGINAL")));
    TMediaFile src;
    ASSERT_TRUE(src.Open(path));
    {
        TFileRewrite rw(path);
        ASSERT_TRUE(rw.Begin());
        ASSERT_TRUE(rw.Write("partial"));
        // Four bytes remain after offset 4, but 100 are asked for. A short copy has to fail, or a
        // truncated song could be committed.
        EXPECT_FALSE(rw.CopyFrom(src, 4, 100)); // the source is shorter than asked
        EXPECT_FALSE(rw.ErrorString().isEmpty());
    }
    {
        TFileRewrite rw(path);
        ASSERT_TRUE(rw.Begin());
        // Leaving the scope without Commit() discards the temporary file; the count of directory
        // entries below depends on it.
        ASSERT_TRUE(rw.Write("abandoned")); // never committed
    }
    {
        TFileRewrite rw(path);
        // The callback returns false to cancel. The source spans three blocks, so there is still
        // data to copy when it is asked.
        rw.onBlock = [] { return false; };
        ASSERT_TRUE(rw.Begin());
        const QString big = dir + QStringLiteral("/big.bin");
        ASSERT_TRUE(WriteFileBytes(big, QByteArray(3 * TFileRewrite::kBlockSize, 'x')));
        TMediaFile bigSrc;
        ASSERT_TRUE(bigSrc.Open(big));
        EXPECT_FALSE(rw.CopyFrom(bigSrc, 0)); // cancelled between blocks
        // The helper file lies in the counted directory and has to go before the check for a
        // single entry.
        QFile::remove(big);
    }
    EXPECT_EQ(ReadFileBytes(path), QByteArray("ORIGINAL"));
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden).size(), 1);

    TFileRewrite noDir(dir + QStringLiteral("/absent/x.mp3"));
    // The temporary file needs the target's directory, so a missing one is reported here, before
    // any data is written.
    EXPECT_FALSE(noDir.Begin());
    EXPECT_FALSE(noDir.ErrorString().isEmpty());
}

TEST(Rewrite, FollowsSymbolicLinks) {
    const QString dir = NewTempDir();
    const QString real = dir + QStringLiteral("/real.mp3");
    const QString link = dir + QStringLiteral("/link.mp3");
    ASSERT_TRUE(WriteFileBytes(real, "old"));
    ASSERT_TRUE(QFile::link(real, link));
    TFileRewrite rw(link);
    ASSERT_TRUE(rw.Begin());
    ASSERT_TRUE(rw.Write("new"));
    ASSERT_TRUE(rw.Commit());
    // Replacing the path as given would turn the link into a regular file and leave real.mp3 with
    // its old content.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(ReadFileBytes(real), QByteArray("new"));
}

TEST(Rewrite, InPlaceUpdateWritesAndCuts) {
    const QString dir = NewTempDir();
    const QString path = dir + QStringLiteral("/song.ape");
    ASSERT_TRUE(WriteFileBytes(path, QByteArray("AUDIOAUDIOOLDTAIL")));
    TFileUpdate f;
    ASSERT_TRUE(f.Open(path)) << f.ErrorString().toStdString();
    EXPECT_EQ(f.Size(), 17);
    EXPECT_EQ(f.ReadAt(10, 100), QByteArray("OLDTAIL"));
    // The tail starts at byte 10. Writing "NEW" turns it into "NEWTAIL", and the cut at 10 + 3 =
    // 13 removes the leftover "TAIL"; without the cut, old bytes would follow the new tag.
    ASSERT_TRUE(f.WriteAt(10, "NEW"));
    ASSERT_TRUE(f.Truncate(13));
    ASSERT_TRUE(f.Sync());
    f.Close();
    EXPECT_EQ(ReadFileBytes(path), QByteArray("AUDIOAUDIONEW"));

    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0444), 0);
    if (::geteuid() != 0) { // root may write anyway
        EXPECT_FALSE(f.Open(path));
        EXPECT_FALSE(f.ErrorString().isEmpty());
    }
    EXPECT_FALSE(f.Open(dir + QStringLiteral("/absent.ape")));
    // After a failed Open the object holds no file, and a write reports failure.
    EXPECT_FALSE(f.WriteAt(0, "x"));
}

TEST(Bytes, LeadingID3v2Size) {
    struct Case {
        QByteArray header;
        qint64 size;
    };
    // The size field counts neither the 10-byte header nor the footer. With a v2.4 footer the
    // total is 5 + 10 + 10 = 25; in v2.3 the same flag bit leaves it at 15. A result of 0 means no
    // usable tag, so a caller can take the audio to start at the beginning.
    const Case cases[] = {
        {QByteArray("ID3\x03\x00\x00\x00\x00\x02\x01", 10), 257 + 10},
        {QByteArray("ID3\x04\x00\x10\x00\x00\x00\x05", 10), 5 + 20}, // v2.4 footer
        {QByteArray("ID3\x03\x00\x10\x00\x00\x00\x05", 10),
         5 + 10}, // footer flag means nothing before v2.4
        {QByteArray("ID3\xFF\x00\x00\x00\x00\x00\x05", 10), 0},
        {QByteArray("ID3\x03\x00\x00\x00\x00\x80\x05", 10), 0}, // not syncsafe
        {QByteArray("OggS\x00\x02\x00\x00\x00\x00", 10), 0},
        {QByteArray("ID3\x03", 4), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bytes::ID3v2TagSize(c.header), c.size) << c.header.toHex().toStdString();
}
