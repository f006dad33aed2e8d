/*
 * Checks TMp4Tag from two sides: what it reads is compared with recorded views of the same
 * fixtures by mutagen and ffprobe, and what it saves is looked at afresh by those tools. Tests
 * that write work on a copy from CopyFixture, so the fixtures stay as recorded. The small helpers
 * turn the JSON of a view into the text a TMp4Tag getter should return. In the object itself,
 * SetFileName reads, the setters and picture calls change only memory, and SaveTag brings the
 * changes to disk. Error is checked after the call it belongs to, because a later successful call
 * clears it.
 */
#include "readers/mp4tag.h"

#include "formatview.h"
#include "probeview.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <cmath>
#include <gtest/gtest.h>

namespace {

const QString kMp4 = QStringLiteral("mp4");

// A missing key gives an empty object at each step, so a view without MP4 tags leads to empty
// texts further on and not to a crash.
QJsonObject MutagenTags(const QJsonObject& view) {
    return view.value(QLatin1String("mutagen")).toObject().value(QLatin1String("mp4")).toObject();
}

// Atom values are lists in the view. Numbers go through toInt, so a tmpo of [98] becomes "98", and
// several texts are joined with "; ". An atom that is absent gives an empty string, which equals
// what a getter returns for a field the file lacks.
QString AtomText(const QJsonObject& mp4, const QString& key) {
    const QJsonArray values = mp4.value(QLatin1String("tags")).toObject().value(key).toArray();
    QStringList parts;
    for (const QJsonValue& v : values)
        parts << (v.isDouble() ? QString::number(v.toInt()) : v.toString());
    return parts.join(QLatin1String("; "));
}

// Only the first pair of trkn counts. [[5, 9]] gives "5/9", [[7, 0]] gives "7" because a total of
// 0 means none is known, and a missing atom gives an empty string.
QString TrackText(const QJsonObject& mp4) {
    const QJsonArray trkn =
        mp4.value(QLatin1String("tags")).toObject().value(QLatin1String("trkn")).toArray();
    if (trkn.isEmpty())
        return {};
    const QJsonArray pair = trkn.at(0).toArray();
    const int n = pair.at(0).toInt(), total = pair.at(1).toInt();
    return total > 0 ? QStringLiteral("%1/%2").arg(n).arg(total) : QString::number(n);
}

} // namespace

