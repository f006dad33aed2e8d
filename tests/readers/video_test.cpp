// TAVIInfo, TMPEGInfo and TWAVfile against ffprobe's and mutagen's reading of the fixtures.

#include "readers/avi.h"
#include "readers/mediadata.h"
#include "readers/mpeg.h"
#include "readers/riffinfo.h"
#include "readers/wav.h"

#include "readers/bytes.h"

#include "formatview.h"
#include "probeview.h"
#include "testenv.h"

#include <QFile>
#include <cmath>
#include <gtest/gtest.h>

namespace {

const QString kAvi = QStringLiteral("avi");
const QString kMpeg = QStringLiteral("mpeg");
const QString kWav = QStringLiteral("wav");

// A missing key, or a value that is not a whole number, reads as 0. The tests rely on this: a file
// without an audio stream gives an empty object, so the reader must then report 0 for sample rate,
// channels and bitrate.
int Int(const QJsonObject& o, const char* key) {
    return o.value(QLatin1String(key)).toInt();
}

double Number(const QJsonObject& o, const char* key) {
    return o.value(QLatin1String(key)).toDouble();
}

// The readers are opened by path, so bytes built or altered in memory have to go through a real
// file first. The returned path is what Open gets.
QString Scratch(const QString& name, const QByteArray& data) {
    const QString path = NewTempDir() + QLatin1Char('/') + name;
    WriteFileBytes(path, data);
    return path;
}

} // namespace

TEST(AVIInfo, AgreesWithFfprobeOnEveryFixture) {
    // One row per fixture. A codec without a name is shown as "Unknown" and its four bytes read as
    // a little-endian number: "FMP4" is 0x34504D46, which is 877677894.
    const struct {
        const char* name;
        const char* codec;
        const char* audio;
    } expected[] = {
        {"divx_mp3.avi", "DivX", "MP3"},
        {"fmp4_noaudio.avi", "Unknown877677894", "No audio"}, // "FMP4" as a 32-bit number
        {"info.avi", "XVID", "PCM"},
        {"xvid_pcm.avi", "XVID", "PCM"},
    };
    // Ties the table to the fixture directory: a file added there fails here until it gets a row,
    // instead of going untested.
    ASSERT_EQ(FixtureNames(kAvi).size(), 4);
    for (const auto& e : expected) {
        const QString name = QString::fromLatin1(e.name);
        SCOPED_TRACE(e.name);
        const QJsonObject view = FixtureView(kAvi, name);
        const QJsonObject video = ProbeStream(view, QStringLiteral("video"));
        const QJsonObject audio = ProbeStream(view, QStringLiteral("audio"));
        TAVIInfo avi;
        ASSERT_EQ(avi.Open(FixturePath(kAvi, name)), TAVIInfo::Read);
        EXPECT_TRUE(avi.Valid());
        const TAVIFileInfo& i = avi.AVIFileInfo;
        EXPECT_EQ(i.FileName, FixturePath(kAvi, name));
        EXPECT_EQ(i.CodecName, QLatin1String(e.codec));
        EXPECT_EQ(i.AudioFormat, QLatin1String(e.audio));
        EXPECT_EQ(int(i.Width), Int(video, "width"));
        EXPECT_EQ(int(i.Height), Int(video, "height"));
        EXPECT_DOUBLE_EQ(i.FrameRate, Number(video, "fps"));
        EXPECT_NEAR(i.Duration, Number(video, "duration"), 1e-9);
        EXPECT_DOUBLE_EQ(i.DurationMinutes, i.Duration / 60);
        EXPECT_EQ(int(i.SampleRate), Int(audio, "sample_rate"));
        EXPECT_EQ(int(i.Channels), Int(audio, "channels"));
        // ffprobe gives bits per second and the reader whole kilobits, so the division is an
        // integer one that drops the rest: 1411200 would become 1411.
        EXPECT_EQ(int(i.AudioBitrate), Int(audio, "bit_rate") / 1000);
    }
}

