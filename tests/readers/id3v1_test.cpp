/*
 * Checks the ID3v1 reader and writer, including the Lyrics3 block that may stand in front of the
 * 128-byte tag. Reading is compared with views recorded from mutagen and with known fixture
 * contents; saving is checked on copies, first byte by byte, then by reading back with a new
 * object and with mutagen. Options such as the code page and the use of Lyrics3 are set before
 * SetFilename, because that call reads and decodes the file. Several tests load file after file
 * into one object, so values left over from an earlier load would show.
 */
#include "readers/id3v1.h"

#include "mutagenview.h"
#include "testenv.h"

#include <QFile>
#include <QJsonObject>
#include <gtest/gtest.h>

TEST(Id3v1, AgreesWithMutagenOnEveryFixture) {
    // Counts the fixtures really compared, so that the test cannot pass because the list came out
    // empty or was skipped throughout.
    int compared = 0;
    for (const QString& name : Mp3Fixtures()) {
        const QJsonObject v1 = MutagenView(name).value(QLatin1String("id3v1")).toObject();
        // mutagen takes the last comment byte of a full 30-character ID3v1.0 comment as a track.
        if (v1.isEmpty() || name == QLatin1String("id3v10_fullcomment.mp3"))
            continue;
        SCOPED_TRACE(name.toStdString());
        TTagwellDescript tag(
            TCodePage(QStringLiteral("ISO-8859-1"))); // mutagen reads ID3v1 as Latin-1
        // With Lyrics3 in use, long fields would replace the 30-character ones that mutagen
        // reports from the ID3v1 tag alone.
        tag.SetUseLyrics3(false);
        tag.SetFilename(Mp3Fixture(name));
        ASSERT_TRUE(tag.Valid());
        ++compared;
        EXPECT_EQ(tag.Title(), v1.value(QLatin1String("TIT2")).toString());
        EXPECT_EQ(tag.Artist(), v1.value(QLatin1String("TPE1")).toString());
        EXPECT_EQ(tag.Album(), v1.value(QLatin1String("TALB")).toString());
        EXPECT_EQ(tag.Year(), v1.value(QLatin1String("TDRC")).toString());
        EXPECT_EQ(tag.Comment(), v1.value(QLatin1String("COMM")).toString());
        // A view without a TRCK gives an empty string, whose toInt() is 0, the reader's value for
        // no track.
        EXPECT_EQ(tag.track(), v1.value(QLatin1String("TRCK")).toString().toInt());
        // 255 is the ID3v1 value for no genre; mutagen leaves TCON out then, so a missing key has
        // to compare as 255.
        const int genre = v1.contains(QLatin1String("TCON"))
                              ? v1.value(QLatin1String("TCON")).toString().toInt()
                              : 255;
        EXPECT_EQ(tag.GenreID(), genre);
    }
    EXPECT_GE(compared, 5);
}

TEST(Id3v1, Version10AndVersion11) {
    TTagwellDescript v10;
    v10.SetFilename(Mp3Fixture(QStringLiteral("id3v10_fullcomment.mp3")));
    ASSERT_TRUE(v10.Valid());
    // All 30 comment bytes are text, so the last one, '0', must not be taken for a track number;
    // that is what makes this version 1.0.
    EXPECT_EQ(v10.Comment(), QStringLiteral("123456789012345678901234567890"));
    EXPECT_EQ(v10.track(), 0);
    EXPECT_EQ(v10.VersionLow(), 0);
    EXPECT_EQ(v10.GenreID(), 8);

    TTagwellDescript v11;
    v11.SetFilename(Mp3Fixture(QStringLiteral("id3v1_only.mp3")));
    EXPECT_EQ(v11.track(), 7);
    EXPECT_EQ(v11.VersionLow(), 1);
    EXPECT_EQ(v11.Lyrics(), QString());
}

TEST(Id3v1, CodePageDecidesTheText) {
    TTagwellDescript tag(TCodePage(QStringLiteral("Windows-1251")));
    tag.SetFilename(Mp3Fixture(QStringLiteral("id3v23_cp1251.mp3")));
    EXPECT_EQ(tag.Title(), QStringLiteral(u"Песня"));
    EXPECT_EQ(tag.Artist(), QStringLiteral(u"Группа"));
    // The same bytes under the default code page: CF E5 F1 ED FF is "Песня" in Windows-1251 and
    // "Ïåñíÿ" in Windows-1252. The tag itself does not say which is meant.
    TTagwellDescript western;
    western.SetFilename(Mp3Fixture(QStringLiteral("id3v23_cp1251.mp3")));
    EXPECT_EQ(western.Title(), QStringLiteral(u"Ïåñíÿ"));
}

