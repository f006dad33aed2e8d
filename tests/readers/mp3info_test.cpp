#include "readers/bytes.h"
#include "readers/mp3info.h"

#include "mutagenview.h"
#include "testenv.h"

#include <QFile>
#include <QJsonObject>
#include <cmath>
#include <gtest/gtest.h>

namespace {

void WriteFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

QByteArray ReadFixture(const QString& name) {
    QFile f(Mp3Fixture(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Every fixture that mutagen finds MPEG audio in reads the same stream properties here.
TEST(Mp3Info, AgreesWithMutagenOnEveryFixture) {
    int compared = 0;
    for (const QString& name : Mp3Fixtures()) {
        if (name.endsWith(QLatin1String(".wav")))
            continue;
        SCOPED_TRACE(name.toStdString());
        const QJsonObject view = MutagenView(name);
        ASSERT_FALSE(view.isEmpty()) << "fixture missing from mutagen.json";
        Tmp3Info info;
        info.SetFileName(Mp3Fixture(name));
        // mutagen wants two frames, and counts an APE tag behind a stream without a VBR header
        // as audio; both are checked against the stream they hold below.
        if (name == QLatin1String("truncated_first_frame.mp3") ||
            name == QLatin1String("cbr_apev2_cover.mp3"))
            continue;
        if (!view.contains(QLatin1String("mpeg"))) {
            EXPECT_FALSE(info.Valid());
            continue;
        }
        ++compared;
        const QJsonObject m = view.value(QLatin1String("mpeg")).toObject();
        ASSERT_TRUE(info.Valid());
        EXPECT_EQ(info.SampleRate, m.value(QLatin1String("sample_rate")).toInt());
        EXPECT_EQ(info.Layer, m.value(QLatin1String("layer")).toInt());
        EXPECT_FLOAT_EQ(info.GetVersion(), float(m.value(QLatin1String("version")).toDouble()));
        EXPECT_EQ(info.ChannelModeID, m.value(QLatin1String("mode")).toInt());
        const double mutagenKbps = m.value(QLatin1String("bitrate")).toDouble() / 1000.0;
        if (m.value(QLatin1String("bitrate_mode")).toInt() == 2) {
            EXPECT_TRUE(info.VBR);
            EXPECT_NEAR(info.BitRate, mutagenKbps, std::max(1.5, mutagenKbps * 0.1));
        } else {
            EXPECT_NEAR(info.BitRate, mutagenKbps, 0.5);
        }
        EXPECT_LE(std::abs(double(info.GetLengthInSeconds()) -
                           m.value(QLatin1String("length")).toDouble()),
                  1.0);
    }
    EXPECT_GE(compared, 15);
}

// Where the stream starts, where it ends and what its length is, on files that misled the
// search or the arithmetic: each compared with the plain stream it holds.
TEST(Mp3Info, StreamBoundsOnAwkwardFiles) {
    Tmp3Info bare;
    bare.SetFileName(Mp3Fixture(QStringLiteral("cbr128_bare.mp3")));
    ASSERT_TRUE(bare.Valid());

    // Junk that looks like a Layer I header without a frame after it is passed over; every
    // stacked ID3v2 tag is skipped.
    for (const char* name : {"junk_before_audio.mp3", "two_id3v2.mp3"}) {
        Tmp3Info info;
        info.SetFileName(Mp3Fixture(QString::fromLatin1(name)));
        ASSERT_TRUE(info.Valid()) << name;
        EXPECT_EQ(info.HeaderWord, bare.HeaderWord) << name;
        EXPECT_EQ(info.FileSize - info.FirstFrame, bare.FileSize) << name;
    }

    // A file that ends inside its first frame still gives that frame.
    Tmp3Info cut;
    cut.SetFileName(Mp3Fixture(QStringLiteral("truncated_first_frame.mp3")));
    ASSERT_TRUE(cut.Valid());
    EXPECT_EQ(cut.HeaderWord, bare.HeaderWord);
    EXPECT_EQ(cut.SampleRate, 44100);
    EXPECT_EQ(cut.BitRate, 128);

    // An APE tag with a 40 KB cover is no audio: the length is the bare stream's.
    Tmp3Info cover;
    cover.SetFileName(Mp3Fixture(QStringLiteral("cbr_apev2_cover.mp3")));
    ASSERT_TRUE(cover.Valid());
    EXPECT_EQ(cover.FileSize - cover.TailSize, bare.FileSize);
    EXPECT_EQ(cover.GetLengthInSeconds(), bare.GetLengthInSeconds());
    EXPECT_EQ(cover.GetNumberOfFrames(), bare.GetNumberOfFrames());

    // Frame counts give the length; "Info" counts like "Xing" but is no VBR, and the 64 kbit/s
    // of its own frame is not the stream's 32.
    Tmp3Info info;
    info.SetFileName(Mp3Fixture(QStringLiteral("cbr32_info.mp3")));
    ASSERT_TRUE(info.Valid());
    EXPECT_FALSE(info.VBR);
    EXPECT_EQ(info.VBRHeader.ID, QStringLiteral("Info"));
    EXPECT_EQ(info.BitRate, 32);
    EXPECT_EQ(info.GetLengthInSeconds(), 10);
    EXPECT_EQ(info.GetNumberOfFrames(), qint64(info.VBRHeader.Frames));
    Tmp3Info vbr;
    vbr.SetFileName(Mp3Fixture(QStringLiteral("vbr_q2_10s.mp3")));
    ASSERT_TRUE(vbr.VBR);
    EXPECT_EQ(vbr.GetLengthInSeconds(), 10);
    EXPECT_EQ(vbr.SamplesPerFrame(), 576);
}

TEST(Mp3Info, FrameHeaderFieldsOfAPlainStream) {
    Tmp3Info info;
    info.SetFileName(Mp3Fixture(QStringLiteral("cbr128_bare.mp3")));
    ASSERT_TRUE(info.Valid());
    EXPECT_EQ(info.FirstFrame, 0);
    EXPECT_EQ(info.AudioStart, 0);
    EXPECT_EQ(info.TailSize, 0);
    EXPECT_EQ(info.BitRate, 128);
    EXPECT_EQ(info.FrameCoefficient, 144);
    EXPECT_EQ(info.FrameLength, 417 + info.Padding);
    EXPECT_EQ(info.GetVer(), QStringLiteral("1 Layer III"));
    EXPECT_EQ(info.GetChannelMode(), QStringLiteral("Joint stereo"));
    EXPECT_EQ(info.Emphasis, QStringLiteral("None"));
    EXPECT_FALSE(info.VBR);
    EXPECT_EQ(info.GetNumberOfFrames(), (info.FileSize - info.FirstFrame) / info.FrameLength);
    EXPECT_EQ(info.GetLength(), QStringLiteral("00:00:00"));
}

TEST(Mp3Info, VersionsLayersAndModes) {
    struct Case {
        const char* file;
        const char* ver;
        const char* mode;
        int coefficient;
    };
    const Case cases[] = {
        {"mpeg2_mono_bare.mp3", "2 Layer III", "Mono", 72},
        {"mpeg25_bare.mp3", "2.5 Layer III", "Mono", 72},
        {"layer2.mp2", "1 Layer II", "Stereo", 144},
    };
    for (const Case& c : cases) {
        Tmp3Info info;
        info.SetFileName(Mp3Fixture(QString::fromLatin1(c.file)));
        ASSERT_TRUE(info.Valid()) << c.file;
        EXPECT_EQ(info.GetVer(), QString::fromLatin1(c.ver)) << c.file;
        EXPECT_EQ(info.GetChannelMode(), QString::fromLatin1(c.mode)) << c.file;
        EXPECT_EQ(info.FrameCoefficient, c.coefficient) << c.file;
    }
}

TEST(Mp3Info, VbrHeadersGiveAverageBitrateAndEncoder) {
    Tmp3Info lame;
    lame.SetFileName(Mp3Fixture(QStringLiteral("lame_vbr.mp3")));
    ASSERT_TRUE(lame.Valid());
    EXPECT_TRUE(lame.VBR);
    EXPECT_EQ(lame.VBRHeader.ID, QStringLiteral("Xing"));
    EXPECT_GT(lame.VBRHeader.Frames, 0u);
    EXPECT_EQ(lame.GetNumberOfFrames(), qint64(lame.VBRHeader.Frames));
    EXPECT_TRUE(lame.VBRHeader.VendorID.startsWith(QLatin1String("LAME3.")));
    EXPECT_EQ(lame.GetEncoderID(), 3);
    EXPECT_EQ(lame.GetEncoder(), QStringLiteral("LAME 3.10"));

    Tmp3Info mono;
    mono.SetFileName(Mp3Fixture(QStringLiteral("lame_vbr_mpeg2_mono.mp3")));
    EXPECT_TRUE(mono.VBR); // side information of 9 bytes before the header
    EXPECT_EQ(mono.GetEncoderID(), 3);

    Tmp3Info fhg;
    fhg.SetFileName(Mp3Fixture(QStringLiteral("vbri.mp3")));
    ASSERT_TRUE(fhg.VBR);
    EXPECT_EQ(fhg.VBRHeader.ID, QStringLiteral("VBRI"));
    EXPECT_EQ(fhg.VBRHeader.Scale, 75);
    EXPECT_EQ(fhg.VBRHeader.Bytes, uint32_t(fhg.FileSize));
    EXPECT_EQ(fhg.GetEncoderID(), 2);
    EXPECT_EQ(fhg.GetEncoder(), QStringLiteral("FhG"));
    EXPECT_NEAR(fhg.BitRate, 128, 1);
}

TEST(Mp3Info, XingWithZeroFramesKeepsTheFrameBitrate) {
    QByteArray data = ReadFixture(QStringLiteral("lame_vbr.mp3"));
    const qsizetype xing = data.indexOf("Xing");
    ASSERT_GT(xing, 0);
    data.replace(xing + 8, 4, QByteArray(4, '\0'));
    const QString path = NewTempDir() + QStringLiteral("/zero.mp3");
    WriteFile(path, data);
    Tmp3Info info;
    info.SetFileName(path);
    EXPECT_TRUE(info.VBR);
    EXPECT_EQ(info.VBRHeader.Frames, 0u);
    // The bitrate stays the one of the first frame's header, as without any VBR header.
    data.replace(xing, 4, "Xinh");
    const QString plainPath = NewTempDir() + QStringLiteral("/plain.mp3");
    WriteFile(plainPath, data);
    Tmp3Info plain;
    plain.SetFileName(plainPath);
    EXPECT_FALSE(plain.VBR);
    EXPECT_GT(plain.BitRate, 0);
    EXPECT_EQ(info.BitRate, plain.BitRate);
}

TEST(Mp3Info, LameSignatureAtTheEndOfACbrStream) {
    Tmp3Info info;
    info.SetFileName(Mp3Fixture(QStringLiteral("lame_cbr_long.mp3")));
    ASSERT_TRUE(info.Valid());
    EXPECT_FALSE(info.VBR); // LAME writes an "Info" header for CBR
    EXPECT_TRUE(info.EncoderString.startsWith(QLatin1String("LAME3.")));
    EXPECT_EQ(info.GetEncoder(), QStringLiteral("LAME 3.10"));
    EXPECT_EQ(info.GetLengthInSeconds(), 5);
    EXPECT_EQ(info.GetLength(), QStringLiteral("00:00:05"));
}

TEST(Mp3Info, TagsAroundTheAudio) {
    Tmp3Info v2;
    v2.SetFileName(Mp3Fixture(QStringLiteral("id3v23_latin1.mp3")));
    ASSERT_TRUE(v2.Valid());
    EXPECT_GT(v2.AudioStart, 10);
    EXPECT_GE(v2.FirstFrame, v2.AudioStart);
    QByteArray d = ReadFixture(QStringLiteral("id3v23_latin1.mp3"));
    EXPECT_EQ(v2.AudioStart, ((d[6] << 21) | (d[7] << 14) | (d[8] << 7) | d[9]) + 10);

    Tmp3Info v1;
    v1.SetFileName(Mp3Fixture(QStringLiteral("id3v1_only.mp3")));
    EXPECT_EQ(v1.TailSize, 128);

    Tmp3Info lyr;
    lyr.SetFileName(Mp3Fixture(QStringLiteral("lyrics3.mp3")));
    d = ReadFixture(QStringLiteral("lyrics3.mp3"));
    const qsizetype begin = d.indexOf("LYRICSBEGIN");
    ASSERT_GT(begin, 0);
    EXPECT_EQ(lyr.TailSize, d.size() - begin);
    EXPECT_EQ(lyr.TailSize, d.mid(d.size() - 143, 6).toInt() + 143);

    // A size in front of LYRICS200 that does not lead to LYRICSBEGIN leaves the ID3v1 tail alone.
    d = ReadFixture(QStringLiteral("lyrics3.mp3"));
    d.replace(d.size() - 143, 6, "000100");
    const QString path = NewTempDir() + QStringLiteral("/l3.mp3");
    WriteFile(path, d);
    Tmp3Info wrong;
    wrong.SetFileName(path);
    EXPECT_EQ(wrong.TailSize, 128);
}

TEST(Mp3Info, FailuresAndGarbage) {
    Tmp3Info info;
    int errors = 0, changes = 0;
    QString lastError = QStringLiteral("unset");
    info.onError = [&](TTagComponent*, const QString& e) {
        ++errors;
        lastError = e;
    };
    info.onFileNameChange = [&](TTagComponent*) { ++changes; };

    info.SetFileName(Mp3Fixture(QStringLiteral("absent.mp3")));
    EXPECT_FALSE(info.Valid());
    EXPECT_EQ(info.Error(), QStringLiteral("File does not exist!"));
    EXPECT_EQ(errors, 1);

    info.SetFileName(Mp3Fixture(QStringLiteral("empty.mp3")));
    EXPECT_EQ(info.Error(), QStringLiteral("File size is 0"));
    EXPECT_EQ(errors, 1); // no event for an empty file

    for (const char* name : {"garbage.bin", "ff_run.mp3", "tag_larger_than_file.mp3"}) {
        info.SetFileName(Mp3Fixture(QString::fromLatin1(name)));
        EXPECT_FALSE(info.Valid()) << name;
        EXPECT_TRUE(info.Error().isEmpty()) << name;
        EXPECT_EQ(info.BitRate, 0) << name;
        EXPECT_EQ(info.GetLengthInSeconds(), 0) << name;
        EXPECT_EQ(info.GetNumberOfFrames(), 0) << name;
    }
    EXPECT_EQ(errors, 4);
    EXPECT_TRUE(lastError.isEmpty());
    EXPECT_EQ(changes, 5);

    // The component stays usable for the next file.
    info.SetFileName(Mp3Fixture(QStringLiteral("cbr128_bare.mp3")));
    EXPECT_TRUE(info.Valid());
}

TEST(Mp3Info, HeaderValidation) {
    struct Case {
        uint32_t word;
        bool ok;
        int frameLength;
    };
    const Case cases[] = {
        {0xFFFB9000, true, 417}, // MPEG-1 L3 128 kbit/s 44.1 kHz
        {0xFFFB9200, true, 418}, // with padding
        {0xFFFB0000, false, 0},  // free format
        {0xFFFBF000, false, 0},  // bitrate index 15
        {0xFFFB9C00, false, 0},  // sampling index 3
        {0xFFEB9000, false, 0},  // reserved version
        {0xFFF99000, false, 0},  // layer 0
        {0xFFFB9002, false, 0},  // emphasis 2
        {0xFFDB9000, false, 0},  // sync bits incomplete
        {0xFFFF9000, true, 313}, // MPEG-1 Layer I 288 kbit/s: 48 x 288000 / 44100
        {0xFFF7C000, true, 417}, // MPEG-2 Layer I 192 kbit/s 22.05 kHz: 384 samples as well
    };
    for (const Case& c : cases) {
        // Two frames in a row: a lone header is not believed.
        QByteArray frame(8000, '\0');
        bytes::PutBE32(reinterpret_cast<uint8_t*>(frame.data()), c.word);
        bytes::PutBE32(reinterpret_cast<uint8_t*>(frame.data()) + (c.ok ? c.frameLength : 417),
                       c.word);
        const QString path = NewTempDir() + QStringLiteral("/h.mp3");
        WriteFile(path, frame);
        Tmp3Info info;
        info.SetFileName(path);
        EXPECT_EQ(info.Valid(), c.ok) << std::hex << c.word;
        if (c.ok) {
            EXPECT_EQ(info.FrameLength, c.frameLength) << std::hex << c.word;
        }
    }
}
