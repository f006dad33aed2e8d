/*
 * Checks the ID3v2 reader and writer against recorded mutagen views, tags built byte by byte, and
 * files saved and read again. SetFileName reads a tag into fields, pictures and a list of kept
 * frames, which holds what has no field of its own; SaveTag writes these back as ID3v2.3. The save
 * tests therefore look at three things: the fields, the kept frames, and the audio bytes behind
 * the tag, which must not change. Helpers near the top cut the tag off a file and compare a loaded
 * tag with mutagen's view, and later ones build frames and fill fields. Save tests work on copies
 * or new files in temporary folders.
 */
#include "readers/bytes.h"
#include "readers/id3v2.h"

#include "mutagenview.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

// Bytes after a leading ID3v2 tag (the whole file without one).
QByteArray AudioOf(const QByteArray& file) {
    if (!file.startsWith("ID3") || file.size() < 10)
        return file;
    // The stored size leaves out the 10-byte header, and also the 10-byte footer that a version 4
    // tag has when flag 0x10 is set. Sizes are syncsafe, 7 bits to a byte: 00 00 02 01 is 2 * 128
    // + 1 = 257, so the audio starts at 267 without a footer.
    const qint64 size =
        bytes::Syncsafe32(bytes::U8(file) + 6) + 10 + ((file[3] == 4 && (file[5] & 0x10)) ? 10 : 0);
    return file.mid(size);
}

// A missing key gives an empty string, so a frame that mutagen does not list compares equal to an
// empty field.
QString S(const QJsonObject& o, const char* key) {
    return o.value(QLatin1String(key)).toString();
}

// mutagen's comment or lyrics with an empty description, whatever the language.
QString EmptyDescFrame(const QJsonObject& frames, const QString& kind) {
    for (auto it = frames.begin(); it != frames.end(); ++it) {
        // Keys look like "COMM::eng": kind, description, language. That one splits into "COMM", ""
        // and "eng" and matches, while "COMM:iTunNORM:eng" has a description and is passed over.
        const QStringList parts = it.key().split(QLatin1Char(':'));
        if (parts.size() == 3 && parts[0] == kind && parts[1].isEmpty())
            return it.value().toString();
    }
    return {};
}

void ExpectSameAsMutagen(const TTagwell2& tag, const QJsonObject& id3) {
    const QJsonObject f = id3.value(QLatin1String("frames")).toObject();
    EXPECT_EQ(tag.title(), S(f, "TIT2"));
    EXPECT_EQ(tag.artist(), S(f, "TPE1"));
    EXPECT_EQ(tag.album(), S(f, "TALB"));
    EXPECT_EQ(tag.AlbumArtist(), S(f, "TPE2"));
    // TDRC can hold a whole timestamp; the year field has just its first four characters.
    EXPECT_EQ(tag.year(), S(f, "TDRC").left(4));
    EXPECT_EQ(tag.track(), S(f, "TRCK"));
    EXPECT_EQ(tag.composer(), S(f, "TCOM"));
    EXPECT_EQ(tag.OrigArtist(), S(f, "TOPE"));
    EXPECT_EQ(tag.copyright(), S(f, "TCOP"));
    EXPECT_EQ(tag.EncodedBy(), S(f, "TENC"));
    EXPECT_EQ(tag.bpm(), S(f, "TBPM"));
    EXPECT_EQ(tag.URL(), S(f, "WXXX:"));
    EXPECT_EQ(tag.comment(), EmptyDescFrame(f, QStringLiteral("COMM")));
    EXPECT_EQ(tag.text(), EmptyDescFrame(f, QStringLiteral("USLT")));
    const QString genre = S(f, "TCON");
    // Number 12 also stands for a genre known only by its text, so there the texts are compared.
    // For other numbers the text may be raw, such as "(13)", while mutagen gives the name, so the
    // name is looked up first.
    if (tag.GenreID() != 12) {
        EXPECT_EQ(genres::Name(tag.GenreID()), genre);
    } else {
        EXPECT_EQ(tag.Genre(), genre);
    }
    const QJsonArray pics = id3.value(QLatin1String("pictures")).toArray();
    // Must stop here on a mismatch, since the loop indexes both lists by the same number.
    ASSERT_EQ(tag.ImagesCount(), pics.size());
    for (int i = 0; i < pics.size(); ++i) {
        const QJsonObject p = pics[i].toObject();
        const AList& a = tag.Images()[i];
        EXPECT_EQ(a.Description, S(p, "desc"));
        EXPECT_EQ(a.PictureType, p.value(QLatin1String("type")).toInt());
        EXPECT_EQ(a.DataSize(), p.value(QLatin1String("size")).toInt());
        // Version 2.2 stores a three-letter image format instead of a MIME type, so the two
        // programs need not agree on the text there.
        if (!S(p, "mime").isEmpty() && tag.VersionHigh() > 2) {
            EXPECT_EQ(a.MIME, S(p, "mime"));
        }
    }
}

} // namespace

TEST(Id3v2, AgreesWithMutagenOnEveryFixture) {
    int compared = 0;
    for (const QString& name : Mp3Fixtures()) {
        const QJsonObject id3 = MutagenView(name).value(QLatin1String("id3")).toObject();
        // mutagen reads the damaged frame's size as it stands; ours steps over it (own test).
        if (id3.isEmpty() || name == QLatin1String("id3v23_damaged.mp3"))
            continue;
        // The version is an array such as [2, 3, 0]: the first number tells ID3v2 from ID3v1, the
        // second is the one VersionHigh returns.
        if (id3.value(QLatin1String("version")).toArray()[0].toInt() != 2)
            continue; // mutagen's view of an ID3v1 tag
        SCOPED_TRACE(name.toStdString());
        TTagwell2 tag;
        tag.SetFileName(Mp3Fixture(name));
        ASSERT_TRUE(tag.Valid()) << tag.Error().toStdString();
        EXPECT_EQ(tag.VersionHigh(), id3.value(QLatin1String("version")).toArray()[1].toInt());
        ExpectSameAsMutagen(tag, id3);
        ++compared;
    }
    // Keeps the test from passing with hardly anything compared, should the views be missing or
    // the filters above skip too much.
    EXPECT_GE(compared, 14);
}