TEST(Mp4Tag, AgreesWithMutagenAndFfprobeOnEveryFixture) {
    int compared = 0;
    // One object reads all fixtures in turn, so a field left over from the file before would show
    // up as a mismatch.
    TMp4Tag mp4;
    for (const QString& name : FixtureNames(kMp4)) {
        SCOPED_TRACE(name.toStdString());
        const QJsonObject view = FixtureView(kMp4, name);
        const QJsonObject m = MutagenTags(view);
        const QJsonObject audio = ProbeStream(view, QStringLiteral("audio"));
        mp4.SetFileName(FixturePath(kMp4, name));
        ASSERT_TRUE(mp4.Valid()) << mp4.Error().toStdString();
        ++compared;
        EXPECT_EQ(mp4.FileName(), FixturePath(kMp4, name));
        EXPECT_EQ(mp4.Title(), AtomText(m, QStringLiteral("\u00a9nam")));
        EXPECT_EQ(mp4.Artist(), AtomText(m, QStringLiteral("\u00a9ART")));
        EXPECT_EQ(mp4.Album(), AtomText(m, QStringLiteral("\u00a9alb")));
        EXPECT_EQ(mp4.Year(), AtomText(m, QStringLiteral("\u00a9day")));
        EXPECT_EQ(mp4.Comment(), AtomText(m, QStringLiteral("\u00a9cmt")));
        EXPECT_EQ(mp4.Lyrics(), AtomText(m, QStringLiteral("\u00a9lyr")));
        EXPECT_EQ(mp4.Composer(), AtomText(m, QStringLiteral("\u00a9wrt")));
        EXPECT_EQ(mp4.Copyright(), AtomText(m, QStringLiteral("cprt")));
        EXPECT_EQ(mp4.Genre(), AtomText(m, QStringLiteral("\u00a9gen")));
        EXPECT_EQ(mp4.EncodedBy(), AtomText(m, QStringLiteral("\u00a9too")));
        EXPECT_EQ(mp4.Encoder(), mp4.EncodedBy());
        EXPECT_EQ(mp4.OrigArtist(),
                  AtomText(m, QStringLiteral("----:com.apple.iTunes:ORIGINALARTIST")));
        EXPECT_EQ(mp4.URL(), AtomText(m, QStringLiteral("----:com.apple.iTunes:URL")));
        EXPECT_EQ(mp4.Track(), TrackText(m));
        // With a file open, a missing tempo reads as 0. The -1 of BMP is kept for the case that
        // nothing is open, see ErrorTextsOfEveryOperation.
        EXPECT_EQ(QString::number(mp4.BMP()), AtomText(m, QStringLiteral("tmpo")).isEmpty()
                                                  ? QStringLiteral("0")
                                                  : AtomText(m, QStringLiteral("tmpo")));
        EXPECT_EQ(mp4.ImagesCount(), m.value(QLatin1String("covers")).toArray().size());
        EXPECT_EQ(mp4.FileLength(), QFile(FixturePath(kMp4, name)).size());
        EXPECT_EQ(mp4.Frequency(), audio.value(QLatin1String("sample_rate")).toInt());
        // Each count other than 1 is expected as "Stereo".
        const int channels = audio.value(QLatin1String("channels")).toInt();
        EXPECT_EQ(mp4.ChannelMode(),
                  channels == 1 ? QStringLiteral("Mono") : QStringLiteral("Stereo"));
        const QString codec = audio.value(QLatin1String("codec")).toString();
        const QHash<QString, QString> codecs = {{"aac", "AAC"},   {"alac", "ALAC"},
                                                {"ac3", "AC-3"},  {"eac3", "E-AC-3"},
                                                {"flac", "FLAC"}, {"opus", "Opus"}};
        // An unlisted codec looks up as an empty string, so a fixture with a new codec also needs
        // an entry in this table.
        EXPECT_EQ(mp4.Codec(), codecs.value(codec));
        // The media time, like mutagen's; ffprobe also cuts the encoder delay the edit list
        // marks (1024 samples of AAC, at the core's half rate for HE-AAC).
        const double delay = name == QLatin1String("he_aac.m4a") ? 2048.0 : 1024.0;
        const double length =
            m.value(QLatin1String("info")).toObject().value(QLatin1String("length")).toDouble();
        EXPECT_NEAR(mp4.DurationInSeconds(), length, 0.001);
        // At 44100 Hz the tolerance is 1024 / 44100 + 0.001, about 0.024 seconds, and about 0.047
        // with the doubled delay of he_aac.m4a.
        EXPECT_NEAR(mp4.DurationInSeconds(), audio.value(QLatin1String("duration")).toDouble(),
                    delay / mp4.Frequency() + 0.001);
        EXPECT_GT(mp4.Bitrate(), 0);
        EXPECT_TRUE(mp4.Error().isEmpty()) << mp4.Error().toStdString();
    }
    // Without this count the test would pass when the fixture list comes back empty. It has to be
    // raised or lowered together with the fixtures.
    EXPECT_EQ(compared, 10);
}

TEST(Mp4Tag, EndlessBoxTreesAreRefusedBeforeTheLibraryWalksThem) {
    const QByteArray plain = ReadFileBytes(FixturePath(kMp4, QStringLiteral("plain.m4a")));
    // Builds one MP4 box: a big-endian 32-bit size, the four letters of the type, then the body.
    // The size includes its own 8 header bytes, so an empty "free" box is 8 bytes long and starts
    // with 00 00 00 08.
    auto box = [](const char* type, const QByteArray& body) {
        QByteArray b(4, '\0');
        const quint32 size = quint32(body.size() + 8);
        for (int i = 0; i < 4; ++i)
            b[i] = char(size >> (24 - 8 * i));
        return b + type + body;
    };
    // 150,000 empty boxes in front of a good file, and a box tree 40 deep.
    QByteArray many;
    for (int i = 0; i < 150000; ++i)
        many += box("free", {});
    // Each turn of the loop wraps the whole tree in one more box and adds 8 bytes. The result is
    // 41 boxes in 328 bytes, far fewer than the 5,000 accepted below, so it is the depth that gets
    // it refused.
    QByteArray deep = box("free", {});
    for (int i = 0; i < 40; ++i)
        deep = box("moov", deep);
    const QString dir = NewTempDir();
    auto scratch = [&](const QString& name, const QByteArray& data) {
        WriteFileBytes(dir + QLatin1Char('/') + name, data);
        return dir + QLatin1Char('/') + name;
    };
    TMp4Tag mp4;
    // The bytes of a good file follow either prefix, so a refusal can only come from the boxes in
    // front.
    for (const QByteArray& prefix : {many, deep}) {
        mp4.SetFileName(scratch(QStringLiteral("boxes.m4a"), prefix + plain));
        EXPECT_FALSE(mp4.Valid());
    }
    // Some thousands of them are still a file to read.
    mp4.SetFileName(scratch(QStringLiteral("some.m4a"), many.left(8 * 5000) + plain));
    // An empty box takes 8 bytes, so the cut at 8 * 5000 falls exactly between two boxes and
    // leaves the file well formed.
    EXPECT_TRUE(mp4.Valid());
    EXPECT_EQ(mp4.Title(), QStringLiteral("Plain Title"));
}

