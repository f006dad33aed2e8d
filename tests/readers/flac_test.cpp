/*
 * Tests reading and saving of FLAC metadata through TFlacTag, using fixture files and checking the
 * results against mutagen, ffprobe, the flac tool and a small block parser written here. Reading
 * tests load a fixture and compare its fields with the stored view of the same file. Saving tests
 * work on a copy: they keep the original bytes, set fields, call SaveTag, then parse the file
 * again and compare audio, block layout and comments. SetFileName must come before the setters,
 * because it loads the file whose values a later save writes back. Tests that need an external
 * program skip themselves when it is missing.
 */
#include "readers/flac.h"

#include "formatview.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kFormat = QStringLiteral("flac");

// One metadata block as found in the file. The offset points at the 4-byte block header, while
// length counts only the content behind it, so the content starts at offset + 4 and the next block
// at offset + 4 + length.
struct Block {
    int type;
    bool last;
    qint64 offset;
    qint64 length;
};

// The metadata blocks after "fLaC" at start, walked independently of the component, and where
// the audio begins.
QList<Block> Blocks(const QByteArray& file, qint64 start, qint64* audio) {
    QList<Block> blocks;
    // The first block header follows the four bytes of "fLaC". The start is not 0 when another tag
    // lies in front of the stream.
    qint64 pos = start + 4;
    bool last = false;
    // Ends at the block flagged as last, or when no complete 4-byte header is left. A length that
    // runs past the end of the file moves pos beyond it and so also ends the loop; that block is
    // still in the list.
    while (!last && pos + 4 <= file.size()) {
        // The first header byte holds two things: the top bit marks the last block and the other
        // seven are the type. For example, 0x84 is a final block of type 4. The cast keeps bytes
        // from 0x80 up from turning negative where char is signed.
        const int type = uint8_t(file[pos]) & 0x7F;
        last = uint8_t(file[pos]) & 0x80;
        // The length is a 24-bit big-endian number: the bytes 00 10 00 give 4096.
        const qint64 length = qint64(uint8_t(file[pos + 1])) << 16 |
                              qint64(uint8_t(file[pos + 2])) << 8 | uint8_t(file[pos + 3]);
        blocks.append({type, last, pos, length});
        pos += 4 + length;
    }
    *audio = pos;
    return blocks;
}

// Everything behind the metadata, up to the end of the file. Two files with metadata of different
// size can therefore be compared by audio alone, as long as "fLaC" is at the given start in both.
QByteArray AudioOf(const QString& path, qint64 start = 0) {
    const QByteArray file = ReadFileBytes(path);
    qint64 audio = 0;
    Blocks(file, start, &audio);
    return file.mid(audio);
}

QList<int> TypesOf(const QString& path, qint64 start = 0) {
    qint64 audio = 0;
    QList<int> types;
    for (const Block& b : Blocks(ReadFileBytes(path), start, &audio))
        types.append(b.type);
    return types;
}

// By the reading rules: the distinct values of one name, in order, joined with "/"; of several
// names, the first.
QString FirstOf(const TCommentList& comments, const QStringList& names) {
    // With one name, repeats are dropped but the order of first appearance stays: A, B, A, C
    // becomes "A/B/C".
    if (names.size() == 1) {
        QStringList values = ValuesOf(comments, names[0]);
        values.removeDuplicates();
        return values.join(QLatin1Char('/'));
    }
    // The order of the comments in the file decides, not the order of the names passed in. With
    // CONTACT before URL in the file the CONTACT value wins, wherever it stands in the list.
    for (const auto& [name, v] : comments) {
        if (names.contains(name))
            return v;
    }
    return {};
}

bool FlacTests(const QString& path, QString* log) {
    // With -t the tool decodes the whole file without writing any output, so a broken frame or a
    // wrong checksum makes it fail; -s keeps it quiet on success.
    return RunTool(QStringLiteral("flac"), {QStringLiteral("-t"), QStringLiteral("-s"), path}, log);
}

bool HaveFlacTool() {
    return !QStandardPaths::findExecutable(QStringLiteral("flac")).isEmpty();
}

