/*
 * Reads catalogue rows into a file list and checks them through packing, sorting, filtering and
 * state icons. A listing goes from ListingQuery through the query component, or a TListingCursor,
 * into FillFileList, which applies the extension and absent-file filters and appends to a
 * TFileRows. The component holds one result at a time, so a test must use it before running the
 * next statement. Several tests set the fast path against a plain one: CompareFileRows for
 * sorting, a reader that fetches field by field, and DayNumberToDateTime for dates.
 */
#include "browsefixture.h"
#include "config/language.h"
#include "countingprogress.h"
#include "platform/folders.h"
#include "readers/mediadata.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

namespace {

// FileRowQuery gives the select without a condition, so the where line can simply follow. The
// count is checked with EXPECT because ASSERT cannot be used in a function that returns a value.
TShellObjectData readOne(TCatalogue& cat, int code, const TRootMap& roots = TRootMap(),
                         TRowReadOptions options = TRowReadOptions{}) {
    TMySQLite& q = cat.Query;
    QStringList sql = FileRowQuery();
    sql << QStringLiteral("where f.code=%1").arg(code);
    EXPECT_EQ(q.ExecSQL(sql.join(' ')), 1) << qPrintable(q.LastError());
    TShellObjectData row;
    ReadFileRow(q, roots, options, row);
    return row;
}

// QFile can set the time only on an open file. ReadWrite keeps the content; WriteOnly alone would
// cut the file to zero bytes and change the size that the state check compares.
void setTime(const QString& path, const QDateTime& t) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(t, QFileDevice::FileModificationTime));
}

} // namespace

TEST_F(BrowseFixture, RowWithTagsInfoAndMood) {
    TRootMap roots;
    // The false marks disk 1 as not mounted. Its root still goes into the path, but the file
    // counts as absent, hence icon 19 below.
    roots.Set(1, "/mnt/now/", false);
    const TShellObjectData r = readOne(cat, 2, roots);
    EXPECT_EQ(r.Code, 2);
    EXPECT_EQ(r.DriveCode, 1);
    EXPECT_EQ(r.FilePath, "/mnt/now/Music/Pop/Old/b.mp3");
    EXPECT_EQ(r.Title, "beta");
    EXPECT_EQ(r.Artist, "Nina");
    EXPECT_EQ(r.Album, "Blue");
    EXPECT_EQ(r.Genre, "Pop");
    EXPECT_EQ(r.Year, "1999");
    EXPECT_EQ(r.Track, "10");
    EXPECT_EQ(r.TrackNum, 10);
    EXPECT_EQ(r.MoodName, "Calm");
    EXPECT_EQ(r.MoodCode, 101);
    EXPECT_EQ(r.PlayCounter, 5);
    // Dates are stored as days with a fraction for the time, so .25 is six in the morning.
    EXPECT_EQ(r.FileDate, DayNumberToDateTime(46000.25));
    EXPECT_EQ(r.StateIcon, 19); // MP3 on a disk that is not mounted: absent

    const TShellObjectData vbr = readOne(cat, 1);
    EXPECT_TRUE(vbr.Vbr);
    EXPECT_EQ(vbr.Bitrate, 192);
    EXPECT_EQ(vbr.TrackNum, 1);
    EXPECT_EQ(vbr.Freq, 44100);
    EXPECT_EQ(vbr.Duration, 225);
    EXPECT_EQ(vbr.Mode, "Joint stereo");
    EXPECT_EQ(vbr.Codec, "LAME");
    EXPECT_EQ(vbr.MoodName, ""); // mood -1
    // The code is taken from the joined mood row, not from the number stored with the file, so a
    // mood of -1 reads as 0.
    EXPECT_EQ(vbr.MoodCode, 0);
}

// A file with no tags or info row must still be listed, with empty texts and zeros for what the
// joins do not find. The rating of 50 remains because it belongs to the files row.
TEST_F(BrowseFixture, RowWithoutTags) {
    const TShellObjectData r = readOne(cat, 6);
    EXPECT_EQ(r.FileName, "f.mp3");
    EXPECT_EQ(r.Title, "");
    EXPECT_EQ(r.Artist, "");
    EXPECT_EQ(r.Album, "");
    EXPECT_EQ(r.Year, "");
    EXPECT_EQ(r.Genre, "");
    EXPECT_EQ(r.Comment, "");
    EXPECT_EQ(r.TrackNum, 0);
    EXPECT_EQ(r.Rating, 50);
    EXPECT_EQ(r.PlayCounter, 0);
    EXPECT_EQ(r.Bitrate, 0);
    EXPECT_EQ(r.Position, 0);
}

TEST_F(BrowseFixture, OldTextDatesAndWinterTime) {
    const QDateTime when(QDate(2004, 3, 2), QTime(10, 20, 30));
    // The column may hold a local date and time as text instead of a day number. Such a text is
    // parsed as a date, and with UseWinterTime one hour is taken off: 10:20:30 becomes 09:20:30.
    exec(QStringLiteral("update files set FileDateChange='%1' where code=3")
             .arg(FormatLocalDateTime(when)));
    EXPECT_EQ(readOne(cat, 3).FileDate, when);
    TRowReadOptions winter;
    winter.UseWinterTime = true;
    EXPECT_EQ(readOne(cat, 3, TRootMap(), winter).FileDate, when.addSecs(-3600));
}

TEST_F(BrowseFixture, CommaDecimalSeparatorInDayNumbers) {
    // A comma as the decimal separator must be read like a point. Stopping at the comma would lose
    // the quarter day.
    exec("update files set FileDateChange='46000,25' where code=3");
    EXPECT_EQ(readOne(cat, 3).FileDate, DayNumberToDateTime(46000.25));
}

TEST_F(BrowseFixture, StateOfTheRealFile) {
    const QString root = NewTempDir() + "/";
    QDir().mkpath(root + "Music/Rock");
    const QString path = root + "Music/Rock/c.mp3";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The 3000 bytes match the catalogued size, so at first only the time can make the file count
    // as changed. Closing writes them out before setTime runs; a later write would move the time
    // again.
    f.write(QByteArray(3000, 'x'));
    f.close();
    const QDateTime catalogued = DayNumberToDateTime(46000.25);
    TRootMap roots;
    roots.Set(1, root, true);

    // A difference of exactly one hour either way, as a clock change causes, still counts as
    // unchanged. One minute or two hours gives the changed icon.
    struct Case {
        QDateTime fileTime;
        int icon;
    } cases[] = {{catalogued, 0},
                 {catalogued.addSecs(3600), 0},
                 {catalogued.addSecs(-3600), 0},
                 {catalogued.addSecs(60), 10},
                 {catalogued.addSecs(7200), 10}};
    for (const Case& c : cases) {
        setTime(path, c.fileTime);
        EXPECT_EQ(readOne(cat, 3, roots).StateIcon, c.icon) << qPrintable(c.fileTime.toString());
    }
    // With the time back in agreement, only the size differs: 3000 bytes on disk against 2999 in
    // the catalogue.
    setTime(path, catalogued);
    exec("update files set FileSize=2999 where code=3");
    EXPECT_EQ(readOne(cat, 3, roots).StateIcon, 10);
    QFile::remove(path);
    EXPECT_EQ(readOne(cat, 3, roots).StateIcon, 19);
    roots.Set(1, root, false);
    EXPECT_EQ(readOne(cat, 3, roots).StateIcon, 19);
}