TEST(Id3v2, TextEncodingsAndCodePage) {
    struct Case {
        const char* file;
        const char* codePage;
        QString title;
        QString artist;
    };
    // The code page matters only for frames marked as single-byte text. The UTF-16 and UTF-8 files
    // are read with Windows-1252 and must still give Cyrillic and Japanese. The last file has two
    // artist values, which are joined with "/".
    const Case cases[] = {
        {"id3v23_latin1.mp3", "Windows-1252", QStringLiteral(u"Café Title"),
         QStringLiteral("Ann Artist")},
        {"id3v23_utf16.mp3", "Windows-1252", QStringLiteral(u"Привет – Title"),
         QStringLiteral("Ann Artist")},
        {"id3v24_utf8.mp3", "Windows-1252", QStringLiteral(u"日本 Title é"),
         QStringLiteral("Ann Artist")},
        {"id3v24_utf16be.mp3", "Windows-1252", QStringLiteral(u"Big Éndian"),
         QStringLiteral("Ann Artist")},
        {"id3v23_cp1251.mp3", "Windows-1251", QStringLiteral(u"Песня"), QStringLiteral(u"Группа")},
        {"id3v24_multi.mp3", "Windows-1252", QStringLiteral("Multi"), QStringLiteral("One/Two")},
    };
    for (const Case& c : cases) {
        // The code page is given at construction, since SetFileName decodes the texts at once.
        TTagwell2 tag{TCodePage(QString::fromLatin1(c.codePage))};
        tag.SetFileName(Mp3Fixture(QString::fromLatin1(c.file)));
        EXPECT_EQ(tag.title(), c.title) << c.file;
        EXPECT_EQ(tag.artist(), c.artist) << c.file;
    }
}

TEST(Id3v2, FrameLayouts) {
    // One object reads all these files in turn, so each load must clear what the one before it
    // left.
    TTagwell2 tag;
    tag.SetFileName(Mp3Fixture(QStringLiteral("id3v23_unsync.mp3")));
    // "ÿà" is FF E0 in Latin-1, which looks like the start of an MPEG frame. Unsynchronisation
    // stores it as FF 00 E0, and the reader has to take the zero out again.
    EXPECT_EQ(tag.title(), QStringLiteral(u"Unsync ÿà Title"));
    ASSERT_EQ(tag.ImagesCount(), 1);
    // The picture is compared byte for byte, because binary data is where a zero left in or one
    // too many removed would do damage.
    EXPECT_EQ(tag.Images()[0].Data, ReadFileBytes(Mp3Fixture(QStringLiteral("cover.jpg"))));
    EXPECT_EQ(tag.GetImageMime(0), QStringLiteral("image/jpg")); // JFIF data

    tag.SetFileName(Mp3Fixture(QStringLiteral("id3v24_frameflags.mp3")));
    EXPECT_EQ(tag.title(), QStringLiteral(u"Unsync ÿà 24"));
    // The text is checked by its beginning only; that is enough to show the frame was unpacked, as
    // packed bytes would not start like this.
    EXPECT_TRUE(tag.album().startsWith(QLatin1String("Compressed album Compressed")));
    EXPECT_EQ(tag.artist(), QStringLiteral("Plain"));

    tag.SetFileName(Mp3Fixture(QStringLiteral("id3v23_compressed_ext.mp3")));
    EXPECT_TRUE(tag.title().startsWith(QLatin1String("Packed title Packed")));
    EXPECT_EQ(tag.artist(), QStringLiteral("Ext Artist"));

    tag.SetFileName(Mp3Fixture(QStringLiteral("id3v24_ext.mp3")));
    EXPECT_EQ(tag.title(), QStringLiteral("Ext 24"));

    // A frame whose size runs past the tag is stepped over; the frames after it are found.
    tag.SetFileName(Mp3Fixture(QStringLiteral("id3v23_damaged.mp3")));
    EXPECT_TRUE(tag.Valid());
    EXPECT_EQ(tag.title(), QStringLiteral("Before"));
    EXPECT_EQ(tag.artist(), QStringLiteral("After Damage"));

    tag.SetFileName(Mp3Fixture(QStringLiteral("id3v22.mp3")));
    EXPECT_EQ(tag.VersionHigh(), 2);
    EXPECT_EQ(tag.artist(), QStringLiteral("Old A"));
    EXPECT_EQ(tag.comment(), QStringLiteral("Old comment"));
    // The number is taken out of "(13)", while Genre() keeps the text as it stood in the frame.
    EXPECT_EQ(tag.GenreID(), 13);
    EXPECT_EQ(tag.Genre(), QStringLiteral("(13)"));
    ASSERT_EQ(tag.ImagesCount(), 1);
    EXPECT_EQ(tag.Images()[0].MIME, QStringLiteral("image/png"));
    EXPECT_EQ(tag.Images()[0].Description, QStringLiteral("Cover"));
}

