/*
 * Checks the readers for Monkey's Audio, Musepack, AAC and WavPack, which share one APE tag base
 * class. One broad test compares each fixture with what mutagen and ffprobe recorded about it, and
 * the tests after it pin down exact header values and the order in which tags are preferred. The
 * rest save into copies and read the result back with both mutagen and a fresh reader, checking
 * that the audio bytes are unchanged. Damaged tags, unwritable files and foreign or missing files
 * close the set. The helpers at the top turn the recorded views into the form the readers use.
 */
#include "readers/aac.h"
#include "readers/ape.h"
#include "readers/mediadata.h"
#include "readers/mpc.h"
#include "readers/wavpack.h"

#include "formatview.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Makes the reader for a fixture folder name. The last line has no test of its own, so any name
// other than the first three gives a WavPack reader.
std::unique_ptr<TAPETagFamily> Member(const QString& format) {
    // mutagen reads 8-bit tag texts as Latin-1; Windows-1252 agrees for the letters used here.
    const TCodePage page(QStringLiteral("Windows-1252"));
    if (format == QLatin1String("ape"))
        return std::make_unique<TAPE>(page);
    if (format == QLatin1String("mpc"))
        return std::make_unique<TMPCTag>(page);
    if (format == QLatin1String("aac"))
        return std::make_unique<TAAC>(page);
    return std::make_unique<TWavPack>(page);
}

// These names serve both as the fixture folders and as the keys of Member, so a new format needs a
// branch there as well; otherwise it would be read as WavPack.
const QStringList kFormats = {QStringLiteral("ape"), QStringLiteral("mpc"), QStringLiteral("aac"),
                              QStringLiteral("wavpack")};

// Maps an index of kItemKeys to its getter, so a loop can check fields by number. Index 3 is left
// out because the track is a number and not a text. The order must follow kItemKeys, or fields
// would be compared with the wrong items.
QString FieldOf(const TAPETagFamily& t, int i) {
    switch (i) {
    case 0:
        return t.Title();
    case 1:
        return t.Artist();
    case 2:
        return t.Album();
    case 4:
        return t.Year();
    case 5:
        return t.Genre();
    case 6:
        return t.Comment();
    case 7:
        return t.Copyright();
    case 8:
        return t.Composer();
    case 9:
        return t.OrigArtist();
    case 10:
        return t.URL();
    case 11:
        return t.EncodedBy();
    case 12:
        return t.Lyrics();
    case 13:
        return t.BPM();
    case 14:
        return t.AlbumArtist();
    default:
        return {};
    }
}

// An item of mutagen's APE view, its key matched ignoring case; the parts of a list (zero
// bytes between them) joined with "/" as the catalogue shows them.
QString ApeItem(const QJsonObject& ape, const QString& key) {
    // A direct lookup in a QJsonObject is case-sensitive, so the keys are walked and the first
    // match is taken. A missing key gives an empty string, which is also what a reader returns for
    // a missing field.
    for (auto it = ape.begin(); it != ape.end(); ++it) {
        if (it.key().compare(key, Qt::CaseInsensitive) == 0)
            return it.value().toString().replace(QChar(0), QLatin1Char('/'));
    }
    return {};
}

// The year a tag gives: "Year", else the first four characters of "Date".
QString ApeYear(const QJsonObject& ape) {
    // With no "Year", a date such as "2004-05-01" gives "2004". A present "Year" is used whole,
    // without being cut to four characters.
    const QString year = ApeItem(ape, QStringLiteral("Year"));
    return year.isEmpty() ? ApeItem(ape, QStringLiteral("Date")).left(4) : year;
}

// toInt gives 0 for a JSON boolean, so without the first branch a mono WavPack file would seem to
// have no channels.
int Channels(const QJsonValue& v) {
    return v.isBool() ? (v.toBool() ? 1 : 0)
                      : v.toInt(); // mutagen's WavPack reader gives mono as true
}

// "Stereo" and "Joint Stereo" both count as two. Any other text would as well, so a new mode name
// needs a look here.
int ChannelsOf(const TAPETagFamily& t) {
    const QString mode = t.ChannelMode();
    return mode == QLatin1String("Mono") ? 1 : mode == QLatin1String("Unknown") ? 0 : 2;
}

// The file after the save without its tags equals the original without its tags.
QByteArray WithoutTags(const QString& path) {
    // The ID3v1 tag is the last 128 bytes of a file, so it must go first; the APE footer is looked
    // for at the new end. A tag at the front of the file is not removed and counts as part of the
    // audio.
    QByteArray data = ReadFileBytes(path);
    if (data.size() >= 128 && data.right(128).startsWith("TAG"))
        data.chop(128);
    if (data.size() >= 32 && data.right(32).startsWith("APETAGEX")) {
        const QByteArray f = data.right(32);
        // The size is little-endian in bytes 12 to 15 and covers the items and the footer, but not
        // a header. The top bit of the flags, in byte 23, says that a header of 32 bytes comes
        // before the items. A size of 100 with a header therefore removes 132 bytes.
        const qint64 size = qint64(uint8_t(f[12])) | qint64(uint8_t(f[13])) << 8 |
                            qint64(uint8_t(f[14])) << 16 | qint64(uint8_t(f[15])) << 24;
        const bool header = uint8_t(f[23]) & 0x80;
        data.chop(size + (header ? 32 : 0));
    }
    return data;
}

} // namespace