// The extension wins over the type: ".MP3" with type 8 keeps the MP3 icons 0, 10 and 19, although
// type 8 goes with ".MPG" in this table. When neither is known, the result is -1 for each state.
TEST(FileState, IconsByExtensionThenType) {
    struct Case {
        const char* ext;
        int type;
        int present, changed, absent;
    } cases[] = {{".MP3", 1, 0, 10, 19},   {".OGG", 4, 1, 11, 21},   {".WAV", 5, 2, 12, 23},
                 {".WMA", 2, 3, 13, 20},   {".APE", 3, 8, 14, 22},   {".CDA", 6, 17, 18, 24},
                 {".AVI", 7, 25, 26, 27},  {".PLS", 9, 30, 31, 32},  {".M3U", 10, 33, 34, 35},
                 {".WMV", 11, 36, 37, 38}, {".MPG", 8, 39, 40, 41},  {".M4A", 12, 42, 43, 44},
                 {".MPC", 13, 45, 46, 47}, {".AAC", 14, 48, 49, 50}, {".FLAC", 15, 51, 52, 53},
                 {".WV", 16, 55, 56, 57},  {".MP3", 8, 0, 10, 19},   {".XYZ", -1, -1, -1, -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(FormatStateIcon(c.ext, c.type, TFileState::Present), c.present) << c.ext;
        EXPECT_EQ(FormatStateIcon(c.ext, c.type, TFileState::Changed), c.changed) << c.ext;
        EXPECT_EQ(FormatStateIcon(c.ext, c.type, TFileState::Absent), c.absent) << c.ext;
    }
}

TEST(CellTexts, Columns) {
    TShellObjectData r;
    // The lyrics cell is a flag, not the text, and lyrics made only of blanks count as none.
    r.Lyrics = " ";
    EXPECT_EQ(FileCellText(r, 14), "-");
    r.Lyrics = "";
    EXPECT_EQ(FileCellText(r, 14), "-");
    r.Lyrics = "la la";
    EXPECT_EQ(FileCellText(r, 14), "+");
    // The hours appear only when there are some: 225 seconds are 3 * 60 + 45, shown as 03:45,
    // while 3662 seconds give 01:01:02.
    r.Duration = 225;
    EXPECT_EQ(FileCellText(r, 11), "03:45");
    r.Duration = 3600 + 62;
    EXPECT_EQ(FileCellText(r, 11), "01:01:02");
    r.Bitrate = 192;
    r.Freq = 44100;
    EXPECT_EQ(FileCellText(r, 9), "192");
    EXPECT_EQ(FileCellText(r, 10), "44100");
    r.NewFileName = "x";
    EXPECT_EQ(FileCellText(r, 21), "x");
    // Columns run from 0 to 27, so 28 is the first number past the end and gives an empty text.
    EXPECT_EQ(FileCellText(r, 28), "");
}

TEST(Sorting, KeysOfTheColumns) {
    TShellObjectData nine, ten;
    // As texts, "10/12" would sort before "9". The track column therefore compares TrackNum, and
    // the texts here are set to disagree with it.
    nine.Track = "9";
    nine.TrackNum = 9;
    ten.Track = "10/12";
    ten.TrackNum = 10;
    EXPECT_LT(CompareFileRows(nine, ten, 2), 0);
    TShellObjectData upper, lower;
    upper.Title = "Beta";
    lower.Title = "alpha";
    EXPECT_GT(CompareFileRows(upper, lower, 3), 0);
    // Case is ignored altogether: "Beta" and "BETA" compare as equal, which leaves their order to
    // the stable sort.
    lower.Title = "BETA";
    EXPECT_EQ(CompareFileRows(upper, lower, 3), 0);
    upper.FileSize = 5000000000;
    lower.FileSize = 1;
    EXPECT_GT(CompareFileRows(upper, lower, 13), 0);
}

TEST(Sorting, PackedRowsSortLikeTheRows) {
    TFileRows rows;
    const QList<std::tuple<const char*, int, const char*>> data = {
        {"b", 10, "Beta"}, {"a", 9, "alpha"}, {"c", 2, "Ärger"}, {"d", 10, "ALPHA"}};
    int code = 0;
    for (const auto& [name, track, title] : data) {
        TShellObjectData r;
        r.Code = ++code;
        r.FileName = QString::fromUtf8(name);
        r.TrackNum = track;
        r.Title = QString::fromUtf8(title);
        rows.Append(r, true);
    }
    // Joins the one-letter file names in their current order, so each sort can be checked against
    // a single short word.
    auto order = [&rows] {
        QStringList names;
        for (std::size_t i = 0; i < rows.Count(); ++i)
            names << rows.Row(i).FileName;
        return names.join("");
    };
    rows.Sort(2, false);
    EXPECT_EQ(order(), "cabd"); // stable among equal keys
    // Descending is not the ascending order reversed: b and d share track 10 and keep their order,
    // giving "bdac", where a plain reversal would give "dbac".
    rows.Sort(2, true);
    EXPECT_EQ(order(), "bdac");
    // Each sort starts from the order the last one left. In "bdac" d stands before a, and since
    // "ALPHA" and "alpha" are equal, d stays first.
    rows.Sort(3, false);
    EXPECT_EQ(order(), "dabc"); // letters fold, other characters sort after them
    rows.Sort(0, true);
    EXPECT_EQ(order(), "dcba");
}

TEST(FileColumns, OneEntryPerStoredNumberWithItsEnglishHeader) {
    // Layouts and stored widths hold these numbers: the header pins what each one is.
    const char* const english[] = {
        "FileName",  "Path",     "Track",        "Title",        "Artist",   "Album",
        "Year",      "Genre",    "Comment",      "Bitrate",      "Freq",     "Length",
        "Mode",      "Filesize", "Lyrics",       "Pictures",     "Rating",   "Mood",
        "Tempo",     "Category", "Play counter", "New FileName", "Composer", "Orig. artist",
        "Copyright", "URL",      "Encoded by",   "Encoder"};
    // A column added to the table without a header in this list stops the build.
    static_assert(std::size(english) == FileColumnCount);
    // A table of its own is loaded, so the texts the program shares through Language() stay as
    // they are for other tests.
    TLanguageTable texts;
    ASSERT_TRUE(texts.LoadFile(ProgramFolder() + "English.lng"));
    for (int c = 0; c < FileColumnCount; ++c) {
        ASSERT_NE(FileColumn(c), nullptr) << c;
        EXPECT_EQ(FileColumn(c)->Column, c);
        EXPECT_EQ(StripAccelerators(texts.Text(FileColumn(c)->HeaderText)), english[c]) << c;
    }
    // A number outside the table gives a null pointer, so callers must check a column number read
    // from stored settings.
    EXPECT_EQ(FileColumn(-1), nullptr);
    EXPECT_EQ(FileColumn(FileColumnCount), nullptr);
}

TEST(Sorting, PackedRowsFollowTheColumnTableOnEveryColumn) {
    // Each row ranks differently on every field, so a column sorting by the wrong key shows.
    QList<TShellObjectData> plain;
    for (int i = 0; i < 5; ++i) {
        TShellObjectData r;
        // Multiplying by 3 modulo 5 visits every rank once. Rank 0 falls to i = 3, which is code
        // 4, and rank 4 to i = 1, which is code 2; the last check in this test relies on these two
        // codes.
        const int k = (i * 3 + 1) % 5; // 1 4 2 0 3
        const QString t = QString(QChar(u'a' + k)) + QString::number(i);
        r.Code = i + 1;
        for (QString* f :
             {&r.FileName, &r.FilePath,   &r.Track,     &r.Title,        &r.Artist,
              &r.Album,    &r.Year,       &r.Genre,     &r.Comment,      &r.Mode,
              &r.Lyrics,   &r.MoodName,   &r.TempoName, &r.CategoryName, &r.NewFileName,
              &r.Composer, &r.OrigArtist, &r.Copyright, &r.Url,          &r.EncodedBy,
              &r.Codec})
            *f = t;
        // Numbers rank the other way round from the texts.
        for (qint32* n : {&r.TrackNum, &r.Bitrate, &r.Freq, &r.Duration, &r.ImagesCount, &r.Rating,
                          &r.PlayCounter})
            *n = 10 - k;
        // The sizes differ only above the low 32 bits, so a sort key cut to 32 bits would see five
        // equal values.
        r.FileSize = qint64(10 - k) << 32;
        plain << r;
    }
    for (int c = 0; c < FileColumnCount; ++c) {
        for (bool descending : {false, true}) {
            QList<TShellObjectData> expected = plain;
            // Descending swaps the arguments instead of reversing the result, so equal rows keep
            // their order just as TFileRows::Sort keeps them.
            std::stable_sort(expected.begin(), expected.end(), [&](const auto& a, const auto& b) {
                return descending ? CompareFileRows(b, a, c) < 0 : CompareFileRows(a, b, c) < 0;
            });
            // The rows are packed afresh for each run. Sorting the same object again would start
            // from the previous order and could hide a difference among equal keys.
            TFileRows sorted;
            for (const TShellObjectData& r : plain)
                sorted.Append(r, true);
            sorted.Sort(c, descending);
            QList<int> got, want;
            for (std::size_t i = 0; i < sorted.Count(); ++i)
                got << sorted.Code(i);
            for (const TShellObjectData& r : expected)
                want << r.Code;
            EXPECT_EQ(got, want) << "column " << c << (descending ? " descending" : "");
            // Texts and numbers were made to rank in opposite orders.
            const bool numeric = FileColumn(c)->Numeric();
            // Ascending by text starts with rank 0, code 4. Ascending by number starts with the
            // smallest value, 10 - 4 = 6, which is code 2. Descending swaps the two.
            EXPECT_EQ(want.first(), (numeric != descending) ? 2 : 4) << c;
        }
    }
}

TEST(PackedRows, RoundTripEveryField) {
    TShellObjectData r;
    r.Code = 7;
    r.GroupCode = 9;
    r.Position = 3;
    r.StateIcon = 10;
    r.FilePath = "/m/ä/b.mp3";
    r.FileName = "b.mp3";
    r.Ext = ".MP3";
    r.Track = "3/12";
    r.TrackNum = 3;
    r.Title = "T";
    // A long text outside ASCII, so the packed form must cope with values far larger than the
    // usual tag and with characters of more than one byte.
    r.Lyrics = QString(5000, QChar(u'ж'));
    r.Composer = "C";
    r.MoodName = "Calm";
    r.MoodCode = 2;
    r.FileSize = 5000000000;
    r.FileDate = QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5));
    r.Fps = 25.5f;
    r.Vbr = true;
    r.Valid = true;
    r.Codec = "LAME";
    r.DriveCode = 4;
    TFileRows rows;
    // An empty row goes in first, so the full row does not start at the beginning of the packed
    // storage, and the two rows can show different mounted flags.
    rows.Append(TShellObjectData(), false);
    rows.Append(r, true);
    const TShellObjectData back = rows.Row(1);
    for (int c = 0; c < 28; ++c)
        EXPECT_EQ(FileCellText(back, c), FileCellText(r, c)) << c;
    // These fields, apart from those already shown as cells, have no column of their own, so the
    // loop over cell texts would not notice their loss.
    EXPECT_EQ(back.Code, 7);
    EXPECT_EQ(back.GroupCode, 9);
    EXPECT_EQ(back.StateIcon, 10);
    EXPECT_EQ(back.MoodCode, 2);
    EXPECT_EQ(back.FileDate, r.FileDate);
    EXPECT_EQ(back.Fps, 25.5f);
    EXPECT_TRUE(back.Vbr);
    EXPECT_EQ(back.DriveCode, 4);
    EXPECT_EQ(rows.Row(0).FileName, "");
    EXPECT_TRUE(rows.VolumeMounted(1));
    EXPECT_FALSE(rows.VolumeMounted(0));
    EXPECT_TRUE(rows.ContainsCode(7));
    // Remove takes row positions, not codes. The row after the removed one moves up, so code 7 is
    // then at position 0.
    rows.Remove({0});
    EXPECT_EQ(rows.Count(), 1u);
    EXPECT_EQ(rows.Code(0), 7);
}