// The checks every save must pass: flac and ffmpeg decode the file, and the audio bytes and
// what lies in front of the FLAC data are those of the original.
void ExpectSoundSave(const QString& path, const QByteArray& original, qint64 flacStart) {
    QString log;
    EXPECT_TRUE(FlacTests(path, &log)) << log.toStdString();
    EXPECT_FALSE(DecodedMd5(path, &log).isEmpty()) << log.toStdString();
    // AudioOf reads from a path, so the original bytes go into a file first. It gets a directory
    // of its own because the last check below counts the files next to the saved one.
    const QString copy = NewTempDir() + QStringLiteral("/original.flac");
    WriteFileBytes(copy, original);
    // Both files are parsed from the same flacStart, which holds only because a save must not
    // change the size of what lies in front of "fLaC".
    EXPECT_EQ(AudioOf(path, flacStart), AudioOf(copy, flacStart));
    EXPECT_EQ(ReadFileBytes(path).left(flacStart), original.left(flacStart));
    // The saved file must be alone in its directory, hidden files included, so a temporary file
    // left behind by a save fails here. Callers must therefore pass a path whose directory holds
    // nothing else.
    EXPECT_EQ(QDir(QFileInfo(path).path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

} // namespace

TEST(Flac, AgreesWithMutagenAndFfprobeOnEveryFixture) {
    int compared = 0;
    for (const QString& name : FixtureNames(kFormat)) {
        SCOPED_TRACE(name.toStdString());
        const QJsonObject view = FixtureView(kFormat, name);
        // mutagen gives up at the damaged block; ffprobe plays the file (own test below).
        if (name == QLatin1String("damaged_block.flac"))
            continue;
        TFlacTag flac;
        flac.SetFileName(FixturePath(kFormat, name));
        ASSERT_TRUE(flac.Valid());
        ++compared;
        const QJsonObject info = view.value(QLatin1String("info")).toObject();
        EXPECT_EQ(flac.frequency(), info.value(QLatin1String("sample_rate")).toInt());
        EXPECT_EQ(flac.BitsPerSample(), info.value(QLatin1String("bits_per_sample")).toInt());
        EXPECT_EQ(flac.FLACfile().Samples,
                  uint64_t(info.value(QLatin1String("total_samples")).toInteger()));
        // Two tolerances are in use: the exact duration must match to a millisecond, while
        // DurationInSeconds below may be off by up to a second against ffprobe's fractional value.
        EXPECT_NEAR(flac.FLACfile().Duration(), info.value(QLatin1String("length")).toDouble(),
                    0.001);
        // Any channel count other than 1 is expected to read as "Stereo", so a new fixture with
        // more channels would be held to that too.
        EXPECT_EQ(flac.ChannelMode(), info.value(QLatin1String("channels")).toInt() == 1
                                          ? QStringLiteral("Mono")
                                          : QStringLiteral("Stereo"));
        const QJsonObject probe = view.value(QLatin1String("ffprobe")).toObject();
        EXPECT_EQ(flac.frequency(), probe.value(QLatin1String("sample_rate")).toInt());
        EXPECT_NEAR(double(flac.DurationInSeconds()),
                    probe.value(QLatin1String("duration")).toDouble(), 1.0);

        const auto c = VorbisComments(view);
        EXPECT_EQ(QString::fromUtf8(flac.FLACfile().Vendor),
                  view.value(QLatin1String("vendor")).toString());
        EXPECT_EQ(flac.title(), FirstOf(c, {QStringLiteral("TITLE")}));
        EXPECT_EQ(flac.artist(), FirstOf(c, {QStringLiteral("ARTIST")}));
        EXPECT_EQ(flac.album(), FirstOf(c, {QStringLiteral("ALBUM")}));
        EXPECT_EQ(flac.AlbumArtist(), FirstOf(c, {QStringLiteral("ENSEMBLE")}));
        EXPECT_EQ(flac.year(), FirstOf(c, {QStringLiteral("DATE")}));
        EXPECT_EQ(flac.Genre(), FirstOf(c, {QStringLiteral("GENRE")}));
        EXPECT_EQ(flac.track(), FirstOf(c, {QStringLiteral("TRACKNUMBER")}));
        EXPECT_EQ(flac.comment(), FirstOf(c, {QStringLiteral("COMMENT")}));
        EXPECT_EQ(flac.composer(), FirstOf(c, {QStringLiteral("COMPOSER")}));
        EXPECT_EQ(flac.lyrics(), FirstOf(c, {QStringLiteral("LYRICS")}));
        EXPECT_EQ(flac.OrigArtist(), FirstOf(c, {QStringLiteral("ORIGINALARTIST")}));
        EXPECT_EQ(flac.copyright(), FirstOf(c, {QStringLiteral("COPYRIGHT")}));
        // Several comment names feed this one field, and the first of them in the file supplies
        // the value. EncodedBy below works the same way.
        EXPECT_EQ(flac.URL(), FirstOf(c, {QStringLiteral("CONTACT"), QStringLiteral("LINK"),
                                          QStringLiteral("URL")}));
        EXPECT_EQ(flac.EncodedBy(),
                  FirstOf(c, {QStringLiteral("ENCODER"), QStringLiteral("ENCODED"),
                              QStringLiteral("ENCODEDBY")}));
        EXPECT_EQ(flac.BPM(), FirstOf(c, {QStringLiteral("BPM")}));
        EXPECT_EQ(flac.GenreID(), 12); // the genre text is not looked up
    }
    // Guards against a loop that passes because it found no fixtures. The skipped damaged file is
    // not counted, so adding a fixture means raising this number.
    EXPECT_EQ(compared, 10);
}

TEST(Flac, RepeatedCommentsJoinAndTheOthersAreKept) {
    TFlacTag flac;
    flac.SetFileName(FixturePath(kFormat, QStringLiteral("padding.flac")));
    ASSERT_TRUE(flac.Valid());
    EXPECT_EQ(flac.title(), QStringLiteral(u"Süße Straße/Second Title"));
    EXPECT_EQ(flac.artist(), QStringLiteral("First Artist/Second Artist"));
    EXPECT_EQ(flac.URL(), QStringLiteral("mailto:someone@example.org")); // CONTACT came first
    // The CONTACT value has been taken over as the URL, so it can no longer be found under its own
    // name.
    EXPECT_EQ(flac.FLACfile().Field("CONTACT"), QString());
    EXPECT_EQ(flac.FLACfile().Field("MOOD"), QStringLiteral("Calm"));
    EXPECT_EQ(flac.EncodedBy(), QStringLiteral("Encoder Person"));
    EXPECT_EQ(flac.Genre(), QStringLiteral("Rock"));
    EXPECT_EQ(flac.GenreID(), 12);
    // A comment that lost its field to an earlier one is kept here as raw "NAME=value" text, along
    // with names that have no field. The URL comment is here because CONTACT had already filled
    // that field.
    EXPECT_EQ(flac.FLACfile().ExtraComments,
              (QList<QByteArray>{"URL=http://example.org/x", "REPLAYGAIN_TRACK_GAIN=-6.50 dB"}));
    // The clip is shorter than a second, so the text shows zero, yet the bitrate must still come
    // out above zero.
    EXPECT_EQ(flac.Duration(), QStringLiteral("00:00:00"));
    EXPECT_GT(flac.Bitrate(), 0);

    TFlacTag mono;
    mono.SetFileName(FixturePath(kFormat, QStringLiteral("mono24.flac")));
    EXPECT_EQ(mono.ChannelMode(), QStringLiteral("Mono"));
    EXPECT_EQ(mono.BitsPerSample(), 24);
    EXPECT_EQ(mono.frequency(), 48000);
    EXPECT_EQ(mono.URL(), QStringLiteral("http://example.org/link"));
    EXPECT_EQ(mono.EncodedBy(), QStringLiteral("Enc"));
}

TEST(Flac, PicturesAndOtherBlocksAreReadAndKept) {
    // All three are needed: ExpectSoundSave runs flac and ffmpeg, and the comments are read back
    // independently with mutagen.
    if (!HaveMutagen() || !HaveFlacTool() || !HaveFfmpeg())
        GTEST_SKIP() << "mutagen, flac or ffmpeg missing";
    for (const char* name : {"picture.flac", "blocks.flac"}) {
        SCOPED_TRACE(name);
        const QString path = CopyFixture(kFormat, QLatin1String(name));
        const QByteArray original = ReadFileBytes(path);
        TFlacTag flac;
        flac.SetFileName(path);
        ASSERT_TRUE(flac.Valid());
        // Small and large: in place, then rebuilt.
        for (int size : {10, 5000}) {
            flac.SetTitle(QString(size, QLatin1Char('t')));
            ASSERT_TRUE(flac.SaveTag()) << flac.Error().toStdString();
            ExpectSoundSave(path, original, 0);
            const QJsonObject view = ViewNow(path);
            EXPECT_EQ(ValuesOf(VorbisComments(view), QStringLiteral("TITLE")),
                      QStringList{QString(size, QLatin1Char('t'))});
            EXPECT_EQ(
                view.value(QLatin1String("pictures")).toInt(),
                FixtureView(kFormat, QLatin1String(name)).value(QLatin1String("pictures")).toInt());
        }
        // Padding (1) and the comment block (4) may be moved, resized or added by a save, so they
        // are taken out of both lists. The remaining types must match in number and order.
        QList<int> kept = TypesOf(path);
        kept.removeAll(1);
        kept.removeAll(4);
        QList<int> before = TypesOf(FixturePath(kFormat, QLatin1String(name)));
        before.removeAll(1);
        before.removeAll(4);
        EXPECT_EQ(kept, before);
        // The block contents themselves are unchanged.
        auto keptData = [](const QString& file) {
            const QByteArray bytes = ReadFileBytes(file);
            qint64 audio = 0;
            QList<QByteArray> data;
            for (const Block& b : Blocks(bytes, 0, &audio)) {
                if (b.type != 1 && b.type != 4)
                    data.append(bytes.mid(b.offset + 4, b.length));
            }
            return data;
        };
        EXPECT_EQ(keptData(path), keptData(FixturePath(kFormat, QLatin1String(name))));
    }
}

TEST(Flac, SaveWithinThePaddingWritesInPlace) {
    if (!HaveMutagen() || !HaveFlacTool() || !HaveFfmpeg())
        GTEST_SKIP() << "mutagen, flac or ffmpeg missing";
    const QString path = CopyFixture(kFormat, QStringLiteral("padding.flac"));
    const QByteArray original = ReadFileBytes(path);
    TFlacTag flac;
    flac.SetFileName(path);
    // Remembered before the save, to prove below that the audio did not move.
    const qint64 audio = flac.FLACfile().AudioStart;
    flac.SetTitle(QStringLiteral("Title grown by twenty bytes!"));
    flac.SetArtist(QStringLiteral(u"Änne"));
    // Setting an empty value removes the comment from the file instead of writing an empty one, as
    // the check on BPM below shows.
    flac.SetBPM(QString());
    ASSERT_TRUE(flac.SaveTag());
    ExpectSoundSave(path, original, 0);
    // The same size means the padding shrank by exactly what the comment block gained.
    EXPECT_EQ(ReadFileBytes(path).size(), original.size());

    TFlacTag again;
    again.SetFileName(path);
    EXPECT_EQ(again.FLACfile().AudioStart, audio);
    EXPECT_EQ(TypesOf(path), (QList<int>{0, 4, 1}));

    const auto c = VorbisComments(ViewNow(path));
    // Known comments in the writer's order, then the kept ones.
    QStringList names;
    for (const auto& [n, v] : c)
        names.append(n);
    // URL appears twice: the first is the field's value, read from CONTACT and now written under
    // the name URL, and the second is the kept comment. BPM is gone because it was cleared.
    EXPECT_EQ(names,
              (QStringList{"TRACKNUMBER", "ARTIST", "ALBUM", "ENSEMBLE", "TITLE", "DATE", "GENRE",
                           "COMMENT", "COMPOSER", "COPYRIGHT", "URL", "ENCODER", "ENCODEDBY",
                           "MOOD", "LYRICS", "ORIGINALARTIST", "URL", "REPLAYGAIN_TRACK_GAIN"}));
    // Changed values replace every comment of their field.
    EXPECT_EQ(ValuesOf(c, QStringLiteral("ARTIST")), QStringList{QStringLiteral(u"Änne")});
    EXPECT_EQ(ValuesOf(c, QStringLiteral("TITLE")),
              QStringList{QStringLiteral("Title grown by twenty bytes!")});
    EXPECT_EQ(ValuesOf(c, QStringLiteral("BPM")), QStringList());

    // Saving again changes nothing: no comment piles up.
    const QByteArray once = ReadFileBytes(path);
    // This object was loaded from the saved file and nothing was set on it, so it writes back just
    // what it read.
    again.SaveTag();
    EXPECT_EQ(ReadFileBytes(path), once);
}

TEST(Flac, SaveBeyondThePaddingRebuildsTheFile) {
    if (!HaveMutagen() || !HaveFlacTool() || !HaveFfmpeg())
        GTEST_SKIP() << "mutagen, flac or ffmpeg missing";
    for (const char* name : {"padding.flac", "streaminfo_only.flac", "id3v2.flac"}) {
        SCOPED_TRACE(name);
        const QString path = CopyFixture(kFormat, QLatin1String(name));
        // An unusual mode is set so that a rebuild that left the file with default permissions
        // would show up in the stat check below.
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
        const QByteArray original = ReadFileBytes(path);
        TFlacTag flac;
        flac.SetFileName(path);
        ASSERT_TRUE(flac.Valid());
        // Where "fLaC" begins in the file. The helpers need it to skip a tag in front of the
        // stream.
        const qint64 start = flac.FLACfile().FlacStart;
        // 3000 characters are more than the padding of these fixtures can take, which forces the
        // rebuild.
        flac.SetLyrics(QString(3000, QLatin1Char('l')));
        ASSERT_TRUE(flac.SaveTag()) << flac.Error().toStdString();
        ExpectSoundSave(path, original, start);
        qint64 audio = 0;
        const QList<Block> blocks = Blocks(ReadFileBytes(path), start, &audio);
        // At least stream info, comment and padding must be there. This is an ASSERT because
        // last() and the index size() - 2 below need a list that is long enough.
        ASSERT_GE(blocks.size(), 3);
        EXPECT_EQ(blocks.last().type, 1);
        // A rebuild ends the metadata with fresh padding of 4096 content bytes, so later small
        // edits fit in place again.
        EXPECT_EQ(blocks.last().length, 4096);
        EXPECT_TRUE(blocks.last().last);
        EXPECT_EQ(blocks[blocks.size() - 2].type, 4);
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0640u);
        TFlacTag again;
        again.SetFileName(path);
        EXPECT_EQ(again.lyrics(), QString(3000, QLatin1Char('l')));
        EXPECT_EQ(again.title(), flac.title());
    }
}

TEST(Flac, PaddingTakesUpWhatTheCommentNeeds) {
    if (!HaveMutagen() || !HaveFlacTool() || !HaveFfmpeg())
        GTEST_SKIP() << "mutagen, flac or ffmpeg missing";
    // Two padding blocks, and padding without any comment block: the metadata are written
    // anew in front of the audio, which stays where it was.
    struct Case {
        const char* name;
        QList<int> types;
    };
    // The types are the layout expected after the save: the other blocks first in their old order,
    // then one comment block, then a single padding block at the end.
    for (const Case& c : {Case{"extra_padding.flac", {0, 4, 1}}, Case{"nocomment.flac", {0, 4, 1}},
                          Case{"blocks.flac", {0, 2, 3, 4, 1}}}) {
        SCOPED_TRACE(c.name);
        const QString path = CopyFixture(kFormat, QLatin1String(c.name));
        const QByteArray original = ReadFileBytes(path);
        TFlacTag flac;
        flac.SetFileName(path);
        flac.SetTitle(QStringLiteral("x"));
        flac.SetAlbum(QStringLiteral("Album of some length"));
        ASSERT_TRUE(flac.SaveTag());
        ExpectSoundSave(path, original, 0);
        // The file size must not change, as the old padding pays for the new comment block.
        EXPECT_EQ(ReadFileBytes(path).size(), original.size());
        EXPECT_EQ(TypesOf(path), c.types);
        EXPECT_EQ(ValuesOf(VorbisComments(ViewNow(path)), QStringLiteral("ALBUM")),
                  QStringList{QStringLiteral("Album of some length")});
    }
}

// Without a stream header nothing is valid; damage after it ends the block walk, and the stream
// (and whatever came before the damage) is still read.
TEST(Flac, DamagedFiles) {
    const QByteArray good = ReadFileBytes(FixturePath(kFormat, QStringLiteral("padding.flac")));
    qint64 audio = 0;
    const QList<Block> blocks = Blocks(good, 0, &audio);
    QByteArray invalidType = good;
    // blocks[1] is the block after the stream info, and its offset is that of the header byte.
    // Writing 127 sets an invalid type and clears the flag for the last block.
    invalidType[blocks[1].offset] = char(127);
    QByteArray noSamples = good;
    noSamples.replace(21, 5, QByteArray("\x10\0\0\0\0", 5)); // bits kept, sample count 0
    QByteArray lying = good;
    // Overwrites the highest length byte, so the block claims at least 0x7F0000, that is 8,323,072
    // bytes.
    lying[blocks[1].offset + 1] = char(0x7F); // comment block runs past the end
    QByteArray notStreamInfo = good;
    // Byte 4 is the header of the first block, right after "fLaC". Its type becomes 2, so the
    // stream does not open with stream info.
    notStreamInfo[4] = char(2);
    struct Case {
        const char* name;
        QByteArray data;
        bool streamRead;
    };
    const Case cases[] = {
        {"garbage", QByteArray(4000, 'g'), false},
        {"short", good.left(30), false},
        {"cut_in_metadata", good.left(blocks[1].offset + 20), true},
        {"invalid_type", invalidType, true},
        {"no_samples", noSamples, true}, // unknown length
        {"lying_length", lying, true},
        {"first_block_not_streaminfo", notStreamInfo, false},
        {"empty", QByteArray(), false},
    };
    const QString dir = NewTempDir();
    TFlacTag flac;
    int errors = 0;
    // Counts error callbacks over all cases. The total must stay 0, because an unreadable file is
    // reported through Valid() alone.
    flac.onError = [&](TTagComponent*, const QString&) { ++errors; };
    for (const auto& [name, data, streamRead] : cases) {
        SCOPED_TRACE(name);
        const QString path = dir + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".flac");
        WriteFileBytes(path, data);
        // A good file is loaded before each damaged one, so a title or frequency left over from it
        // would be caught by the checks below.
        flac.SetFileName(FixturePath(kFormat, QStringLiteral("padding.flac")));
        ASSERT_TRUE(flac.Valid());
        flac.SetFileName(path);
        EXPECT_EQ(flac.Valid(), streamRead);
        EXPECT_EQ(flac.Error(), QString());
        // The comment is the damaged block, except where only the sample count is missing.
        EXPECT_EQ(flac.title().isEmpty(), QByteArrayView(name) != "no_samples");
        EXPECT_EQ(flac.frequency(), streamRead ? 22050 : 0);
        EXPECT_EQ(flac.DurationInSeconds(), 0);
    }
    // A file that does not exist is treated like an unreadable one: not valid, and no error
    // callback.
    flac.SetFileName(dir + QStringLiteral("/absent.flac"));
    EXPECT_FALSE(flac.Valid());
    EXPECT_EQ(errors, 0);
}

