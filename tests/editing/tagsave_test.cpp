/*
 * Checks that a tag save reaches the file and the catalogue in ten audio formats, and that fields
 * an edit leaves unset stay as the file has them. A test normally gets its rows from catalogued(),
 * which copies and imports a fixture, fills in a TTagEdit and passes both to save(). The saver
 * updates the rows in place, so three versions can be compared: the passed row, the file through
 * read() and the catalogue through row(). Where the project's own readers would hide a detail,
 * mutagen reads the file instead.
 */
#include "../browse/countingprogress.h"
#include "../cataloguing/importfixture.h"

#include "browse/filelist.h"
#include "editing/filepictures.h"
#include "editing/properties.h"
#include "editing/tagsave.h"

#include <QDateTime>
#include <sys/stat.h>
#include <utime.h>

// Being inline, this may be defined in several test sources of one program, provided that all the
// definitions stay identical.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

// Where the writers differ, so that one loop can expect the right result for each format. Only the
// M4A entry loses the album artist, and only the last four entries refuse a track such as "7/12".
struct TFormat {
    const char* fixture; // under tests/data/
    bool numericTrack;   // the writer keeps its track when the text is not a whole number
    bool albumArtist;    // the writer carries the album artist
};

// One small tagged file of every ending the editor writes.
const TFormat kFormats[] = {
    {"readers/mp3/id3v23_with_v1.mp3", false, true}, {"readers/wav/id3.wav", false, true},
    {"readers/asf/tagged.wma", false, true},         {"readers/ogg/stereo.ogg", false, true},
    {"readers/flac/padding.flac", false, true},      {"readers/mp4/tagged.m4a", false, false},
    {"readers/ape/v399_normal.ape", true, true},     {"readers/mpc/sv7.mpc", true, true},
    {"readers/aac/adts_ape_id3v1.aac", true, true},  {"readers/wavpack/apev1_id3v1.wv", true, true},
};

class TagSave : public ImportFixture {
protected:
    void SetUp() override {
        // The base class goes first, because the session used in the next line comes from it.
        ImportFixture::SetUp();
        session->Disks.BuildDriveLetterMap(true);
    }

    // Copies a fixture into media/, catalogues it and returns its grid row.
    TShellObjectData catalogued(const QString& fixture, const QString& as = QString()) {
        const QString target = media + (as.isEmpty() ? QFileInfo(fixture).fileName() : as);
        // QFile::copy refuses to overwrite, and some tests catalogue the same fixture several
        // times, for example once for each genre.
        QFile::remove(target);
        EXPECT_TRUE(QFile::copy(TestDataPath(fixture), target)) << fixture.toStdString();
        // QFile::copy carries the permissions over, so a read-only fixture would otherwise give a
        // copy that the saver cannot write.
        QFile(target).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        // The qualification is required: this method hides the one of the same name in the base
        // class, and an unqualified call would call itself without end.
        ImportFixture::catalogued(target);
        return row(target);
    }
    // Looks the path up in the catalogue anew, so the result shows what was stored and not what
    // the saver left in the passed row.
    TShellObjectData row(const QString& path) {
        TRootMap roots;
        roots.Load(cat, session->Disks);
        TShellObjectData r;
        EXPECT_TRUE(FindCatalogueFileByPath(cat.Query, roots, path, r)) << path.toStdString();
        return r;
    }
    // What the readers make of the file now.
    TShellObjectData read(const QString& path) {
        TMediaReaders readers;
        TShellObjectData d;
        ReadMediaData(readers, path, 0, d);
        return d;
    }
    // Changes rows in place, as the saver does. Each call makes a new saver, so nothing carries
    // over from one save to the next; with toFile false only the catalogue is written.
    TTagSaveResult save(QList<TShellObjectData>& rows, const TTagEdit& edit, bool toFile = true,
                        TProgress* progress = nullptr) {
        TTagSaver saver(*session);
        return saver.Save(rows, edit, toFile, progress, QStringLiteral("Saving tags..."));
    }
    // The script finds the file's path in sys.argv[1], and what it prints is the result, without
    // the final newline.
    QString mutagen(const QString& script, const QString& file) {
        QProcess p;
        p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, file});
        p.waitForFinished(60000);
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
};

