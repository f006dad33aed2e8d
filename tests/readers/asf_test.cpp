/*
 * Checks TWMATag, which reads and rewrites the tags of WMA files, and TWMVInfo, which reads the
 * properties of WMV files. Expected values come from JSON views holding what mutagen and ffprobe
 * report: stored views for the reading tests, fresh ones from ViewNow after a save. Tests that
 * save work on copies in temporary places, so the fixtures stay as they are. Unusual and damaged
 * input is made by patching bytes of a good fixture at offsets of the ASF layout, with FindObject
 * locating the header object to patch.
 */
#include "readers/asf.h"

#include "readers/bytes.h"

#include "formatview.h"
#include "probeview.h"
#include "testenv.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <cmath>
#include <gtest/gtest.h>

namespace {

const QString kAsf = QStringLiteral("asf");

// The name is read as Latin-1, so a fixture whose file name has other characters can't be reached
// through this helper.
QString Fixture(const char* name) {
    return FixturePath(kAsf, QString::fromLatin1(name));
}

// mutagen's values of an attribute, as [type, text] pairs.
QJsonArray Attr(const QJsonObject& asfView, const char* name) {
    // A missing key yields an undefined value, which turns into an empty object or array at the
    // next step. An absent attribute therefore gives an empty array, and the tests use isEmpty()
    // to prove that an attribute was not written.
    return asfView.value(QLatin1String("attrs")).toObject().value(QLatin1String(name)).toArray();
}

// An attribute of one value. QJsonArray({pair}) would be read as a copy of the pair by some
// compilers; the pair goes in as a value.
QJsonArray oneValue(const QJsonArray& pair) {
    return QJsonArray{QJsonValue(pair)};
}

// Case matters in the keys of the result: "WM/YEAR" and "WM/Year" are two entries here, which the
// last test relies on.
QJsonObject MutagenTags(const QJsonObject& view) {
    return view.value(QLatin1String("mutagen")).toObject().value(QLatin1String("asf")).toObject();
}

// Takes the text of the first pair only: [[0,"6"],[0,"7"]] gives "6". An absent attribute gives a
// null string, and since Qt compares null and empty strings as equal, it matches an empty field of
// the component.
QString AttrText(const QJsonObject& asfView, const char* name) {
    const QJsonArray a = Attr(asfView, name);
    return a.isEmpty() ? QString() : a.at(0).toArray().at(1).toString();
}

// Offset of the first header object with this GUID, or -1.
qsizetype FindObject(const QByteArray& file, const asf::TGuid& guid) {
    // The ASF header object takes 30 bytes: GUID (16), size (8), object count (4) and two reserved
    // bytes. Its child objects start right after, so a hit is at least 30 and callers can test for
    // a value above 0.
    qsizetype pos = 30;
    // Each object begins with a 16-byte GUID and a 64-bit size, so 24 bytes must be left before
    // either is read.
    while (pos + 24 <= file.size()) {
        const uint8_t* p = bytes::U8(file) + pos;
        if (guid.Matches(p))
            return pos;
        const uint64_t size = bytes::LE64(p + 16);
        // An object's size counts its own 24-byte head. A smaller value can't be right, and a size
        // of 0 would keep the loop at the same position forever.
        if (size < 24)
            return -1;
        pos += qsizetype(size);
    }
    return -1;
}

// The file with an extra header object of the given body size in front of the others.
QByteArray WithExtraObject(const QByteArray& file, qsizetype bodySize) {
    // A made-up GUID, so that the object is one the component has to carry along without knowing
    // it.
    asf::TGuid other{0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};
    QByteArray object = other.Bytes() + QByteArray(8, '\0');
    // 7 is odd, so any 256 bytes in a row are all different (3, 10, 17, ...). A body that is
    // shifted, cut or zeroed by a save then shows up in a byte comparison.
    for (qsizetype i = 0; i < bodySize; ++i)
        object.append(char(i * 7 + 3));
    // Only the low half of the 64-bit size is written; the upper four bytes are already zero. For
    // a body of 70000 the size is 70024.
    bytes::PutLE32(reinterpret_cast<uint8_t*>(object.data()) + 16, uint32_t(object.size()));
    // Position 30 is in front of the first child object. The outer header must then be told about
    // the addition twice, in its total size at 16 and in its object count at 24, or the last
    // object would fall outside the header.
    QByteArray out = file.left(30) + object + file.mid(30);
    auto* h = reinterpret_cast<uint8_t*>(out.data());
    const uint64_t headerSize = bytes::LE64(h + 16) + uint64_t(object.size());
    // Writes all eight bytes of the size, lowest first: 0x0102 becomes 02 01 00 00 00 00 00 00.
    for (int i = 0; i < 8; ++i)
        h[16 + i] = uint8_t(headerSize >> (8 * i));
    bytes::PutLE32(h + 24, bytes::LE32(h + 24) + 1);
    return out;
}

// The file with `extra` empty header objects after the others.
QByteArray WithEmptyObjects(const QByteArray& file, int extra) {
    asf::TGuid other{0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};
    QByteArray object = other.Bytes() + QByteArray(8, '\0');
    bytes::PutLE32(reinterpret_cast<uint8_t*>(object.data()) + 16, uint32_t(object.size()));
    // The header object starts at offset 0 of the file, so its size is also the offset of whatever
    // follows it. Inserting there puts the new objects last in the header.
    const qsizetype end = qsizetype(bytes::LE64(bytes::U8(file) + 16));
    QByteArray out = file.left(end) + object.repeated(extra) + file.mid(end);
    auto* h = reinterpret_cast<uint8_t*>(out.data());
    // Each empty object is just its 24-byte head, so 1000 of them add 24000 bytes and 5000 add
    // 120000.
    const uint64_t headerSize = uint64_t(end) + uint64_t(object.size()) * uint64_t(extra);
    for (int i = 0; i < 8; ++i)
        h[16 + i] = uint8_t(headerSize >> (8 * i));
    bytes::PutLE32(h + 24, bytes::LE32(h + 24) + uint32_t(extra));
    return out;
}

} // namespace