TEST(Id3v1, Lyrics3LongFieldsAndLyrics) {
    TTagwellDescript tag;
    tag.SetFilename(Mp3Fixture(QStringLiteral("lyrics3.mp3")));
    ASSERT_TRUE(tag.Valid());
    EXPECT_TRUE(tag.HasLyrics3());
    // 45 characters, more than the 30 an ID3v1 title holds, so this text can only have come from
    // the Lyrics3 block.
    EXPECT_EQ(tag.Title(), QStringLiteral("A Title Of Forty-Five Characters In Lyrics3.."));
    EXPECT_EQ(tag.Artist(), QStringLiteral("Lyrics Artist"));
    EXPECT_EQ(tag.Album(), QStringLiteral("Lyrics Album"));
    EXPECT_EQ(tag.Lyrics(), QStringLiteral("La la la\r\nLa la"));
    EXPECT_TRUE(tag.Error().isEmpty());

    TTagwellDescript off;
    off.SetUseLyrics3(false);
    off.SetFilename(Mp3Fixture(QStringLiteral("lyrics3.mp3")));
    // HasLyrics3 tells whether the block is in the file, not whether it is used; only the fields
    // fall back to ID3v1.
    EXPECT_TRUE(off.HasLyrics3());
    EXPECT_EQ(off.Title().size(), 30);
    EXPECT_TRUE(off.Lyrics().isEmpty());
}

TEST(Id3v1, DamagedLyrics3NeverInvalidatesTheTag) {
    // A length larger than the block ends the parse quietly.
    TTagwellDescript tag;
    tag.SetFilename(Mp3Fixture(QStringLiteral("lyrics3_damaged.mp3")));
    EXPECT_TRUE(tag.Valid());
    EXPECT_EQ(tag.Title(), QStringLiteral("Damaged L3"));
    EXPECT_TRUE(tag.Lyrics().isEmpty());

    // Non-digits where a length belongs are an error, and the ID3v1 fields stay.
    QByteArray d = ReadFileBytes(Mp3Fixture(QStringLiteral("lyrics3.mp3")));
    const qsizetype lyr = d.indexOf("LYR00");
    // Skips the three letters of "LYR" and overwrites its five length digits with five other
    // characters, so the file size and all later offsets stay the same and only the length is bad.
    d.replace(lyr + 3, 5, "00x16");
    const QString path = NewTempDir() + QStringLiteral("/bad.mp3");
    ASSERT_TRUE(WriteFileBytes(path, d));
    // Loads into the object that read the previous file, so the title and the empty error from
    // there must both be replaced.
    tag.SetFilename(path);
    EXPECT_TRUE(tag.Valid());
    EXPECT_EQ(tag.Error(), QStringLiteral("MP3 Lyrics3 Error"));
    EXPECT_EQ(tag.Album(), QStringLiteral("Lyrics Album"));
}

TEST(Id3v1, ReadFailures) {
    TTagwellDescript tag;
    int errors = 0;
    tag.onError = [&](TTagComponent*, const QString&) { ++errors; };
    struct Case {
        QString file;
        const char* error;
    };
    const QString dir = NewTempDir();
    // 100 bytes cannot even hold the 128-byte tag, which gives the size error rather than the one
    // for a missing tag.
    ASSERT_TRUE(WriteFileBytes(dir + QStringLiteral("/small.mp3"), QByteArray(100, 'x')));
    const Case cases[] = {
        {dir + QStringLiteral("/absent.mp3"), "Error. File does not exist!"},
        {dir + QStringLiteral("/small.mp3"), "Error. File too small to be a MP3 file!"},
        {Mp3Fixture(QStringLiteral("empty.mp3")), "Error. File too small to be a MP3 file!"},
        {Mp3Fixture(QStringLiteral("cbr128_bare.mp3")),
         "MP3 does not contain a MP3 tag or wrong file format!"},
    };
    for (const Case& c : cases) {
        tag.SetFilename(c.file);
        EXPECT_FALSE(tag.Valid());
        EXPECT_EQ(tag.Error(), QString::fromLatin1(c.error));
        // A failed load resets the fields to their defaults: genre 12 and empty texts.
        EXPECT_EQ(tag.GenreID(), 12);
        EXPECT_TRUE(tag.Title().isEmpty());
    }
    // One onError call for each of the four failed loads.
    EXPECT_EQ(errors, 4);
    tag.SetFilename(Mp3Fixture(QStringLiteral("id3v1_only.mp3")));
    EXPECT_TRUE(tag.Valid());
    EXPECT_TRUE(tag.Error().isEmpty());
}