TEST(Mp4Tag, SaveWritesTheFieldsAndKeepsOtherAtoms) {
    if (!HaveMutagen() || !HaveFfmpeg())
        GTEST_SKIP() << "mutagen or ffprobe missing";
    const QString path = CopyFixture(kMp4, QStringLiteral("tagged.m4a"));
    // The view from before the save is the reference for the atoms and pictures that TMp4Tag has
    // no setter for.
    const QJsonObject before = ViewNow(path);
    const QString decoded = DecodedMd5(path);
    // If decoding failed both times, two empty sums would compare equal at the end and prove
    // nothing.
    ASSERT_FALSE(decoded.isEmpty());
    TMp4Tag mp4;
    mp4.SetFileName(path);
    ASSERT_TRUE(mp4.Valid());
    mp4.SetTitle(QStringLiteral("New \u65e5\u672c Title"));
    mp4.SetArtist(QStringLiteral("New Artist"));
    mp4.SetAlbum(QStringLiteral("New Album"));
    mp4.SetYear(QStringLiteral("2024"));
    mp4.SetComment(QString());
    mp4.SetLyrics(QStringLiteral("La la"));
    mp4.SetComposer(QStringLiteral("New Composer"));
    mp4.SetOrigArtist(QStringLiteral("New Orig"));
    mp4.SetCopyright(QStringLiteral("2024 New"));
    mp4.SetURL(QStringLiteral("http://example.org/new"));
    mp4.SetEncodedBy(QStringLiteral("New Encoder"));
    mp4.SetGenre(QStringLiteral("Blues"));
    mp4.SetTrack(QStringLiteral("5/9"));
    mp4.SetBMP(98);
    mp4.GenreID = 33;
    // The setters return nothing, so Error is the way to learn that one of them refused its value.
    EXPECT_TRUE(mp4.Error().isEmpty());
    ASSERT_TRUE(mp4.SaveTag()) << mp4.Error().toStdString();
    // GenreID is a plain public field beside the genre text. The save leaves the 33 alone, and the
    // file gets "Blues" as set through SetGenre.
    EXPECT_EQ(mp4.GenreID, 33);

    const QJsonObject after = ViewNow(path);
    const QJsonObject m = MutagenTags(after);
    const QJsonObject tags = m.value(QLatin1String("tags")).toObject();
    ASSERT_FALSE(tags.isEmpty()) << QJsonDocument(after).toJson().constData();
    EXPECT_EQ(AtomText(m, QStringLiteral("\u00a9nam")), QStringLiteral("New \u65e5\u672c Title"));
    EXPECT_EQ(AtomText(m, QStringLiteral("\u00a9ART")), QStringLiteral("New Artist"));
    EXPECT_EQ(AtomText(m, QStringLiteral("\u00a9alb")), QStringLiteral("New Album"));
    EXPECT_EQ(AtomText(m, QStringLiteral("\u00a9day")), QStringLiteral("2024"));
    // AtomText gives an empty string for a missing atom and for an empty one alike, so the key
    // itself has to be looked up.
    EXPECT_FALSE(tags.contains(QStringLiteral("\u00a9cmt"))); // emptied: removed
    EXPECT_EQ(AtomText(m, QStringLiteral("\u00a9lyr")), QStringLiteral("La la"));
    EXPECT_EQ(AtomText(m, QStringLiteral("\u00a9wrt")), QStringLiteral("New Composer"));
    EXPECT_EQ(AtomText(m, QStringLiteral("----:com.apple.iTunes:ORIGINALARTIST")),
              QStringLiteral("New Orig"));
    EXPECT_EQ(AtomText(m, QStringLiteral("cprt")), QStringLiteral("2024 New"));
    EXPECT_EQ(AtomText(m, QStringLiteral("----:com.apple.iTunes:URL")),
              QStringLiteral("http://example.org/new"));
    EXPECT_EQ(AtomText(m, QStringLiteral("\u00a9too")), QStringLiteral("New Encoder"));
    EXPECT_EQ(AtomText(m, QStringLiteral("\u00a9gen")), QStringLiteral("Blues"));
    EXPECT_EQ(TrackText(m), QStringLiteral("5/9"));
    EXPECT_EQ(AtomText(m, QStringLiteral("tmpo")), QStringLiteral("98"));
    // What the component does not model stays.
    const QJsonObject old = MutagenTags(before).value(QLatin1String("tags")).toObject();
    // The raw JSON values are compared because AtomText would turn a number pair, as in disk, into
    // an empty string.
    for (const char* key : {"aART", "disk", "cpil", "----:com.apple.iTunes:MOOD"})
        EXPECT_EQ(tags.value(QLatin1String(key)), old.value(QLatin1String(key))) << key;
    EXPECT_EQ(m.value(QLatin1String("covers")), MutagenTags(before).value(QLatin1String("covers")));
    EXPECT_EQ(ProbeStream(after, QStringLiteral("audio")).value(QLatin1String("duration")),
              ProbeStream(before, QStringLiteral("audio")).value(QLatin1String("duration")));
    EXPECT_EQ(ProbeStream(after, QStringLiteral("audio")).value(QLatin1String("codec")).toString(),
              QStringLiteral("aac"));
    // A tag of another size can move the audio data within the file. Equal decoded samples show
    // that the offsets in the file still lead to the right bytes.
    EXPECT_EQ(DecodedMd5(path), decoded); // the same samples

    // The library reads the saved file again.
    EXPECT_EQ(mp4.Title(), QStringLiteral("New \u65e5\u672c Title"));
    // A length remembered from SetFileName would be wrong here as soon as the save changes the
    // size of the file.
    EXPECT_EQ(mp4.FileLength(), QFile(path).size());
}