TEST(AVIInfo, ResultCodesAndTables) {
    // The same object opens each of the files below, so every call also has to replace what the
    // one before it left behind.
    TAVIInfo avi;
    EXPECT_EQ(avi.Open(NewTempDir() + QStringLiteral("/missing.avi")), TAVIInfo::FileMissing);
    EXPECT_FALSE(avi.Valid());
    EXPECT_EQ(avi.Open(FixturePath(kMpeg, QStringLiteral("mpeg1.mpg"))), TAVIInfo::NotRiff);
    EXPECT_FALSE(avi.Valid());
    const QByteArray good = ReadFileBytes(FixturePath(kAvi, QStringLiteral("xvid_pcm.avi")));
    // The main header's data starts at byte 32, after the RIFF header (12), the LIST header (12)
    // and the chunk's own id and size (8). 60 bytes therefore end in the middle of it, which is a
    // read failure and not a foreign file.
    EXPECT_EQ(avi.Open(Scratch(QStringLiteral("cut.avi"), good.left(60))), TAVIInfo::ReadFailure);
    // A main header size pointing past the file.
    QByteArray far = good.left(400);
    // Byte 28 is the size field of the main header chunk, behind 12 + 12 bytes of list headers and
    // the 4-byte id. The value is positive as a signed 32-bit number, but adding the 32 bytes
    // before the data already passes that range, so a careless end-of-chunk sum would wrap.
    bytes::PutLE32(reinterpret_cast<uint8_t*>(far.data()) + 28, 0x7FFFFFF0);
    EXPECT_EQ(avi.Open(Scratch(QStringLiteral("far.avi"), far)), TAVIInfo::ReadFailure);
    EXPECT_FALSE(avi.Valid());

    // Codes come in upper, lower and mixed case. Each has four characters, because LE32 reads four
    // bytes; that is why "RLE " keeps its space. "H264" has no name here and shows as its number,
    // 0x34363248 = 875967048.
    const struct {
        const char* code;
        const char* name;
    } handlers[] = {
        {"div3", "DIVXMPG4 V3"},      {"DIV4", "DIVX4MPG4 V3"}, {"RLE ", "MS-RLE"},
        {"iv50", "Indeo(R) Video 5"}, {"None", "Uncompressed"}, {"mpg4", "MS-MPEG4 V1"},
        {"H264", "Unknown875967048"},
    };
    for (const auto& h : handlers)
        EXPECT_EQ(TAVIInfo::CodecNameOf(bytes::LE32(reinterpret_cast<const uint8_t*>(h.code))),
                  QLatin1String(h.name));
    // Tag 0 is named PCM as well, and a tag without a name gives "Unknown" with the decimal number
    // directly behind it.
    const struct {
        uint16_t tag;
        const char* name;
    } formats[] = {
        {0, "PCM"},    {2, "Microsoft ADPCM"}, {85, "MP3"}, {353, "DivX;-) Audio"},
        {8192, "AC3"}, {255, "Unknown255"},
    };
    for (const auto& f : formats)
        EXPECT_EQ(TAVIInfo::AudioFormatName(f.tag), QLatin1String(f.name));
}