TEST(WMATag, AgreesWithMutagenAndFfprobeOnEveryWmaFixture) {
    int compared = 0;
    for (const QString& name : FixtureNames(kAsf)) {
        if (!name.endsWith(QLatin1String(".wma")))
            continue;
        SCOPED_TRACE(name.toStdString());
        const QJsonObject view = FixtureView(kAsf, name);
        const QJsonObject m =
            view.value(QLatin1String("mutagen")).toObject().value(QLatin1String("asf")).toObject();
        QJsonObject audio = ProbeStream(view, QStringLiteral("audio"));
        if (name == QLatin1String("lossless6.wma")) {
            // Its patched format block holds no decoder setup that ffprobe accepts; mutagen reads
            // the header fields as they are.
            ASSERT_TRUE(audio.isEmpty());
            const QJsonObject i = m.value(QLatin1String("info")).toObject();
            // The mutagen values are stored under ffprobe's key names, so the checks below need no
            // second branch for this file.
            audio = {{QStringLiteral("sample_rate"), i.value(QLatin1String("sample_rate"))},
                     {QStringLiteral("channels"), i.value(QLatin1String("channels"))},
                     {QStringLiteral("duration"), i.value(QLatin1String("length"))},
                     {QStringLiteral("bit_rate"), i.value(QLatin1String("bitrate"))}};
        }
        TWMATag wma;
        ASSERT_TRUE(wma.Open(FixturePath(kAsf, name)));
        ++compared;
        EXPECT_EQ(wma.Title, AttrText(m, "Title"));
        EXPECT_EQ(wma.Artist, AttrText(m, "Author"));
        EXPECT_EQ(wma.Copyright, AttrText(m, "Copyright"));
        // ffmpeg puts the comment into an extended attribute "Description", which mutagen shows
        // under the same name as the description text; the component takes only the latter.
        EXPECT_EQ(wma.Comment,
                  name == QLatin1String("plain.wma") || name == QLatin1String("lossless6.wma")
                      ? QString()
                      : AttrText(m, "Description"));
        EXPECT_EQ(wma.Album, AttrText(m, "WM/AlbumTitle"));
        EXPECT_EQ(wma.AlbumArtist, AttrText(m, "WM/AlbumArtist"));
        EXPECT_EQ(wma.Genre, AttrText(m, "WM/Genre"));
        EXPECT_EQ(wma.Composer, AttrText(m, "WM/Composer"));
        EXPECT_EQ(wma.Year, AttrText(m, "WM/Year"));
        EXPECT_EQ(wma.OrigArtist, AttrText(m, "WM/OriginalArtist"));
        EXPECT_EQ(wma.URL, AttrText(m, "WM/UserWebURL"));
        EXPECT_EQ(wma.EncodedBy, AttrText(m, "WM/EncodedBy"));
        EXPECT_EQ(wma.Lyrics, AttrText(m, "WM/Lyrics"));
        EXPECT_EQ(wma.BPM, AttrText(m, "WM/BPM"));
        // WM/TrackNumber counts from 1, WM/Track from 0.
        const QString trackNumber = AttrText(m, "WM/TrackNumber");
        // The one-based attribute wins when both are present. With WM/Track alone, "6" is expected
        // as track "7"; with neither, the field is empty.
        const QString track0 = AttrText(m, "WM/Track");
        EXPECT_EQ(wma.Track, !trackNumber.isEmpty() ? trackNumber
                             : track0.isEmpty()     ? QString()
                                                    : QString::number(track0.toInt() + 1));
        EXPECT_EQ(wma.GenreID, genres::kOther);
        // The component shows one list of images, while mutagen's view counts WM/Picture
        // attributes and pictures inside the ID3 attribute apart, hence the sum.
        EXPECT_EQ(wma.ImagesCount(), m.value(QLatin1String("pictures")).toInt() +
                                         m.value(QLatin1String("id3_pictures")).toInt());
        EXPECT_EQ(int(wma.SampleRate), audio.value(QLatin1String("sample_rate")).toInt());
        EXPECT_EQ(wma.Channels, audio.value(QLatin1String("channels")).toInt());
        EXPECT_EQ(wma.ChannelMode, wma.Channels == 1 ? QStringLiteral("Mono")
                                   : wma.Channels == 2
                                       ? QStringLiteral("Stereo")
                                       : QStringLiteral("Unknown %1").arg(wma.Channels));
        // ffprobe guesses the durations of files with attached pictures from the bitrate.
        EXPECT_NEAR(
            wma.Duration,
            m.value(QLatin1String("info")).toObject().value(QLatin1String("length")).toDouble(),
            0.001);
        // ... and of the files mutagen rewrote (0.8 s for 0.51).
        const bool edited =
            name == QLatin1String("track0.wma") || name == QLatin1String("track_order.wma");
        // For these files ffprobe's duration is only an estimate, so the comparison with mutagen
        // above is the one that counts.
        if (wma.ImagesCount() == 0 && !edited) {
            EXPECT_NEAR(wma.Duration, audio.value(QLatin1String("duration")).toDouble(), 0.001);
        }
        // ffprobe reports bits per second and the component whole kilobits. The division is on
        // integers and cuts off the rest, so 64500 would be expected as 64.
        EXPECT_EQ(int(wma.Bitrate), audio.value(QLatin1String("bit_rate")).toInt() / 1000);
        EXPECT_EQ(wma.FileSize, QFile(FixturePath(kAsf, name)).size());
    }
    // Without this the test would also pass if the fixture list came back empty or the name filter
    // matched nothing.
    EXPECT_GE(compared, 8);
}