TEST(Id3v1, Setters) {
    TTagwellDescript tag;
    int changes = 0;
    tag.onChange = [&](TTagComponent*) { ++changes; };
    // 200 is not an accepted genre number and becomes 12, while 255 below is kept as it is.
    tag.SetGenreID(200);
    EXPECT_EQ(tag.GenreID(), 12);
    tag.SetGenreID(255);
    EXPECT_EQ(tag.GenreID(), 255);
    tag.SetYear(QStringLiteral("19999"));
    EXPECT_EQ(tag.Year(), QStringLiteral("1999"));
    tag.SetComment(QString(40, QLatin1Char('c')));
    EXPECT_EQ(tag.Comment().size(), 30);
    // A track takes the last two comment bytes, a zero and the number, so the 30 characters set
    // above shrink to 28.
    tag.SetTrack(7);
    EXPECT_EQ(tag.Comment().size(), 28);
    // Five setter calls, five notifications: the shortening of the comment inside SetTrack must
    // not show up as a sixth.
    EXPECT_EQ(changes, 5);
}

namespace {

// One save: the fixture to start from, whether to write a Lyrics3 block, and the fields to set. A
// track of 0 means none.
struct SaveCase {
    const char* name;
    const char* fixture;
    bool useLyrics3;
    QString title;
    uint8_t track;
    QString comment;
    QString lyrics;
};

} // namespace