TEST(ApeFamily, AgreesWithMutagenAndFfprobeOnEveryFixture) {
    // Counts the files that mutagen could describe. The check at the end keeps the test from
    // passing on missing fixtures or empty views.
    int compared = 0;
    for (const QString& format : kFormats) {
        for (const QString& name : FixtureNames(format)) {
            SCOPED_TRACE((format + QLatin1Char('/') + name).toStdString());
            const QJsonObject view = FixtureView(format, name);
            auto t = Member(format);
            t->SetFilename(FixturePath(format, name));
            const QJsonObject info = view.value(QLatin1String("info")).toObject();
            // mutagen and ffprobe give a DSD stream's rate in bytes of eight 1-bit samples; the
            // format's own unpacker, like us, the rate of the bits.
            const int rateFactor =
                info.value(QLatin1String("bits_per_sample")).toInt() == 1 ? 8 : 1;
            // An empty object means mutagen could not read the stream, and the header is then left
            // to the ffprobe part below.
            if (!info.isEmpty()) {
                ++compared;
                EXPECT_TRUE(t->Valid());
                // A DSD stream of 2822400 bits a second stands as 352800 in the view and is
                // multiplied by 8. For other files the factor is 1.
                EXPECT_EQ(t->Frequency(),
                          info.value(QLatin1String("sample_rate")).toInt() * rateFactor);
                EXPECT_EQ(ChannelsOf(*t), Channels(info.value(QLatin1String("channels"))));
                // mutagen takes compression level 4 where the format stores 4000, so it gets the
                // frame size of version 3.80 "extra high" files wrong.
                if (name != QLatin1String("v380_extrahigh.ape")) {
                    EXPECT_NEAR(t->DurationInSeconds(),
                                info.value(QLatin1String("length")).toDouble(), 1.0);
                }
            }
            const QJsonObject probe = view.value(QLatin1String("ffprobe")).toObject();
            // ffprobe reads WavPack 3 as plain WAV and has no sample rate for ADIF.
            if (!probe.isEmpty() && probe.value(QLatin1String("sample_rate")).toInt() > 0 &&
                probe.value(QLatin1String("codec")).toString() != QLatin1String("pcm_s16le")) {
                EXPECT_EQ(t->Frequency(),
                          probe.value(QLatin1String("sample_rate")).toInt() * rateFactor);
                EXPECT_EQ(ChannelsOf(*t), probe.value(QLatin1String("channels")).toInt());
                const double seconds = probe.value(QLatin1String("duration")).toDouble();
                if (seconds > 0) { // none for Musepack 8
                    EXPECT_NEAR(t->DurationInSeconds(), seconds, 1.0);
                }
            }
            const QJsonObject ape = view.value(QLatin1String("ape")).toObject();
            const QJsonObject v1 = view.value(QLatin1String("id3v1")).toObject();
            // A view can hold an error in place of the items. Such a file goes on to the ID3v1
            // branch, which also wants our reader to have found no APE tag.
            if (!ape.isEmpty() && !ape.contains(QLatin1String("error"))) {
                EXPECT_EQ(t->Year(), ApeYear(ape));
                for (int i = 0; i < TAPETagFamily::kItemCount; ++i) {
                    // Index 3, the track, is compared as a number below. Index 4, the year, was
                    // compared above, because it may come from "Date" and not from its own key.
                    if (i != 3 && i != 4) {
                        EXPECT_EQ(FieldOf(*t, i),
                                  ApeItem(ape, QLatin1String(TAPETagFamily::kItemKeys[size_t(i)])))
                            << i;
                    }
                }
                // The part before the slash is taken, so "5/12" gives 5. Text that is not a number
                // gives 0, on both sides.
                EXPECT_EQ(
                    t->Track(),
                    ApeItem(ape, QStringLiteral("Track")).section(QLatin1Char('/'), 0, 0).toInt());
                EXPECT_EQ(t->Version(), view.value(QLatin1String("ape_footer"))
                                            .toObject()
                                            .value(QLatin1String("version"))
                                            .toInt());
            } else if (!v1.isEmpty() && t->Version() == 0) { // mutagen reads no APEv1 tags
                EXPECT_EQ(t->Title(), v1.value(QLatin1String("TIT2")).toString());
                EXPECT_EQ(t->Artist(), v1.value(QLatin1String("TPE1")).toString());
                EXPECT_EQ(t->Album(), v1.value(QLatin1String("TALB")).toString());
                EXPECT_EQ(t->Year(), v1.value(QLatin1String("TDRC")).toString());
                EXPECT_EQ(t->Comment(), v1.value(QLatin1String("COMM")).toString());
                EXPECT_EQ(t->Track(), v1.value(QLatin1String("TRCK")).toString().toInt());
                // In an ID3v1 tag the genre is a number, so it is compared by GenreID and not as
                // text.
                EXPECT_EQ(t->GenreID(), v1.value(QLatin1String("TCON")).toString().toInt());
                EXPECT_EQ(t->id3v1(), 128);
            }
        }
    }
    // A lower bound and not an exact count, so fixtures can be added without changing it.
    EXPECT_GE(compared, 18);
}