TEST(Flac, FailedSavesLeaveTheFileAsItWas) {
    TFlacTag flac;
    flac.SetFileName(NewTempDir() + QStringLiteral("/absent.flac"));
    EXPECT_FALSE(flac.SaveTag());
    EXPECT_EQ(flac.Error(), QStringLiteral("Saving tags"));

    // A comment larger than a metadata block can hold.
    const QString path = CopyFixture(kFormat, QStringLiteral("padding.flac"));
    const QByteArray original = ReadFileBytes(path);
    flac.SetFileName(path);
    // A block length has 24 bits, at most 16,777,215 bytes. These 17 MiB are 17,825,792, so the
    // save has to fail before it touches the file.
    flac.SetLyrics(QString(17 * 1024 * 1024, QLatin1Char('x')));
    EXPECT_FALSE(flac.SaveTag());
    EXPECT_EQ(flac.Error(), QStringLiteral("Saving tags"));
    EXPECT_EQ(ReadFileBytes(path), original);

    // Root may write regardless of the mode bits, so the read-only check would fail for that user.
    if (::geteuid() != 0) {
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0444), 0);
        // Loading again drops the oversized lyrics, so that the next save can fail only because of
        // the file mode.
        flac.SetFileName(path);
        flac.SetTitle(QStringLiteral("x"));
        EXPECT_FALSE(flac.SaveTag());
        EXPECT_EQ(ReadFileBytes(path), original);
    }
}