TEST(Filters, FormatConditionAndExtensions) {
    // The condition starts with "and", so it can only follow an existing where condition. With no
    // format button down the list is empty, which SQLite accepts and which matches no row.
    EXPECT_EQ(FormatCondition(TFormatFilter::AllDown()),
              "and f.type in (1,2,12,4,3,13,14,15,16,5,6,7,8,11,9,10)");
    EXPECT_EQ(FormatCondition(TFormatFilter{}), "and f.type in ()");
    // btnAbsent adds no type to the statement; it only sets AbsentDown, which the fill looks at
    // for each file.
    const TFormatFilter mp3 = TFormatFilter::FromNames({"btnMP3", "btnAbsent"});
    EXPECT_EQ(FormatCondition(mp3), "and f.type in (1)");
    EXPECT_TRUE(mp3.AbsentDown);
    EXPECT_FALSE(TFormatFilter::FromNames({"btnMP3"}).AbsentDown);

    // ".AVI" belongs to the AVI and to the WMV button.
    EXPECT_TRUE(ExtensionShown(".AVI", TFormatFilter::FromNames({"btnAVI"})));
    EXPECT_TRUE(ExtensionShown(".AVI", TFormatFilter::FromNames({"btnWMV"})));
    EXPECT_FALSE(ExtensionShown(".AVI", TFormatFilter::FromNames({"btnMPEG"})));
    EXPECT_TRUE(ExtensionShown(".M4A", TFormatFilter::FromNames({"btnMP4"})));
    EXPECT_TRUE(ExtensionShown(".OPUS", TFormatFilter::FromNames({"btnOgg"})));
    EXPECT_FALSE(ExtensionShown(".MP3", TFormatFilter{}));
}