TEST(ApeFamily, TagsAndTheirPrecedence) {
    TAPE ape;
    ape.SetFilename(FixturePath(QStringLiteral("ape"), QStringLiteral("v399_normal.ape")));
    EXPECT_EQ(ape.id3v1(), 128); // the APE tag wins over the ID3v1 tag beside it
    EXPECT_EQ(ape.Title(), QStringLiteral(u"Süße Straße"));
    EXPECT_EQ(ape.Track(), 5);
    EXPECT_EQ(ape.Genre(), QStringLiteral("rOcK"));
    // The genre text keeps its odd spelling, yet its number is found, so the lookup ignores case.
    EXPECT_EQ(ape.GenreID(), 17);
    EXPECT_EQ(ape.Version(), 2000);
    EXPECT_TRUE(ape.ValidTag());
    // Items without a getter of their own are kept here, with their flags, so that a save can
    // write them back.
    ASSERT_EQ(ape.OtherItems().size(), 2);
    for (const TAPETagFamily::TItem& item : ape.OtherItems()) {
        EXPECT_TRUE(item.Key == "Cover Art (Front)" || item.Key == "REPLAYGAIN_TRACK_GAIN")
            << item.Key.toStdString();
        EXPECT_EQ(item.Flags, item.Key.startsWith("Cover") ? 2u : 0u); // binary, text
    }

    // An APEv1 tag: 8-bit texts in the code page, with terminating zeros, keys in any case.
    TAPE v1(TCodePage(QStringLiteral("Windows-1252")));
    v1.SetFilename(FixturePath(QStringLiteral("ape"), QStringLiteral("v397_extrahigh.ape")));
    EXPECT_EQ(v1.Version(), 1000);
    EXPECT_EQ(v1.Title(), QStringLiteral(u"Café"));
    EXPECT_EQ(v1.Artist(), QStringLiteral(u"Ærø"));
    EXPECT_EQ(v1.Track(), 3);
    EXPECT_EQ(v1.GenreID(), 8);

    // Only an ID3v1 tag: its genre number also gives the genre text.
    TAPE id3(TCodePage(QStringLiteral("Windows-1252")));
    id3.SetFilename(FixturePath(QStringLiteral("ape"), QStringLiteral("v393_high.ape")));
    EXPECT_EQ(id3.Version(), 0);
    EXPECT_EQ(id3.Title(), QStringLiteral("V1 Title"));
    EXPECT_EQ(id3.Track(), 7);
    EXPECT_EQ(id3.GenreID(), 8);
    EXPECT_EQ(id3.Genre(), QStringLiteral("Jazz"));

    TMPCTag mpc;
    mpc.SetFilename(FixturePath(QStringLiteral("mpc"), QStringLiteral("sv7.mpc")));
    // A bad track number does not spoil the rest of the tag: the title beside it is still read.
    EXPECT_EQ(mpc.Track(), 0); // "x/2" is no number
    EXPECT_EQ(mpc.Title(), QStringLiteral("Seven"));
}