// Both kinds of picture share one index range, with the WM/Picture one first and the ID3 one after
// it. An index past the end gives an empty MIME type and a nonzero result from SaveImage, as does
// a target whose directory does not exist.
TEST(WMATag, PicturesOfBothKindsWithTheirDescriptions) {
    TWMATag wma;
    ASSERT_TRUE(wma.Open(Fixture("tagged.wma")));
    ASSERT_EQ(wma.ImagesCount(), 2);
    EXPECT_EQ(wma.GetImageMime(0), QStringLiteral("image/png")); // WM/Picture
    EXPECT_EQ(wma.Image(0).Description, QStringLiteral("Front"));
    EXPECT_EQ(wma.Image(0).Data.left(4), QByteArray("\x89PNG"));
    EXPECT_EQ(wma.GetImageMime(1), QStringLiteral("image/jpeg")); // APIC of the ID3 attribute
    EXPECT_EQ(wma.Image(1).Description, QStringLiteral("Back"));
    EXPECT_EQ(wma.Image(1).Data.left(2), QByteArray("\xFF\xD8"));
    EXPECT_EQ(wma.GetImageMime(2), QString());

    const QString out = NewTempDir() + QStringLiteral("/front.png");
    EXPECT_EQ(wma.SaveImage(0, out), 0);
    EXPECT_EQ(ReadFileBytes(out), wma.Image(0).Data);
    EXPECT_NE(wma.SaveImage(5, out), 0);
    EXPECT_NE(wma.SaveImage(0, NewTempDir() + QStringLiteral("/no/dir.png")), 0);

    TWMATag uni;
    ASSERT_TRUE(uni.Open(Fixture("unicode.wma")));
    ASSERT_EQ(uni.ImagesCount(), 1);
    // A Cyrillic description, which would be lost if the text were narrowed to Latin-1 anywhere on
    // the way.
    EXPECT_EQ(uni.Image(0).Description,
              QStringLiteral("\u041e\u0431\u043b\u043e\u0436\u043a\u0430"));
    EXPECT_EQ(uni.Image(0).PictureType, 4);
    EXPECT_EQ(uni.Image(0).Data.left(2), QByteArray("\xFF\xD8"));
}