TEST(MPEGInfo, AgreesWithFfprobeOnEveryFixture) {
    // Counts the files that opened. Without the check after the loop, an empty fixture list would
    // pass without testing anything.
    int compared = 0;
    for (const QString& name : FixtureNames(kMpeg)) {
        SCOPED_TRACE(name.toStdString());
        const QJsonObject view = FixtureView(kMpeg, name);
        const QJsonObject video = ProbeStream(view, QStringLiteral("video"));
        const QJsonObject audio = ProbeStream(view, QStringLiteral("audio"));
        TMPEGInfo mpeg;
        ASSERT_TRUE(mpeg.Open(FixturePath(kMpeg, name)))
            << mpeg.Error().toStdString() << " " << mpeg.Status;
        ++compared;
        EXPECT_TRUE(mpeg.Error().isEmpty());
        EXPECT_EQ(mpeg.FileSize, double(QFile(FixturePath(kMpeg, name)).size()));
        const auto& v = mpeg.VideoInfo;
        EXPECT_EQ(int(v.Width), Int(video, "width"));
        EXPECT_EQ(int(v.Height), Int(video, "height"));
        EXPECT_DOUBLE_EQ(v.FrameRate, Number(video, "fps"));
        // Every codec name other than mpeg2video counts as version 1, and the expected format name
        // below is built from the same number.
        const int version =
            video.value(QLatin1String("codec")).toString() == QLatin1String("mpeg2video") ? 2 : 1;
        EXPECT_EQ(v.MPEGVersion, version);
        EXPECT_EQ(v.FormatName, QStringLiteral("MPEG %1").arg(version));
        // ffmpeg marks its streams as of variable bitrate (the largest value of the field).
        EXPECT_DOUBLE_EQ(v.Bitrate, 0x3FFFF * 0.4);
        // The duration comes from the last group's time code, not from a count of frames. The
        // timecode fixtures start at a late time code, so frames divided by rate would not match;
        // timecode.m2v is checked on its own after the loop.
        if (!name.startsWith(QLatin1String("timecode"))) {
            // The last group's time code and the pictures after it: every frame ffprobe counts.
            // In the Video CD's sectors ffprobe loses the last picture of mpeg1.mpg.
            const double frames = Int(video, "frames") + (name == QLatin1String("vcd.dat") ? 1 : 0);
            EXPECT_NEAR(v.Duration, frames / Number(video, "fps"), 1e-9);
        }
        EXPECT_EQ(int(mpeg.AudioInfo.SampleRate), Int(audio, "sample_rate"));
        EXPECT_EQ(int(mpeg.AudioInfo.Channels), Int(audio, "channels"));
        // Without audio the sample rate reads as 0, which would pass for a low sampling frequency
        // below and ask for a format name the file cannot have.
        if (!audio.isEmpty()) {
            // Below 32 kHz the frames are MPEG-2's low sampling frequency ones.
            const bool lsf = Int(audio, "sample_rate") < 32000;
            EXPECT_EQ(mpeg.AudioInfo.FormatName,
                      lsf ? QStringLiteral("MPEG 2, Layer 2") : QStringLiteral("MPEG 1, Layer 2"));
            EXPECT_EQ(int(mpeg.AudioInfo.Bitrate), Int(audio, "bit_rate") / 1000);
        }
    }
    EXPECT_EQ(compared, 10);

    TMPEGInfo mpeg;
    // The hour, minutes and seconds make 3600 + 120 + 3 = 3723 seconds, and 10 pictures at 25 per
    // second add 0.4.
    ASSERT_TRUE(mpeg.Open(FixturePath(kMpeg, QStringLiteral("timecode.m2v"))));
    // 01:02:03 and frame 0 where the only group starts, and its 10 pictures at 25 per second.
    EXPECT_NEAR(mpeg.VideoInfo.Duration, 3723.4, 1e-9);
}