// The tag fields of a record as one list, for comparing all of them at once.
QStringList tagsOf(const TShellObjectData& d) {
    // Rating and picture count are left out, so tests that care compare them separately. GenreID
    // is turned into text to fit the list.
    return {d.Track,     d.Bpm,        d.Title,       d.Artist,
            d.Album,     d.Year,       d.Genre,       d.Comment,
            d.Composer,  d.OrigArtist, d.Copyright,   d.Url,
            d.EncodedBy, d.Lyrics,     d.AlbumArtist, QString::number(d.GenreID)};
}

TEST(TagSaveRules, EndingsAndGenreIds) {
    // The ending comes back in upper case whatever its spelling in the path, and an ending the
    // editor cannot write gives an empty string.
    EXPECT_EQ(TagWriterEnding("/a/b.flac"), "FLAC");
    EXPECT_EQ(TagWriterEnding("/a/b.Fla"), "FLA");
    EXPECT_EQ(TagWriterEnding("/a/b.wv"), "WV");
    EXPECT_EQ(TagWriterEnding("/a/b.mp+"), "MP+");
    EXPECT_EQ(TagWriterEnding("/a/b.m4a"), "M4A");
    EXPECT_EQ(TagWriterEnding("/a/b.avi"), "");
    EXPECT_EQ(TagWriterEnding("/a/b.m3u"), "");
    EXPECT_EQ(GenreIdOfName("Jazz"), 8);
    EXPECT_EQ(GenreIdOfName("Blues"), 0);
    EXPECT_EQ(GenreIdOfName("jazz"), genres::kOther) << "the list's spelling only";
    EXPECT_EQ(GenreIdOfName("Synthwave"), genres::kOther);
    // No name at all is told apart from an unknown name, which gives kOther.
    EXPECT_EQ(GenreIdOfName(""), genres::kNone);
}

TEST_F(TagSave, SingleSaveReachesFileAndCatalogueInEveryFormat) {
    for (const TFormat& f : kFormats) {
        SCOPED_TRACE(f.fixture);
        QList<TShellObjectData> rows{catalogued(f.fixture)};
        const QString path = rows[0].FilePath;
        ASSERT_GT(rows[0].Code, 0);
        TTagEdit edit;
        // The ß lies outside ASCII, so a writer or reader using the wrong encoding would show up
        // here.
        edit.Title = QStringLiteral("Neue Straße");
        edit.Artist = QStringLiteral("AC/DC"); // never split
        edit.Album = QStringLiteral("Album 2");
        edit.AlbumArtist = QStringLiteral("Band Leader");
        edit.Year = QStringLiteral("2024");
        edit.Genre = QStringLiteral("Jazz");
        edit.Track = QStringLiteral("4");
        edit.Comment = QStringLiteral("Edited");
        edit.Composer = QStringLiteral("Clara");
        edit.Rating = 80;
        const TTagSaveResult r = save(rows, edit);
        ASSERT_TRUE(r.Ok()) << r.Failures[0].Reason.toStdString();
        EXPECT_EQ(r.Saved, 1);

        const TShellObjectData file = read(path);
        ASSERT_TRUE(file.Valid);
        EXPECT_EQ(file.Title, "Neue Straße");
        EXPECT_EQ(file.Artist, "AC/DC");
        EXPECT_EQ(file.Album, "Album 2");
        EXPECT_EQ(file.Year, "2024");
        EXPECT_EQ(file.Genre, "Jazz");
        EXPECT_EQ(file.Track, "4");
        EXPECT_EQ(file.Comment, "Edited");
        EXPECT_EQ(file.Composer, "Clara");
        EXPECT_EQ(file.AlbumArtist, f.albumArtist ? "Band Leader" : "");

        // The catalogue holds the new values and the file's new stamp.
        const TShellObjectData stored = row(path);
        EXPECT_EQ(stored.Title, "Neue Straße");
        EXPECT_EQ(stored.Artist, "AC/DC");
        EXPECT_EQ(stored.Genre, "Jazz");
        EXPECT_EQ(stored.Rating, 80);
        // The save changed the file, so the catalogue must take over its new size. The next check
        // asks for the Present state, which needs the stored record to agree with the file as it
        // now is.
        EXPECT_EQ(stored.FileSize, QFileInfo(path).size());
        EXPECT_EQ(FileStateOf(stored, true), TFileState::Present);
        // The row record follows the save.
        EXPECT_EQ(rows[0].Title, "Neue Straße");
        EXPECT_EQ(rows[0].FileSize, QFileInfo(path).size());
    }
}