TEST_F(BrowseFixture, AviCataloguedAsMpegNeedsAviOrWmv) {
    // The row has the type of an MPEG file but the extension of an AVI. Two filters must both let
    // it through: the statement selects by type, then the fill selects by extension.
    file(20, "clip.avi", 8, ".AVI", "/Video/", 1, 10, -1, 0);
    TTreeNodeData video;
    video.Code = nkCatalogue;
    video.Level = 3;
    video.FilePath = "/Video/";
    video.DriveCode = 1;
    auto listed = [&](const QStringList& buttons) {
        TFillOptions o;
        // No disk is mounted in the empty root map, so the file counts as absent. Without
        // btnAbsent it would be skipped for that reason and the format buttons could not be
        // judged.
        o.Filter = TFormatFilter::FromNames(buttons + QStringList{"btnAbsent"});
        cat.Query.ExecSQL(ListingQuery(video, o.Filter));
        TFileRows rows;
        return FillFileList(cat.Query, TRootMap(), o, nullptr, rows);
    };
    EXPECT_EQ(listed({"btnMPEG"}), 0);
    EXPECT_EQ(listed({"btnMPEG", "btnAVI"}), 1);
    EXPECT_EQ(listed({"btnMPEG", "btnWMV"}), 1);
    EXPECT_EQ(listed({"btnAVI"}), 0); // the statement asks for type 8
}