// Saves over several starting tails, then checks the bytes, the audio and what mutagen sees.
TEST(Id3v1, SaveTagWritesTheTailInPlace) {
    // 44 characters: kept whole through Lyrics3, cut to "A Title Of Forty-Five Characte" in the
    // ID3v1 tag.
    const QString longTitle = QStringLiteral("A Title Of Forty-Five Characters For Saving!");
    const SaveCase cases[] = {
        {"append with Lyrics3", "cbr128_bare.mp3", true, longTitle, 0, QStringLiteral("hello"),
         QString()},
        {"append without Lyrics3", "cbr128_bare.mp3", false, QStringLiteral("Short"), 3,
         QStringLiteral("x"), QString()},
        {"replace v1", "id3v1_only.mp3", false, QStringLiteral("New"), 0, QStringLiteral("c"),
         QString()},
        {"replace Lyrics3", "lyrics3.mp3", true, QStringLiteral("T"), 9, QStringLiteral("c"),
         QStringLiteral("New lyrics")},
        {"drop Lyrics3", "lyrics3.mp3", false, longTitle, 7, QString(30, QLatin1Char('m')),
         QString()},
        {"behind ID3v2", "id3v2_v1_lyrics3.mp3", true, QStringLiteral("Tail"), 1, QString(),
         QStringLiteral("L")},
    };
    for (const SaveCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = CopyMp3Fixture(QString::fromLatin1(c.fixture));
        const QByteArray before = ReadFileBytes(path);
        TTagwellDescript probe;
        probe.SetFilename(path);
        // Where the old tail starts and the new one must start too: at the Lyrics3 block if there
        // is one, else 128 bytes before the end, or at the end of a file without a tag.
        const qint64 audioEnd = probe.Valid() ? (probe.HasLyrics3() ? before.indexOf("LYRICSBEGIN")
                                                                    : before.size() - 128)
                                              : before.size();

        TTagwellDescript tag;
        tag.SetUseLyrics3(c.useLyrics3);
        tag.SetFilename(path);
        // The track is set before the comment, so the comment setter has to respect the room it
        // leaves: 30 times 'm' with track 7 must end up as 28.
        tag.SetTrack(c.track);
        tag.SetTitle(c.title);
        tag.SetArtist(QStringLiteral(u"Ärtist"));
        tag.SetAlbum(QStringLiteral("Album"));
        tag.SetYear(QStringLiteral("2024"));
        tag.SetComment(c.comment);
        tag.SetGenreID(17);
        tag.SetLyrics(c.lyrics);
        ASSERT_TRUE(tag.SaveTag()) << tag.Error().toStdString();

        const QByteArray after = ReadFileBytes(path);
        EXPECT_EQ(after.left(audioEnd), before.left(audioEnd)); // everything in front of the tail
        const QByteArray v1 = after.right(128);
        EXPECT_TRUE(v1.startsWith("TAG"));
        EXPECT_EQ(uint8_t(v1[127]), 17);
        if (c.track) {
            // A zero at offset 125 is what marks the next byte as a track number rather than
            // comment text.
            EXPECT_EQ(v1[125], 0);
            EXPECT_EQ(uint8_t(v1[126]), c.track);
        }
        // The search starts at audioEnd, so a match inside the audio cannot be mistaken for the
        // block.
        const qsizetype l3 = after.indexOf("LYRICSBEGIN", audioEnd);
        EXPECT_EQ(l3 >= 0, c.useLyrics3);
        if (c.useLyrics3) {
            EXPECT_EQ(l3, audioEnd);
        } else {
            // Without Lyrics3 the tag follows the audio directly. When an old block is dropped the
            // file has to get shorter, with no remains behind the new tag.
            EXPECT_EQ(after.size(), audioEnd + 128);
        }

        TTagwellDescript back;
        back.SetFilename(path);
        ASSERT_TRUE(back.Valid());
        // This object uses Lyrics3 by default, so the full title returns if a block was written
        // and 30 characters if not.
        EXPECT_EQ(back.Title(), c.useLyrics3 ? c.title : c.title.left(30));
        EXPECT_EQ(back.Artist(), QStringLiteral(u"Ärtist"));
        EXPECT_EQ(back.track(), c.track);
        EXPECT_EQ(back.Comment(), c.comment.left(c.track ? 28 : 30));
        if (c.useLyrics3) {
            // Empty lyrics are written as a single space and read back as such.
            EXPECT_EQ(back.Lyrics(), c.lyrics.isEmpty() ? QStringLiteral(" ") : c.lyrics);
        }

        bool skipped = false;
        const QJsonObject m = MutagenReadNow(path, &skipped);
        if (skipped)
            GTEST_SKIP() << "mutagen is not installed";
        const QJsonObject mv1 = m.value(QLatin1String("id3v1")).toObject();
        EXPECT_EQ(mv1.value(QLatin1String("TIT2")).toString(), c.title.left(30));
        EXPECT_EQ(mv1.value(QLatin1String("TPE1")).toString(), QStringLiteral(u"Ärtist"));
        EXPECT_EQ(mv1.value(QLatin1String("TDRC")).toString(), QStringLiteral("2024"));
        EXPECT_EQ(mv1.value(QLatin1String("TCON")).toString(), QStringLiteral("17"));
        EXPECT_EQ(mv1.value(QLatin1String("TRCK")).toString().toInt(), c.track);
        // A tolerance of 0 makes this an equality. It shows that mutagen still finds the MPEG
        // audio behind the changed tail.
        EXPECT_NEAR(
            m.value(QLatin1String("mpeg")).toObject().value(QLatin1String("sample_rate")).toInt(),
            44100, 0);
    }
}

TEST(Id3v1, SaveFailuresLeaveTheFileAlone) {
    TTagwellDescript tag;
    int errors = 0;
    tag.onError = [&](TTagComponent*, const QString&) { ++errors; };
    tag.SetFilename(NewTempDir() + QStringLiteral("/absent.mp3"));
    EXPECT_FALSE(tag.SaveTag());
    EXPECT_EQ(tag.Error(), QStringLiteral("File does not exist!"));

    const QString path = CopyMp3Fixture(QStringLiteral("lyrics3.mp3"));
    const QByteArray before = ReadFileBytes(path);
    tag.SetFilename(path);
    // One character over the limit. The setter takes it; SaveTag refuses, and must do so before it
    // touches the file, as the comparison below checks.
    tag.SetLyrics(QString(TTagwellDescript::kMaxLyrics3Field + 1, QLatin1Char('l')));
    EXPECT_FALSE(tag.SaveTag());
    EXPECT_EQ(tag.Error(), QStringLiteral("Lyrics3 block too large"));
    EXPECT_EQ(ReadFileBytes(path), before);
    EXPECT_EQ(errors, 3); // absent on reading, absent on saving, too large
}