TEST(ApeFamily, MonkeysAudioHeaders) {
    struct Case {
        const char* name;
        const char* version;
        const char* compression;
        int bits;
        const char* mode;
        uint32_t blocksPerFrame;
        uint64_t samples;
    };
    // The sample counts are written as the whole frames times the blocks in a frame, plus the
    // blocks of the last frame. For v399_normal.ape that is one full frame of 294912 and a last
    // one of 30000, together 324912. The "insane" level has no name in the reader and comes out as
    // "Unknown".
    const Case cases[] = {
        {"v399_normal.ape", "3.99", "Normal", 16, "Stereo", 294912, 294912 + 30000},
        {"v399_insane.ape", "3.99", "Unknown", 24, "Mono", 294912, 14400},
        {"v397_extrahigh.ape", "3.97", "Extra High", 16, "Stereo", 294912, 294912 + 50000},
        {"v393_high.ape", "3.93", "High", 8, "Mono", 73728, 2 * 73728 + 1000},
        {"v380_extrahigh.ape", "3.80", "Extra High", 16, "Stereo", 73728, 3 * 73728 + 2000},
        {"v380_fast.ape", "3.80", "Fast", 24, "Stereo", 9216, 4 * 9216 + 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TAPE ape;
        ape.SetFilename(FixturePath(QStringLiteral("ape"), QLatin1String(c.name)));
        ASSERT_TRUE(ape.Valid());
        EXPECT_EQ(ape.APEVersion(), QLatin1String(c.version));
        EXPECT_EQ(ape.Compression(), QLatin1String(c.compression));
        EXPECT_EQ(ape.Bits(), c.bits);
        EXPECT_EQ(ape.ChannelMode(), QLatin1String(c.mode));
        EXPECT_EQ(ape.BlocksPerFrame(), c.blocksPerFrame);
        EXPECT_EQ(ape.Samples(), c.samples);
        // The duration is worked out from the samples and the rate, so it must match exactly and
        // not just within a second.
        EXPECT_DOUBLE_EQ(ape.DurationInSeconds(), double(c.samples) / ape.Frequency());
    }
    TAPE prefixed;
    prefixed.SetFilename(FixturePath(QStringLiteral("ape"), QStringLiteral("v380_fast.ape")));
    // This file has an ID3v2 tag in front of the audio. A value above 10 means that more than the
    // bare tag header was measured, and the loop has shown that the stream header behind it is
    // still found.
    EXPECT_GT(prefixed.id3v2(), 10);
}

TEST(ApeFamily, MusepackHeaders) {
    struct Case {
        const char* name;
        double version;
        int rate;
        const char* mode;
        uint32_t frames;
    };
    // The version is a double because the 7.1 stream has to be told apart from 7. The comparison
    // with 5, 7 and 8 is exact, as those values have no rounding.
    const Case cases[] = {
        {"sv5.mpc", 5, 44100, "Stereo", 25},        {"sv7.mpc", 7, 44100, "Joint Stereo", 40},
        {"sv71_48k.mpc", 7.1, 48000, "Stereo", 30}, {"sv8.mpc", 8, 44100, "Joint Stereo", 12},
        {"sv8_mono.mpc", 8, 32000, "Mono", 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMPCTag mpc;
        mpc.SetFilename(FixturePath(QStringLiteral("mpc"), QLatin1String(c.name)));
        ASSERT_TRUE(mpc.Valid());
        EXPECT_DOUBLE_EQ(mpc.StreamVersion(), c.version);
        EXPECT_EQ(mpc.Frequency(), c.rate);
        EXPECT_EQ(mpc.ChannelMode(), QLatin1String(c.mode));
        EXPECT_EQ(mpc.Frames(), c.frames);
        EXPECT_GT(mpc.Bitrate(), 0);
    }
    TMPCTag sv5;
    sv5.SetFilename(FixturePath(QStringLiteral("mpc"), QStringLiteral("sv5.mpc")));
    EXPECT_EQ(sv5.Bitrate(), 160); // from the header word of versions 4 and 5
    TMPCTag sv7;
    sv7.SetFilename(FixturePath(QStringLiteral("mpc"), QStringLiteral("sv7.mpc")));
    // Without a stored bitrate it is the file's bits divided by its length in milliseconds, which
    // gives kbit/s. Here 40 frames of 1152 samples are 46080 samples, and at 44.1 samples a
    // millisecond they last about 1045 ms. The whole file counts, tags included.
    EXPECT_EQ(
        sv7.Bitrate(),
        qRound(QFileInfo(FixturePath(QStringLiteral("mpc"), QStringLiteral("sv7.mpc"))).size() * 8 *
               44.1 / 40 / 1152));
}

TEST(ApeFamily, AacHeaders) {
    TAAC adts;
    adts.SetFilename(FixturePath(QStringLiteral("aac"), QStringLiteral("adts.aac")));
    EXPECT_TRUE(adts.Valid());
    EXPECT_EQ(adts.HeaderType(), TAAC::THeaderType::ADTS);
    EXPECT_EQ(adts.AACVersion(), QStringLiteral("MPEG-4 AAC LC"));
    EXPECT_TRUE(adts.VariableBitrate());
    EXPECT_GT(adts.Frames(), 10);
    // The bitrate of an ADTS stream is an average over its frames, so a small margin is allowed.
    // The ADIF value below is checked exactly.
    EXPECT_NEAR(adts.Bitrate(), 58, 3);
    EXPECT_FALSE(adts.ValidTag());

    TAAC adif;
    adif.SetFilename(FixturePath(QStringLiteral("aac"), QStringLiteral("adif.aac")));
    EXPECT_EQ(adif.HeaderType(), TAAC::THeaderType::ADIF);
    EXPECT_EQ(adif.AACVersion(), QStringLiteral("MPEG-4 AAC LC"));
    EXPECT_FALSE(adif.VariableBitrate());
    EXPECT_EQ(adif.Bitrate(), 64);
    EXPECT_EQ(adif.Channels(), 2); // one channel pair element
    EXPECT_EQ(adif.Frequency(), 44100);

    // A tag is read with or without an ID3v1 tag beside it.
    TAAC apeOnly;
    apeOnly.SetFilename(FixturePath(QStringLiteral("aac"), QStringLiteral("adts_mono.aac")));
    EXPECT_TRUE(apeOnly.ValidTag());
    EXPECT_EQ(apeOnly.Title(), QStringLiteral("Only APE"));
    EXPECT_EQ(apeOnly.ChannelMode(), QStringLiteral("Mono"));

    TAAC garbage;
    const QString path = NewTempDir() + QStringLiteral("/noise.aac");
    // Bytes without any known header. The version and the profile each come out as "Unknown",
    // which is why the word stands there twice, and the duration is 0.
    WriteFileBytes(path, QByteArray(500, 'n'));
    garbage.SetFilename(path);
    EXPECT_TRUE(garbage.Valid()); // a readable file is valid, whatever its header
    EXPECT_EQ(garbage.AACVersion(), QStringLiteral("Unknown Unknown"));
    EXPECT_EQ(garbage.DurationInSeconds(), 0);
}

TEST(ApeFamily, AacCatalogueTakesAnId3v2TagInFront) {
    // mutagen's AAC reader takes the same ID3v2 tag.
    TMediaReaders readers;
    // ReadMediaData is the path the catalogue takes, and here the ID3v2 title wins. The readers
    // above were asked directly and know nothing of that choice, so it needs its own test.
    TShellObjectData d;
    ReadMediaData(readers, FixturePath(QStringLiteral("aac"), QStringLiteral("adts_id3v2.aac")), 0,
                  d);
    ASSERT_TRUE(d.Valid);
    EXPECT_EQ(d.Title, QStringLiteral("ID3 title"));
    EXPECT_EQ(d.Freq, 44100);
    TShellObjectData ape;
    ReadMediaData(readers, FixturePath(QStringLiteral("aac"), QStringLiteral("adts_ape_id3v1.aac")),
                  0, ape);
    EXPECT_EQ(ape.Title, QStringLiteral(u"Süße Straße")); // no ID3v2: the APE tag as before
}

TEST(ApeFamily, WavPackHeaders) {
    struct Case {
        const char* name;
        int version;
        int channels;
        const char* mode;
        const char* encoder; // prefix
    };
    // Encoder texts are compared by their beginning, since more detail may follow. The version 3
    // file is in the table because it has an older header that must still give the same kinds of
    // values.
    const Case cases[] = {
        {"lossless.wv", 4, 2, "Stereo", "WavPack 4 lossless"},
        {"lossless_high.wv", 4, 2, "Stereo", "WavPack 4 lossless"},
        {"hybrid.wv", 4, 2, "Stereo", "WavPack 4 hybrid lossy"},
        {"mono.wv", 4, 1, "Mono", "WavPack 4 lossless"},
        {"v3_lossless.wv", 3, 2, "Stereo", "WavPack 3 lossless (high mode)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TWavPack wv;
        wv.SetFilename(FixturePath(QStringLiteral("wavpack"), QLatin1String(c.name)));
        ASSERT_TRUE(wv.Valid());
        EXPECT_EQ(wv.WavPackVersion(), c.version);
        EXPECT_EQ(wv.Channels(), c.channels);
        EXPECT_EQ(wv.ChannelMode(), QLatin1String(c.mode));
        EXPECT_TRUE(wv.Encoder().startsWith(QLatin1String(c.encoder)))
            << wv.Encoder().toStdString();
        EXPECT_EQ(wv.Bits(), 16);
        EXPECT_GT(wv.Bitrate(), 0);
        // The size the sound would have as a WAV file: two bytes for each 16-bit sample of each
        // channel, plus a header of 44 bytes. For 1000 stereo samples that is 4044. Ratio is the
        // real file size as a percentage of it.
        const double pcm = double(wv.Samples()) * wv.Channels() * 2 + 44;
        EXPECT_NEAR(wv.Ratio(), wv.FileLength() / pcm * 100, 1e-9);
    }
    TWavPack none;
    const QString path = NewTempDir() + QStringLiteral("/noise.wv");
    // In contrast to AAC, a WavPack file without a known header is not valid. The rate still reads
    // 44100, so callers must ask Valid before they trust it.
    WriteFileBytes(path, QByteArray(300, 'n'));
    none.SetFilename(path);
    EXPECT_FALSE(none.Valid());
    EXPECT_EQ(none.Frequency(), 44100);
    EXPECT_EQ(none.ChannelMode(), QStringLiteral("Unknown"));
}

TEST(ApeFamily, WavPackOfUnknownLengthAndDsd) {
    // A stream written through a pipe: the first block says "unknown", the last one tells.
    TWavPack piped;
    const QString unknown =
        FixturePath(QStringLiteral("wavpack"), QStringLiteral("unknown_length.wv"));
    piped.SetFilename(unknown);
    ASSERT_TRUE(piped.Valid());
    // At 44100 Hz these 66150 samples are the 1.5 seconds expected below.
    EXPECT_EQ(piped.Samples(), 66150u);
    EXPECT_DOUBLE_EQ(piped.DurationInSeconds(), 1.5);
    EXPECT_EQ(piped.Artist(), QStringLiteral("One/Two")); // a list of two values
    EXPECT_EQ(piped.Genre(), QStringLiteral("Rock/Pop"));
    EXPECT_EQ(piped.Year(), QStringLiteral("2004")); // from "Date"

    // Cut inside its second block: the first block is the last whole one.
    const QString cut = NewTempDir() + QStringLiteral("/cut.wv");
    // After the cut no whole last block is left to give the end, so the length falls back to what
    // the first block holds: 0.25 seconds, or 11025 samples at 44100 Hz. The result is too short
    // but still usable.
    WriteFileBytes(cut, ReadFileBytes(unknown).left(10000));
    TWavPack truncated;
    truncated.SetFilename(cut);
    EXPECT_EQ(truncated.Samples(), truncated.BSamples());
    EXPECT_DOUBLE_EQ(truncated.DurationInSeconds(), 0.25);

    TWavPack dsd;
    dsd.SetFilename(FixturePath(QStringLiteral("wavpack"), QStringLiteral("dsd64.wv")));
    ASSERT_TRUE(dsd.Valid());
    // The rate counts single bits, 64 times 44100. The length of 0.1 seconds comes out right only
    // if the samples are counted in bits too.
    EXPECT_EQ(dsd.Frequency(), 2822400);
    EXPECT_EQ(dsd.Bits(), 1);
    EXPECT_DOUBLE_EQ(dsd.DurationInSeconds(), 0.1);
    EXPECT_TRUE(dsd.Encoder().startsWith(QLatin1String("WavPack 4 DSD lossless")))
        << dsd.Encoder().toStdString();
}

TEST(ApeFamily, SettersTrimAndBound) {
    TWavPack wv;
    // Counts the change notices. Three setters are called and three notices are expected, so
    // trimming or replacing a value must not send a second one.
    int changes = 0;
    wv.onChange = [&](TTagComponent*) { ++changes; };
    wv.SetTitle(QStringLiteral(" \t Title \r\n"));
    // Genre 148 is out of range and becomes 12, the same value a reader gives when it finds no
    // tag.
    wv.SetGenreID(148);
    wv.SetTrack(9);
    EXPECT_EQ(wv.Title(), QStringLiteral("Title"));
    EXPECT_EQ(wv.GenreID(), 12);
    EXPECT_EQ(wv.Track(), 9);
    EXPECT_EQ(changes, 3);
    wv.ClearTag();
    EXPECT_EQ(wv.Title(), QString());
    EXPECT_EQ(wv.Track(), 0);
}

TEST(ApeFamily, SaveWritesAnApeTagAndKeepsOtherItems) {
    if (!HaveMutagen())
        GTEST_SKIP() << "mutagen missing";
    // The set covers files with a tag to replace and one where the tag has to be added at the end.
    const std::pair<QString, QString> files[] = {
        {QStringLiteral("ape"), QStringLiteral("v399_normal.ape")},
        {QStringLiteral("mpc"), QStringLiteral("sv8.mpc")},
        {QStringLiteral("wavpack"), QStringLiteral("lossless.wv")},
        {QStringLiteral("wavpack"), QStringLiteral("mono.wv")},
        {QStringLiteral("ape"), QStringLiteral("v380_fast.ape")}, // no tag, leading ID3v2
    };
    for (const auto& [format, name] : files) {
        SCOPED_TRACE(name.toStdString());
        const QString path = CopyFixture(format, name);
        // Taken before the save, so that the audio bytes can be compared afterwards whatever the
        // length of the new tag.
        const QByteArray audio = WithoutTags(path);
        // Stays empty without ffmpeg, and the decoding check below is then skipped while the byte
        // comparison still runs.
        const QString decoded = HaveFfmpeg() ? DecodedMd5(path) : QString();
        const QJsonObject before = FixtureView(format, name).value(QLatin1String("ape")).toObject();
        auto t = Member(format);
        t->SetFilename(path);
        t->SetTitle(QStringLiteral(u"Новое"));
        // An empty text removes the item from the tag and does not write it with an empty value,
        // as the check for "Artist" below shows.
        t->SetArtist(QString());
        t->SetComposer(QStringLiteral("Someone"));
        ASSERT_TRUE(t->SaveTag()) << t->Error().toStdString();

        const QJsonObject view = ViewNow(path);
        const QJsonObject ape = view.value(QLatin1String("ape")).toObject();
        EXPECT_EQ(ApeItem(ape, QStringLiteral("Title")), QStringLiteral(u"Новое"));
        EXPECT_FALSE(ape.contains(QLatin1String("Artist")));
        EXPECT_EQ(ApeItem(ape, QStringLiteral("Composer")), QStringLiteral("Someone"));
        for (const QString& kept : {QStringLiteral("REPLAYGAIN_TRACK_GAIN"),
                                    QStringLiteral("Cover Art (Front)"), QStringLiteral("Track")}) {
            // A key missing from a file gives an undefined value before and after, and two of
            // those are equal. The same check therefore also proves that a save adds none of these
            // items.
            EXPECT_EQ(ape.value(kept), before.value(kept)) << kept.toStdString();
        }
        const QJsonObject footer = view.value(QLatin1String("ape_footer")).toObject();
        // Whatever was there before, the tag is written as version 2000, with a footer and no
        // header, and an ID3v1 tag is not kept.
        EXPECT_EQ(footer.value(QLatin1String("version")).toInt(), 2000);
        EXPECT_FALSE(footer.value(QLatin1String("header")).toBool());
        EXPECT_FALSE(view.contains(QLatin1String("id3v1")));
        EXPECT_EQ(WithoutTags(path), audio);
        if (!decoded.isEmpty()) {
            EXPECT_EQ(DecodedMd5(path), decoded);
        }
        // The copy lies alone in its folder. Hidden files are listed too, so a temporary file left
        // behind by the save would be counted.
        EXPECT_EQ(QDir(QFileInfo(path).path()).entryList(QDir::Files | QDir::Hidden).size(), 1);

        // A new reader has nothing in memory, so its values can come from the saved file alone.
        auto again = Member(format);
        again->SetFilename(path);
        EXPECT_EQ(again->Title(), QStringLiteral(u"Новое"));
        EXPECT_EQ(again->Track(), t->Track());
    }
}

TEST(ApeFamily, SaveConvertsAnOldTagAndDropsTheId3v1Tag) {
    if (!HaveMutagen())
        GTEST_SKIP() << "mutagen missing";
    const QString path = CopyFixture(QStringLiteral("wavpack"), QStringLiteral("apev1_id3v1.wv"));
    // The old tag holds 8-bit text, so the reader needs the right code page. With a wrong one the
    // save would turn misread letters into lasting UTF-8.
    TWavPack wv(TCodePage(QStringLiteral("Windows-1252")));
    wv.SetFilename(path);
    EXPECT_EQ(wv.Title(), QStringLiteral(u"Olé"));
    wv.SetTrack(4);
    ASSERT_TRUE(wv.SaveTag());
    const QJsonObject view = ViewNow(path);
    const QJsonObject ape = view.value(QLatin1String("ape")).toObject();
    EXPECT_EQ(ape.value(QLatin1String("Title")).toString(), QStringLiteral(u"Olé"));
    // No getter or setter touches this item. It has to be converted all the same, because the new
    // tag declares its texts as UTF-8.
    EXPECT_EQ(ape.value(QLatin1String("Mood")).toString(),
              QStringLiteral(u"Süß")); // 8-bit text now UTF-8
    EXPECT_EQ(ape.value(QLatin1String("Track")).toString(), QStringLiteral("4"));
    EXPECT_FALSE(view.contains(QLatin1String("id3v1")));
}

TEST(ApeFamily, AacSaveWritesId3v1AndAnExistingApeTag) {
    if (!HaveMutagen())
        GTEST_SKIP() << "mutagen missing";
    // The four files cover the cases of no tag, ID3v1 alone, both tags, and an APE tag alone.
    for (const char* name : {"adts.aac", "adts_id3v1.aac", "adts_ape_id3v1.aac", "adts_mono.aac"}) {
        SCOPED_TRACE(name);
        const QString path = CopyFixture(QStringLiteral("aac"), QLatin1String(name));
        const QByteArray audio = WithoutTags(path);
        // Looked up in the recorded view of the fixture, so the answer does not depend on the
        // reader being tested.
        const bool hadApe =
            FixtureView(QStringLiteral("aac"), QLatin1String(name)).contains(QLatin1String("ape"));
        TAAC aac;
        aac.SetFilename(path);
        aac.SetTitle(QStringLiteral("Saved"));
        aac.SetTrack(9);
        aac.SetGenreID(17);
        ASSERT_TRUE(aac.SaveTag()) << aac.Error().toStdString();
        const QJsonObject view = ViewNow(path);
        const QJsonObject v1 = view.value(QLatin1String("id3v1")).toObject();
        EXPECT_EQ(v1.value(QLatin1String("TIT2")).toString(), QStringLiteral("Saved"));
        EXPECT_EQ(v1.value(QLatin1String("TRCK")).toString(), QStringLiteral("9"));
        EXPECT_EQ(v1.value(QLatin1String("TCON")).toString(), QStringLiteral("17"));
        // An AAC file gets an ID3v1 tag in each case, but an APE tag is updated where there was
        // one and not added where there was none.
        EXPECT_EQ(view.contains(QLatin1String("ape")), hadApe);
        if (hadApe) {
            EXPECT_EQ(ApeItem(view.value(QLatin1String("ape")).toObject(), QStringLiteral("Title")),
                      QStringLiteral("Saved"));
        }
        EXPECT_EQ(WithoutTags(path), audio);
        TAAC again;
        again.SetFilename(path);
        // With both tags present the APE tag is the one read, so an old title left in it would
        // show up here.
        EXPECT_EQ(again.Title(), QStringLiteral("Saved"));
        EXPECT_EQ(again.Track(), 9);
    }
}

TEST(ApeFamily, DamagedTagsAreReadSafelyAndNotCutOnSaving) {
    const QByteArray audio =
        ReadFileBytes(FixturePath(QStringLiteral("wavpack"), QStringLiteral("hybrid.wv")));
    // Copies the number as it lies in memory, which is the little-endian order the tag needs on a
    // little-endian machine.
    auto le32 = [](uint32_t v) { return QByteArray(reinterpret_cast<const char*>(&v), 4); };
    // The length is passed apart from the value, so a case can state a length that is not true. An
    // item is its length, its flags, the key with a zero byte, and the value.
    auto item = [&](const QByteArray& key, const QByteArray& value, uint32_t length) {
        return le32(length) + le32(0) + key + '\0' + value;
    };
    // Makes the 32 bytes of a footer: 8 for the marker, four numbers of 4 bytes and 8 reserved
    // bytes. The size should cover the items and these 32 bytes; the cases below pass other values
    // on purpose.
    auto footer = [&](uint32_t size, uint32_t count) {
        return QByteArray("APETAGEX") + le32(2000) + le32(size) + le32(count) + le32(0) +
               QByteArray(8, '\0');
    };
    // A sound pair of items, 15 and 16 bytes long. With its footer the right size is 63.
    const QByteArray two = item("Title", "T", 1) + item("Artist", "A", 1);
    struct Case {
        const char* name;
        QByteArray tail;
        const char* title;
        bool saves;
    };
    // The cases fall into two groups. Where the size is right but the count, a length or a key is
    // not, the reader keeps the items before the damage and a save can replace the tag. Where the
    // size itself is impossible, beyond the file or below the 32 bytes of a footer, the start of
    // the tag is unknown, so no title is read and the save is refused. In the second case four A's
    // make the items three bytes longer, hence 35 in place of 32.
    const Case cases[] = {
        {"count_too_large", two + footer(two.size() + 32, 1000), "T", true},
        {"value_past_the_tag",
         item("Title", "T", 1) + item("Artist", "AAAA", 0x7FFFFFF0) + footer(two.size() + 35, 2),
         "T", true},
        {"size_past_the_file", two + footer(0x7FFFFFFF, 2), "", false},
        {"size_below_footer", two + footer(8, 2), "", false},
        {"key_without_end", le32(1) + le32(0) + "Titlexxxxx" + footer(50, 1), "", true},
    };
    const QString dir = NewTempDir();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir + QLatin1Char('/') + QLatin1String(c.name) + QStringLiteral(".wv");
        WriteFileBytes(path, audio + c.tail);
        TWavPack wv;
        wv.SetFilename(path);
        EXPECT_TRUE(wv.Valid());
        EXPECT_EQ(wv.Title(), QLatin1String(c.title));
        wv.SetTitle(QStringLiteral("New"));
        EXPECT_EQ(wv.SaveTag(), c.saves) << wv.Error().toStdString();
        if (c.saves) {
            TWavPack again;
            again.SetFilename(path);
            EXPECT_EQ(again.Title(), QStringLiteral("New"));
            // The new tag must start no earlier than the old one did, so all of the audio in front
            // of it is still there.
            EXPECT_TRUE(ReadFileBytes(path).startsWith(audio));
        } else {
            EXPECT_TRUE(wv.Error().startsWith(QLatin1String("Saving to file ")));
            // A refused save leaves the file as it was, damaged tag included.
            EXPECT_EQ(ReadFileBytes(path), audio + c.tail);
        }
    }
}

TEST(ApeFamily, FailedSavesReportThroughErrorAndOnError) {
    // A folder in place of the file cannot be opened for writing, whoever runs the test.
    for (const QString& format : kFormats) {
        SCOPED_TRACE(format.toStdString());
        const QString path = NewTempDir() + QStringLiteral("/folder.") + format;
        ASSERT_TRUE(QDir().mkpath(path));
        auto t = Member(format);
        int errors = 0;
        // Error holds the text of a failure, while onError is the notice sent for it. They are
        // checked apart because a failure can fill the first without calling the second.
        t->onError = [&](TTagComponent*, const QString&) { ++errors; };
        t->SetFilename(path);
        EXPECT_FALSE(t->SaveTag());
        EXPECT_FALSE(t->Error().isEmpty());
        // Musepack has no writability test of its own: its failure comes from writing.
        EXPECT_EQ(errors, format == QLatin1String("mpc") ? 0 : 1);
        if (format == QLatin1String("mpc")) {
            EXPECT_TRUE(t->Error().startsWith(QLatin1String("Saving to file ")));
        }
    }
    if (::geteuid() == 0)
        return; // root writes read-only files
    for (const QString& format : kFormats) {
        SCOPED_TRACE(format.toStdString());
        const QString name = FixtureNames(format).first();
        const QString path = CopyFixture(format, name);
        const QByteArray original = ReadFileBytes(path);
        // The copy can still be read, so the tag loads as usual and the failure comes at the save.
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0444), 0);
        auto t = Member(format);
        int errors = 0;
        t->onError = [&](TTagComponent*, const QString&) { ++errors; };
        t->SetFilename(path);
        t->SetTitle(QStringLiteral("x"));
        EXPECT_FALSE(t->SaveTag());
        EXPECT_FALSE(t->Error().isEmpty());
        // Musepack has no writability test of its own: its failure comes from writing.
        EXPECT_EQ(errors, format == QLatin1String("mpc") ? 0 : 1);
        if (format == QLatin1String("mpc")) {
            EXPECT_TRUE(t->Error().startsWith(QLatin1String("Saving to file ")));
        }
        EXPECT_EQ(ReadFileBytes(path), original);
    }
}