TEST(WMATag, SaveWritesEveryFieldAndKeepsTheRest) {
    const QString path = CopyFixture(kAsf, QStringLiteral("tagged.wma"));
    if (!HaveMutagen() || !HaveFfmpeg())
        GTEST_SKIP() << "mutagen or ffprobe missing";
    // The view is taken from the copy itself before the save, so that before and after come from
    // the same tools and the kept attributes can be compared pair by pair.
    const QJsonObject before = ViewNow(path);
    // A checksum of the decoded audio. The header may change its length in the save, so file bytes
    // can't be compared, but the sound has to come out identical.
    const QString decoded = DecodedMd5(path);
    ASSERT_FALSE(decoded.isEmpty());
    TWMATag wma;
    ASSERT_TRUE(wma.Open(path));
    EXPECT_EQ(wma.Track, QStringLiteral("7")); // a DWORD value
    wma.Title = QStringLiteral("New \u00c9 Title");
    wma.Artist = QStringLiteral("\u041d\u043e\u0432\u044b\u0439");
    wma.Album = QStringLiteral("New Album");
    wma.Genre = QStringLiteral("Blues");
    wma.Year = QStringLiteral("2024");
    wma.URL = QStringLiteral("http://example.org/new");
    // Emptying a field is how an attribute is removed; the check on WM/Lyrics below depends on it.
    wma.Lyrics = QString();
    wma.GenreID = 0;
    int errors = 0;
    wma.onError = [&](TTagComponent*, const QString&) { ++errors; };
    ASSERT_TRUE(wma.SaveTag()) << wma.Error().toStdString();
    EXPECT_EQ(errors, 0);

    const QJsonObject after = ViewNow(path);
    const QJsonObject m =
        after.value(QLatin1String("mutagen")).toObject().value(QLatin1String("asf")).toObject();
    const QJsonObject mb =
        before.value(QLatin1String("mutagen")).toObject().value(QLatin1String("asf")).toObject();
    ASSERT_FALSE(m.isEmpty()) << QJsonDocument(after).toJson().constData();
    EXPECT_EQ(AttrText(m, "Title"), wma.Title);
    EXPECT_EQ(AttrText(m, "Author"), wma.Artist);
    EXPECT_EQ(AttrText(m, "Copyright"), QStringLiteral("2004 Label"));
    EXPECT_EQ(AttrText(m, "Description"), QStringLiteral("A comment"));
    EXPECT_EQ(AttrText(m, "WM/AlbumTitle"), QStringLiteral("New Album"));
    EXPECT_EQ(AttrText(m, "WM/Genre"), QStringLiteral("Blues"));
    EXPECT_EQ(AttrText(m, "WM/Year"), QStringLiteral("2024"));
    // Both track attributes as text; every URL attribute from the one field.
    EXPECT_EQ(Attr(m, "WM/Track"), oneValue(QJsonArray{0, QStringLiteral("6")})); // from 0
    EXPECT_EQ(Attr(m, "WM/TrackNumber"), oneValue(QJsonArray{0, QStringLiteral("7")}));
    for (const char* url : {"WM/URL", "WM/UserWebURL", "WM/PromotionURL"})
        EXPECT_EQ(AttrText(m, url), QStringLiteral("http://example.org/new")) << url;
    EXPECT_EQ(AttrText(m, "WM/EncodedBy"), QStringLiteral("Encoder Person"));
    EXPECT_EQ(AttrText(m, "WM/CODEDBY"), QStringLiteral("Encoder Person"));
    EXPECT_TRUE(Attr(m, "WM/Lyrics").isEmpty()); // an emptied field is not written
    // Attributes the component does not model come back as they were, of every type.
    for (const char* kept :
         {"WM/Publisher", "IsVBR", "WM/SharedUserRating", "WM/EncodingTime", "WM/PartOfSet",
          "WM/Mood", "WM/WordValue", "WM/MCDI", "WM/EncodingSettings"})
        EXPECT_EQ(Attr(m, kept), Attr(mb, kept)) << kept;
    // The WM/Picture picture stays one; the ID3 picture and the other ID3 frame stay in "ID3".
    EXPECT_EQ(m.value(QLatin1String("pictures")).toInt(), 1);
    EXPECT_EQ(m.value(QLatin1String("id3_pictures")).toInt(), 1);
    EXPECT_EQ(m.value(QLatin1String("id3_frames")).toArray(), QJsonArray({QStringLiteral("TIT2")}));
    const QJsonObject audioAfter = ProbeStream(after, QStringLiteral("audio"));
    // ffprobe guesses 0.8 s for the file mutagen wrote; on ours it finds the play time again.
    EXPECT_NEAR(
        audioAfter.value(QLatin1String("duration")).toDouble(),
        mb.value(QLatin1String("info")).toObject().value(QLatin1String("length")).toDouble(),
        0.001);
    EXPECT_EQ(audioAfter.value(QLatin1String("codec")).toString(), QStringLiteral("wmav2"));
    EXPECT_EQ(DecodedMd5(path), decoded); // the same samples

    // Our own reading of the saved file, and a second save from the same component.
    TWMATag again;
    // Read by a fresh component, so the values can't come from what the first one still holds in
    // memory.
    ASSERT_TRUE(again.Open(path));
    EXPECT_EQ(again.Title, wma.Title);
    EXPECT_EQ(again.Track, QStringLiteral("7"));
    EXPECT_EQ(again.ImagesCount(), 2);
    EXPECT_EQ(again.Duration, wma.Duration);
    EXPECT_EQ(again.FileSize, QFile(path).size());
    wma.Comment = QStringLiteral("Second save");
    // The first save may have changed the header's length. The component must have brought its
    // remembered file positions up to date, or this save would be refused because the file no
    // longer fits them.
    ASSERT_TRUE(wma.SaveTag()) << wma.Error().toStdString();
    ASSERT_TRUE(again.Open(path));
    EXPECT_EQ(again.Comment, QStringLiteral("Second save"));
    EXPECT_EQ(again.Album, QStringLiteral("New Album"));
}

TEST(WMATag, FileWithoutPicturesGetsABareId3Attribute) {
    const QString path = CopyFixture(kAsf, QStringLiteral("mono.wma"));
    TWMATag wma;
    ASSERT_TRUE(wma.Open(path));
    wma.Title = QStringLiteral("T");
    // The save comes before the check for the tools, so it is exercised on machines without
    // mutagen or ffprobe too.
    ASSERT_TRUE(wma.SaveTag());
    if (!HaveMutagen() || !HaveFfmpeg())
        GTEST_SKIP() << "mutagen or ffprobe missing";
    const QJsonObject after = ViewNow(path);
    const QJsonObject m =
        after.value(QLatin1String("mutagen")).toObject().value(QLatin1String("asf")).toObject();
    // Type 1 is a byte array in ASF. Ten bytes are the length of an ID3v2 tag header, so the
    // attribute holds no frames.
    EXPECT_EQ(Attr(m, "ID3"), oneValue(QJsonArray{1, QStringLiteral("bytes:10")}));
    EXPECT_EQ(AttrText(m, "Title"), QStringLiteral("T"));
    // The File Properties object carries the new size.
    EXPECT_NEAR(
        ProbeStream(after, QStringLiteral("audio")).value(QLatin1String("duration")).toDouble(),
        0.51, 0.001);
    const QByteArray file = ReadFileBytes(path);
    const qsizetype fp = FindObject(file, asf::kFileProperties);
    ASSERT_GT(fp, 0);
    // In the File Properties object the 24-byte head and a 16-byte file ID come before the 64-bit
    // file size, which puts it at 24 + 16 = 40. It must match the size of the file on disk after
    // the header was rewritten.
    EXPECT_EQ(qint64(bytes::LE64(bytes::U8(file) + fp + 40)), file.size());
}