TEST(Mp4Tag, PicturesChangeOnlyWithTheSave) {
    const QString path = CopyFixture(kMp4, QStringLiteral("tagged.m4a"));
    const QString dir = NewTempDir();
    const QString png = dir + QStringLiteral("/new.png");
    // The length is given because the data is binary: 8 bytes of PNG signature and 10 of text make
    // 18. AddImage takes it although no decoder could show it.
    const QByteArray pngData("\x89PNG\r\n\x1a\nnot really", 18);
    WriteFileBytes(png, pngData);

    TMp4Tag mp4;
    mp4.SetFileName(path);
    // Picture indexes start at 0, so the two covers of this file are 0 and 1, and index 2 below is
    // the first one that must fail without creating a file.
    ASSERT_EQ(mp4.ImagesCount(), 2);
    EXPECT_TRUE(mp4.SaveImage(1, dir + QStringLiteral("/out.png")));
    EXPECT_EQ(ReadFileBytes(dir + QStringLiteral("/out.png")).left(4), QByteArray("\x89PNG"));
    EXPECT_FALSE(mp4.SaveImage(2, dir + QStringLiteral("/none.png")));
    EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/none.png")));

    const QByteArray original = ReadFileBytes(path);
    EXPECT_FALSE(mp4.AddImage(3, png));
    EXPECT_FALSE(mp4.AddImage(0, dir + QStringLiteral("/missing.png")));
    // The list goes from [JPEG, PNG] to [new, JPEG, PNG] by the insertion at 0, then to [new,
    // JPEG] by deleting index 2. The refused calls around these two leave it alone.
    EXPECT_TRUE(mp4.AddImage(0, png));
    EXPECT_TRUE(mp4.DeleteImage(2)); // the old PNG, now third
    EXPECT_FALSE(mp4.DeleteImage(5));
    EXPECT_EQ(mp4.ImagesCount(), 2);
    EXPECT_EQ(ReadFileBytes(path), original); // nothing saved yet
    ASSERT_TRUE(mp4.SaveTag());

    // A second object reads the file, so the result comes from the disk and not from the memory of
    // the one that saved.
    TMp4Tag check;
    check.SetFileName(path);
    ASSERT_EQ(check.ImagesCount(), 2);
    ASSERT_TRUE(check.SaveImage(0, dir + QStringLiteral("/first")));
    EXPECT_EQ(ReadFileBytes(dir + QStringLiteral("/first")), pngData);
    // Only this block needs mutagen; the rest of the test also runs without it.
    if (HaveMutagen()) {
        const QJsonArray covers =
            MutagenTags(ViewNow(path)).value(QLatin1String("covers")).toArray();
        ASSERT_EQ(covers.size(), 2);
        EXPECT_EQ(covers.at(0).toObject().value(QLatin1String("format")).toInt(), 14); // PNG
        EXPECT_EQ(covers.at(1).toObject().value(QLatin1String("format")).toInt(), 13); // JPEG
    }

    // Deleting every picture removes the atom.
    EXPECT_TRUE(check.DeleteImage(0));
    // Index 0 again: after the first deletion the remaining picture has moved up.
    EXPECT_TRUE(check.DeleteImage(0));
    ASSERT_TRUE(check.SaveTag());
    // The name is the one mp4 already has, yet SetFileName must read the file again, or the count
    // would still be 2.
    mp4.SetFileName(path);
    EXPECT_EQ(mp4.ImagesCount(), 0);
    EXPECT_EQ(mp4.Title(), QStringLiteral("Tagged \u00c9 Title"));
}