// Every format in one multiple save: only the artist changes; each file keeps every other
// field, its own genre and genre ID included.
TEST_F(TagSave, MultiSaveChangingOneFieldKeepsEveryOtherField) {
    QList<TShellObjectData> rows;
    QList<TShellObjectData> before;
    for (const TFormat& f : kFormats) {
        rows << catalogued(f.fixture);
        // Read from the file before the save. The entries of before and rows share their index,
        // which the checking loop relies on.
        before << read(rows.last().FilePath);
    }
    TTagEdit edit;
    edit.Artist = QStringLiteral("Ann & Co");
    edit.Rating = 30;
    const TTagSaveResult r = save(rows, edit);
    ASSERT_TRUE(r.Ok()) << r.Failures[0].Path.toStdString() << ": "
                        << r.Failures[0].Reason.toStdString();
    EXPECT_EQ(r.Saved, int(rows.size()));
    for (qsizetype i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].FilePath.toStdString());
        TShellObjectData after = read(rows[i].FilePath);
        EXPECT_EQ(after.Artist, "Ann & Co");
        // The one changed field is put back, so all the others can be compared in a single step.
        after.Artist = before[i].Artist;
        EXPECT_EQ(tagsOf(after), tagsOf(before[i]));
        EXPECT_EQ(after.ImagesCount, before[i].ImagesCount);
        const TShellObjectData stored = row(rows[i].FilePath);
        EXPECT_EQ(stored.Artist, "Ann & Co");
        // The edit left the genre unset, so each row keeps its own genre and ID even though all
        // ten files went through one save.
        EXPECT_EQ(stored.Genre, rows[i].Genre);
        EXPECT_EQ(stored.GenreID, rows[i].GenreID);
        EXPECT_EQ(stored.Rating, 30);
    }
}

// Repeated comments read as "a/b": a save that leaves the field alone keeps them apart; one
// that changes it writes one value.
TEST_F(TagSave, JoinedRepeatsStayApartUnlessChanged) {
    // FLAC comments may repeat a key. Reading joins the values with a slash, so "a/b" from the
    // project's reader could be one value or two; mutagen's list shows which.
    const char* count = "import sys, mutagen.flac\n"
                        "print(mutagen.flac.FLAC(sys.argv[1]).tags['ARTIST'])";
    QList<TShellObjectData> rows{catalogued("readers/flac/padding.flac")};
    ASSERT_EQ(rows[0].Artist, "First Artist/Second Artist");
    TTagEdit title;
    title.Title = QStringLiteral("Only the title");
    ASSERT_TRUE(save(rows, title).Ok());
    EXPECT_EQ(mutagen(count, rows[0].FilePath), "['First Artist', 'Second Artist']");
    TTagEdit artist;
    artist.Artist = QStringLiteral("First/Second");
    // The typed slash is plain text here: the two old values are replaced by one and not split
    // again.
    ASSERT_TRUE(save(rows, artist).Ok());
    EXPECT_EQ(mutagen(count, rows[0].FilePath), "['First/Second']");
}

TEST_F(TagSave, GenreNameGivesTheGenreId) {
    const struct {
        const char* typed;
        int id;
    } cases[] = {{"Jazz", 8}, {"Synthwave", genres::kOther}, {"", genres::kNone}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Each case starts from a new copy, so the genre saved by the previous case cannot
        // influence it.
        QList<TShellObjectData> rows{catalogued("readers/mp3/id3v23_with_v1.mp3")};
        TTagEdit edit;
        edit.Genre = QString::fromUtf8(c.typed);
        ASSERT_TRUE(save(rows, edit).Ok());
        EXPECT_EQ(read(rows[0].FilePath).Genre, c.typed);
        TTagwellDescript v1;
        v1.SetFilename(rows[0].FilePath);
        // ID3v1 stores the genre as a single number and cannot hold "Synthwave". The number falls
        // back to kOther, while the full name is read back from the file in the check above.
        EXPECT_EQ(v1.GenreID(), c.id);
        EXPECT_EQ(row(rows[0].FilePath).GenreID, c.id);
    }
}