TEST(WMATag, AddAndDeleteImagesSaveAtOnce) {
    const QString path = CopyFixture(kAsf, QStringLiteral("plain.wma"));
    const QString dir = NewTempDir();
    const QString big = dir + QStringLiteral("/big.jpg");
    // An attribute value has a 16-bit length, at most 65535 bytes, so 70000 can't fit even before
    // the type, MIME type and description are added.
    WriteFileBytes(big, QByteArray(70000, 'x'));
    const QString small = dir + QStringLiteral("/small.png");
    // The eight-byte PNG signature and four filler bytes, 12 in all. It is no real image, but it
    // is enough to be recognised as image/png below.
    WriteFileBytes(small, QByteArray("\x89PNG\r\n\x1a\n....", 12));

    TWMATag wma;
    ASSERT_TRUE(wma.Open(path));
    // Kept to prove that the three refused calls that follow leave the file untouched byte for
    // byte.
    const QByteArray original = ReadFileBytes(path);
    EXPECT_FALSE(wma.AddImage(0, big, QString()));
    EXPECT_EQ(
        wma.Error(),
        QStringLiteral(
            "Filesize of image file is too big. WMA format understands less than ~64KB of data"));
    EXPECT_EQ(wma.AddImage(2, small, QString()), false);
    EXPECT_EQ(wma.Error(), QStringLiteral("Error Addind image"));
    EXPECT_EQ(wma.DeleteImage(0), -1);
    EXPECT_EQ(wma.Error(), QStringLiteral("Delete image"));
    EXPECT_EQ(ReadFileBytes(path), original);
    EXPECT_EQ(wma.ImagesCount(), 0);

    ASSERT_TRUE(wma.AddImage(0, small, QStringLiteral("Cover")));
    // A second component opens the file with no SaveTag call in between: AddImage has to write by
    // itself, and so does DeleteImage further down.
    TWMATag check;
    ASSERT_TRUE(check.Open(path));
    ASSERT_EQ(check.ImagesCount(), 1);
    EXPECT_EQ(check.GetImageMime(0), QStringLiteral("image/png"));
    EXPECT_EQ(check.Image(0).Description, QStringLiteral("Cover"));
    EXPECT_EQ(check.Image(0).Data, ReadFileBytes(small));
    EXPECT_EQ(check.Title, QStringLiteral("Plain Title"));

    EXPECT_EQ(wma.DeleteImage(0), 0);
    ASSERT_TRUE(check.Open(path));
    EXPECT_EQ(check.ImagesCount(), 0);
    EXPECT_EQ(check.Title, QStringLiteral("Plain Title"));
}

TEST(WMATag, PicturesBeyondTheAttributeLimitFailTheSaveAndKeepTheFile) {
    const QString path = CopyFixture(kAsf, QStringLiteral("plain.wma"));
    const QString pic = NewTempDir() + QStringLiteral("/p.jpg");
    // One such picture fits. Two make 80000 bytes, more than the 65535 that a 16-bit value length
    // can express.
    WriteFileBytes(pic, QByteArray(40000, 'j'));
    TWMATag wma;
    ASSERT_TRUE(wma.Open(path));
    ASSERT_TRUE(wma.AddImage(0, pic, QString()));
    // Read after the first AddImage, which has already saved. The refused second one must leave
    // this state, one picture included, on the disk.
    const QByteArray saved = ReadFileBytes(path);
    QString reported;
    wma.onError = [&](TTagComponent*, const QString& e) { reported = e; };
    EXPECT_FALSE(wma.AddImage(1, pic, QString()));
    EXPECT_TRUE(wma.Error().startsWith(QLatin1String("Pictures are too big")))
        << wma.Error().toStdString();
    EXPECT_EQ(reported, wma.Error());
    EXPECT_EQ(ReadFileBytes(path), saved);
}

TEST(WMATag, HeaderObjectsOfAnySizeSurviveASave) {
    const QString path = NewTempDir() + QStringLiteral("/big.wma");
    // The body is larger than 65535 bytes, so a reader that handled object sizes in 16 bits would
    // lose its place and miss the title, which is stored behind this object.
    WriteFileBytes(path, WithExtraObject(ReadFileBytes(Fixture("tagged.wma")), 70000));
    TWMATag wma;
    ASSERT_TRUE(wma.Open(path));
    EXPECT_EQ(wma.Title, QStringLiteral("Tagged Title"));
    wma.Title = QStringLiteral("Big Header");
    ASSERT_TRUE(wma.SaveTag()) << wma.Error().toStdString();
    const QByteArray file = ReadFileBytes(path);
    const QByteArray expected =
        WithExtraObject(ReadFileBytes(Fixture("tagged.wma")), 70000).mid(30, 70024);
    // 70024 is the body of 70000 plus the 24-byte head. The object must come back at the same
    // place, 30, with the same bytes.
    EXPECT_EQ(file.mid(30, 70024), expected);
    ASSERT_TRUE(wma.Open(path));
    EXPECT_EQ(wma.Title, QStringLiteral("Big Header"));
    if (HaveMutagen() && HaveFfmpeg()) {
        EXPECT_NEAR(ProbeStream(ViewNow(path), QStringLiteral("audio"))
                        .value(QLatin1String("duration"))
                        .toDouble(),
                    0.51, 0.001);
    }
}