TEST(ApeFamily, MissingFilesAndOtherFormatsReadAsNotValid) {
    const QString missing = NewTempDir() + QStringLiteral("/absent");
    const QString ogg = TestDataPath(QStringLiteral("readers/ogg/stereo.ogg"));
    for (const QString& format :
         {QStringLiteral("ape"), QStringLiteral("mpc"), QStringLiteral("wavpack")}) {
        SCOPED_TRACE(format.toStdString());
        auto t = Member(format);
        for (const QString& path : {missing, ogg}) {
            // The same reader first loads a good file, so values left over from it would be seen
            // after the second SetFilename. A fresh reader would pass even if nothing were reset.
            t->SetFilename(FixturePath(format, FixtureNames(format).first()));
            ASSERT_TRUE(t->Valid());
            t->SetFilename(path);
            EXPECT_FALSE(t->Valid());
            EXPECT_EQ(t->Title(), QString());
            EXPECT_EQ(t->Track(), 0);
            // The genre goes back to 12 and not to 0, because 0 is itself a genre number.
            EXPECT_EQ(t->GenreID(), 12);
            EXPECT_EQ(t->DurationInSeconds(), 0);
            EXPECT_EQ(t->Duration(), QStringLiteral("00:00:00"));
        }
    }
    // AAC is kept out of the loop because it takes any readable file as valid, so the Ogg file
    // would not fail there. A missing file does.
    TAAC aac;
    aac.SetFilename(missing);
    EXPECT_FALSE(aac.Valid());
}