// "7/12" is no whole number: the numeric writers keep the file's track, ID3v2 takes the text.
TEST_F(TagSave, TrackWithSlashKeepsNumericTracks) {
    for (const TFormat& f : kFormats) {
        SCOPED_TRACE(f.fixture);
        QList<TShellObjectData> rows{catalogued(f.fixture)};
        // Taken before the save, because the numeric writers are expected to leave exactly this
        // value in place.
        const QString old = read(rows[0].FilePath).Track;
        TTagEdit edit;
        edit.Track = QStringLiteral("7/12");
        ASSERT_TRUE(save(rows, edit).Ok());
        const QString now = read(rows[0].FilePath).Track;
        if (f.numericTrack)
            EXPECT_EQ(now, old);
        else
            EXPECT_EQ(now, "7/12");
    }
    // The loop's first entry is still in the media folder after its save with "7/12". ID3v1 has
    // only a number for the track, so the old 3 remains there although the ID3v2 text changed.
    TTagwellDescript v1;
    v1.SetFilename(media + "id3v23_with_v1.mp3");
    EXPECT_EQ(v1.track(), 3) << "ID3v1 keeps its number";
}

TEST_F(TagSave, PicturesAddedAndDeletedReachTheFile) {
    const struct {
        const char* fixture;
        const char* count; // mutagen's count of the pictures of the file
    } cases[] = {
        {"editing/two_pictures.mp3",
         "import sys, mutagen.id3\nprint(len(mutagen.id3.ID3(sys.argv[1]).getall('APIC')))"},
        // WM/Picture attributes and the APIC frames of an embedded ID3 tag.
        {"readers/asf/tagged.wma",
         "import io, sys, mutagen.asf, mutagen.id3\n"
         "t = mutagen.asf.ASF(sys.argv[1]).tags\n"
         "print(len(t.get('WM/Picture', [])) + sum(len(mutagen.id3.ID3(io.BytesIO(v.value))"
         ".getall('APIC')) for v in t.get('ID3', [])))"},
        {"editing/cover.m4a",
         "import sys, mutagen.mp4\nprint(len(mutagen.mp4.MP4(sys.argv[1]).tags.get('covr', "
         "[])))"},
    };
    const QString picture = TestDataPath("readers/mp3/cover.jpg");
    const QByteArray pictureBytes = ReadFileBytes(picture);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        TShellObjectData r = catalogued(c.fixture);
        const int before = r.ImagesCount;
        // Must be above 0 for the mutagen checks to mean anything: a script that prints no number
        // gives 0 from toInt() and so cannot match by accident.
        ASSERT_GT(before, 0);
        ASSERT_EQ(mutagen(c.count, r.FilePath).toInt(), before);
        TTagSaver saver(*session);
        // Position 1 puts the new picture directly after the first one. With two pictures, the
        // former second moves to position 2 and the count becomes 3.
        const TResult added = saver.AddPicture(r, 1, picture);
        ASSERT_TRUE(added.Ok()) << added.Message().toStdString();
        EXPECT_EQ(r.ImagesCount, before + 1);
        EXPECT_EQ(mutagen(c.count, r.FilePath).toInt(), before + 1);
        TPictureReader pictures;
        // The bytes must come back exactly as in the image file, so the picture may not be
        // converted or recompressed on its way in.
        EXPECT_EQ(pictures.Read(r, 1).Data, pictureBytes);
        TShellObjectData stored = row(r.FilePath);
        EXPECT_EQ(stored.ImagesCount, before + 1);
        EXPECT_EQ(FileStateOf(stored, true), TFileState::Present);

        const TResult deleted = saver.DeletePicture(r, 1);
        ASSERT_TRUE(deleted.Ok()) << deleted.Message().toStdString();
        EXPECT_EQ(r.ImagesCount, before);
        EXPECT_EQ(mutagen(c.count, r.FilePath).toInt(), before);
        // Position 1 holds the former second picture again, or nothing at all, but no longer the
        // added one.
        EXPECT_NE(pictures.Read(r, 1).Data, pictureBytes);
        EXPECT_EQ(row(r.FilePath).ImagesCount, before);
        // Positions run from 0 to before - 1, so this is the first one past the end: with two
        // pictures, position 2.
        const TResult missing = saver.DeletePicture(r, before);
        EXPECT_TRUE(missing.Failed()) << "no such picture";
        EXPECT_FALSE(missing.Message().isEmpty());
    }
    TShellObjectData ogg = catalogued("readers/ogg/stereo.ogg");
    const QByteArray oggBytes = ReadFileBytes(ogg.FilePath);
    TTagSaver saver(*session);
    const TResult refused = saver.AddPicture(ogg, 0, picture);
    EXPECT_TRUE(refused.Failed());
    EXPECT_FALSE(refused.Message().isEmpty());
    // A refused picture must not touch the file, so it is compared byte for byte.
    EXPECT_EQ(ReadFileBytes(ogg.FilePath), oggBytes);
}