TEST(WMATag, PlausibilityAndOtherFiles) {
    TWMATag wma;
    int errors = 0, opened = 0;
    wma.onError = [&](TTagComponent*, const QString&) { ++errors; };
    wma.onFileNameChange = [&](TTagComponent*) { ++opened; };

    QByteArray file = ReadFileBytes(Fixture("plain.wma"));
    const qsizetype sp = FindObject(file, asf::kStreamProperties);
    // The channel count sits at offset 80 of a Stream Properties object: 78 bytes precede the
    // format block, and its first two bytes are the format tag.
    ASSERT_GT(sp, 0);
    // Up to 8 channels are believed (lossless6.wma has 6); 9 are not.
    bytes::PutLE16(reinterpret_cast<uint8_t*>(file.data()) + sp + 80, 9);
    const QString six = NewTempDir() + QStringLiteral("/nine.wma");
    WriteFileBytes(six, file);
    EXPECT_FALSE(wma.Open(six));
    EXPECT_FALSE(wma.SaveTag());
    // Two calls failed but the callback ran once, so a failed call does not always report through
    // onError.
    EXPECT_EQ(errors, 1);

    EXPECT_FALSE(wma.Open(NewTempDir() + QStringLiteral("/missing.wma")));
    // A missing file makes Open return false and leaves the error text empty. Callers have to look
    // at the return value.
    EXPECT_TRUE(wma.Error().isEmpty());
    EXPECT_FALSE(wma.Open(Fixture("view.json")));
    EXPECT_TRUE(wma.Open(Fixture("plain.wma"))); // still usable
    // Four Open calls were made and three of them failed. The count is still four, so the callback
    // does not mean that a file was read.
    EXPECT_EQ(opened, 4);
}

TEST(WMATag, SaveFailsWhenTheFileCannotBeWritten) {
    TWMATag wma;
    QString reported;
    wma.onError = [&](TTagComponent*, const QString& e) { reported = e; };
    const QString gone = CopyFixture(kAsf, QStringLiteral("plain.wma"));
    ASSERT_TRUE(wma.Open(gone));
    ASSERT_TRUE(QFile::remove(gone));
    EXPECT_FALSE(wma.SaveTag());
    EXPECT_FALSE(wma.Error().isEmpty());
    EXPECT_EQ(reported, wma.Error());
    // A failed save must not bring the removed file back as a new one.
    EXPECT_FALSE(QFile::exists(gone));

    // Changed behind the component's back: the kept positions no longer fit.
    const QString changed = CopyFixture(kAsf, QStringLiteral("plain.wma"));
    ASSERT_TRUE(wma.Open(changed));
    // Four more bytes at the end are enough for SaveTag to refuse. Writing a header at positions
    // remembered from the earlier read could otherwise damage the audio data.
    WriteFileBytes(changed, ReadFileBytes(changed) + "more");
    EXPECT_FALSE(wma.SaveTag());
    EXPECT_EQ(wma.Error(), QStringLiteral("File has changed since it was read"));
}