TEST(MPEGInfo, AudioHeaderBehindEveryPacketHeaderLayout) {
    // The first audio packet of lsf22_mono.mpg carries one time stamp; its first frame holds
    // bytes that look like an MPEG-1 Layer 1 header. The other MPEG-1 layouts are made from it.
    const QByteArray original = ReadFileBytes(FixturePath(kMpeg, QStringLiteral("lsf22_mono.mpg")));
    // The length is passed because the start code begins with zero bytes; taken as a C string it
    // would be empty and match at once.
    const qsizetype packet = original.indexOf(QByteArray("\x00\x00\x01\xC0", 4));
    ASSERT_GT(packet, 0);
    // Byte 6 follows the 4-byte start code and the 2-byte length. A high nibble of 2 means one
    // time stamp of five bytes, and the replacements below count on exactly that header size.
    ASSERT_EQ(uint8_t(original[packet + 6]) >> 4, 2); // PTS only
    // The packet with another header, and without the first `cut` bytes of its data.
    const auto relaid = [&](const QByteArray& header, int cut = 0) {
        QByteArray d = original;
        d.replace(packet + 6, 5 + cut, header);
        const uint16_t length =
            uint16_t(bytes::BE16(reinterpret_cast<const uint8_t*>(d.constData()) + packet + 4) +
                     header.size() - 5 - cut);
        d[packet + 4] = char(length >> 8);
        d[packet + 5] = char(length);
        return d;
    };
    const QByteArray pts = original.mid(packet + 6, 5);
    QByteArray ptsDts = pts;
    // A high nibble of 3 announces both time stamps, and the second must then follow with nibble
    // 1. The header grows from 5 to 10 bytes.
    ptsDts[0] = char(0x31);
    ptsDts += QByteArray("\x11\x00\x03\x5F\x91", 5);
    // The headers are 5, 7, 15, 1 and 5 bytes long. 0xFF is stuffing, 0x40 0x20 the buffer size
    // field, and 0x0F alone says that no time stamp follows. The reader has to step over each form
    // to find the same audio frame.
    const struct {
        const char* what;
        QByteArray data;
    } cases[] = {
        {"time stamp only", original},
        {"buffer size and time stamp", relaid(QByteArray("\x40\x20", 2) + pts)},
        {"stuffing, buffer size, both time stamps",
         relaid(QByteArray("\xFF\xFF\xFF\x40\x20", 5) + ptsDts)},
        {"no time stamp", relaid(QByteArray("\x0F", 1))},
        // The look-alike then comes first; the frame it would start is not followed by another.
        {"data that begins inside a frame", relaid(pts, 12)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TMPEGInfo mpeg;
        ASSERT_TRUE(mpeg.Open(Scratch(QStringLiteral("x.mpg"), c.data))) << mpeg.Status;
        // Taking the look-alike bytes for a header would show here first, as MPEG 1, Layer 1
        // instead of the true format.
        EXPECT_EQ(mpeg.AudioInfo.FormatName, QStringLiteral("MPEG 2, Layer 2"));
        EXPECT_EQ(mpeg.AudioInfo.SampleRate, 22050u);
        EXPECT_EQ(mpeg.AudioInfo.Channels, 1);
        EXPECT_EQ(mpeg.AudioInfo.Bitrate, 64u);
    }
}

TEST(MPEGInfo, StatusCodes) {
    const QByteArray mpeg1 = ReadFileBytes(FixturePath(kMpeg, QStringLiteral("mpeg1.mpg")));
    QByteArray packs; // pack headers only, no sequence header
    // Each round adds 114 bytes, so the loop ends after 2632 packs with 300048 bytes. The 0x55
    // filler holds no zero byte and so cannot form a start code by accident.
    while (packs.size() < 300000)
        packs += QByteArray("\x00\x00\x01\xBA\x44\x00\x04\x00\x04\x01\x01\x89\xC3\xF8", 14) +
                 QByteArray(100, '\x55');
    QByteArray badRate = mpeg1;
    const qsizetype seq = badRate.indexOf(QByteArray("\x00\x00\x01\xB3", 4));
    ASSERT_GT(seq, 0);
    // After the 4-byte start code, three bytes hold width and height. The next has the aspect
    // ratio in its high nibble and the frame-rate code in its low one, so the OR sets the code to
    // 15 and leaves the aspect ratio alone.
    badRate[seq + 7] = char(badRate[seq + 7] | 0x0F);
    QByteArray noAudioHeader = mpeg1;
    const qsizetype audio = noAudioHeader.indexOf(QByteArray("\x00\x00\x01\xC0", 4));
    ASSERT_GT(audio, 0);
    // An MPEG audio frame header begins with 0xFF. Zeroing those bytes leaves the packet in place
    // but gives the search for a frame nothing to find.
    for (qsizetype i = audio + 4; i < audio + 1100 && i < noAudioHeader.size(); ++i)
        if (uint8_t(noAudioHeader[i]) == 0xFF)
            noAudioHeader[i] = 0;
    // The bad frame rate and the missing audio header share the text "Invalid File", so only
    // Status tells them apart. The same 0xFF filler gives another status at 1000 bytes than at
    // 300000: a short file ends before the search gives up.
    const struct {
        const char* what;
        QByteArray data;
        uint16_t status;
        const char* error;
    } cases[] = {
        {"no start code", QByteArray(300000, '\xFF'), TMPEGInfo::StatusNotMpeg,
         "This is not MPEG File"},
        {"packs without a sequence header", packs, TMPEGInfo::StatusNotMpeg,
         "This is not MPEG File"},
        {"short file without one", QByteArray(1000, '\xFF'), TMPEGInfo::StatusUnexpectedEnd,
         "Unexcepted End of File"},
        {"frame-rate code 15", badRate, TMPEGInfo::StatusBadFrameRate, "Invalid File"},
        {"audio packet without a header", noAudioHeader, TMPEGInfo::StatusNoAudioHeader,
         "Invalid File"},
        {"empty file", QByteArray(), TMPEGInfo::StatusCannotMap, "Can't Create File Mapping"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TMPEGInfo mpeg;
        EXPECT_FALSE(mpeg.Open(Scratch(QStringLiteral("x.mpg"), c.data)));
        EXPECT_EQ(mpeg.Status, c.status);
        EXPECT_EQ(mpeg.Error(), QLatin1String(c.error));
    }
    // This object is used to the end of the test: two failures and then a good file, which shows
    // that an error does not stick to it.
    TMPEGInfo mpeg;
    EXPECT_FALSE(mpeg.Open(NewTempDir() + QStringLiteral("/missing.mpg")));
    EXPECT_EQ(mpeg.Status, TMPEGInfo::StatusCannotOpen);
    EXPECT_EQ(mpeg.Error(), QStringLiteral("Can't Open File"));

    // A time code beyond a day.
    QByteArray day = ReadFileBytes(FixturePath(kMpeg, QStringLiteral("timecode.m2v")));
    // The last group is the one to change, since the duration is taken from its time code.
    const qsizetype gop = day.lastIndexOf(QByteArray("\x00\x00\x01\xB8", 4));
    ASSERT_GT(gop, 0);
    // The byte holds a flag in bit 7, the hours in bits 2 to 6 and the top of the minutes in bits
    // 0 and 1. The mask 0x83 keeps flag and minutes; 25 << 2 = 0x64 puts in the hours, which five
    // bits can hold although a day has no such hour.
    day[gop + 4] = char((day[gop + 4] & 0x83) | 25 << 2); // 25 hours
    EXPECT_FALSE(mpeg.Open(Scratch(QStringLiteral("day.m2v"), day)));
    EXPECT_EQ(mpeg.Status, TMPEGInfo::StatusTooLong);
    EXPECT_EQ(mpeg.Error(), QStringLiteral("Too Long Duration"));
    EXPECT_TRUE(mpeg.Open(FixturePath(kMpeg, QStringLiteral("mpeg2.mpg")))); // usable again
    EXPECT_EQ(mpeg.Status, TMPEGInfo::StatusRead);
}

TEST(WAVfile, AgreesWithMutagenAndFfprobeOnEveryFixture) {
    int compared = 0;
    for (const QString& name : FixtureNames(kWav)) {
        SCOPED_TRACE(name.toStdString());
        const QJsonObject view = FixtureView(kWav, name);
        // A level missing from the JSON gives an empty object and not an error, so a renamed key
        // would show up as expected values of 0.
        const QJsonObject m = view.value(QLatin1String("mutagen"))
                                  .toObject()
                                  .value(QLatin1String("wav"))
                                  .toObject()
                                  .value(QLatin1String("info"))
                                  .toObject();
        TWAVfile wav;
        ASSERT_TRUE(wav.Open(FixturePath(kWav, name)));
        ++compared;
        EXPECT_EQ(wav.Channels, Int(m, "channels"));
        EXPECT_EQ(int(wav.SampleRate), Int(m, "sample_rate"));
        EXPECT_EQ(wav.BitsPerSample, Int(m, "bits_per_sample"));
        // Unlike the AVI and MPEG bitrates, this one keeps its fraction: 705600 bits per second
        // must give 705.6, hence the division by 1000.0.
        EXPECT_EQ(wav.Bitrate, Int(m, "bitrate") / 1000.0);
        EXPECT_EQ(wav.BlockAlign, wav.Channels * wav.BitsPerSample / 8);
        EXPECT_EQ(wav.FileName, FixturePath(kWav, name));
        EXPECT_EQ(wav.FileSize, QFile(FixturePath(kWav, name)).size());
        const QJsonObject audio = ProbeStream(view, QStringLiteral("audio"));
        if (name == QLatin1String("no_data_chunk.wav")) {
            // Neither tool finds samples without a data chunk; the byte rate still gives them.
            EXPECT_EQ(wav.Samples, 0);
            EXPECT_NEAR(wav.Duration(), 0.04, 0.001);
            // The file was counted above, so it is one of the 10; only the comparisons with the
            // tools' lengths are left out.
            continue;
        }
        EXPECT_NEAR(wav.Duration(), Number(m, "length"), 1e-9);
        EXPECT_NEAR(wav.Duration(), Number(audio, "duration"), 1e-9);
        // Tag 0xFFFE marks the extensible format, whose header names the actual sample format
        // further on. Plain PCM has tag 1.
        const bool extensible = wav.FormatTag == 0xFFFE;
        EXPECT_TRUE(wav.FormatTag == 1 || extensible) << wav.FormatTag;
    }
    EXPECT_EQ(compared, 10);
}

TEST(RiffInfo, ListsOfWavAndAviFilesAgreeWithFfprobe) {
    const std::pair<QString, QString> files[] = {{kWav, QStringLiteral("info_id3.wav")},
                                                 {kWav, QStringLiteral("list_after_fmt.wav")},
                                                 {kAvi, QStringLiteral("info.avi")}};
    for (const auto& [format, name] : files) {
        SCOPED_TRACE(name.toStdString());
        const QJsonObject tags = FixtureView(format, name)
                                     .value(QLatin1String("ffprobe"))
                                     .toObject()
                                     .value(QLatin1String("tags"))
                                     .toObject();
        // A tag that ffprobe does not report comes back as an empty string, so the reader's field
        // must be empty as well.
        auto tag = [&](const char* key) { return tags.value(QLatin1String(key)).toString(); };
        TTagFields f;
        ASSERT_TRUE(riff::ReadInfo(FixturePath(format, name), TCodePage(), &f));
        EXPECT_EQ(f.Title, tag("title"));
        EXPECT_EQ(f.Artist, tag("artist"));
        // ffmpeg names the album "product" in AVI files.
        EXPECT_EQ(f.Album, format == kAvi ? tag("product") : tag("album"));
        EXPECT_EQ(f.Year, tag("date"));
        EXPECT_EQ(f.Genre, tag("genre"));
        EXPECT_EQ(f.Comment, tag("comment"));
        EXPECT_EQ(f.Track, tag("track"));
    }
    TTagFields none;
    // A file without an info list is reported as false, and the caller's fields stay empty.
    EXPECT_FALSE(
        riff::ReadInfo(FixturePath(kWav, QStringLiteral("pcm8_mono.wav")), TCodePage(), &none));
    EXPECT_TRUE(none.Title.isEmpty());

    // An old editor's 8-bit text in the code page beside UTF-8 (ffprobe passes the bytes on).
    TTagFields legacy;
    // In Windows-1252 "é" is the single byte 0xE9, which is not valid UTF-8 before a space or at
    // the end of a text. The code page has to be passed in because the bytes do not name it.
    ASSERT_TRUE(riff::ReadInfo(FixturePath(kWav, QStringLiteral("info_legacy.wav")),
                               TCodePage(QStringLiteral("Windows-1252")), &legacy));
    EXPECT_EQ(legacy.Title, QStringLiteral(u"Café Olé"));
    EXPECT_EQ(legacy.Artist, QStringLiteral(u"Ærø"));
}

TEST(RiffInfo, TheCatalogueTakesIt) {
    TMediaReaders readers;
    TShellObjectData wav;
    ReadMediaData(readers, FixturePath(kWav, QStringLiteral("info_id3.wav")), 0, wav);
    ASSERT_TRUE(wav.Valid);
    EXPECT_EQ(wav.Title, QStringLiteral("ID3 Title")); // the ID3 chunk comes first
    // Only the title shows the ID3 chunk winning. The artist and album come from the info list, so
    // the two sources are merged field by field and not chosen as a whole.
    EXPECT_EQ(wav.Artist, QStringLiteral("Info Artist"));
    EXPECT_EQ(wav.Album, QStringLiteral("Info Album"));
    EXPECT_EQ(wav.Year, QStringLiteral("2001"));
    EXPECT_EQ(wav.Genre, QStringLiteral("Trip-Hop"));
    EXPECT_EQ(wav.Track, QStringLiteral("7"));
    TShellObjectData avi;
    ReadMediaData(readers, FixturePath(kAvi, QStringLiteral("info.avi")), 0, avi);
    ASSERT_TRUE(avi.Valid);
    EXPECT_EQ(avi.Title, QStringLiteral("Clip Title"));
    EXPECT_EQ(avi.Comment, QStringLiteral("Clip comment"));
}

TEST(WAVfile, HeaderLayouts) {
    TWAVfile wav;
    // ffmpeg's layout: "fmt ", a LIST chunk, then "data"; the data size is that chunk's own.
    ASSERT_TRUE(wav.Open(FixturePath(kWav, QStringLiteral("pcm16_stereo.wav"))));
    // HeaderSize is the offset of the first sample: 12 bytes of RIFF header, 8 + 16 for "fmt ", 34
    // for the LIST chunk and 8 for the id and size of "data", 78 in all.
    EXPECT_EQ(wav.HeaderSize, 12 + 24 + 34 + 8);
    EXPECT_EQ(wav.FormatSize, 16u);
    // A 16-bit stereo sample takes 4 bytes, so the bytes after the header divided by 4 give the
    // count.
    EXPECT_EQ(
        wav.Samples,
        (QFile(FixturePath(kWav, QStringLiteral("pcm16_stereo.wav"))).size() - wav.HeaderSize) / 4);
    // The canonical 44-byte header.
    QByteArray canonical(
        "RIFF\0\0\0\0WAVEfmt "
        "\x10\0\0\0\x01\0\x01\0\x40\x1F\0\0\x80\x3E\0\0\x02\0\x10\0data\x40\x1F\0\0",
        44);
    // 8000 bytes match the data size 0x1F40 in the header. At 2 bytes per mono sample they are
    // 4000 samples, half a second at 8000 Hz.
    canonical += QByteArray(8000, '\0');
    // The RIFF size leaves out its own id and size field, so it is 8044 - 8 = 8036.
    bytes::PutLE32(reinterpret_cast<uint8_t*>(canonical.data()) + 4,
                   uint32_t(canonical.size() - 8));
    ASSERT_TRUE(wav.Open(Scratch(QStringLiteral("canonical.wav"), canonical)));
    EXPECT_EQ(wav.HeaderSize, 44);
    EXPECT_EQ(wav.Samples, 4000);
    EXPECT_DOUBLE_EQ(wav.Duration(), 0.5);
    ASSERT_TRUE(wav.Open(FixturePath(kWav, QStringLiteral("list_before_fmt.wav"))));
    EXPECT_EQ(wav.Channels, 2);
    EXPECT_EQ(wav.SampleRate, 22050u);
    EXPECT_GT(wav.HeaderSize, 44);
    ASSERT_TRUE(wav.Open(FixturePath(kWav, QStringLiteral("id3.wav"))));
    EXPECT_GT(wav.FileSize, wav.HeaderSize + wav.Samples); // the ID3 chunk after the samples

    // A data size beyond the file is cut to what the file holds.
    QByteArray cut = ReadFileBytes(FixturePath(kWav, QStringLiteral("pcm8_mono.wav")));
    const qsizetype data = cut.indexOf("data");
    // The size field follows the 4-byte chunk id. The file itself keeps its length, so only the
    // claim in the header is wrong.
    bytes::PutLE32(reinterpret_cast<uint8_t*>(cut.data()) + data + 4, 0x7FFFFFFF);
    ASSERT_TRUE(wav.Open(Scratch(QStringLiteral("cut.wav"), cut)));
    // An 8-bit mono sample is one byte, so the bytes left after the chunk's 8-byte header are the
    // sample count itself.
    EXPECT_EQ(wav.Samples, cut.size() - data - 8);

    // In the zero-channel case byte 22 is the low byte of the channel count: 12 for RIFF, 8 for
    // the chunk header, 2 for the tag. In the last case the zeros read as chunks of size 0, each
    // moving the search on by its 8-byte header only, and it must still end.
    const struct {
        const char* what;
        QByteArray data;
    } invalid[] = {
        {"not RIFF", ReadFileBytes(FixturePath(kMpeg, QStringLiteral("mpeg1.mpg")))},
        {"RIFF but AVI", ReadFileBytes(FixturePath(kAvi, QStringLiteral("xvid_pcm.avi")))},
        {"no fmt chunk", QByteArray("RIFF\x04\x00\x00\x00WAVEdata\x00\x00\x00\x00", 20)},
        {"zero channels",
         [] {
             QByteArray d = ReadFileBytes(FixturePath(kWav, QStringLiteral("pcm8_mono.wav")));
             d[22] = 0;
             return d;
         }()},
        {"chunk sizes that loop nowhere",
         QByteArray("RIFF\xFF\xFF\xFF\xFFWAVE", 12) + QByteArray(8000, '\0')},
    };
    for (const auto& c : invalid) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(wav.Open(Scratch(QStringLiteral("x.wav"), c.data)));
        // The object still held the samples of cut.wav before the first of these, so a duration of
        // 0 shows that a failed Open clears the old values.
        EXPECT_EQ(wav.Duration(), 0);
    }
    EXPECT_FALSE(wav.Open(NewTempDir() + QStringLiteral("/missing.wav")));
}