// A file that cannot be written is named with its reason; its catalogued tags stay, its
// properties are stored; the other files are saved.
TEST_F(TagSave, FailuresAreListedAndTheirRowsKeepTheirTags) {
    // Three cases in one save: a missing file, a damaged one and a good one. The good one comes
    // last to show that earlier failures do not stop the save.
    QList<TShellObjectData> rows{catalogued("readers/ogg/stereo.ogg", "gone.ogg"),
                                 catalogued("readers/flac/padding.flac", "broken.flac"),
                                 catalogued("readers/mp3/id3v23_with_v1.mp3")};
    ASSERT_TRUE(QFile::remove(rows[0].FilePath));
    // Not a FLAC file any more, though the catalogue still says so.
    ASSERT_TRUE(WriteFileBytes(rows[1].FilePath, QByteArray(3000, 'x')));
    // Kept from before the save, because the row is changed in place and could no longer prove
    // that its title stayed.
    const QString brokenTitle = rows[1].Title;
    TTagEdit edit;
    edit.Title = QStringLiteral("New title");
    edit.Rating = 60;
    const TTagSaveResult r = save(rows, edit);
    ASSERT_EQ(r.Failures.size(), 2);
    EXPECT_EQ(r.Failures[0].Path, rows[0].FilePath);
    EXPECT_EQ(r.Failures[0].Reason, "the file is gone");
    EXPECT_EQ(r.Failures[1].Path, rows[1].FilePath);
    EXPECT_TRUE(r.Failures[1].Reason.contains("FLAC")) << r.Failures[1].Reason.toStdString();
    // Saved is 3 although two files failed: it counts the rows whose properties reached the
    // catalogue, not the files written.
    EXPECT_EQ(r.Saved, 3);

    EXPECT_EQ(rows[1].Title, brokenTitle) << "the row record shows what the file holds";
    EXPECT_EQ(rows[1].Rating, 60);
    // The old title beside the new rating: tags follow the file, which could not be written, while
    // the rating belongs to the catalogue alone.
    EXPECT_EQ(sql(QStringLiteral("select t.title||'|'||f.rating from files f join tags t on "
                                 "t.code=f.code where f.name='broken.flac'")),
              brokenTitle + "|60");
    EXPECT_EQ(read(rows[2].FilePath).Title, "New title");
    EXPECT_EQ(row(rows[2].FilePath).Title, "New title");
}

// A value the MP4 library refuses (a tempo beyond its 16 bits) fails the file, which stays.
TEST_F(TagSave, RefusedMp4ValueFailsTheFile) {
    QList<TShellObjectData> rows{catalogued("readers/mp4/tagged.m4a")};
    const QByteArray bytes = ReadFileBytes(rows[0].FilePath);
    TTagEdit edit;
    // The largest value 16 bits can hold is 65535, so 70000 does not fit.
    edit.Bpm = QStringLiteral("70000");
    edit.Title = QStringLiteral("Not written");
    const TTagSaveResult r = save(rows, edit);
    ASSERT_EQ(r.Failures.size(), 1);
    EXPECT_TRUE(r.Failures[0].Reason.contains("BMP")) << r.Failures[0].Reason.toStdString();
    // The title alone could have been written, but one refused field fails the whole file. Its
    // bytes stay the same and the catalogue does not take over the title either.
    EXPECT_EQ(ReadFileBytes(rows[0].FilePath), bytes);
    EXPECT_NE(row(rows[0].FilePath).Title, "Not written");
}

