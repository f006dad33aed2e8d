#include "readers/mediadata.h"
#include "readers/taggedfile.h"

#include "formatview.h"

#include <gtest/gtest.h>

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

// The tag fields but the title. The genre counts by its number: a writer spells the genre of
// a listed number as the list does ("rOcK" reads back "Rock").
QStringList tagsOf(const TShellObjectData& d) {
    return {d.Track,       d.Bpm,
            d.Artist,      d.Album,
            d.AlbumArtist, d.Year,
            d.Comment,     d.Composer,
            d.OrigArtist,  d.Copyright,
            d.Url,         d.EncodedBy,
            d.Lyrics,      QString::number(d.GenreID)};
}

// The tag writer's ending decides, whatever the rest of the name says.
TEST(TaggedFileTable, EndingsPickTheirAdapter) {
    const struct {
        const char* path;
        const char* ending; // empty: not written
        bool pictures;
    } cases[] = {
        {"/a/b.mp3", "MP3", true},     {"/a/b.Wav", "WAV", false}, {"/a/b.wma", "WMA", true},
        {"/a/b.ogg", "OGG", false},    {"/a/b.ape", "APE", false}, {"/a/b.m4a", "M4A", true},
        {"/a/b.MP4", "MP4", true},     {"/a/b.mpc", "MPC", false}, {"/a/b.mpp", "MPP", false},
        {"/a/b.mp+", "MP+", false},    {"/a/b.aac", "AAC", false}, {"/a/b.flac", "FLAC", false},
        {"/a/b.Fla", "FLA", false},    {"/a/b.wv", "WV", false},   {"/a/bwv", "WV", false},
        {"/a/b.xflac", "FLAC", false}, {"/a/b.opus", "", false},   {"/a/b.avi", "", false},
        {"/a/b.m3u", "", false},       {"/a/b.cda", "", false},    {"/a/b", "", false},
        {"/a/mp3.txt", "", false},
    };
    TMediaReaders readers;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const QString path = QString::fromLatin1(c.path);
        EXPECT_EQ(TagWriterEnding(path), QLatin1String(c.ending));
        EXPECT_EQ(TagHasPictures(path), c.pictures);
        const std::unique_ptr<TTaggedFile> file = TaggedFileOf(readers, path);
        ASSERT_EQ(file != nullptr, *c.ending != 0);
        if (file) {
            EXPECT_EQ(file->Ending(), QLatin1String(c.ending));
            EXPECT_EQ(file->HasPictures(), c.pictures);
        }
    }
    // One ending may not end another, or the first row found would hide the other's files.
    QStringList endings;
    for (const TMediaFormat& f : MediaFormats())
        for (const char* e : f.TagEndings)
            if (e)
                endings << QLatin1String(e);
    for (const QString& a : endings)
        for (const QString& b : endings)
            EXPECT_TRUE(a == b || !a.endsWith(b))
                << a.toStdString() << " ends in " << b.toStdString();
}

// A title written through the interface reads back and leaves the other fields; deleting the
// tag empties them all. Every format family the tag editor writes.
TEST(TaggedFile, WriteReadBackAndDeleteInEveryFormat) {
    const struct {
        const char* folder;
        const char* name;
    } fixtures[] = {
        {"mp3", "id3v23_with_v1.mp3"}, {"wav", "id3.wav"},       {"asf", "tagged.wma"},
        {"ogg", "stereo.ogg"},         {"flac", "padding.flac"}, {"mp4", "tagged.m4a"},
        {"ape", "v399_normal.ape"},    {"mpc", "sv7.mpc"},       {"aac", "adts_ape_id3v1.aac"},
        {"wavpack", "apev1_id3v1.wv"},
    };
    TMediaReaders readers;
    for (const auto& f : fixtures) {
        SCOPED_TRACE(f.name);
        const QString path = CopyFixture(QLatin1String(f.folder), QLatin1String(f.name));
        TShellObjectData before;
        {
            const std::unique_ptr<TTaggedFile> file = TaggedFileOf(readers, path);
            ASSERT_NE(file, nullptr);
            ASSERT_TRUE(file->Open()) << file->Open().Message().toStdString();
            file->Read(before);
            ASSERT_TRUE(before.Valid);
            TShellObjectData changed = before;
            changed.Title = QStringLiteral("Über den Wolken");
            const TResult written = file->WriteFields(changed);
            ASSERT_TRUE(written) << written.Message().toStdString();
            const TResult saved = file->Save();
            ASSERT_TRUE(saved) << saved.Message().toStdString();
        }
        const std::unique_ptr<TTaggedFile> file = TaggedFileOf(readers, path);
        TShellObjectData after;
        file->Read(after);
        EXPECT_EQ(after.Title, "Über den Wolken");
        EXPECT_EQ(tagsOf(after), tagsOf(before)) << "every other field stays";

        ASSERT_TRUE(file->Open());
        const TResult deleted = file->DeleteTag();
        ASSERT_TRUE(deleted) << deleted.Message().toStdString();
        file->Read(after);
        EXPECT_TRUE(after.Valid);
        EXPECT_EQ(after.Title, "");
        EXPECT_EQ(after.Artist, "");
        EXPECT_EQ(after.Album, "");
    }
}

// A file of the wrong format fails to open with a message naming the format, and nothing is
// written; a format without pictures refuses picture changes.
TEST(TaggedFile, RefusalsSayWhy) {
    const QString path = NewTempDir() + QStringLiteral("/not.flac");
    ASSERT_TRUE(WriteFileBytes(path, QByteArray(3000, 'x')));
    TMediaReaders readers;
    const std::unique_ptr<TTaggedFile> flac = TaggedFileOf(readers, path);
    const TResult opened = flac->Open();
    EXPECT_TRUE(opened.Failed());
    EXPECT_EQ(opened.Message(), "not a valid FLAC file");

    const std::unique_ptr<TTaggedFile> ogg =
        TaggedFileOf(readers, CopyFixture(QStringLiteral("ogg"), QStringLiteral("stereo.ogg")));
    ASSERT_TRUE(ogg->Open());
    EXPECT_EQ(ogg->PictureCount(), 0);
    EXPECT_TRUE(ogg->AddPicture(0, TestDataPath("readers/mp3/cover.jpg"), QString()).Failed());
    EXPECT_TRUE(ogg->DeletePicture(0).Failed());
}

} // namespace