TEST(Mp4Tag, WithoutTheLibraryEveryOperationSaysSo) {
    // A default binding has no functions in it, which stands for a library that could not be
    // loaded. Here a string getter also sets the error, and numbers come back as -1.
    TMp4Tag mp4{TM4aTagBinding()};
    const QString missing = QStringLiteral("m4atag.dll not found");
    mp4.SetFileName(FixturePath(kMp4, QStringLiteral("plain.m4a")));
    EXPECT_FALSE(mp4.Valid());
    EXPECT_EQ(mp4.Error(), missing);
    EXPECT_EQ(mp4.Title(), QString());
    EXPECT_EQ(mp4.Error(), missing);
    EXPECT_EQ(mp4.Frequency(), -1);
    EXPECT_EQ(mp4.DurationInSeconds(), -1.0);
    EXPECT_FALSE(mp4.SaveTag());
    EXPECT_FALSE(mp4.AddImage(0, QStringLiteral("x.png")));
    EXPECT_EQ(mp4.Error(), missing);

    // One function missing leaves the others working.
    TM4aTagBinding partial = BindM4aTag();
    // Each function is checked when it is used, so clearing one pointer makes only Album fail. The
    // next call that works, Title, clears the error again.
    partial.GetAlbum = nullptr;
    TMp4Tag some{partial};
    some.SetFileName(FixturePath(kMp4, QStringLiteral("plain.m4a")));
    EXPECT_TRUE(some.Valid());
    EXPECT_EQ(some.Album(), QString());
    EXPECT_EQ(some.Error(), missing);
    EXPECT_EQ(some.Title(), QStringLiteral("Plain Title"));
    EXPECT_TRUE(some.Error().isEmpty());
}

