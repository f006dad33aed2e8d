/*
 * Tests TOgg by reading fixtures whose contents mutagen and ffprobe have recorded, by reading
 * files damaged on purpose, and by saving to copies that are then examined. The page parser and
 * checksum here are written separately from the component, so ExpectSoundPages can judge a saved
 * file without relying on the code that wrote it. LastOf does the same for field values: it works
 * out from the raw comment list what a getter should return. Most save tests also compare a
 * checksum of the decoded sound from before and after, and skip themselves when the tools for it
 * are missing.
 */
#include "readers/mediadata.h"
#include "readers/ogg.h"

#include "formatview.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

const QString kFormat = QStringLiteral("ogg");

// One Ogg page as found in a file. The positions count from the start of the file, and end is the
// first byte after the page, where the next one should begin.
struct PageInfo {
    qint64 offset;
    uint8_t flags;
    uint32_t sequence;
    bool crcOk;
    qint64 end;
};

// Bit by bit, independent of the table the component uses.
uint32_t SlowOggCrc(const QByteArray& data) {
    // The Ogg checksum starts at 0, takes the highest bit first and has no final inversion. For
    // the single byte 01 the register starts as 0x01000000, seven shifts bring the bit to the top,
    // and the eighth pushes it out and leaves 0x04C11DB7.
    uint32_t crc = 0;
    for (char c : data) {
        crc ^= uint32_t(uint8_t(c)) << 24;
        for (int k = 0; k < 8; ++k)
            crc = crc & 0x80000000u ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

// Walks from page to page and stops at the first place without "OggS" or with fewer than 27 bytes
// left. It reports no error itself: a caller sees bytes that are no page by comparing the end of
// the last page with the file size.
QList<PageInfo> Pages(const QByteArray& file, qint64 start = 0) {
    QList<PageInfo> pages;
    qint64 at = start;
    while (at + 27 <= file.size() && file.mid(at, 4) == "OggS") {
        // Without the cast a count of 128 or more would become negative where char is signed, and
        // the page would seem to have no segments.
        const int nseg = uint8_t(file[at + 26]);
        qint64 body = 0;
        for (int i = 0; i < nseg; ++i)
            body += uint8_t(file[at + 27 + i]);
        // A page is its 27-byte header, one length byte per segment, and the body those bytes add
        // up to. Segments of 255 and 10 bytes give 27 + 2 + 265 = 294.
        const qint64 end = at + 27 + nseg + body;
        // For a page cut off by the end of the file, mid returns only what is there, while end
        // still points beyond the file. ExpectSoundPages then fails on the size.
        QByteArray page = file.mid(at, end - at);
        const uint32_t stored = uint32_t(uint8_t(page[22])) | uint32_t(uint8_t(page[23])) << 8 |
                                uint32_t(uint8_t(page[24])) << 16 |
                                uint32_t(uint8_t(page[25])) << 24;
        // The checksum is calculated over the page with its own four bytes set to zero, so the
        // stored value is taken out first.
        page.replace(22, 4, QByteArray(4, '\0'));
        const uint32_t seq =
            uint32_t(uint8_t(file[at + 18])) | uint32_t(uint8_t(file[at + 19])) << 8 |
            uint32_t(uint8_t(file[at + 20])) << 16 | uint32_t(uint8_t(file[at + 21])) << 24;
        pages.append({at, uint8_t(file[at + 5]), seq, SlowOggCrc(page) == stored, end});
        at = end;
    }
    return pages;
}

// Every page in order, numbered 0, 1, 2 ... with a valid CRC, and nothing after the last one.
void ExpectSoundPages(const QString& path, qint64 start = 0) {
    const QByteArray file = ReadFileBytes(path);
    const QList<PageInfo> pages = Pages(file, start);
    // The calls to last() below need a page to exist. This ASSERT leaves only the helper; the
    // calling test goes on.
    ASSERT_FALSE(pages.isEmpty());
    EXPECT_EQ(pages.last().end, file.size());
    // The numbers are expected to run through the whole file, so this check fits only files with a
    // single logical stream. In a file with video beside the sound each stream counts its own
    // pages.
    for (qsizetype i = 0; i < pages.size(); ++i) {
        EXPECT_EQ(pages[i].sequence, uint32_t(i)) << "page " << i;
        EXPECT_TRUE(pages[i].crcOk) << "page " << i;
    }
}

// What a field should hold by the reading rules: a later name of a field replaces an earlier
// one; the same name repeated joins its distinct values with "/", each once.
QString LastOf(const TCommentList& comments, QStringList names) {
    QStringList values;
    QString last;
    for (const auto& [name, v] : comments) {
        if (!names.contains(name))
            continue;
        // COMMENT=a, DESCRIPTION=b, DESCRIPTION=c gives "b/c": the change of name drops the "a",
        // and the repeated name adds the "c". The second condition drops values that are all empty
        // so far, so an empty ARTIST followed by ARTIST=X gives "X" and not "/X".
        if (name != last || values.join(QString()).isEmpty())
            values.clear();
        if (!values.contains(v))
            values.append(v);
        last = name;
    }
    return values.join(QLatin1Char('/'));
}

} // namespace

TEST(Ogg, AgreesWithMutagenAndFfprobeOnEveryFixture) {
    int compared = 0;
    for (const QString& name : FixtureNames(kFormat)) {
        SCOPED_TRACE(name.toStdString());
        const QJsonObject view = FixtureView(kFormat, name);
        TOgg ogg;
        ogg.SetFileName(FixturePath(kFormat, name));
        ASSERT_TRUE(ogg.Valid()) << ogg.Error().toStdString();

        const QJsonObject probe = view.value(QLatin1String("ffprobe")).toObject();
        ASSERT_FALSE(probe.isEmpty());
        EXPECT_EQ(ogg.frequency(), probe.value(QLatin1String("sample_rate")).toInt());
        EXPECT_EQ(ogg.ChannelMode(), probe.value(QLatin1String("channels")).toInt() == 1
                                         ? QStringLiteral("Mono")
                                         : QStringLiteral("Stereo"));
        EXPECT_NEAR(double(ogg.DurationInSeconds()),
                    probe.value(QLatin1String("duration")).toDouble(), 1.0);

        const QJsonObject info = view.value(QLatin1String("info")).toObject();
        if (info.isEmpty())
            continue; // mutagen does not look behind a leading ID3v2 tag
        // Counted only after the jump above, so the minimum at the end is about files whose
        // comments were really compared.
        ++compared;
        if (info.contains(QLatin1String("sample_rate"))) // none for Opus (always 48 kHz)
            EXPECT_EQ(ogg.frequency(), info.value(QLatin1String("sample_rate")).toInt());
        // mutagen gives bits per second and BitrateNominal thousands of them, so 64000 has to read
        // as 64.
        EXPECT_EQ(ogg.BitrateNominal(), info.value(QLatin1String("bitrate")).toInt() / 1000);
        EXPECT_NEAR(double(ogg.DurationInSeconds()), info.value(QLatin1String("length")).toDouble(),
                    1.0);
        EXPECT_EQ(ogg.Vendor(), view.value(QLatin1String("vendor")).toString());

        const auto c = VorbisComments(view);
        EXPECT_EQ(ogg.title(), LastOf(c, {QStringLiteral("TITLE")}));
        EXPECT_EQ(ogg.artist(), LastOf(c, {QStringLiteral("ARTIST")}));
        EXPECT_EQ(ogg.album(), LastOf(c, {QStringLiteral("ALBUM")}));
        // The album artist is read from the ENSEMBLE comment, which is also the name SaveTag
        // writes it under.
        EXPECT_EQ(ogg.AlbumArtist(), LastOf(c, {QStringLiteral("ENSEMBLE")}));
        EXPECT_EQ(ogg.year(), LastOf(c, {QStringLiteral("DATE")}));
        EXPECT_EQ(ogg.Genre(), LastOf(c, {QStringLiteral("GENRE")}));
        EXPECT_EQ(ogg.track(), LastOf(c, {QStringLiteral("TRACKNUMBER")}));
        // Where a field has two names, the one that comes last in the file wins, whatever the
        // order in this list.
        EXPECT_EQ(ogg.comment(),
                  LastOf(c, {QStringLiteral("COMMENT"), QStringLiteral("DESCRIPTION")}));
        EXPECT_EQ(ogg.composer(), LastOf(c, {QStringLiteral("COMPOSER")}));
        EXPECT_EQ(ogg.lyrics(), LastOf(c, {QStringLiteral("LYRICS")}));
        EXPECT_EQ(ogg.OrigArtist(), LastOf(c, {QStringLiteral("ORIGINALARTIST")}));
        EXPECT_EQ(ogg.copyright(), LastOf(c, {QStringLiteral("COPYRIGHT")}));
        EXPECT_EQ(ogg.URL(), LastOf(c, {QStringLiteral("CONTACT"), QStringLiteral("LINK")}));
        EXPECT_EQ(ogg.EncodedBy(),
                  LastOf(c, {QStringLiteral("ENCODED"), QStringLiteral("ENCODEDBY")}));
        EXPECT_EQ(ogg.BPM(), LastOf(c, {QStringLiteral("BPM")}));
    }
    EXPECT_GE(compared, 3);
}

TEST(Ogg, ReadsOpusFlacSpeexAndVorbisBesideVideo) {
    struct Case {
        const char* name;
        TOgg::TCodec codec;
        const char* codecName;
        int rate;
        uint64_t samples; // from the last granule; Opus without the skipped samples
        const char* title;
    };
    const Case cases[] = {
        {"opus.opus", TOgg::TCodec::Opus, "Opus", 48000, 57600, "Opus Title"},
        {"flac.ogg", TOgg::TCodec::Flac, "FLAC", 22050, 15435, "FLAC in Ogg"},
        {"flac_96k.ogg", TOgg::TCodec::Flac, "FLAC", 96000, 105600, "FLAC at 96 kHz"},
        {"flac_longpage.ogg", TOgg::TCodec::Flac, "FLAC", 22050, 44100, "Long pages"},
        {"speex.ogg", TOgg::TCodec::Speex, "Speex", 16000, 0, "Speex Title"},
        {"theora.ogg", TOgg::TCodec::Vorbis, "Vorbis", 44100, 110250, "Theora Vorbis"},
        {"stereo.ogg", TOgg::TCodec::Vorbis, "Vorbis", 44100, 22050, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TOgg ogg;
        ogg.SetFileName(FixturePath(kFormat, QLatin1String(c.name)));
        ASSERT_TRUE(ogg.Valid()) << ogg.Error().toStdString();
        EXPECT_EQ(ogg.Codec(), c.codec);
        EXPECT_EQ(ogg.CodecName(), QLatin1String(c.codecName));
        EXPECT_EQ(ogg.frequency(), c.rate);
        // A sample count of 0 or a null title in the table means that nothing is expected of it,
        // not that the file has none.
        if (c.samples > 0)
            EXPECT_EQ(ogg.Samples(), c.samples);
        if (c.title)
            EXPECT_EQ(ogg.title(), QLatin1String(c.title));
    }
    TOgg opus;
    opus.SetFileName(FixturePath(kFormat, QStringLiteral("opus.opus")));
    // The file has two ARTIST comments, which the getter joins. The save test below shows that
    // they still stay separate on disk.
    EXPECT_EQ(opus.artist(), QStringLiteral("Opus Artist/Second Artist"));
    EXPECT_EQ(opus.Vendor(), QStringLiteral("ffmpeg"));
    TOgg speex;
    speex.SetFileName(FixturePath(kFormat, QStringLiteral("speex.ogg")));
    EXPECT_EQ(speex.BitrateNominal(), 27); // from the Speex header
    EXPECT_EQ(speex.year(), QStringLiteral("2003"));
}

TEST(Ogg, OpusFilesAreCataloguedAsOgg) {
    EXPECT_EQ(FileTypeOfExt(QStringLiteral(".opus")), FileTypeOfExt(QStringLiteral(".ogg")));
    TMediaReaders readers;
    TShellObjectData d;
    // Goes through the catalogue's own reading path and not through TOgg directly, so it also
    // covers the choice of the reader by file extension.
    ReadMediaData(readers, FixturePath(kFormat, QStringLiteral("opus.opus")), 0, d);
    EXPECT_TRUE(d.Valid);
    EXPECT_EQ(d.Title, QStringLiteral("Opus Title"));
    EXPECT_EQ(d.Freq, 48000);
    // 57600 samples at 48000 Hz are 1.2 seconds, catalogued as 1.
    EXPECT_EQ(d.Duration, 1);
}

TEST(Ogg, SaveWritesOpusTagsAndRefusesWhatItCannotLayOut) {
    if (!HaveMutagen() || !HaveFfmpeg())
        GTEST_SKIP() << "mutagen or ffmpeg missing";
    const QString path = CopyFixture(kFormat, QStringLiteral("opus.opus"));
    const QString before = DecodedMd5(path);
    // An empty sum would mean that decoding failed, and the comparison after the save would then
    // prove nothing.
    ASSERT_FALSE(before.isEmpty());
    TOgg ogg;
    ogg.SetFileName(path);
    ASSERT_TRUE(ogg.Valid());
    ogg.SetTitle(QStringLiteral(u"Ça va"));
    ogg.SetComment(QString(3000, QLatin1Char('c'))); // more pages than before
    ASSERT_TRUE(ogg.SaveTag()) << ogg.Error().toStdString();

    const QJsonObject view = ViewNow(path);
    EXPECT_EQ(view.value(QLatin1String("codec")).toString(), QStringLiteral("opus"));
    // An Opus file keeps its vendor text through a save, whereas a Vorbis file gets
    // TOgg::kSaveVendor, as SaveWritesEveryFieldAndKeepsWhatItDoesNotModel expects.
    EXPECT_EQ(view.value(QLatin1String("vendor")).toString(), QStringLiteral("ffmpeg"));
    const auto c = VorbisComments(view);
    EXPECT_EQ(ValuesOf(c, QStringLiteral("TITLE")), QStringList{QStringLiteral(u"Ça va")});
    // Unchanged, the repeated artist stays two comments.
    EXPECT_EQ(ValuesOf(c, QStringLiteral("ARTIST")),
              (QStringList{QStringLiteral("Opus Artist"), QStringLiteral("Second Artist")}));
    EXPECT_EQ(ValuesOf(c, QStringLiteral("ENCODER")), QStringList{QStringLiteral("Lavc libopus")});
    // The longer comment takes more pages, so the sound pages behind it need new numbers and, as
    // the number is part of the checksum, new checksums.
    ExpectSoundPages(path);
    EXPECT_EQ(DecodedMd5(path), before);
    TOgg again;
    again.SetFileName(path);
    // The sample count comes from the last granule position, which must survive the renumbering of
    // the pages.
    EXPECT_EQ(again.Samples(), ogg.Samples());
    EXPECT_EQ(again.comment().size(), 3000);

    // The other mappings, and a stream beside video, are not laid out again.
    for (const char* name : {"flac.ogg", "speex.ogg", "theora.ogg"}) {
        SCOPED_TRACE(name);
        const QString other = CopyFixture(kFormat, QLatin1String(name));
        const QByteArray original = ReadFileBytes(other);
        TOgg o;
        o.SetFileName(other);
        // Reading these files works; it is only SaveTag that refuses, and it must do so before
        // touching a byte.
        ASSERT_TRUE(o.Valid());
        o.SetTitle(QStringLiteral("x"));
        EXPECT_FALSE(o.SaveTag());
        EXPECT_EQ(o.Error(), QStringLiteral("File error!"));
        EXPECT_EQ(ReadFileBytes(other), original);
    }
}

TEST(Ogg, AHeaderPacketOverSixteenMegabytesIsNotAssembled) {
    // After the identification page, full pages whose one packet never ends.
    const QByteArray stereo = ReadFileBytes(FixturePath(kFormat, QStringLiteral("stereo.ogg")));
    const QList<PageInfo> pages = Pages(stereo);
    ASSERT_GE(pages.size(), 2);
    // The first 26 bytes of a real page are followed by 255 segments of 255 bytes each. A segment
    // of 255 says that the packet goes on, so with no shorter one the packet never finishes, on
    // this page or on its repeats.
    QByteArray page = stereo.mid(pages[1].offset, 26) + char(255) + QByteArray(255, char(255)) +
                      QByteArray(255 * 255, 'c');
    QByteArray file = stereo.left(pages[0].end);
    // Each page carries 255 * 255 = 65,025 bytes of the packet, and 270 of them make 17,556,750.
    // The limit of 16,777,216 is passed with the 259th page.
    for (int i = 0; i < 270; ++i)
        file += page;
    const QString path = NewTempDir() + QStringLiteral("/endless.ogg");
    WriteFileBytes(path, file);
    TOgg ogg;
    ogg.SetFileName(path);
    EXPECT_FALSE(ogg.Valid());
    EXPECT_EQ(ogg.Error(), QStringLiteral("File does not contain a Ogg or wrong file format!"));
}

TEST(Ogg, ReadsNamesInAnyCaseAndLooksTheGenreUp) {
    TOgg stereo;
    stereo.SetFileName(FixturePath(kFormat, QStringLiteral("stereo.ogg")));
    ASSERT_TRUE(stereo.Valid());
    EXPECT_EQ(stereo.title(), QStringLiteral(u"Süße Straße"));
    EXPECT_EQ(stereo.Genre(), QStringLiteral("rOcK"));
    // The text "rOcK" stays as written in the file, while the lookup of its number ignores case.
    EXPECT_EQ(stereo.GenreID(), 17);
    EXPECT_EQ(stereo.track(), QStringLiteral("3/12"));
    EXPECT_EQ(stereo.ChannelMode(), QStringLiteral("Stereo"));
    EXPECT_EQ(stereo.frequency(), 44100);
    EXPECT_EQ(stereo.Samples(), 22050u);
    // 22050 samples at 44100 Hz are half a second, which shows as zero.
    EXPECT_EQ(stereo.Duration(), QStringLiteral("00:00:00"));
    EXPECT_GT(stereo.ogg().CommentLength, 100u);

    TOgg mono;
    mono.SetFileName(FixturePath(kFormat, QStringLiteral("mono.ogg")));
    ASSERT_TRUE(mono.Valid());
    EXPECT_EQ(mono.title(), QStringLiteral("Mono Title"));
    EXPECT_EQ(mono.artist(), QStringLiteral("First Artist/Second Artist")); // both kept
    EXPECT_EQ(mono.comment(), QStringLiteral("Described"));
    EXPECT_EQ(mono.URL(), QStringLiteral("http://example.org/link"));
    EXPECT_EQ(mono.EncodedBy(), QStringLiteral("Enc"));
    EXPECT_EQ(mono.Genre(), QStringLiteral("Chillwave"));
    // "Chillwave" is not in the genre list, so the number falls back to 12 while the text is kept.
    EXPECT_EQ(mono.GenreID(), 12);
    EXPECT_EQ(mono.ChannelMode(), QStringLiteral("Mono"));
    EXPECT_EQ(mono.frequency(), 22050);

    TOgg multi;
    multi.SetFileName(FixturePath(kFormat, QStringLiteral("multipage.ogg")));
    ASSERT_TRUE(multi.Valid()) << multi.Error().toStdString();
    EXPECT_EQ(multi.title(), QStringLiteral("Big"));
    EXPECT_EQ(multi.artist(), QStringLiteral("Pictured"));
    EXPECT_GT(multi.ogg().CommentLength, 8000u);

    TOgg prefixed;
    prefixed.SetFileName(FixturePath(kFormat, QStringLiteral("id3v2.ogg")));
    ASSERT_TRUE(prefixed.Valid());
    // An ID3v2 header alone takes 10 bytes. A start beyond that shows that the content of the tag
    // was skipped as well.
    EXPECT_GT(prefixed.AudioStart(), 10);
    EXPECT_EQ(prefixed.title(), QStringLiteral("After ID3"));
    EXPECT_EQ(prefixed.album(), QStringLiteral("Prefixed"));
}

TEST(Ogg, ReadFailuresLeaveTheFieldsClearAndTheComponentUsable) {
    const QString dir = NewTempDir();
    struct Case {
        const char* name;
        QByteArray data;
        const char* error;
        bool streamRead; // the identification header was sound
    };
    const QByteArray stereo = ReadFileBytes(FixturePath(kFormat, QStringLiteral("stereo.ogg")));
    QByteArray countTooLarge = stereo;
    {
        // The comment count (after 03 "vorbis" and the vendor) promises more than the packet holds.
        const qsizetype packet = countTooLarge.indexOf("\x03vorbis");
        // The comment packet begins with 7 bytes, 03 and "vorbis", then a 4-byte little-endian
        // vendor length, the vendor text, and the 4-byte comment count, which is therefore at 7 +
        // 4 + length. Reading one byte of the length is enough for a vendor text below 256 bytes.
        const int vendorLength = uint8_t(countTooLarge[packet + 7]);
        countTooLarge[packet + 11 + vendorLength] = char(200);
    }
    QByteArray badFraming = stereo;
    {
        TOgg good;
        good.SetFileName(FixturePath(kFormat, QStringLiteral("stereo.ogg")));
        // CommentLength counts from behind the 7 opening bytes up to and including the framing
        // byte, so this index is the last byte of the packet. Its lowest bit must be set in a
        // Vorbis comment header, and 0 clears it.
        badFraming[badFraming.indexOf("\x03vorbis") + 7 + good.ogg().CommentLength - 1] = 0;
    }
    // The cut at 200 bytes gives "File error!" because the file begins as Ogg and then ends too
    // early; the others are wrong in their content. The ID3 header in the last row promises 127 *
    // 128 + 127 = 16,383 bytes that do not follow.
    const Case cases[] = {
        {"garbage.ogg", QByteArray(5000, 'x'), "File does not contain a Ogg or wrong file format!",
         false},
        {"empty.ogg", QByteArray(), "File does not contain a Ogg or wrong file format!", false},
        {"cut.ogg", stereo.left(200), "File error!", false},
        {"count.ogg", countTooLarge, "File does not contain a Ogg or wrong file format!", true},
        {"framing.ogg", badFraming, "File does not contain a Ogg or wrong file format!", true},
        {"flac.ogg", QByteArray("fLaC") + QByteArray(300, '\0'),
         "File does not contain a Ogg or wrong file format!", false},
        {"id3only.ogg", QByteArray("ID3\x03\x00\x00\x00\x00\x7f\x7f", 10),
         "File does not contain a Ogg or wrong file format!", false},
    };
    TOgg ogg;
    int errors = 0, changes = 0;
    ogg.onError = [&](TTagComponent*, const QString&) { ++errors; };
    ogg.onFileNameChange = [&](TTagComponent*) { ++changes; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir + QLatin1Char('/') + QLatin1String(c.name);
        WriteFileBytes(path, c.data);
        // A good file is read before each bad one, so values that a failed read leaves behind
        // would be seen in the checks below.
        ogg.SetFileName(FixturePath(kFormat, QStringLiteral("stereo.ogg")));
        ASSERT_TRUE(ogg.Valid());
        ogg.SetFileName(path);
        EXPECT_FALSE(ogg.Valid());
        EXPECT_EQ(ogg.Error(), QLatin1String(c.error));
        EXPECT_EQ(ogg.title(), QString());
        // 12 is the cleared state of the genre number, not 0; stereo.ogg had set it to 17.
        EXPECT_EQ(ogg.GenreID(), 12);
        // Where the damage is only in the comment packet, the stream data was already read, so the
        // frequency is not expected to be 0.
        if (!c.streamRead) {
            EXPECT_EQ(ogg.frequency(), 0);
        }
    }
    ogg.SetFileName(dir + QStringLiteral("/absent.ogg"));
    EXPECT_FALSE(ogg.Valid());
    EXPECT_EQ(ogg.Error(), QStringLiteral("File does not exist!"));
    // One error for each of the seven cases and one for the absent file make 8. The good files in
    // between report none.
    EXPECT_EQ(errors, int(std::size(cases)) + 1);
    // Each case sets a name twice and the absent file once more: 2 * 7 + 1 = 15. The event thus
    // comes for failed reads too.
    EXPECT_EQ(changes, 2 * int(std::size(cases)) + 1);
}

TEST(Ogg, DurationFallsBackToTheNominalBitrateWithoutALastPage) {
    // Further from the end than two of the largest pages (2 x 65307 bytes): no page is looked for.
    const QString path = NewTempDir() + QStringLiteral("/tail.ogg");
    const QByteArray stereo = ReadFileBytes(FixturePath(kFormat, QStringLiteral("stereo.ogg")));
    // Two of the largest pages are 130,614 bytes, so 131,000 zeros put the last page just out of
    // reach and the 120,000 further down leave it within.
    WriteFileBytes(path, stereo + QByteArray(131000, '\0'));
    TOgg ogg;
    ogg.SetFileName(path);
    ASSERT_TRUE(ogg.Valid());
    EXPECT_EQ(ogg.Samples(), 0u);
    ASSERT_EQ(ogg.BitrateNominal(), 64);
    // The formula comes to bytes / (64 * 125), as 64 kbit/s are 8,000 bytes a second. The whole
    // file counts, so the zeros alone add more than 16 seconds.
    EXPECT_EQ(ogg.DurationInSeconds(), qRound64((stereo.size() + 131000) / 64.0 / 2 / 125 * 2));

    // Within reach, though well beyond a Vorbis page.
    WriteFileBytes(path, stereo + QByteArray(120000, '\0'));
    // The same name is set again after the file has changed. The sample count goes from 0 to
    // 22050, so SetFileName does not rely on what it read before.
    ogg.SetFileName(path);
    EXPECT_EQ(ogg.Samples(), 22050u);
}

TEST(Ogg, SettersStoreAndNotify) {
    TOgg ogg;
    int changes = 0;
    ogg.onChange = [&](TTagComponent*) { ++changes; };
    ogg.SetTitle(QStringLiteral(u"Тест"));
    // A number outside the genre list is stored as 12. The call still counts as a change.
    ogg.SetGenreID(200);
    EXPECT_EQ(ogg.title(), QStringLiteral(u"Тест"));
    EXPECT_EQ(ogg.GenreID(), 12);
    ogg.SetGenreID(17);
    EXPECT_EQ(ogg.GenreID(), 17);
    // This is a copy: changing its GenreID notifies nobody, and the value is corrected to 12 only
    // when Setogg takes the record in.
    TOggVorbis record = ogg.ogg();
    record.GenreID = 250;
    ogg.Setogg(record);
    EXPECT_EQ(ogg.GenreID(), 12);
    // One notification for each of the four setter calls: SetTitle, SetGenreID twice, and Setogg.
    EXPECT_EQ(changes, 4);
}

TEST(Ogg, SaveWritesEveryFieldAndKeepsWhatItDoesNotModel) {
    if (!HaveMutagen() || !HaveFfmpeg())
        GTEST_SKIP() << "mutagen or ffmpeg missing";
    const QString path = CopyFixture(kFormat, QStringLiteral("stereo.ogg"));
    const QString before = DecodedMd5(path);
    const qsizetype pagesBefore = Pages(ReadFileBytes(path)).size();
    ASSERT_FALSE(before.isEmpty());

    TOgg ogg;
    ogg.SetFileName(path);
    ASSERT_TRUE(ogg.Valid());
    ogg.SetTitle(QStringLiteral(u"Новое название"));
    ogg.SetArtist(QStringLiteral("New Artist"));
    ogg.SetAlbumArtist(QString());
    // Only the number is set. The genre text "Alternative" follows from it, both in the object
    // after the save and in the GENRE comment of the file.
    ogg.SetGenreID(20);
    ogg.SetTrack(QStringLiteral("4"));
    ogg.SetURL(QStringLiteral("http://example.org/new"));
    ASSERT_TRUE(ogg.SaveTag()) << ogg.Error().toStdString();
    EXPECT_EQ(ogg.Genre(), QStringLiteral("Alternative"));

    const QJsonObject view = ViewNow(path);
    const auto c = VorbisComments(view);
    EXPECT_EQ(view.value(QLatin1String("vendor")).toString(), QLatin1String(TOgg::kSaveVendor));
    EXPECT_EQ(ValuesOf(c, QStringLiteral("TITLE")), QStringList{QStringLiteral(u"Новое название")});
    EXPECT_EQ(ValuesOf(c, QStringLiteral("ARTIST")), QStringList{QStringLiteral("New Artist")});
    EXPECT_EQ(ValuesOf(c, QStringLiteral("ENSEMBLE")),
              QStringList{QString()}); // written even when empty
    EXPECT_EQ(ValuesOf(c, QStringLiteral("GENRE")), QStringList{QStringLiteral("Alternative")});
    EXPECT_EQ(ValuesOf(c, QStringLiteral("TRACKNUMBER")), QStringList{QStringLiteral("4")});
    EXPECT_EQ(ValuesOf(c, QStringLiteral("CONTACT")),
              QStringList{QStringLiteral("http://example.org/new")});
    EXPECT_EQ(ValuesOf(c, QStringLiteral("ENCODED")),
              QStringList{QStringLiteral("Encoder Person")});
    EXPECT_EQ(ValuesOf(c, QStringLiteral("LYRICS")),
              QStringList{QStringLiteral("Line one\nLine two")});
    EXPECT_EQ(ValuesOf(c, QStringLiteral("REPLAYGAIN_TRACK_GAIN")),
              QStringList{QStringLiteral("-6.50 dB")});
    EXPECT_EQ(ValuesOf(c, QStringLiteral("MUSICBRAINZ_TRACKID")),
              QStringList{QStringLiteral("0123-4567")});
    // The fifteen fields of the writer, empty ones included, and the two comments TOgg has no
    // field for, REPLAYGAIN_TRACK_GAIN and MUSICBRAINZ_TRACKID.
    EXPECT_EQ(c.size(), 15 + 2);
    // The first fifteen in the order of the writer.
    const QStringList order = {"TITLE",     "ARTIST",      "ALBUM",   "ENSEMBLE", "GENRE",
                               "DATE",      "TRACKNUMBER", "COMMENT", "COMPOSER", "ORIGINALARTIST",
                               "COPYRIGHT", "CONTACT",     "ENCODED", "LYRICS",   "BPM"};
    // The second bound keeps a list that came out too short from being read past its end; the size
    // check above has already reported it.
    for (qsizetype i = 0; i < order.size() && i < c.size(); ++i)
        EXPECT_EQ(c[i].first, order[i]);

    ExpectSoundPages(path);
    EXPECT_EQ(Pages(ReadFileBytes(path)).size(), pagesBefore);
    EXPECT_EQ(DecodedMd5(path), before);
    // Hidden files are included, so a temporary file left beside the saved one would be noticed.
    EXPECT_EQ(QDir(QFileInfo(path).path()).entryList(QDir::Files | QDir::Hidden).size(), 1);

    TOgg again;
    again.SetFileName(path);
    EXPECT_EQ(again.title(), QStringLiteral(u"Новое название"));
    EXPECT_EQ(again.GenreID(), 20);
    EXPECT_EQ(again.Samples(), 22050u);
}

TEST(Ogg, SaveKeepsShadowedAndMalformedEntries) {
    if (!HaveMutagen())
        GTEST_SKIP() << "mutagen missing";
    const QString path = CopyFixture(kFormat, QStringLiteral("mono.ogg"));
    TOgg ogg;
    ogg.SetFileName(path);
    ASSERT_TRUE(ogg.Valid());
    ogg.SetArtist(QStringLiteral("Edited"));
    ASSERT_TRUE(ogg.SaveTag());
    const auto c = VorbisComments(ViewNow(path));
    // A changed value replaces every comment of the field with one.
    EXPECT_EQ(ValuesOf(c, QStringLiteral("ARTIST")), QStringList{QStringLiteral("Edited")});
    EXPECT_EQ(ValuesOf(c, QStringLiteral("COMMENT")), QStringList{QStringLiteral("Described")});
    EXPECT_EQ(ValuesOf(c, QStringLiteral("GENRE")), QStringList{QStringLiteral("Chillwave")});
    // This entry has no "=", so it cannot appear as a name and value in the list from
    // VorbisComments. The bytes of the file are searched instead.
    EXPECT_TRUE(ReadFileBytes(path).contains("NOEQUALS!"));

    TOgg again;
    again.SetFileName(path);
    EXPECT_EQ(again.artist(), QStringLiteral("Edited")); // the field still wins over the kept entry
    EXPECT_EQ(again.comment(), QStringLiteral("Described"));
}

TEST(Ogg, SaveRepaginatesACommentThatOutgrowsItsPages) {
    if (!HaveMutagen() || !HaveFfmpeg())
        GTEST_SKIP() << "mutagen or ffmpeg missing";
    for (const char* fixture : {"stereo.ogg", "multipage.ogg", "id3v2.ogg"}) {
        SCOPED_TRACE(fixture);
        const QString path = CopyFixture(kFormat, QLatin1String(fixture));
        const QString before = DecodedMd5(path);
        const QByteArray original = ReadFileBytes(path);
        TOgg ogg;
        ogg.SetFileName(path);
        ASSERT_TRUE(ogg.Valid());
        // Where the Ogg pages begin: 0 for a plain file, and the length of the leading tag for
        // id3v2.ogg. The page checks below start from here, as Pages would find nothing at the
        // start of a tag.
        const qint64 start = ogg.AudioStart();
        QString lyrics;
        for (int i = 0; i < 9000; ++i)
            lyrics += QStringLiteral(u"Zeile %1 ä\n").arg(i);
        ogg.SetLyrics(lyrics); // about 100 KB: several pages of 255 segments
        ASSERT_TRUE(ogg.SaveTag()) << ogg.Error().toStdString();

        const QByteArray saved = ReadFileBytes(path);
        EXPECT_EQ(saved.left(start), original.left(start)); // a leading ID3v2 tag stays
        ExpectSoundPages(path, start);
        // One page holds at most 65,025 bytes of a packet, so the long lyrics cannot fit on the
        // pages that were there.
        EXPECT_GT(Pages(saved, start).size(), Pages(original, start).size());
        EXPECT_EQ(DecodedMd5(path), before);
        // mutagen does not look behind a leading ID3v2 tag, so for such a file only TOgg itself
        // can read the lyrics back.
        if (start == 0) {
            const auto c = VorbisComments(ViewNow(path));
            EXPECT_EQ(ValuesOf(c, QStringLiteral("LYRICS")), QStringList{lyrics});
        }
        TOgg again;
        again.SetFileName(path);
        ASSERT_TRUE(again.Valid());
        EXPECT_EQ(again.lyrics(), lyrics);

        // And back to a small comment: the pages shrink again and stay numbered.
        again.SetLyrics(QString());
        ASSERT_TRUE(again.SaveTag());
        ExpectSoundPages(path, start);
        // Not an exact count: emptying the lyrics can leave the comment smaller than it was at
        // first, which may need fewer pages.
        EXPECT_LE(Pages(ReadFileBytes(path), start).size(), Pages(original, start).size());
        EXPECT_EQ(DecodedMd5(path), before);
    }
}

TEST(Ogg, SaveKeepsACoverPictureSpanningPages) {
    if (!HaveMutagen())
        GTEST_SKIP() << "mutagen missing";
    const QString path = CopyFixture(kFormat, QStringLiteral("multipage.ogg"));
    // The reference comes from the recorded view of the fixture, so it does not depend on the copy
    // that is about to be changed.
    const auto original = VorbisComments(FixtureView(kFormat, QStringLiteral("multipage.ogg")));
    TOgg ogg;
    ogg.SetFileName(path);
    ogg.SetTitle(QStringLiteral("Smaller"));
    ASSERT_TRUE(ogg.SaveTag());
    const auto c = VorbisComments(ViewNow(path));
    // The picture is a comment that TOgg does not model and that is longer than a page. It must be
    // put together from its pages and laid out again without losing a byte.
    EXPECT_EQ(ValuesOf(c, QStringLiteral("METADATA_BLOCK_PICTURE")),
              ValuesOf(original, QStringLiteral("METADATA_BLOCK_PICTURE")));
    EXPECT_EQ(ValuesOf(c, QStringLiteral("TITLE")), QStringList{QStringLiteral("Smaller")});
    ExpectSoundPages(path);
}

TEST(Ogg, FailedSavesLeaveTheFileAsItWas) {
    const QString dir = NewTempDir();
    TOgg ogg;
    ogg.SetFileName(dir + QStringLiteral("/absent.ogg"));
    EXPECT_FALSE(ogg.SaveTag());
    EXPECT_EQ(ogg.Error(), QStringLiteral("File does not exist!"));

    const QString garbage = dir + QStringLiteral("/garbage.ogg");
    WriteFileBytes(garbage, QByteArray(3000, 'g'));
    ogg.SetFileName(garbage);
    EXPECT_FALSE(ogg.SaveTag());
    // Reading this file reports a wrong format, but SaveTag on it answers with its own "File
    // error!".
    EXPECT_EQ(ogg.Error(), QStringLiteral("File error!"));
    EXPECT_EQ(ReadFileBytes(garbage), QByteArray(3000, 'g'));

    // The root user may write regardless of the mode bits, so the save would succeed there and the
    // check would make no sense.
    if (::geteuid() != 0) {
        const QString path = CopyFixture(kFormat, QStringLiteral("stereo.ogg"));
        const QByteArray original = ReadFileBytes(path);
        const QString folder = QFileInfo(path).path();
        // In a folder without write permission no file can be created, renamed or replaced, so the
        // save fails although the file itself can be read.
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
        ogg.SetFileName(path);
        ogg.SetTitle(QStringLiteral("x"));
        // The checks up to the next chmod are EXPECT and not ASSERT: an early return would leave
        // the folder read-only, and it could not be cleared away afterwards.
        EXPECT_FALSE(ogg.SaveTag());
        EXPECT_EQ(ogg.Error(), QStringLiteral("File error!"));
        ::chmod(QFile::encodeName(folder).constData(), 0755);
        EXPECT_EQ(ReadFileBytes(path), original);
    }
}
