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

void setTime(const QString& path, const QDateTime& t) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(t, QFileDevice::FileModificationTime));
}

} // namespace

TEST_F(BrowseFixture, RowWithTagsInfoAndMood) {
    TRootMap roots;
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
    EXPECT_EQ(vbr.MoodCode, 0);
}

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
    exec(QStringLiteral("update files set FileDateChange='%1' where code=3")
             .arg(FormatLocalDateTime(when)));
    EXPECT_EQ(readOne(cat, 3).FileDate, when);
    TRowReadOptions winter;
    winter.UseWinterTime = true;
    EXPECT_EQ(readOne(cat, 3, TRootMap(), winter).FileDate, when.addSecs(-3600));
}

TEST_F(BrowseFixture, CommaDecimalSeparatorInDayNumbers) {
    exec("update files set FileDateChange='46000,25' where code=3");
    EXPECT_EQ(readOne(cat, 3).FileDate, DayNumberToDateTime(46000.25));
}

TEST_F(BrowseFixture, StateOfTheRealFile) {
    const QString root = NewTempDir() + "/";
    QDir().mkpath(root + "Music/Rock");
    const QString path = root + "Music/Rock/c.mp3";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(3000, 'x'));
    f.close();
    const QDateTime catalogued = DayNumberToDateTime(46000.25);
    TRootMap roots;
    roots.Set(1, root, true);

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
    setTime(path, catalogued);
    exec("update files set FileSize=2999 where code=3");
    EXPECT_EQ(readOne(cat, 3, roots).StateIcon, 10);
    QFile::remove(path);
    EXPECT_EQ(readOne(cat, 3, roots).StateIcon, 19);
    roots.Set(1, root, false);
    EXPECT_EQ(readOne(cat, 3, roots).StateIcon, 19);
}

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
    r.Lyrics = " ";
    EXPECT_EQ(FileCellText(r, 14), "-");
    r.Lyrics = "";
    EXPECT_EQ(FileCellText(r, 14), "-");
    r.Lyrics = "la la";
    EXPECT_EQ(FileCellText(r, 14), "+");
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
    EXPECT_EQ(FileCellText(r, 28), "");
}

TEST(Sorting, KeysOfTheColumns) {
    TShellObjectData nine, ten;
    nine.Track = "9";
    nine.TrackNum = 9;
    ten.Track = "10/12";
    ten.TrackNum = 10;
    EXPECT_LT(CompareFileRows(nine, ten, 2), 0);
    TShellObjectData upper, lower;
    upper.Title = "Beta";
    lower.Title = "alpha";
    EXPECT_GT(CompareFileRows(upper, lower, 3), 0);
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
    auto order = [&rows] {
        QStringList names;
        for (std::size_t i = 0; i < rows.Count(); ++i)
            names << rows.Row(i).FileName;
        return names.join("");
    };
    rows.Sort(2, false);
    EXPECT_EQ(order(), "cabd"); // stable among equal keys
    rows.Sort(2, true);
    EXPECT_EQ(order(), "bdac");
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
    static_assert(std::size(english) == FileColumnCount);
    TLanguageTable texts;
    ASSERT_TRUE(texts.LoadFile(ProgramFolder() + "English.lng"));
    for (int c = 0; c < FileColumnCount; ++c) {
        ASSERT_NE(FileColumn(c), nullptr) << c;
        EXPECT_EQ(FileColumn(c)->Column, c);
        EXPECT_EQ(StripAccelerators(texts.Text(FileColumn(c)->HeaderText)), english[c]) << c;
    }
    EXPECT_EQ(FileColumn(-1), nullptr);
    EXPECT_EQ(FileColumn(FileColumnCount), nullptr);
}