// An unknown sample count is no fault; a damaged block after the comment ends the walk, keeps
// what came before it and refuses a save.
TEST(Flac, UnknownLengthAndDamagedBlocks) {
    TFlacTag streamed;
    streamed.SetFileName(FixturePath(kFormat, QStringLiteral("unknown_length.flac")));
    ASSERT_TRUE(streamed.Valid());
    // A sample count of 0 in the stream info stands for an unknown length, as an encoder writing
    // to a pipe leaves it. Duration is then 0, while the other stream values stay readable.
    EXPECT_EQ(streamed.FLACfile().Samples, 0u);
    EXPECT_EQ(streamed.DurationInSeconds(), 0);
    EXPECT_EQ(streamed.frequency(), 22050);
    EXPECT_EQ(streamed.title(), QStringLiteral("Streamed"));

    const QString path = CopyFixture(kFormat, QStringLiteral("damaged_block.flac"));
    const QByteArray before = ReadFileBytes(path);
    TFlacTag damaged;
    damaged.SetFileName(path);
    ASSERT_TRUE(damaged.Valid());
    EXPECT_EQ(damaged.title(), QStringLiteral("Before Damage"));
    EXPECT_EQ(damaged.artist(), QStringLiteral("Kept"));
    const QJsonObject probe = FixtureView(kFormat, QStringLiteral("damaged_block.flac"))
                                  .value(QLatin1String("ffprobe"))
                                  .toObject();
    // The duration comes out right despite the damage, because the stream info stands in front of
    // the damaged block.
    EXPECT_NEAR(damaged.FLACfile().Duration(), probe.value(QLatin1String("duration")).toDouble(),
                0.001);
    damaged.SetTitle(QStringLiteral("Changed"));
    EXPECT_FALSE(damaged.SaveTag());
    EXPECT_EQ(ReadFileBytes(path), before);
}