TEST(Id3v2, CommentsAndUrls) {
    TTagwell2 tag;
    tag.SetFileName(Mp3Fixture(QStringLiteral("id3v23_latin1.mp3")));
    EXPECT_EQ(tag.comment(), QStringLiteral("A comment")); // not the iTunNORM one
    EXPECT_EQ(tag.text(), QStringLiteral("First line\nSecond line"));
    EXPECT_EQ(tag.URL(), QStringLiteral("http://example.org/x"));
    // The normalisation comment is hidden from comment(), but has to stay in the kept frames or
    // the next save would lose it.
    bool keptNorm = false;
    for (const TID3Frame& f : tag.KeptFrames())
        keptNorm = keptNorm || (f.ID == "COMM" && f.Body.contains("iTunNORM"));
    EXPECT_TRUE(keptNorm);
}

TEST(Id3v2, GenreRules) {
    struct Case {
        QByteArray tcon;
        int id;
        QString genre;
    };
    // A leading number in brackets is used if it is a known genre. "(200)" is not, and gives 12
    // with the text "Other". Text without brackets is not looked up, so even "Rock" gets 12. In
    // "(x)Odd" the bracket holds no number and is dropped from the text.
    const Case cases[] = {
        {"(17)", 17, QStringLiteral("(17)")},   {"(17)Rock", 17, QStringLiteral("(17)Rock")},
        {"(200)", 12, QStringLiteral("Other")}, {"(12)Other", 12, QStringLiteral("Other")},
        {"Rock", 12, QStringLiteral("Rock")},   {"Rock (live)", 12, QStringLiteral("Rock (live)")},
        {"(x)Odd", 12, QStringLiteral("Odd")},
    };
    for (const Case& c : cases) {
        // Frame name, four size bytes, two flag bytes, then the body: an encoding byte of 0 and
        // the text.
        QByteArray frame = "TCON" + QByteArray(4, '\0') + QByteArray(2, '\0') + '\0' + c.tcon;
        // The size counts the encoding byte as well, so "(17)" gives 5.
        bytes::PutBE32(reinterpret_cast<uint8_t*>(frame.data()) + 4, uint32_t(c.tcon.size() + 1));
        // The length of 6 has to be given because the literal contains zero bytes. The four bytes
        // after it are room for the size, filled in below; the 20 zeros at the end are padding.
        QByteArray tag =
            QByteArray("ID3\x03\x00\x00", 6) + QByteArray(4, '\0') + frame + QByteArray(20, '\0');
        // The tag size leaves out the 10-byte header. For "(17)" the frame is 15 bytes, and with
        // 20 of padding the size is 35.
        bytes::PutSyncsafe32(reinterpret_cast<uint8_t*>(tag.data()) + 6, uint32_t(tag.size() - 10));
        const QString path = NewTempDir() + QStringLiteral("/g.mp3");
        ASSERT_TRUE(WriteFileBytes(path, tag));
        TTagwell2 t;
        t.SetFileName(path);
        EXPECT_EQ(t.GenreID(), c.id) << c.tcon.constData();
        EXPECT_EQ(t.Genre(), c.genre) << c.tcon.constData();
    }
    TTagwell2 t;
    t.SetGenre(QStringLiteral("x"));
    // What an unknown number turns into depends on the genre text: 12 when there is one, and 255,
    // no genre, when it is empty.
    t.SetGenreID(200);
    EXPECT_EQ(t.GenreID(), 12);
    t.SetGenre(QString());
    t.SetGenreID(200);
    EXPECT_EQ(t.GenreID(), 255);
}

namespace {

// A frame header in the layout of the given version; v2.4 sizes are syncsafe.
QByteArray Frame(int version, QByteArrayView id, const QByteArray& body, uint8_t status = 0,
                 uint8_t format = 0) {
    // The caller passes a name of the right length for the version: three letters for 2.2, four
    // for the later ones.
    QByteArray h = id.toByteArray();
    QByteArray size(4, '\0');
    uint8_t* s = reinterpret_cast<uint8_t*>(size.data());
    // A body of 300 bytes gets the size 00 00 02 2C here and 00 00 01 2C in the other branch.
    if (version == 4)
        bytes::PutSyncsafe32(s, uint32_t(body.size()));
    else
        bytes::PutBE32(s, uint32_t(body.size()));
    // A version 2.2 header has a three-byte size and no flags, so the top size byte is left off
    // and status and format are ignored.
    if (version == 2)
        return h + size.mid(1) + body;
    return h + size + char(status) + char(format) + body;
}

QByteArray Syncsafe(uint32_t v) {
    QByteArray b(4, '\0');
    bytes::PutSyncsafe32(reinterpret_cast<uint8_t*>(b.data()), v);
    return b;
}

// Puts a complete tag around the frames. The 16 zero bytes are padding that ends the frame list,
// and they count in the size, which leaves out just the 10-byte header.
QByteArray Tag(int version, uint8_t flags, const QByteArray& frames) {
    const QByteArray body = frames + QByteArray(16, '\0');
    return QByteArray("ID3") + char(version) + '\0' + char(flags) + Syncsafe(body.size()) + body;
}

} // namespace