TEST(Mp4Tag, ErrorTextsOfEveryOperation) {
    TMp4Tag mp4;
    mp4.SetFileName(TestDataPath(QStringLiteral("readers/mp3/cbr128_bare.mp3")));
    EXPECT_FALSE(mp4.Valid());
    EXPECT_EQ(mp4.Error(), QStringLiteral("Error reading metadata"));
    EXPECT_EQ(mp4.Title(), QString()); // nothing open: empty, no error
    EXPECT_TRUE(mp4.Error().isEmpty());

    using Setter = void (TMp4Tag::*)(const QString&);
    // The texts are compared letter by letter: Track, Title and Artist stand in parentheses, the
    // other fields do not.
    const struct {
        Setter set;
        const char* error;
    } setters[] = {
        {&TMp4Tag::SetTrack, "Writing error (Track)"},
        {&TMp4Tag::SetTitle, "Writing error (Title)"},
        {&TMp4Tag::SetArtist, "Writing error (Artist)"},
        {&TMp4Tag::SetAlbum, "Writing error Album"},
        {&TMp4Tag::SetYear, "Writing error Year"},
        {&TMp4Tag::SetComment, "Writing error Comment"},
        {&TMp4Tag::SetLyrics, "Writing error Lyrics"},
        {&TMp4Tag::SetComposer, "Writing error Composer"},
        {&TMp4Tag::SetOrigArtist, "Writing error OrigArtist"},
        {&TMp4Tag::SetCopyright, "Writing error Copyright"},
        {&TMp4Tag::SetURL, "Writing error URL"},
        {&TMp4Tag::SetEncodedBy, "Writing error EncodedBy"},
        {&TMp4Tag::SetGenre, "Writing error Genre"},
    };
    for (const auto& s : setters) {
        (mp4.*s.set)(QStringLiteral("x"));
        EXPECT_EQ(mp4.Error(), QLatin1String(s.error));
    }
    using Getter = int (TMp4Tag::*)();
    const struct {
        Getter get;
        const char* error;
    } getters[] = {
        {&TMp4Tag::FileLength, "Reading error filelength"},
        {&TMp4Tag::Frequency, "Reading error freq"},
        {&TMp4Tag::Bitrate, "Reading error bitrate"},
        {&TMp4Tag::BMP, "Reading error BMP"},
        {&TMp4Tag::ImagesCount, "Reading error images count"},
    };
    // With nothing open, a number getter returns -1 and sets an error, while a string getter such
    // as Title above returns an empty string and sets none.
    for (const auto& g : getters) {
        EXPECT_EQ((mp4.*g.get)(), -1);
        EXPECT_EQ(mp4.Error(), QLatin1String(g.error));
    }
    EXPECT_LT(mp4.DurationInSeconds(), 0);
    EXPECT_EQ(mp4.Error(), QStringLiteral("Reading error duration"));
    mp4.SetBMP(5);
    EXPECT_EQ(mp4.Error(), QStringLiteral("Writing error BMP"));
    EXPECT_FALSE(mp4.SaveTag());
    EXPECT_EQ(mp4.Error(), QStringLiteral("Writing error"));

    // An open file refuses a track that is not "n" or "n/total", and a tempo beyond 16 bits.
    mp4.SetFileName(FixturePath(kMp4, QStringLiteral("plain.m4a")));
    mp4.SetTrack(QStringLiteral("1/2/3"));
    EXPECT_EQ(mp4.Error(), QStringLiteral("Writing error (Track)"));
    // The largest 16-bit tempo is 65535, so 70000 has to be refused and not cut down to its low
    // bits.
    mp4.SetBMP(70000);
    EXPECT_EQ(mp4.Error(), QStringLiteral("Writing error BMP"));
    mp4.SetTrack(QStringLiteral("7"));
    EXPECT_TRUE(mp4.Error().isEmpty());
    // A track without a total reads back as "7", not as "7/0".
    EXPECT_EQ(mp4.Track(), QStringLiteral("7"));
    EXPECT_EQ(mp4.Lyrics(), QString()); // a field the file lacks
    EXPECT_TRUE(mp4.Error().isEmpty());
}

TEST(Mp4Tag, FailedSaveLeavesTheFile) {
    const QString path = CopyFixture(kMp4, QStringLiteral("plain.m4a"));
    TMp4Tag mp4;
    mp4.SetFileName(path);
    mp4.SetTitle(QStringLiteral("Never"));
    // The file disappears between reading and saving. SaveTag must fail and must not create a new
    // file in its place.
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_FALSE(mp4.SaveTag());
    EXPECT_EQ(mp4.Error(), QStringLiteral("Writing error"));
    EXPECT_FALSE(QFile::exists(path));

    // Damaged after reading: TagLib no longer finds the file's atoms.
    const QString damaged = CopyFixture(kMp4, QStringLiteral("plain.m4a"));
    mp4.SetFileName(damaged);
    WriteFileBytes(damaged, QByteArray(64, 'z'));
    mp4.SetTitle(QStringLiteral("Never"));
    EXPECT_FALSE(mp4.SaveTag());
    EXPECT_EQ(ReadFileBytes(damaged), QByteArray(64, 'z'));
    // Hidden files are counted too, so a temporary file left behind by the failed save would make
    // this more than 1.
    EXPECT_EQ(QDir(QFileInfo(damaged).absolutePath()).entryList(QDir::Files | QDir::Hidden).size(),
              1);
}