TEST_F(TagSave, CancelStopsAfterTheCurrentFile) {
    QList<TShellObjectData> rows{catalogued("readers/ogg/stereo.ogg"),
                                 catalogued("readers/flac/padding.flac"),
                                 catalogued("readers/mp3/id3v23_with_v1.mp3")};
    TCountingProgress progress;
    // The first file is completed, then the cancel takes effect: one saved, the other two still
    // with the album of their fixtures.
    progress.CancelAfter = 1;
    TTagEdit edit;
    edit.Album = QStringLiteral("Cancelled album");
    const TTagSaveResult r = save(rows, edit, true, &progress);
    EXPECT_TRUE(r.Cancelled);
    EXPECT_EQ(r.Saved, 1);
    EXPECT_EQ(progress.Maximum, 3);
    // The progress is finished exactly once even when the save is cancelled.
    EXPECT_EQ(progress.Finishes, 1);
    EXPECT_EQ(read(rows[0].FilePath).Album, "Cancelled album");
    EXPECT_EQ(read(rows[1].FilePath).Album, "The Album");
    EXPECT_EQ(read(rows[2].FilePath).Album, "The Album");
}

// Another program changed the file after it was listed: the fields this save leaves alone
// come from the file, not from the stale row.
TEST_F(TagSave, FileChangedSinceListingIsReadAgain) {
    QList<TShellObjectData> rows{catalogued("readers/ogg/stereo.ogg")};
    const QString path = rows[0].FilePath;
    mutagen("import sys, mutagen.oggvorbis\n"
            "f = mutagen.oggvorbis.OggVorbis(sys.argv[1]); f['ALBUM'] = ['Other program']; "
            "f.save()",
            path);
    // Import and change can fall within the same second, which a time in whole seconds would not
    // show. Moving the file's time two minutes ahead makes the change visible.
    const qint64 later = QDateTime::currentSecsSinceEpoch() + 120;
    const utimbuf times{later, later};
    ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &times), 0);
    TTagEdit edit;
    edit.Title = QStringLiteral("Mine");
    ASSERT_TRUE(save(rows, edit).Ok());
    const TShellObjectData file = read(path);
    EXPECT_EQ(file.Title, "Mine");
    EXPECT_EQ(file.Album, "Other program");
    // The album from the other program also reaches the catalogue, whose row still held the old
    // one.
    EXPECT_EQ(row(path).Album, "Other program");
}

TEST_F(TagSave, CatalogueOnlySaveLeavesTheFileAlone) {
    QList<TShellObjectData> rows{catalogued("readers/mp3/id3v23_with_v1.mp3")};
    const QByteArray bytes = ReadFileBytes(rows[0].FilePath);
    TTagEdit edit;
    edit.Title = QStringLiteral("Only in the catalogue");
    ASSERT_TRUE(save(rows, edit, false).Ok());
    EXPECT_EQ(ReadFileBytes(rows[0].FilePath), bytes);
    EXPECT_EQ(row(rows[0].FilePath).Title, "Only in the catalogue");
}

TEST_F(TagSave, LeftoverTemporaryFileIsRemovedByTheNextSave) {
    QList<TShellObjectData> rows{catalogued("readers/flac/padding.flac")};
    const QString leftover = media + ".padding.flac.corvalis-Ab12Cd";
    // Differs from the first name only in the file it belongs to. The saver may remove temporary
    // files of the file being saved, but not those of a neighbour in the same folder.
    const QString other = media + ".other.flac.corvalis-Ab12Cd";
    ASSERT_TRUE(WriteFileBytes(leftover, "half a file"));
    ASSERT_TRUE(WriteFileBytes(other, "not ours to remove"));
    TTagEdit edit;
    edit.Title = QStringLiteral("Again");
    ASSERT_TRUE(save(rows, edit).Ok());
    EXPECT_FALSE(QFileInfo::exists(leftover));
    EXPECT_TRUE(QFileInfo::exists(other));
}

TEST_F(TagSave, DeleteTagEmptiesEveryField) {
    for (const char* fixture : {"readers/mp3/id3v23_with_v1.mp3", "readers/flac/padding.flac",
                                "readers/ape/v399_normal.ape"}) {
        SCOPED_TRACE(fixture);
        TShellObjectData r = catalogued(fixture);
        TTagSaver saver(*session);
        const TResult deleted = saver.DeleteTag(r);
        ASSERT_TRUE(deleted.Ok()) << deleted.Message().toStdString();
        // Read back from the disk, since an emptied row record would not prove that the tag is
        // gone from the file.
        const TShellObjectData file = read(r.FilePath);
        EXPECT_EQ(file.Title, "");
        EXPECT_EQ(file.Artist, "");
        EXPECT_EQ(file.Album, "");
        EXPECT_EQ(row(r.FilePath).Title, "");
    }
}

} // namespace