// Repeated comments stay apart through a save that leaves their joined text alone.
TEST(Flac, UnchangedRepeatsSurviveASave) {
    if (!HaveMutagen())
        GTEST_SKIP() << "mutagen missing";
    const QString path = CopyFixture(kFormat, QStringLiteral("padding.flac"));
    TFlacTag flac;
    flac.SetFileName(path);
    // Changing another field makes this a real rewrite of the comment block, in which the
    // untouched artists must still come out as two comments and not as "First Artist/Second
    // Artist".
    flac.SetAlbum(QStringLiteral("New Album"));
    flac.SetTitle(QStringLiteral("One/Title")); // changed: one comment, not split
    ASSERT_TRUE(flac.SaveTag());
    const auto c = VorbisComments(ViewNow(path));
    EXPECT_EQ(ValuesOf(c, QStringLiteral("ARTIST")),
              (QStringList{QStringLiteral("First Artist"), QStringLiteral("Second Artist")}));
    EXPECT_EQ(ValuesOf(c, QStringLiteral("TITLE")), QStringList{QStringLiteral("One/Title")});
}

TEST(Flac, RepeatedValuesShowOnceAndAnUnchangedSaveKeepsThemAll) {
    if (!HaveMutagen())
        GTEST_SKIP() << "mutagen missing";
    const QString path = CopyFixture(kFormat, QStringLiteral("repeats.flac"));
    TFlacTag flac;
    flac.SetFileName(path);
    ASSERT_TRUE(flac.Valid());
    // The fixture holds 400 TITLE comments with the same value, shown once.
    EXPECT_EQ(flac.title(), QStringLiteral("Loop"));
    EXPECT_EQ(flac.artist(), QStringLiteral("A/B/C"));
    flac.SetAlbum(QStringLiteral("Other"));
    ASSERT_TRUE(flac.SaveTag());
    const auto c = VorbisComments(ViewNow(path));
    // All 400 come back, and so does the second "A" below. The shown text "A/B/C" does not contain
    // that repeat, so a save has to write the values as they were read, not split the joined text.
    EXPECT_EQ(ValuesOf(c, QStringLiteral("TITLE")).size(), 400);
    EXPECT_EQ(ValuesOf(c, QStringLiteral("ARTIST")),
              (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("A"),
                           QStringLiteral("C")}));
}