// Each case breaks one size or count that the readers use to move through the header. Whether a
// file opens is left open on purpose; the test asks that both readers return.
TEST(WMATag, DamagedHeadersNeverCrash) {
    const QByteArray good = ReadFileBytes(Fixture("tagged.wma"));
    const qsizetype ecd = FindObject(good, asf::kExtendedContentDescription);
    ASSERT_GT(ecd, 0);
    struct Case {
        const char* what;
        QByteArray data;
    };
    // Overwrites in place with the same number of bytes, so everything behind the patch keeps its
    // offset and just the one field is wrong.
    auto patched = [&](qsizetype at, QByteArray bytes) {
        QByteArray d = good;
        d.replace(at, bytes.size(), bytes);
        return d;
    };
    // The WM/Picture value: its data length follows the picture type byte.
    const QByteArray pictureName("W\0M\0/\0P\0i\0c\0t\0u\0r\0e\0\0\0", 22);
    const qsizetype picture = good.indexOf(pictureName);
    ASSERT_GT(picture, 0);
    // Behind the name come the value type (2 bytes), the value length (2) and the picture type
    // (1). The next four bytes are the length of the image data.
    const qsizetype pictureSize = picture + pictureName.size() + 2 + 2 + 1;
    // 16 and 24 are the size and object count of the header itself; 30 + 16 is the size of its
    // first child. In the Extended Content Description object the attribute count is at 24 and the
    // first attribute starts at 26 with the length of its name.
    const Case cases[] = {
        {"picture larger than its attribute",
         patched(pictureSize, QByteArray("\xF0\xFF\xFF\x7F", 4))},
        {"cut inside the header", good.left(300)},
        {"object size zero", patched(30 + 16, QByteArray(8, '\0'))},
        {"object size past the file", patched(30 + 16, QByteArray("\xFF\xFF\xFF\x7F\0\0\0\0", 8))},
        {"object count huge", patched(24, QByteArray("\xFF\xFF\xFF\xFF", 4))},
        {"header size huge", patched(16, QByteArray("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x7F", 8))},
        {"attribute count huge", patched(ecd + 24, QByteArray("\xFF\xFF", 2))},
        {"attribute length past the object", patched(ecd + 26, QByteArray("\xFF\xFF", 2))},
        {"garbage after the header GUID", good.left(30) + QByteArray(500, '\xA5')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = NewTempDir() + QStringLiteral("/d.wma");
        WriteFileBytes(path, c.data);
        TWMATag wma;
        // The result is ignored, since some damage may leave a file that can still be read.
        wma.Open(path);
        if (wma.Valid()) {
            // The undamaged file has two pictures, so a broken length or count must not make up
            // more.
            EXPECT_LE(wma.ImagesCount(), 2);
        }
        TWMVInfo info;
        info.Open(path);
    }
}

TEST(WMATag, AHeaderOfThousandsOfObjectsIsReadButOnlyAModestOneSaved) {
    const QByteArray fixture = ReadFileBytes(Fixture("tagged.wma"));
    struct Case {
        // The number of empty objects to add, each one counted in the header's object count.
        int extra;
        bool saves;
    } const cases[] = {{1000, true}, {5000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra);
        const QString path = NewTempDir() + QStringLiteral("/many.wma");
        const QByteArray before = WithEmptyObjects(fixture, c.extra);
        WriteFileBytes(path, before);
        TWMATag wma;
        ASSERT_TRUE(wma.Open(path));
        EXPECT_EQ(wma.Title, QStringLiteral("Tagged Title"));
        wma.Title = QStringLiteral("Saved");
        EXPECT_EQ(wma.SaveTag(), c.saves) << wma.Error().toStdString();
        if (!c.saves) {
            // A refused save must leave the file exactly as it was, although reading it worked.
            EXPECT_EQ(ReadFileBytes(path), before);
            continue;
        }
        ASSERT_TRUE(wma.Open(path));
        EXPECT_EQ(wma.Title, QStringLiteral("Saved"));
        if (HaveMutagen())
            EXPECT_EQ(AttrText(MutagenTags(ViewNow(path)), "Title"), QStringLiteral("Saved"));
        TWMVInfo info;
        info.Open(path);
        EXPECT_EQ(info.Title, QStringLiteral("Saved"));
    }
}

TEST(WMVInfo, AgreesWithFfprobeOnEveryVideoFixture) {
    int compared = 0;
    for (const QString& name : FixtureNames(kAsf)) {
        if (name.endsWith(QLatin1String(".wma")))
            continue;
        SCOPED_TRACE(name.toStdString());
        const QJsonObject view = FixtureView(kAsf, name);
        const QJsonObject video = ProbeStream(view, QStringLiteral("video"));
        const QJsonObject audio = ProbeStream(view, QStringLiteral("audio"));
        TWMVInfo info;
        ASSERT_TRUE(info.Open(FixturePath(kAsf, name))) << info.Error().toStdString();
        ++compared;
        EXPECT_EQ(info.Status, TWMVInfo::StatusRead);
        EXPECT_EQ(int(info.VideoInfo.Width), video.value(QLatin1String("width")).toInt());
        EXPECT_EQ(int(info.VideoInfo.Height), video.value(QLatin1String("height")).toInt());
        // The codec list names the codecs as the encoder calls them.
        EXPECT_EQ(info.VideoInfo.CodecName, video.value(QLatin1String("codec")).toString());
        // A file without an audio stream must give no audio codec name. In the next two checks the
        // missing ffprobe values turn into 0, which is then expected of the component as well.
        EXPECT_EQ(info.AudioInfo.CodecName.isEmpty(), audio.isEmpty());
        EXPECT_EQ(int(info.AudioInfo.Channels), audio.value(QLatin1String("channels")).toInt());
        EXPECT_EQ(int(info.AudioInfo.SampleRate),
                  audio.value(QLatin1String("sample_rate")).toInt());
        // ffprobe prints the codec tag byte by byte, with unprintable bytes as numbers in
        // brackets. 'a' is 0x61, so this reads 61 01 00 00, the format tag 0x0161 in little-endian
        // order.
        if (audio.value(QLatin1String("tag")).toString() == QLatin1String("a[1][0][0]")) {
            EXPECT_EQ(info.AudioInfo.FormatName,
                      QStringLiteral("Windows Media Audio (Versions 7, 8, and 9 Series)"));
        }
        // Whole seconds of the play time. ffprobe reads no duration from the header mutagen
        // rewrote (it gives 0); mutagen reads the play time there.
        const double seconds = name == QLatin1String("video_tags.wmv")
                                   ? view.value(QLatin1String("mutagen"))
                                         .toObject()
                                         .value(QLatin1String("asf"))
                                         .toObject()
                                         .value(QLatin1String("info"))
                                         .toObject()
                                         .value(QLatin1String("length"))
                                         .toDouble()
                                   : view.value(QLatin1String("ffprobe"))
                                         .toObject()
                                         .value(QLatin1String("duration"))
                                         .toDouble();
        // The fraction is dropped, not rounded: a play time of 2.9 seconds is expected as 2.
        EXPECT_EQ(info.Duration, std::floor(seconds));
        // Album, genre, year and track from the extended description, as in WMA files.
        const QJsonObject m =
            view.value(QLatin1String("mutagen")).toObject().value(QLatin1String("asf")).toObject();
        EXPECT_EQ(info.Album, AttrText(m, "WM/AlbumTitle"));
        EXPECT_EQ(info.Genre, AttrText(m, "WM/Genre"));
        EXPECT_EQ(info.Year, AttrText(m, "WM/Year"));
        EXPECT_EQ(info.Track, AttrText(m, "WM/TrackNumber"));
        EXPECT_EQ(info.FileSize, double(QFile(FixturePath(kAsf, name)).size()));
        EXPECT_GT(info.VideoInfo.Bitrate, 0);
    }
    // An exact count, so adding or removing a video fixture means changing this number.
    EXPECT_EQ(compared, 4);

    // The loop also passes when a tag is empty on both sides. These fixed texts make sure that
    // tags are really read.
    TWMVInfo tagged;
    ASSERT_TRUE(tagged.Open(Fixture("video_tags.wmv")));
    EXPECT_EQ(tagged.Album, QStringLiteral("Video Album"));
    EXPECT_EQ(tagged.TagFields().Genre, QStringLiteral("Documentary"));
    EXPECT_EQ(tagged.TagFields().Track, QStringLiteral("2"));

    TWMVInfo info;
    ASSERT_TRUE(info.Open(Fixture("video.wmv")));
    EXPECT_EQ(info.Title, QStringLiteral("Video Title"));
    EXPECT_EQ(info.Author, QStringLiteral("Video Author"));
}

TEST(WMVInfo, StatusCodes) {
    TWMVInfo info;
    EXPECT_FALSE(info.Open(NewTempDir() + QStringLiteral("/missing.wmv")));
    EXPECT_EQ(info.Status, TWMVInfo::StatusCannotOpen);
    // TWMVInfo sets an error text for a missing file, where TWMATag leaves it empty.
    EXPECT_FALSE(info.Error().isEmpty());

    EXPECT_FALSE(info.Open(TestDataPath(QStringLiteral("readers/mp3/cbr128_bare.mp3"))));
    EXPECT_EQ(info.Status, TWMVInfo::StatusNotAsf);
    EXPECT_EQ(info.Error(), QStringLiteral("Invalid File Header (this is not WMV?)"));

    QByteArray file = ReadFileBytes(Fixture("video.wmv"));
    const qsizetype sp = FindObject(file, asf::kStreamProperties);
    // The low seven bits of the byte at 72 are the stream number, valid from 1 to 127. The mask
    // clears them and keeps the top bit, so 0x01 becomes 0x00.
    ASSERT_GT(sp, 0);
    // A stream numbered 0 (out of range) is still described, and nothing after it is lost.
    file[sp + 72] = char(file[sp + 72] & 0x80);
    const QString path = NewTempDir() + QStringLiteral("/s0.wmv");
    WriteFileBytes(path, file);
    // The unpatched file serves as the reference for the title, width and sample rate read from
    // the patched one.
    TWMVInfo whole;
    ASSERT_TRUE(whole.Open(Fixture("video.wmv")));
    EXPECT_TRUE(info.Open(path));
    EXPECT_EQ(info.Status, TWMVInfo::StatusRead);
    EXPECT_EQ(info.Title, whole.Title);
    EXPECT_EQ(info.VideoInfo.Width, whole.VideoInfo.Width);
    EXPECT_EQ(info.AudioInfo.SampleRate, whole.AudioInfo.SampleRate);

    EXPECT_TRUE(info.Open(Fixture("video.wmv"))); // usable again
    EXPECT_EQ(info.Status, TWMVInfo::StatusRead);
}

TEST(WMATag, AValueOfAnotherTypeGivesWayToTheTextWritten) {
    if (!HaveMutagen())
        GTEST_SKIP() << "mutagen missing";
    // tagged.wma with its 4-byte WM/MCDI renamed to WM/YEAR: a byte value under a field's name.
    QByteArray file = ReadFileBytes(Fixture("tagged.wma"));
    // Both names have seven characters, 14 bytes in UTF-16LE, so the swap changes no length field.
    // The result differs from the component's own WM/Year only in case.
    const QByteArray from = QByteArray("W\0M\0/\0M\0C\0D\0I\0", 14),
                     to = QByteArray("W\0M\0/\0Y\0E\0A\0R\0", 14);
    const qsizetype at = file.indexOf(from);
    ASSERT_GT(at, 0);
    file.replace(at, from.size(), to);
    const QString path = NewTempDir() + QStringLiteral("/typed.wma");
    WriteFileBytes(path, file);
    TWMATag wma;
    ASSERT_TRUE(wma.Open(path));
    EXPECT_EQ(wma.Year, QStringLiteral("1999")); // the text value
    // With the field empty there is no text to compete for the name, so the byte value is treated
    // like any attribute the component does not model.
    wma.Year.clear();
    ASSERT_TRUE(wma.SaveTag()); // no text written: the bytes stay
    QJsonObject m = MutagenTags(ViewNow(path));
    EXPECT_EQ(Attr(m, "WM/YEAR"), oneValue(QJsonArray{1, QStringLiteral("bytes:4")}));
    EXPECT_TRUE(Attr(m, "WM/Year").isEmpty());
    wma.Year = QStringLiteral("2024");
    ASSERT_TRUE(wma.SaveTag()); // the text written takes the name
    m = MutagenTags(ViewNow(path));
    // Writing text removes the byte value although its name is spelled in capitals, so names are
    // matched without regard to case.
    EXPECT_TRUE(Attr(m, "WM/YEAR").isEmpty());
    EXPECT_EQ(Attr(m, "WM/Year"), oneValue(QJsonArray{0, QStringLiteral("2024")}));
    // The same component is used on purpose: if it still held the removed bytes in memory,
    // emptying the field again would write them back.
    wma.Year.clear();
    ASSERT_TRUE(wma.SaveTag()); // and the old bytes do not come back
    EXPECT_TRUE(Attr(MutagenTags(ViewNow(path)), "WM/YEAR").isEmpty());
}