// Frame kinds and flags no fixture holds, built byte by byte: the field they fill and the frames
// kept for writing back (in ID3v2.3 form).
TEST(Id3v2, FrameKindsAndFlags) {
    using namespace Qt::StringLiterals;
    using Get = QString (TTagwell2::*)() const;
    // One hand-built tag, the getter whose result is checked, and the exact list of kept frames,
    // in order. Cases that are about kept frames ask for a field that stays empty.
    struct Case {
        const char* what;
        QByteArray tag;
        Get get;
        QString value;
        // The four values are name, status byte, format byte and body, already converted to
        // version 2.3.
        QList<TID3Frame> kept;
    };
    // An encoding byte of 0 and the text "Tx". The _ba suffix takes the length from the literal,
    // so the leading zero does not end the array.
    const QByteArray t = "\0Tx"_ba;
    // A 256-byte body whose plain size, 00 00 01 00, is also a legal syncsafe number, namely 128.
    // Stepping 128 bytes lands among the 'a's, stepping 256 lands on the TPE1 frame, and so the
    // reader can tell which one was meant.
    const QByteArray a256 = '\0' + QByteArray(255, 'a');
    // In the second case the status 0x10, read only in 2.4, becomes 0x20. Format 0x4D is group
    // 0x40, compressed 0x08, encrypted 0x04 and length 0x01, which gives 0x80 + 0x40 + 0x20 =
    // 0xE0. The extra bytes move from group 07, method 09, syncsafe length 5 to plain length 5,
    // method 09, group 07. In the recording time case TDAT is day before month, so 2004-05-06
    // gives "0605".
    const Case cases[] = {
        {"v2.3 encrypted: kept as stored, low format bits cleared",
         Tag(3, 0, Frame(3, "TIT2", "\x05secret"_ba, 0x20, 0x61)),
         &TTagwell2::title,
         "",
         {{"TIT2", 0x20, 0x60, "\x05secret"_ba}}},
        {"v2.4 encrypted with group and length: v2.3 flags, extra bytes in v2.3 order",
         Tag(4, 0, Frame(4, "PRIV", "\x07\x09"_ba + Syncsafe(5) + "XYZ"_ba, 0x10, 0x4D)),
         &TTagwell2::title,
         "",
         {{"PRIV", 0x20, 0xE0, "\0\0\0\x05\x09\x07XYZ"_ba}}},
        {"v2.4 compressed and encrypted without a length is dropped",
         Tag(4, 0, Frame(4, "PRIV", "\x09XYZ"_ba, 0, 0x0C) + Frame(4, "TIT2", t)),
         &TTagwell2::title,
         "Tx",
         {}},
        {"v2.3 discard on tag change: dropped; file change and read only kept",
         Tag(3, 0, Frame(3, "PRIV", "a"_ba, 0x80) + Frame(3, "PCNT", "b"_ba, 0x7F)),
         &TTagwell2::title,
         "",
         {{"PCNT", 0x60, 0, "b"_ba}}},
        {"v2.4 status bits map to v2.3 ones",
         Tag(4, 0,
             Frame(4, "PRIV", "a"_ba, 0x40) + Frame(4, "PCNT", "b"_ba, 0x20) +
                 Frame(4, "POPM", "c"_ba, 0x10)),
         &TTagwell2::title,
         "",
         {{"PCNT", 0x40, 0, "b"_ba}, {"POPM", 0x20, 0, "c"_ba}}},
        {"v2.3 grouped: group byte skipped",
         Tag(3, 0, Frame(3, "TIT2", '\x03' + t, 0, 0x20)),
         &TTagwell2::title,
         "Tx",
         {}},
        {"v2.4 grouped: group byte skipped",
         Tag(4, 0, Frame(4, "TIT2", '\x03' + t, 0, 0x40)),
         &TTagwell2::title,
         "Tx",
         {}},
        {"v2.4 tag unsync flag applies to every frame",
         Tag(4, 0x80, Frame(4, "TIT2", "\0A\xFF\0\xE0"_ba)),
         &TTagwell2::title,
         QStringLiteral(u"A\u00FF\u00E0"),
         {}},
        {"v2.4 plain size that is syncsafe too: the one landing on a frame",
         Tag(4, 0, Frame(3, "TIT2", a256) + Frame(4, "TPE1", t)),
         &TTagwell2::artist,
         "Tx",
         {}},
        {"recording time: year, and date and time kept as v2.3 frames",
         Tag(4, 0,
             Frame(4, "TDRC",
                   "\x00"
                   "2004-05-06T07:08"_ba)),
         &TTagwell2::year,
         "2004",
         {{"TDAT", 0, 0,
           "\x00"
           "0605"_ba},
          {"TIME", 0, 0,
           "\x00"
           "0708"_ba}}},
        {"v2.4 genre values: numbers and RX/CR by name, every value kept",
         Tag(4, 0,
             Frame(4, "TCON",
                   "\x00"
                   "17\0RX\0Live"_ba)),
         &TTagwell2::Genre,
         "Rock/Remix/Live",
         {}},
        {"v2.4 genre names joined",
         Tag(4, 0, Frame(4, "TCON", "\x00Rock\0Pop"_ba)),
         &TTagwell2::Genre,
         "Rock/Pop",
         {}},
        {"later empty-description comment wins, the earlier is kept",
         Tag(3, 0,
             Frame(3, "COMM", "\0eng\0one"_ba) + Frame(3, "COMM", "\0eng\0two"_ba) +
                 Frame(3, "COMM", "\0engD\0three"_ba)),
         &TTagwell2::comment,
         "two",
         {{"COMM", 0, 0, "\0eng\0one"_ba}, {"COMM", 0, 0, "\0engD\0three"_ba}}},
        {"v2.3 comment without a terminator is dropped",
         Tag(3, 0, Frame(3, "COMM", "\0eng\0prev"_ba) + Frame(3, "COMM", "\0engtext"_ba)),
         &TTagwell2::comment,
         "prev",
         {}},
        {"v2.2 frame without a v2.3 name is dropped",
         Tag(2, 0, Frame(2, "XYZ", "a"_ba) + Frame(2, "TT2", t)),
         &TTagwell2::title,
         "Tx",
         {}},
        {"user URL: description and address",
         Tag(3, 0, Frame(3, "WXXX", "\0\0http://a\x01"_ba)),
         &TTagwell2::URL,
         "http://a",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own folder, so the fixed file name cannot clash.
        const QString path = NewTempDir() + QStringLiteral("/f.mp3");
        ASSERT_TRUE(WriteFileBytes(path, c.tag));
        TTagwell2 tag;
        tag.SetFileName(path);
        ASSERT_TRUE(tag.Valid());
        // Calls the case's getter through its member pointer on the tag just read.
        EXPECT_EQ((tag.*c.get)(), c.value);
        const QList<TID3Frame>& kept = tag.KeptFrames();
        // Ends the test if the counts differ, because the loop below indexes both lists.
        ASSERT_EQ(kept.size(), c.kept.size());
        for (qsizetype i = 0; i < kept.size(); ++i) {
            EXPECT_EQ(kept[i].ID, c.kept[i].ID) << i;
            EXPECT_EQ(kept[i].Status, c.kept[i].Status) << i;
            EXPECT_EQ(kept[i].Format, c.kept[i].Format) << i;
            EXPECT_EQ(kept[i].Body, c.kept[i].Body) << i;
        }
    }
}

TEST(Id3v2, ReadFailures) {
    TTagwell2 tag;
    int errors = 0;
    // Counts the reports made through the callback, to tell them from failures that can be seen
    // only in Error().
    tag.onError = [&](TTagComponent*, const QString&) { ++errors; };
    tag.SetFileName(Mp3Fixture(QStringLiteral("absent.mp3")));
    EXPECT_EQ(tag.Error(), QStringLiteral("File does not exist!"));
    for (const char* name : {"cbr128_bare.mp3", "empty.mp3", "garbage.bin", "ff_run.mp3"}) {
        tag.SetFileName(Mp3Fixture(QString::fromLatin1(name)));
        EXPECT_FALSE(tag.Valid()) << name;
        EXPECT_EQ(tag.Error(),
                  QStringLiteral("MP3 does not contain a tagwell2 or wrong file format!"))
            << name;
        // The genre goes back to its default of 12 after a failed load.
        EXPECT_EQ(tag.GenreID(), 12);
    }
    // The absent file and the four files without a usable tag, one report each.
    EXPECT_EQ(errors, 5);
    // The header is accepted, the data is not all there: valid, with the message, no frames.
    tag.SetFileName(Mp3Fixture(QStringLiteral("tag_larger_than_file.mp3")));
    EXPECT_TRUE(tag.Valid());
    EXPECT_EQ(tag.Error(), QStringLiteral("MP3 does not contain a tagwell2 or wrong file format!"));
    EXPECT_TRUE(tag.title().isEmpty());
    // A WAV file without a tag is no failure.
    tag.SetFileName(Mp3Fixture(QStringLiteral("noid3.wav")));
    EXPECT_FALSE(tag.Valid());
    EXPECT_TRUE(tag.Error().isEmpty());
    // Still five: the tag cut short by the end of the file sets Error() without calling onError,
    // and the untagged WAV does neither.
    EXPECT_EQ(errors, 5);
}

namespace {

// Sets the text fields and the genre, but neither pictures nor kept frames, so a test can check
// that those come through a save untouched. The tick in the comment does not exist in Latin-1, so
// that text must be written as Unicode.
void FillFields(TTagwell2& tag, const QString& title) {
    tag.Settitle(title);
    tag.Setartist(QStringLiteral(u"Zoë Artist"));
    tag.Setalbum(QStringLiteral("Saved Album"));
    tag.SetAlbumArtist(QStringLiteral("Saved AA"));
    tag.Setyear(QStringLiteral("2023"));
    tag.Settrack(QStringLiteral("4/9"));
    tag.Setcomment(QStringLiteral(u"Сomment ✓"));
    tag.Settext(QStringLiteral("Lyric one\nLyric two"));
    tag.Setcomposer(QStringLiteral("Comp"));
    tag.SetOrigArtist(QStringLiteral("Orig"));
    tag.Setcopyright(QStringLiteral("(c) me"));
    tag.SetURL(QStringLiteral("http://example.net/"));
    tag.SetEncodedBy(QStringLiteral("Enc"));
    tag.Setbpm(QStringLiteral("99"));
    tag.SetGenreID(17);
}

// Reads the saved file back with mutagen: the fields, version 2.3, and the frames we keep.
void CheckWithMutagen(const QString& path, const TTagwell2& tag, const QStringList& keptKeys) {
    bool skipped = false;
    const QJsonObject m = MutagenReadNow(path, &skipped);
    // GTEST_SKIP returns from this helper only. The calling test goes on with its own checks, and
    // is reported as skipped unless one of them fails.
    if (skipped)
        GTEST_SKIP() << "mutagen is not installed";
    // An unreadable file stops the helper here, before the missing views cause a row of misleading
    // mismatches.
    ASSERT_FALSE(m.contains(QLatin1String("error"))) << S(m, "error").toStdString();
    const QJsonObject id3 = m.value(QLatin1String("id3")).toObject();
    // Saving writes version 2.3 whatever version the file had before.
    EXPECT_EQ(id3.value(QLatin1String("version")).toArray()[1].toInt(), 3);
    ExpectSameAsMutagen(tag, id3);
    const QJsonArray keys = id3.value(QLatin1String("keys")).toArray();
    // Only the listed keys are looked for; the tag may hold more.
    for (const QString& k : keptKeys)
        EXPECT_TRUE(keys.contains(k)) << k.toStdString();
}

// Keys as mutagen builds them for frames that have no field in the reader. The PRIV key ends with
// the frame's own bytes 0, 1 and 2, so finding it shows that the data survived and not just the
// name.
const QStringList kUnknownKeys = {QStringLiteral("TPOS"),
                                  QStringLiteral("TXXX:replaygain_track_gain"),
                                  QStringLiteral("UFID:http://musicbrainz.org"),
                                  QStringLiteral("PCNT"),
                                  QStringLiteral("PRIV:org.example:") + QChar(0) + QChar(1) +
                                      QChar(2),
                                  QStringLiteral("POPM:ann@example.org"),
                                  QStringLiteral("COMM:iTunNORM:eng")};

} // namespace

TEST(Id3v2, SaveKeepsAudioUnknownFramesAndReadsBackInMutagen) {
    struct Case {
        const char* file;
        // True where the new tag cannot have the old size: the file had no tag, or one in the
        // version 2.2 layout. False makes no demand on the size.
        bool expectRewrite;
        QStringList kept;
    };
    const Case cases[] = {
        {"id3v23_latin1.mp3", false, kUnknownKeys},
        {"id3v24_utf8.mp3", false, kUnknownKeys}, // UTF-8 frames converted to UTF-16
        {"id3v23_utf16.mp3", false, kUnknownKeys},
        {"id3v22.mp3", true, {QStringLiteral("TPOS")}},
        {"cbr128_bare.mp3", true, {}},
        {"id3v2_v1_lyrics3.mp3", false, kUnknownKeys},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = CopyMp3Fixture(QString::fromLatin1(c.file));
        const QByteArray before = ReadFileBytes(path);
        TTagwell2 tag;
        tag.SetFileName(path);
        // Taken before saving, because SaveTag updates TagSize to what it has written.
        const qint32 oldSize = tag.TagSize();
        FillFields(tag, QStringLiteral("Saved Title"));
        ASSERT_TRUE(tag.SaveTag()) << tag.Error().toStdString();
        const QByteArray after = ReadFileBytes(path);
        // Compared without the tags, since the audio may move when the tag changes size but must
        // stay the same byte for byte.
        EXPECT_EQ(AudioOf(after), AudioOf(before));
        // TagSize leaves out the 10-byte header, so it is added here. The sum also shows that
        // nothing was added or left over at the end of the file.
        EXPECT_EQ(after.size(), AudioOf(before).size() + tag.TagSize() + 10);
        if (c.expectRewrite) {
            EXPECT_NE(tag.TagSize(), oldSize);
        }

        TTagwell2 back;
        back.SetFileName(path);
        EXPECT_EQ(back.VersionHigh(), 3);
        EXPECT_EQ(back.title(), QStringLiteral("Saved Title"));
        EXPECT_EQ(back.artist(), QStringLiteral(u"Zoë Artist"));
        EXPECT_EQ(back.comment(), QStringLiteral(u"Сomment ✓"));
        EXPECT_EQ(back.GenreID(), 17);
        // SetGenreID(17) is written as number and name together, which the reader gives back as
        // raw text.
        EXPECT_EQ(back.Genre(), QStringLiteral("(17)Rock"));
        EXPECT_EQ(back.ImagesCount(), tag.ImagesCount());
        // The second object knows only the file, so equal counts mean that the kept frames were
        // written and found again.
        EXPECT_EQ(back.KeptFrames().size(), tag.KeptFrames().size());
        CheckWithMutagen(path, back, c.kept);
    }
}

TEST(Id3v2, InPlaceOrRewriteByRoomLeft) {
    const QString path = CopyMp3Fixture(QStringLiteral("cbr128_bare.mp3"));
    const QByteArray audio = ReadFileBytes(path);
    TTagwell2 tag;
    tag.SetFileName(path);
    FillFields(tag, QStringLiteral("T"));
    ASSERT_TRUE(tag.SaveTag());
    // N stands for the length of the frames. A file without a tag has no room for one, so the
    // first save is a rewrite, and that adds 500 bytes of padding.
    const qint32 first = tag.TagSize(); // N + 500

    // Growing by 100 bytes fits the 500 bytes of padding: in place, same size.
    tag.SetFileName(path);
    // 101 characters instead of 1, at one byte each, leave 400 of the 500 padding bytes.
    tag.Settitle(QString(101, QLatin1Char('t')));
    ASSERT_TRUE(tag.SaveTag());
    EXPECT_EQ(tag.TagSize(), first);
    EXPECT_EQ(ReadFileBytes(path).size(), audio.size() + first + 10);

    // Growing past the padding rewrites with exactly 500 bytes to spare.
    tag.SetFileName(path);
    // 699 bytes more than the last title, but only 400 are free, so the tag has to be made larger.
    tag.Settitle(QString(800, QLatin1Char('t')));
    ASSERT_TRUE(tag.SaveTag());
    const QByteArray grown = ReadFileBytes(path);
    EXPECT_EQ(grown.size(), audio.size() + tag.TagSize() + 10);
    // The tag ends at offset 10 + TagSize, so these are its last 500 bytes.
    EXPECT_TRUE(grown.mid(10 + tag.TagSize() - 500, 500) == QByteArray(500, '\0'));
    // The byte in front of the padding belongs to the last frame. If it were zero as well, there
    // would be more than 500 bytes of padding.
    EXPECT_NE(grown.at(10 + tag.TagSize() - 501), '\0');

    // Shrinking so that more than 500 bytes would be left also rewrites.
    tag.SetFileName(path);
    // Going from 800 characters to 1 frees 799 bytes, which with the 500 of padding makes 1299,
    // well over the limit. Rewriting brings the size down by 799, hence the check for more than
    // 500 below.
    tag.Settitle(QStringLiteral("t"));
    const qint32 big = tag.TagSize();
    ASSERT_TRUE(tag.SaveTag());
    EXPECT_LT(tag.TagSize(), big - 500);
    // The starting file had no tag, so after three further saves the part behind the tag must
    // equal that whole file.
    EXPECT_EQ(AudioOf(ReadFileBytes(path)), audio);
}

TEST(Id3v2, PicturesAddedReplacedAndDeleted) {
    const QString path = CopyMp3Fixture(QStringLiteral("id3v23_latin1.mp3"));
    const QByteArray audio = AudioOf(ReadFileBytes(path));
    TTagwell2 tag;
    tag.SetFileName(path);
    ASSERT_EQ(tag.ImagesCount(), 2);

    const QString dir = NewTempDir();
    const QString big = dir + QStringLiteral("/big.png");
    QByteArray bigData = ReadFileBytes(Mp3Fixture(QStringLiteral("cover.png")));
    // The added bytes make this picture different from the ones already in the tag, and its full
    // length must come back after the save.
    bigData.append(QByteArray(3000, 'p'));
    ASSERT_TRUE(WriteFileBytes(big, bigData));
    // The first argument is the position to insert at. 5 is beyond the two pictures present and is
    // refused; 1 puts the new one between them.
    EXPECT_FALSE(tag.AddImage(5, big, QStringLiteral("x")));
    EXPECT_EQ(tag.Error(), QStringLiteral("Error Addind image"));
    ASSERT_TRUE(tag.AddImage(1, big, QStringLiteral(u"Größer")));
    EXPECT_EQ(tag.ImagesCount(), 3);

    // No SaveTag was called: AddImage writes the file itself, so a new object already sees three
    // pictures.
    TTagwell2 back;
    back.SetFileName(path);
    ASSERT_EQ(back.ImagesCount(), 3);
    EXPECT_EQ(back.Images()[1].Data, bigData);
    EXPECT_EQ(back.Images()[1].MIME, QStringLiteral("image/png"));
    EXPECT_EQ(back.Images()[1].Description, QStringLiteral(u"Größer"));
    EXPECT_EQ(AudioOf(ReadFileBytes(path)), audio);

    // Replacing: delete then add at the same place; deleting saves at once.
    EXPECT_EQ(back.DeleteImage(7), -1);
    EXPECT_EQ(back.Error(), QStringLiteral("Delete image"));
    // With the pictures numbered A, big, B, this leaves A, B. Adding at 0 gives New, A, B, and
    // deleting 2 leaves New, A. Each step saves, so the positions always refer to the result of
    // the step before.
    ASSERT_EQ(back.DeleteImage(1), 0);
    ASSERT_TRUE(
        back.AddImage(0, Mp3Fixture(QStringLiteral("cover.jpg")), QStringLiteral("New front")));
    ASSERT_EQ(back.DeleteImage(2), 0);

    TTagwell2 last;
    last.SetFileName(path);
    ASSERT_EQ(last.ImagesCount(), 2);
    EXPECT_EQ(last.Images()[0].Description, QStringLiteral("New front"));
    // The type belongs to the picture just added, a JPEG, not to the PNG that was inserted and
    // removed earlier.
    EXPECT_EQ(last.Images()[0].MIME, QStringLiteral("image/jpg"));
    EXPECT_EQ(last.Images()[1].Description, QStringLiteral("Front"));
    EXPECT_EQ(AudioOf(ReadFileBytes(path)), audio);

    const QString out = dir + QStringLiteral("/out.jpg");
    EXPECT_EQ(last.SaveImage(0, out), 0);
    EXPECT_EQ(ReadFileBytes(out), ReadFileBytes(Mp3Fixture(QStringLiteral("cover.jpg"))));
    // The folder does not exist, so the picture cannot be written; the result is then anything but
    // 0.
    EXPECT_NE(last.SaveImage(0, dir + QStringLiteral("/no/such/dir.jpg")), 0);
    EXPECT_TRUE(last.Error().startsWith(QLatin1String("Demo picture! ")));
    // Shows that the frames without a field also survived this series of saves.
    CheckWithMutagen(path, last, kUnknownKeys);
}

TEST(Id3v2, WavChunkAppendedAndReplaced) {
    // RIFF chunks start at even offsets, so both an even and an odd file length are tried before
    // the new chunk is appended.
    for (const bool odd : {false, true}) {
        const QString path = CopyMp3Fixture(QStringLiteral("noid3.wav"));
        QByteArray before = ReadFileBytes(path);
        if (odd) {
            // An odd-sized data chunk at the end without its pad byte, as some writers leave it.
            const qsizetype data = before.lastIndexOf("data");
            ASSERT_GT(data, 0);
            ASSERT_EQ(before.size() % 2, 0);
            before.chop(1);
            // Cutting one byte off makes both stored sizes wrong. The chunk size is what follows
            // its 8-byte header, and the RIFF size below is the file length less 8. Both are
            // corrected so that the missing pad byte is the only oddity.
            bytes::PutLE32(reinterpret_cast<uint8_t*>(before.data()) + data + 4,
                           uint32_t(before.size() - data - 8));
            bytes::PutLE32(reinterpret_cast<uint8_t*>(before.data()) + 4,
                           uint32_t(before.size() - 8));
            ASSERT_TRUE(WriteFileBytes(path, before));
        }
        TTagwell2 tag;
        tag.SetFileName(path);
        FillFields(tag, QStringLiteral("Wave Save"));
        ASSERT_TRUE(tag.SaveTag()) << odd << " " << tag.Error().toStdString();
        const QByteArray after = ReadFileBytes(path);
        EXPECT_EQ(after.left(4), QByteArray("RIFF"));
        // Everything from offset 8 on stays as it was. The four bytes before that are the RIFF
        // size, which has to grow.
        EXPECT_EQ(after.mid(8, before.size() - 8), before.mid(8));
        // A pad byte goes in first if the length is odd: after 1001 bytes the chunk starts at
        // 1002, after 1000 at 1000.
        EXPECT_EQ(after.mid(before.size() + (before.size() & 1), 4), QByteArray("id3 ")) << odd;
        // The RIFF size must take in the new chunk and the pad byte, or other programs would stop
        // reading before the tag.
        EXPECT_EQ(bytes::LE32(bytes::U8(after) + 4), uint32_t(after.size() - 8));
        CheckWithMutagen(path, tag, {});
    }
    QByteArray after;

    const QString tagged = CopyMp3Fixture(QStringLiteral("id3chunk.wav"));
    TTagwell2 t2;
    t2.SetFileName(tagged);
    ASSERT_TRUE(t2.Valid());
    EXPECT_EQ(t2.title(), QStringLiteral("Wave Title"));
    t2.Settitle(QStringLiteral("Replaced"));
    ASSERT_TRUE(t2.SaveTag());
    after = ReadFileBytes(tagged);
    // The old chunk must be gone and not just followed by a second one, since a reader could then
    // pick up the outdated tag.
    EXPECT_EQ(after.count("id3 "), 1);
    EXPECT_EQ(bytes::LE32(bytes::U8(after) + 4), uint32_t(after.size() - 8));
    CheckWithMutagen(tagged, t2, {QStringLiteral("TXXX:MOOD")});
}

TEST(Id3v2, FailedSaveLeavesTheFile) {
    TTagwell2 tag;
    // Loading already fails here, and SaveTag must fail as well and not create the file.
    tag.SetFileName(NewTempDir() + QStringLiteral("/absent.mp3"));
    EXPECT_FALSE(tag.SaveTag());
    EXPECT_EQ(tag.Error(), QStringLiteral("File does not exist!"));

    // A rewrite that is cancelled between blocks leaves the original and no temporary file.
    const QString dir = NewTempDir();
    const QString path = dir + QStringLiteral("/long.mp3");
    // Forty copies make the file long enough for the copying to have a boundary between blocks. It
    // has no tag, so saving cannot be done in place.
    ASSERT_TRUE(WriteFileBytes(
        path, ReadFileBytes(Mp3Fixture(QStringLiteral("cbr128_bare.mp3"))).repeated(40)));
    const QByteArray before = ReadFileBytes(path);
    tag.SetFileName(path);
    tag.Settitle(QStringLiteral("never"));
    // Called while a rewrite copies the audio; returning false stops the save.
    tag.onSaveBlock = [] { return false; };
    EXPECT_FALSE(tag.SaveTag());
    EXPECT_EQ(tag.Error(), QStringLiteral("File error! Cancelled"));
    EXPECT_EQ(ReadFileBytes(path), before);
    // Hidden files are listed too, so a temporary file with a leading dot would be noticed. The
    // one entry is the original.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

// Repeated frames read as one joined text; a save keeps them apart while that text is
// unchanged and writes one frame once it changed. "/" inside a value never splits it.
TEST(Id3v2, RepeatedFramesJoinAndSurviveAnUnchangedSave) {
    const QString path = CopyMp3Fixture(QStringLiteral("id3v23_two_tpe1.mp3"));
    TTagwell2 tag;
    tag.SetFileName(path);
    EXPECT_EQ(tag.artist(), QStringLiteral("First Artist/Second Artist"));
    // Only the title changes. The joined artist text stays as it was read, so both artist frames
    // should be written back separately.
    tag.Settitle(QStringLiteral("Saved"));
    ASSERT_TRUE(tag.SaveTag()) << tag.Error().toStdString();
    EXPECT_EQ(ReadFileBytes(path).count("TPE1"), 2);
    bool skipped = false;
    QJsonObject m = MutagenReadNow(path, &skipped);
    if (skipped)
        GTEST_SKIP() << "mutagen is not installed";
    QJsonObject frames =
        m.value(QLatin1String("id3")).toObject().value(QLatin1String("frames")).toObject();
    EXPECT_EQ(S(frames, "TPE1"), QStringLiteral("First Artist/Second Artist"));
    EXPECT_EQ(S(frames, "TIT2"), QStringLiteral("Saved"));

    TTagwell2 again;
    again.SetFileName(path);
    EXPECT_EQ(again.artist(), QStringLiteral("First Artist/Second Artist"));
    // The new text has a "/" of its own, the same sign that joins repeated frames. It must be
    // stored as one value, and the old pair must go.
    again.Setartist(QStringLiteral("AC/DC"));
    ASSERT_TRUE(again.SaveTag());
    EXPECT_EQ(ReadFileBytes(path).count("TPE1"), 1);
    m = MutagenReadNow(path, &skipped);
    frames = m.value(QLatin1String("id3")).toObject().value(QLatin1String("frames")).toObject();
    EXPECT_EQ(S(frames, "TPE1"), QStringLiteral("AC/DC"));

    // A genre list is kept the same way.
    const QString list = CopyMp3Fixture(QStringLiteral("id3v24_genre_list.mp3"));
    TTagwell2 genres;
    genres.SetFileName(list);
    EXPECT_EQ(genres.Genre(), QStringLiteral("Rock/Electronic"));
    // A list has no single number, so it counts as text and gets 12, although "Rock" alone is a
    // known genre name.
    EXPECT_EQ(genres.GenreID(), 12);
    ASSERT_TRUE(genres.SaveTag());
    TTagwell2 back;
    back.SetFileName(list);
    // The text must come back unchanged even though the file went from version 2.4 to 2.3 in the
    // save.
    EXPECT_EQ(back.Genre(), QStringLiteral("Rock/Electronic"));
}