TEST_F(BrowseFixture, AbsentFilesSkippedWhileTheButtonIsUp) {
    const QString root = NewTempDir() + "/";
    QDir().mkpath(root + "Many");
    // One transaction around the 250 inserts spares a commit to the database for each of them.
    exec("begin");
    for (int i = 1; i <= 250; ++i) {
        // Padding to three digits makes the order by name the same as the order by number, which
        // the check on row 9 needs.
        const QString name = QStringLiteral("f%1.mp3").arg(i, 3, 10, QLatin1Char('0'));
        file(100 + i, name.toUtf8().constData(), 1, ".MP3", "/Many/", 2, 1, -1, 0);
        // Only f010.mp3 is left out on disk, so it is the one absent file on a mounted disk.
        if (i != 10) {
            QFile f(root + "Many/" + name);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
    }
    exec("commit");
    TRootMap roots;
    roots.Set(2, root, true);
    TTreeNodeData many;
    many.Code = nkCatalogue;
    many.Level = 3;
    many.FilePath = "/Many/";
    many.DriveCode = 2;

    TFillOptions o;
    o.Filter = TFormatFilter::AllDown();
    o.Filter.AbsentDown = false;
    // With CheckState off the rows get no icon during the fill, yet the missing file must still be
    // noticed and left out.
    o.Read.CheckState = false;
    ASSERT_EQ(cat.Query.ExecSQL(ListingQuery(many, o.Filter)), 250);
    TCountingProgress progress;
    TFileRows rows;
    EXPECT_EQ(FillFileList(cat.Query, roots, o, &progress, rows), 249);
    EXPECT_EQ(rows.Count(), 249u);
    EXPECT_EQ(progress.Starts, 1);
    // Progress moves once per ten rows read: 250 / 10 = 25.
    EXPECT_EQ(progress.Maximum, 25);
    EXPECT_EQ(progress.Finishes, 1);
    // Position 9 would be f010.mp3; since that file was skipped, f011.mp3 takes its place.
    EXPECT_EQ(rows.Row(9).FileName, "f011.mp3");
    EXPECT_EQ(rows.StateIcon(0), StateUnknown);
    // EnsureStateIcon works out the icon on demand and stores it, so the plain StateIcon call
    // after it gives 10 instead of StateUnknown.
    EXPECT_EQ(rows.EnsureStateIcon(0), 10); // size and time differ from the catalogue
    EXPECT_EQ(rows.StateIcon(0), 10);

    // With btnAbsent down every row is listed; a cancelled fill keeps what it read.
    o.Filter.AbsentDown = true;
    TFileRows all;
    EXPECT_EQ(FillFileList(cat.Query, roots, o, &progress, all), 250);
    // The progress object has already counted the steps of the two fills above, so the limit is
    // set relative to them. Five more steps of ten rows leave 50 rows, and -1 tells the caller
    // that the list is incomplete.
    progress.CancelAfter = progress.Steps + 5;
    TFileRows some;
    EXPECT_EQ(FillFileList(cat.Query, roots, o, &progress, some), -1);
    EXPECT_EQ(some.Count(), 50u);
}

TEST(LiveListing, ComputerFolderThroughTheReaders) {
    const QString folder = NewTempDir() + "/";
    QFile::copy(TestDataPath("readers/mp3/id3v23_latin1.mp3"), folder + "one.mp3");
    QFile::copy(TestDataPath("readers/mp3/lame_vbr.mp3"), folder + "TWO.MP3");
    // Neither of these may be listed: the text file has an extension no button covers, and the
    // second is a folder, despite its name ending in ".mp3".
    QFile(folder + "skip.txt").open(QIODevice::WriteOnly);
    QDir().mkpath(folder + "sub.mp3");
    TMediaReaders readers;
    TFileRows rows;
    EXPECT_EQ(ListComputerFolder(folder, TFormatFilter::AllDown(), readers, rows), 2);
    ASSERT_EQ(rows.Count(), 2u);
    const TShellObjectData a = rows.Row(0), b = rows.Row(1);
    // Files read straight from a folder have no catalogue code; they count down from -1, which
    // keeps them apart from the positive codes of catalogued files. "one.mp3" comes before
    // "TWO.MP3", so case does not decide the order.
    EXPECT_EQ(a.Code, -1);
    EXPECT_EQ(b.Code, -2);
    EXPECT_EQ(a.FileName, "one.mp3");
    EXPECT_EQ(b.Ext, ".MP3");
    EXPECT_EQ(a.Rating, 50);
    EXPECT_EQ(a.FileSize, QFileInfo(folder + "one.mp3").size());
    EXPECT_EQ(a.FilePath, folder + "one.mp3");
    EXPECT_EQ(a.StateIcon, 0);
    EXPECT_FALSE(a.Title.isEmpty());
    EXPECT_GT(b.Bitrate, 0);
    TFileRows none;
    EXPECT_EQ(ListComputerFolder(folder, TFormatFilter::FromNames({"btnOgg"}), readers, none), 0);
}

TEST_F(BrowseFixture, HistoryInTheCommentPane) {
    ASSERT_EQ(cat.Query.ExecSQL(DiskHistoryQuery(1)), 3);
    const QString text = DiskHistoryText(cat.Query, "/media/ann/MUSIC/");
    EXPECT_TRUE(text.startsWith("/media/ann/MUSIC/ (MUSIC)\nShelf 3\n")) << qPrintable(text);
    EXPECT_TRUE(text.contains("Shelf\n"));
    // The text is built from the result the query holds, so each disk needs its own statement
    // first. Without entries even the heading with the path is left out.
    cat.Query.ExecSQL(DiskHistoryQuery(2));
    EXPECT_EQ(DiskHistoryText(cat.Query, "/x/"), "");
}

TEST_F(BrowseFixture, SteppedListingsMatchTheHeldResultPastOneBatch) {
    // Builds 1500 rows in one statement. Every third is an Ogg file, so there are 500 of them and
    // 1000 MP3 files; the codes run from 101 to 1600.
    exec("with recursive k(i) as (select 1 union all select i+1 from k where i<1500) "
         "insert into files select 1090, 100+i, printf('m%04d.%s', i, case when i%3=0 then 'ogg' "
         "else 'mp3' end), case when i%3=0 then 4 else 1 end, case when i%3=0 then '.OGG' else "
         "'.MP3' end, '/media/ann/MUSIC/', '/Many/', 1, i, 0, '46000.5', '46001.5', '0', 50, 1, "
         "-1, -1, -1, 0, '46000.25' from k");
    TTreeNodeData many;
    many.Code = nkCatalogue;
    many.Level = 3;
    many.FilePath = "/Many/";
    many.DriveCode = 1;
    TFillOptions o;
    o.Filter = TFormatFilter::FromNames({"btnAbsent", "btnMP3", "btnOgg"});
    o.GroupCode = 7;
    const TSqlStatement sql = ListingQuery(many, o.Filter);

    // The whole result is held in memory here and serves as the reference for the stepped reading
    // below.
    ASSERT_EQ(cat.Query.ExecSQL(sql), 1500);
    TFileRows held;
    ASSERT_EQ(FillFileList(cat.Query, TRootMap(), o, nullptr, held), 1500);

    TListingCursor cursor(cat.Query);
    ASSERT_TRUE(cursor.Open(sql));
    // Opening reads just the first batch. The fill must fetch the others itself, which the count
    // of 1500 afterwards shows.
    EXPECT_EQ(cursor.Fetched(), TListingCursor::BatchRows);
    TCountingProgress progress;
    TFileRows stepped;
    ASSERT_EQ(FillFileList(cursor, cat.Query, TRootMap(), o, &progress, stepped), 1500);
    EXPECT_EQ(cursor.Fetched(), 1500);
    // A held result knows its row count, but here the maximum is taken from the size of the
    // catalogue: 1509 / 10 is 150 in whole numbers. It can therefore exceed the steps really made
    // when a listing covers only part of the files.
    EXPECT_EQ(progress.Maximum, 1509 / 10); // every catalogued file, the fixture's nine too
    // The counts must agree before the loop, since it uses the same position in both lists.
    ASSERT_EQ(stepped.Count(), held.Count());
    for (std::size_t i = 0; i < held.Count(); ++i) {
        const TShellObjectData a = held.Row(i), b = stepped.Row(i);
        ASSERT_EQ(a.FilePath, b.FilePath);
        ASSERT_EQ(b.GroupCode, 7);
        ASSERT_EQ(a.FileSize, b.FileSize);
    }

    // The extension filter applies row by row; a cancel keeps the rows so far.
    o.Filter = TFormatFilter::FromNames({"btnAbsent", "btnOgg", "btnMP3"});
    // MP3 is switched off in the fill only. The statement below still asks for both types, so MP3
    // rows are fetched and then dropped by their extension.
    o.Filter.Down[fbMP3] = false;
    TListingCursor again(cat.Query);
    ASSERT_TRUE(again.Open(ListingQuery(many, TFormatFilter::FromNames({"btnMP3", "btnOgg"}))));
    TCountingProgress cancelling;
    cancelling.CancelAfter = 120; // the step at row 1200
    TFileRows oggs;
    EXPECT_EQ(FillFileList(again, cat.Query, TRootMap(), o, &cancelling, oggs), -1);
    // Steps count the rows read, not those kept: 120 steps are 1200 rows, and every third is an
    // Ogg file, so 400 remain.
    EXPECT_EQ(oggs.Count(), 400u);
    EXPECT_EQ(oggs.Row(0).Ext, ".OGG");
}

namespace {
// The row as the query component's Field functions give it, one field after another: what the
// row reader must agree with.
TShellObjectData readFieldByField(TMySQLite& q, const TRootMap& roots,
                                  const TRowReadOptions& options) {
    // The whole trimmed text must be a number that fits an int; otherwise the result is 0. So " 3"
    // gives 3, while "x" and "99999999999" give 0.
    auto number = [](const QString& text) {
        bool ok = false;
        const int v = text.trimmed().toInt(&ok);
        return ok ? v : 0;
    };
    TShellObjectData row;
    row.Code = q.FieldAsInteger(u"f.code");
    row.DriveCode = q.FieldAsInteger(u"f.drive");
    row.FileName = q.FieldAsString(u"f.name");
    row.Ext = q.FieldAsString(u"f.ext").toUpper();
    const int disk = q.FieldAsInteger(u"d.code");
    QString root = roots.Root(disk);
    // The root ends with a slash and the stored folder begins with one, so one is dropped:
    // "/mnt/now/" and "/Mü/" join as "/mnt/now/Mü/".
    if (root.endsWith('/'))
        root.chop(1);
    row.FilePath = root + q.FieldAsString(u"f.dir") + row.FileName;
    row.FileType = q.FieldAsInteger(u"f.type");
    row.Track = q.FieldAsString(u"t.track");
    row.Bpm = q.FieldAsString(u"t.bpm");
    row.AlbumArtist = q.FieldAsString(u"t.AlbumArtist");
    // Only the part before the slash counts: " 3/12" gives 3, and "x/2" gives 0.
    row.TrackNum = number(row.Track.section('/', 0, 0));
    row.Title = q.FieldAsString(u"t.title");
    row.Artist = q.FieldAsString(u"a.name");
    row.Album = q.FieldAsString(u"l.name");
    row.Year = q.FieldAsString(u"t.year");
    row.Genre = q.FieldAsString(u"g.name");
    row.Comment = q.FieldAsString(u"t.comment");
    row.GenreID = q.FieldAsInteger(u"t.GenreID");
    row.Vbr = q.FieldAsInteger(u"i.vbr") == 1;
    row.Position = q.FieldAsInteger(u"p.nom");
    // For a variable bitrate the text has a four-character prefix: "VBR 256" gives 256. A bare
    // "VBR" leaves nothing after it and gives 0.
    const QString bitrate = q.FieldAsString(u"i.bitrate");
    row.Bitrate = number(row.Vbr ? bitrate.mid(4) : bitrate);
    row.Freq = q.FieldAsInteger(u"i.freq");
    row.Duration = q.FieldAsInteger(u"i.SecDuration");
    row.Mode = q.FieldAsString(u"i.mode");
    row.Version = q.FieldAsString(u"i.version");
    row.Width = q.FieldAsInteger(u"i.width");
    row.Height = q.FieldAsInteger(u"i.height");
    row.VideoBitrate = q.FieldAsInteger(u"i.VideoBitrate");
    row.Fps = float(q.FieldAsFloat(u"i.fps"));
    row.FileSize = q.FieldAsString(u"f.FileSize").toLongLong();
    row.FileDate = DayNumberToDateTime(q.FieldAsFloat(u"f.FileDateChange"));
    // A year before 1900, or an invalid date, means the column held no usable day number, so its
    // text is parsed instead. If that fails as well, the first result stays. Only dates read from
    // text are shifted for winter time.
    if (row.FileDate.date().year() < 1900) {
        QDateTime dt;
        if (ParseLocalDateTime(q.FieldAsString(u"f.FileDateChange"), dt))
            row.FileDate = options.UseWinterTime ? dt.addSecs(-3600) : dt;
    }
    row.PlayCounter = q.FieldAsInteger(u"f.PlayCounter");
    row.TempoName = q.FieldAsString(u"te.name");
    row.MoodName = q.FieldAsString(u"m.name");
    row.CategoryName = q.FieldAsString(u"c.name");
    row.TempoCode = q.FieldAsInteger(u"te.code");
    row.MoodCode = q.FieldAsInteger(u"m.code");
    row.CategoryCode = q.FieldAsInteger(u"c.code");
    row.Rating = q.FieldAsInteger(u"f.rating");
    row.Lyrics = q.FieldAsString(u"t.lyrics");
    row.ImagesCount = q.FieldAsInteger(u"t.ImagesCount");
    row.Composer = q.FieldAsString(u"t.composer");
    row.OrigArtist = q.FieldAsString(u"t.OrigArtist");
    row.Copyright = q.FieldAsString(u"t.copyright");
    row.Url = q.FieldAsString(u"t.url");
    row.EncodedBy = q.FieldAsString(u"t.EncodedBy");
    row.Codec = q.FieldAsString(u"i.codec");
    row.Valid = true;
    // This comes last because FileStateOf is given the row itself and needs its path, size and
    // date filled in.
    row.StateIcon = options.CheckState ? FormatStateIcon(row.Ext, row.FileType,
                                                         FileStateOf(row, roots.Mounted(disk)))
                                       : StateUnknown;
    return row;
}

void expectSameRow(const TShellObjectData& a, const TShellObjectData& b, const char* what) {
    // Pointers to members let one loop compare all the texts. A failure prints the index into this
    // array, so the order of entries tells which field differs; a new text field must be added
    // here to be compared.
    const QString TShellObjectData::*texts[] = {
        &TShellObjectData::FilePath,     &TShellObjectData::FileName,
        &TShellObjectData::Ext,          &TShellObjectData::Track,
        &TShellObjectData::Bpm,          &TShellObjectData::Title,
        &TShellObjectData::Artist,       &TShellObjectData::Album,
        &TShellObjectData::Year,         &TShellObjectData::Genre,
        &TShellObjectData::Comment,      &TShellObjectData::Composer,
        &TShellObjectData::OrigArtist,   &TShellObjectData::Copyright,
        &TShellObjectData::Url,          &TShellObjectData::EncodedBy,
        &TShellObjectData::Lyrics,       &TShellObjectData::AlbumArtist,
        &TShellObjectData::TempoName,    &TShellObjectData::MoodName,
        &TShellObjectData::CategoryName, &TShellObjectData::NewFileName,
        &TShellObjectData::Mode,         &TShellObjectData::Version,
        &TShellObjectData::Codec};
    for (std::size_t i = 0; i < std::size(texts); ++i)
        EXPECT_EQ(a.*texts[i], b.*texts[i]) << what << " code " << a.Code << " text " << i;
    const qint32 TShellObjectData::*numbers[] = {
        &TShellObjectData::Code,         &TShellObjectData::GroupCode,
        &TShellObjectData::Position,     &TShellObjectData::Level,
        &TShellObjectData::StateIcon,    &TShellObjectData::TrackNum,
        &TShellObjectData::GenreID,      &TShellObjectData::ImagesCount,
        &TShellObjectData::FileType,     &TShellObjectData::Bitrate,
        &TShellObjectData::Freq,         &TShellObjectData::Duration,
        &TShellObjectData::PlayCounter,  &TShellObjectData::Rating,
        &TShellObjectData::TempoCode,    &TShellObjectData::MoodCode,
        &TShellObjectData::CategoryCode, &TShellObjectData::Width,
        &TShellObjectData::Height,       &TShellObjectData::VideoBitrate,
        &TShellObjectData::DriveCode};
    for (std::size_t i = 0; i < std::size(numbers); ++i)
        EXPECT_EQ(a.*numbers[i], b.*numbers[i]) << what << " code " << a.Code << " number " << i;
    EXPECT_EQ(a.FileSize, b.FileSize) << what << " code " << a.Code;
    // Validity is compared on its own, so a failure shows whether one date is missing or merely
    // different.
    EXPECT_EQ(a.FileDate.isValid(), b.FileDate.isValid()) << what << " code " << a.Code;
    EXPECT_EQ(a.FileDate, b.FileDate) << what << " code " << a.Code;
    EXPECT_EQ(a.Fps, b.Fps) << what << " code " << a.Code;
    EXPECT_EQ(a.Vbr, b.Vbr) << what << " code " << a.Code;
    EXPECT_EQ(a.Valid, b.Valid) << what << " code " << a.Code;
}
} // namespace

TEST_F(BrowseFixture, TheRowReaderAgreesWithReadingFieldByField) {
    const QString oldText = FormatLocalDateTime(QDateTime(QDate(2003, 2, 1), QTime(10, 0)));
    // Each entry holds values on which a quick parser and the Field functions could part ways:
    // leading blanks, signs, a decimal comma, numbers too large, letters after digits, empty texts
    // and bytes that are not UTF-8.
    struct TOdd {
        const char* files; // assignments to the files row
        const char* tags;  // to its tags row, or nullptr for none
        const char* info;  // to its info row, or nullptr for none
    } odd[] = {
        {"name='Ärger ñ.mp3', ext='.mp3', dir='/Mü/', FileSize=' 12', FileDateChange='46000,75'",
         "title='Smile 😀', track=' 3/12', year='1999', bpm='120'",
         "bitrate='VBR 256', vbr=1, fps='29,97'"},
        {"name=cast(x'41ff42' as text)||'.mp3', ext='.ogg', FileSize='12x', FileDateChange=''",
         "track='+4', comment=cast(x'c3' as text)", "bitrate='VBR', vbr=1, fps=''"},
        {"ext='.mpé', FileSize='99999999999', FileDateChange='x', PlayCounter=' 7 '", "track='x/2'",
         "bitrate=' 320 ', fps='25.5', width='640x'"},
        {"FileDateChange=?", "track='99999999999'", "bitrate='VBR 1ö2', vbr=1"},
        {"FileDateChange='3000001', drive=2", nullptr, nullptr},
        {"FileDateChange='-5', rating='+-3'", "track=''", "freq='4.41e4'"},
    };
    int code = 60;
    for (const TOdd& o : odd) {
        file(code, "x.mp3", 1, ".MP3", "/Odd/", 1, 1, -1, 0);
        TSqlStatement files{{QStringLiteral("update files set %1 where code=%2")
                                 .arg(QString::fromUtf8(o.files))
                                 .arg(code)},
                            {}};
        // Only the statement with a placeholder gets a value. The date text is made at run time by
        // FormatLocalDateTime and so cannot stand in the table.
        if (files.Lines[0].contains('?'))
            files.Values << oldText;
        ASSERT_GE(cat.Query.ExecSQL(files), 0) << qPrintable(cat.Query.LastError());
        if (o.tags) {
            // The row is first inserted with plain values and then updated, so an entry needs to
            // name only the columns it changes.
            tag(code, 1, 1, "", 1, "", "");
            exec(QStringLiteral("update tags set %1 where code=%2")
                     .arg(QString::fromUtf8(o.tags))
                     .arg(code));
        }
        if (o.info) {
            exec(QStringLiteral("insert into info values (%1, '128', 0, 44100, 'Stereo', '03:00', "
                                "180, 'v', 'c', 0, 0, 0, 0)")
                     .arg(code));
            exec(QStringLiteral("update info set %1 where code=%2")
                     .arg(QString::fromUtf8(o.info))
                     .arg(code));
        }
        ++code;
    }
    TRootMap roots;
    roots.Set(1, "/mnt/now/", true);
    roots.Set(2, "/mnt/ü/", false);
    const TSqlStatement all{FileRowQuery() << "order by f.code", {}};
    for (const bool winter : {false, true}) {
        for (const bool check : {false, true}) {
            TRowReadOptions options;
            options.UseWinterTime = winter;
            options.CheckState = check;
            const int n = cat.Query.ExecSQL(all);
            // The nine files of the fixture and the six odd ones. The statement has no filter, so
            // each of them must come back.
            ASSERT_EQ(n, 9 + int(std::size(odd)));
            QList<TShellObjectData> expected;
            cat.Query.First();
            for (int r = 0; r < n; ++r, cat.Query.Next()) {
                // Both readers work on the row the query stands on, so neither may move it; only
                // the loop calls Next.
                expected << readFieldByField(cat.Query, roots, options);
                TShellObjectData row;
                ReadFileRow(cat.Query, roots, options, row);
                expectSameRow(row, expected.last(), "ReadFileRow");
            }
            TFillOptions fill;
            // All buttons are down, the one for absent files included, so only the extension can
            // drop a row. None of the odd files exists on disk.
            fill.Filter = TFormatFilter::AllDown();
            fill.Read = options;
            TFileRows rows;
            const auto shown =
                std::count_if(expected.cbegin(), expected.cend(), [&](const TShellObjectData& e) {
                    return ExtensionShown(e.Ext, fill.Filter);
                });
            ASSERT_EQ(FillFileList(cat.Query, roots, fill, nullptr, rows), int(shown));
            for (std::size_t i = 0; i < rows.Count(); ++i) {
                // Rows are matched by code, because a row dropped by the extension filter shifts
                // the positions of those after it.
                const qsizetype at = std::find_if(expected.cbegin(), expected.cend(),
                                                  [&](const TShellObjectData& e) {
                                                      return e.Code == rows.Code(i);
                                                  }) -
                                     expected.cbegin();
                ASSERT_LT(at, expected.size());
                expectSameRow(rows.Row(i), expected[at], "packed");
                EXPECT_EQ(rows.FilePath(i), expected[at].FilePath);
            }
        }
    }
    // Fixed expectations complete the comparison: two readers that made the same mistake would
    // still agree with each other.
    EXPECT_EQ(readOne(cat, 60, roots).FilePath, "/mnt/now/Mü/Ärger ñ.mp3");
    // The byte FF is not valid UTF-8 and must become the replacement character without swallowing
    // the letters around it.
    EXPECT_EQ(readOne(cat, 61, roots).FileName, QString("A\uFFFDB.mp3"));
    EXPECT_EQ(readOne(cat, 62, roots).Ext, ".MPÉ");
}

TEST(PackedRows, PathsSortAcrossTheirFolderAndName) {
    // A path is its folder (shared) and the name; one that does not end with the name is kept
    // whole.
    const char* paths[][2] = {{"/m/ab.mp3", "ab.mp3"},
                              {"/m/a/b.mp3", "b.mp3"},
                              {"/M/A/a.mp3", "a.mp3"},
                              {"/m/other.mp3", "renamed.mp3"},
                              {"/m/a/c.mp3", "c.mp3"}};
    TFileRows rows;
    int code = 0;
    for (const auto& [path, name] : paths) {
        TShellObjectData r;
        r.Code = ++code;
        r.FilePath = QString::fromUtf8(path);
        r.FileName = QString::fromUtf8(name);
        // All rows have the same artist, so a shared text can be checked after one of the rows is
        // replaced.
        r.Artist = "Same";
        rows.Append(r, true);
    }
    // Paths must compare as whole texts. By folder first, "/m/" would come before "/m/a/" and put
    // ab.mp3 at the top; as text the slash sorts before "b", so "/m/a/b.mp3" precedes "/m/ab.mp3".
    rows.Sort(fcPath, false);
    QStringList sorted;
    for (std::size_t i = 0; i < rows.Count(); ++i)
        sorted << rows.FilePath(i);
    EXPECT_EQ(sorted,
              (QStringList{"/M/A/a.mp3", "/m/a/b.mp3", "/m/a/c.mp3", "/m/ab.mp3", "/m/other.mp3"}));
    rows.Sort(fcFileName, true);
    EXPECT_EQ(rows.Row(0).FileName, "renamed.mp3");
    // The name differs from the end of this path, so the path must not be rebuilt from folder and
    // name.
    EXPECT_EQ(rows.Row(0).FilePath, "/m/other.mp3");
    EXPECT_EQ(rows.Row(4).Artist, "Same");
    // Replacing a row gives it new texts; the others keep the ones they share.
    TShellObjectData changed = rows.Row(4);
    changed.Artist = "Other";
    changed.FilePath = "/n/a.mp3";
    // The new path lies in a folder no other row uses. The sort afterwards shows that the replaced
    // row takes part with its new path and moves behind all the "/m/" ones.
    rows.Replace(4, changed);
    EXPECT_EQ(rows.Row(4).Artist, "Other");
    EXPECT_EQ(rows.Row(4).FilePath, "/n/a.mp3");
    EXPECT_EQ(rows.Row(3).Artist, "Same");
    rows.Sort(fcPath, false);
    EXPECT_EQ(rows.FilePath(4), "/n/a.mp3");
}

namespace {
// Sets the local time zone for one test and restores the pinned one.
class TZoneScope {
public:
    // Both members are set before the variable changes. set_ is kept apart from old_ because
    // qgetenv returns an empty array for an unset variable as well as for an empty one. tzset
    // makes the C library take up the new value.
    explicit TZoneScope(const char* zone)
        : set_(qEnvironmentVariableIsSet("TZ")), old_(qgetenv("TZ")) {
        qputenv("TZ", zone);
        tzset();
    }
    // Restoring in the destructor also covers an ASSERT that leaves the test early, so the zone
    // does not leak into later tests.
    ~TZoneScope() {
        if (set_)
            qputenv("TZ", old_);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    bool set_;
    QByteArray old_;
};
} // namespace

TEST_F(BrowseFixture, DatesReadTheSameAcrossChangesOfOffset) {
    // Every five minutes from midnight to five in the morning on the days the clocks change,
    // and in years of other rules.
    const QDate days[] = {QDate(2024, 3, 31), QDate(2024, 10, 27), QDate(2024, 3, 10),
                          QDate(2024, 11, 3), QDate(2024, 4, 7),   QDate(2024, 10, 6),
                          QDate(1950, 7, 1),  QDate(1996, 3, 31),  QDate(2100, 1, 1)};
    // Day 0 of the stored day numbers; the whole part of each value below is the distance from
    // this date.
    const QDate zero(1899, 12, 30);
    exec("begin");
    int code = 1000;
    for (const QDate& d : days) {
        // From 0 to 300 in steps of 5 makes 61 rows a day, the factor used in the count below.
        for (int minutes = 0; minutes <= 300; minutes += 5, ++code) {
            file(code, "t.mp3", 1, ".MP3", "/T/", 1, 1, -1, 0);
            // Seventeen significant digits bring a double back exactly, so rounding in the text
            // cannot shift a time.
            exec(QStringLiteral("update files set FileDateChange='%1' where code=%2")
                     .arg(double(zero.daysTo(d)) + minutes / 1440.0, 0, 'g', 17)
                     .arg(code));
        }
    }
    exec("commit");
    const TSqlStatement sql{FileRowQuery() << "where f.code>=1000 order by f.code", {}};
    struct TZone {
        const char* name;
        int summerOffset; // seconds east of UTC on 1 January or 1 July, whichever is summer
    } zones[] = {
        {"Europe/Berlin", 7200}, {"America/St_Johns", -9000}, {"Australia/Lord_Howe", 39600}};
    for (const TZone& z : zones) {
        TZoneScope scope(z.name);
        // The zone is in force: a summer time's offset.
        const int july = QDateTime(QDate(2024, 7, 1), QTime(12, 0)).offsetFromUtc();
        const int january = QDateTime(QDate(2024, 1, 1), QTime(12, 0)).offsetFromUtc();
        // The larger offset is the summer one in either hemisphere. If the zone data were not
        // found, the test would stop here instead of running in the wrong zone.
        ASSERT_EQ(std::max(july, january), z.summerOffset) << z.name;
        ASSERT_GT(cat.Query.ExecSQL(sql), 0);
        TFillOptions o;
        o.Filter = TFormatFilter::AllDown();
        TFileRows rows;
        const int n = FillFileList(cat.Query, TRootMap(), o, nullptr, rows);
        // Nine days of 61 rows, 549 in all. With no row dropped, position r in the list is also
        // row r of the query, which the loop depends on.
        ASSERT_EQ(n, int(std::size(days)) * 61);
        cat.Query.First();
        for (int r = 0; r < n; ++r, cat.Query.Next()) {
            const QDateTime expected =
                DayNumberToDateTime(cat.Query.FieldAsFloat(u"f.FileDateChange"));
            const QDateTime read = rows.Row(std::size_t(r)).FileDate;
            // A local time skipped by a clock change may have no valid date, so both sides must
            // first agree on that; only valid ones are compared further.
            ASSERT_EQ(read.isValid(), expected.isValid()) << z.name << ' ' << r;
            if (expected.isValid()) {
                // The instants are compared, not the clock times. In the hour that occurs twice in
                // autumn, two dates can show the same time and still lie apart.
                ASSERT_EQ(read.toMSecsSinceEpoch(), expected.toMSecsSinceEpoch())
                    << z.name << ' ' << qPrintable(expected.toString(Qt::ISODate));
            }
        }
    }
}