TEST(Sorting, PackedRowsFollowTheColumnTableOnEveryColumn) {
    // Each row ranks differently on every field, so a column sorting by the wrong key shows.
    QList<TShellObjectData> plain;
    for (int i = 0; i < 5; ++i) {
        TShellObjectData r;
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
        r.FileSize = qint64(10 - k) << 32;
        plain << r;
    }
    for (int c = 0; c < FileColumnCount; ++c) {
        for (bool descending : {false, true}) {
            QList<TShellObjectData> expected = plain;
            std::stable_sort(expected.begin(), expected.end(), [&](const auto& a, const auto& b) {
                return descending ? CompareFileRows(b, a, c) < 0 : CompareFileRows(a, b, c) < 0;
            });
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
    rows.Append(TShellObjectData(), false);
    rows.Append(r, true);
    const TShellObjectData back = rows.Row(1);
    for (int c = 0; c < 28; ++c)
        EXPECT_EQ(FileCellText(back, c), FileCellText(r, c)) << c;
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
    rows.Remove({0});
    EXPECT_EQ(rows.Count(), 1u);
    EXPECT_EQ(rows.Code(0), 7);
}

TEST(Filters, FormatConditionAndExtensions) {
    EXPECT_EQ(FormatCondition(TFormatFilter::AllDown()),
              "and f.type in (1,2,12,4,3,13,14,15,16,5,6,7,8,11,9,10)");
    EXPECT_EQ(FormatCondition(TFormatFilter{}), "and f.type in ()");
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
    file(20, "clip.avi", 8, ".AVI", "/Video/", 1, 10, -1, 0);
    TTreeNodeData video;
    video.Code = nkCatalogue;
    video.Level = 3;
    video.FilePath = "/Video/";
    video.DriveCode = 1;
    auto listed = [&](const QStringList& buttons) {
        TFillOptions o;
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
    exec("begin");
    for (int i = 1; i <= 250; ++i) {
        const QString name = QStringLiteral("f%1.mp3").arg(i, 3, 10, QLatin1Char('0'));
        file(100 + i, name.toUtf8().constData(), 1, ".MP3", "/Many/", 2, 1, -1, 0);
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
    o.Read.CheckState = false;
    ASSERT_EQ(cat.Query.ExecSQL(ListingQuery(many, o.Filter)), 250);
    TCountingProgress progress;
    TFileRows rows;
    EXPECT_EQ(FillFileList(cat.Query, roots, o, &progress, rows), 249);
    EXPECT_EQ(rows.Count(), 249u);
    EXPECT_EQ(progress.Starts, 1);
    EXPECT_EQ(progress.Maximum, 25);
    EXPECT_EQ(progress.Finishes, 1);
    EXPECT_EQ(rows.Row(9).FileName, "f011.mp3");
    EXPECT_EQ(rows.StateIcon(0), StateUnknown);
    EXPECT_EQ(rows.EnsureStateIcon(0), 10); // size and time differ from the catalogue
    EXPECT_EQ(rows.StateIcon(0), 10);

    // With btnAbsent down every row is listed; a cancelled fill keeps what it read.
    o.Filter.AbsentDown = true;
    TFileRows all;
    EXPECT_EQ(FillFileList(cat.Query, roots, o, &progress, all), 250);
    progress.CancelAfter = progress.Steps + 5;
    TFileRows some;
    EXPECT_EQ(FillFileList(cat.Query, roots, o, &progress, some), -1);
    EXPECT_EQ(some.Count(), 50u);
}

TEST(LiveListing, ComputerFolderThroughTheReaders) {
    const QString folder = NewTempDir() + "/";
    QFile::copy(TestDataPath("readers/mp3/id3v23_latin1.mp3"), folder + "one.mp3");
    QFile::copy(TestDataPath("readers/mp3/lame_vbr.mp3"), folder + "TWO.MP3");
    QFile(folder + "skip.txt").open(QIODevice::WriteOnly);
    QDir().mkpath(folder + "sub.mp3");
    TMediaReaders readers;
    TFileRows rows;
    EXPECT_EQ(ListComputerFolder(folder, TFormatFilter::AllDown(), readers, rows), 2);
    ASSERT_EQ(rows.Count(), 2u);
    const TShellObjectData a = rows.Row(0), b = rows.Row(1);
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
    cat.Query.ExecSQL(DiskHistoryQuery(2));
    EXPECT_EQ(DiskHistoryText(cat.Query, "/x/"), "");
}

TEST_F(BrowseFixture, SteppedListingsMatchTheHeldResultPastOneBatch) {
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

    ASSERT_EQ(cat.Query.ExecSQL(sql), 1500);
    TFileRows held;
    ASSERT_EQ(FillFileList(cat.Query, TRootMap(), o, nullptr, held), 1500);

    TListingCursor cursor(cat.Query);
    ASSERT_TRUE(cursor.Open(sql));
    EXPECT_EQ(cursor.Fetched(), TListingCursor::BatchRows);
    TCountingProgress progress;
    TFileRows stepped;
    ASSERT_EQ(FillFileList(cursor, cat.Query, TRootMap(), o, &progress, stepped), 1500);
    EXPECT_EQ(cursor.Fetched(), 1500);
    EXPECT_EQ(progress.Maximum, 1509 / 10); // every catalogued file, the fixture's nine too
    ASSERT_EQ(stepped.Count(), held.Count());
    for (std::size_t i = 0; i < held.Count(); ++i) {
        const TShellObjectData a = held.Row(i), b = stepped.Row(i);
        ASSERT_EQ(a.FilePath, b.FilePath);
        ASSERT_EQ(b.GroupCode, 7);
        ASSERT_EQ(a.FileSize, b.FileSize);
    }

    // The extension filter applies row by row; a cancel keeps the rows so far.
    o.Filter = TFormatFilter::FromNames({"btnAbsent", "btnOgg", "btnMP3"});
    o.Filter.Down[fbMP3] = false;
    TListingCursor again(cat.Query);
    ASSERT_TRUE(again.Open(ListingQuery(many, TFormatFilter::FromNames({"btnMP3", "btnOgg"}))));
    TCountingProgress cancelling;
    cancelling.CancelAfter = 120; // the step at row 1200
    TFileRows oggs;
    EXPECT_EQ(FillFileList(again, cat.Query, TRootMap(), o, &cancelling, oggs), -1);
    EXPECT_EQ(oggs.Count(), 400u);
    EXPECT_EQ(oggs.Row(0).Ext, ".OGG");
}
