/*
 * Exports file rows as CSV, TSV, playlists and workbooks and compares the result byte by byte or
 * by reading it back. The helpers turn made-up songs into a TFileRows; ExportTableBytes and
 * ExportBytes then give the output in memory, while ExportRows writes a file and reports through a
 * TResult. Table headers come from the loaded language texts, so a test that compares captions
 * first calls loadEnglish. The last test hands ExportRows an importer and checks the catalogue as
 * well.
 */
#include "../cataloguing/importfixture.h"

#include "browse/export.h"
#include "browse/filelist.h"
#include "config/language.h"
#include "readers/playlistfile.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

// GoogleTest finds this through argument-dependent lookup, so it must stand in the global
// namespace with QString; inside the unnamed namespace below it would not be found for failure
// messages.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

// Header captions are the grids' header texts.
void loadEnglish() {
    // A failed ASSERT returns from this helper only. The calling test runs on and would then also
    // fail on its header texts.
    ASSERT_TRUE(Language().LoadFile(LanguageFilePath(QString())));
}

// Code, bitrate and rating are the same for every song, so rows built here differ only in the
// arguments and in the file name cut from the path.
TShellObjectData song(const QString& path, const QString& artist, const QString& title,
                      int seconds) {
    TShellObjectData r;
    r.Code = 1;
    r.FilePath = path;
    r.FileName = QFileInfo(path).fileName();
    r.Artist = artist;
    r.Title = title;
    r.Duration = seconds;
    r.Bitrate = 128;
    r.Rating = 40;
    return r;
}

TFileRows rowsOf(const QList<TShellObjectData>& list) {
    TFileRows rows;
    for (const TShellObjectData& r : list)
        rows.Append(r, true);
    return rows;
}

QString utf8Text(const QByteArray& bytes) {
    return QString::fromUtf8(bytes);
}

} // namespace

// The CSV separator is the semicolon, so a comma needs no quotes. A semicolon, a quote or a line
// break puts the field in quotes, with inner quotes doubled. TSV has no quoting: a tab, CR or LF
// each becomes one space, which is why CR LF leaves two.
TEST(Export, FieldQuoting) {
    const struct {
        const char* value;
        const char* csv;
        const char* tsv;
    } cases[] = {
        {"plain", "plain", "plain"},
        {"", "", ""},
        {"a;b", "\"a;b\"", "a;b"},
        {"say \"hi\"", "\"say \"\"hi\"\"\"", "say \"hi\""},
        {"two\r\nlines", "\"two\r\nlines\"", "two  lines"},
        {"line\nbreak", "\"line\nbreak\"", "line break"},
        {"tab\there", "tab\there", "tab here"},
        {"Élan, vital", "Élan, vital", "Élan, vital"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(CsvField(QString::fromUtf8(c.value)), QString::fromUtf8(c.csv));
        EXPECT_EQ(TsvField(QString::fromUtf8(c.value)), QString::fromUtf8(c.tsv));
    }
}

// Only the part after the last slash is searched for a dot: "/x.d/list" still gets ".tsv", while
// "/x/list.txt" keeps its ending even for a CSV export.
TEST(Export, FileNamesGetTheirEndingOnlyWithoutADot) {
    EXPECT_EQ(ExportFileName("/x/list", TExportKind::Csv), "/x/list.csv");
    EXPECT_EQ(ExportFileName("/x/list", TExportKind::Pls), "/x/list.pls");
    EXPECT_EQ(ExportFileName("/x/list", TExportKind::Excel), "/x/list.xlsx");
    EXPECT_EQ(ExportFileName("/x/list.txt", TExportKind::Csv), "/x/list.txt");
    EXPECT_EQ(ExportFileName("/x.d/list", TExportKind::Tsv), "/x.d/list.tsv");
    EXPECT_EQ(ExportKindNamed("XLSX"), TExportKind::Excel);
    EXPECT_FALSE(ExportKindNamed("xls"));
}

// Columns in the order given (a moved Title comes first); a value holding the separator or a
// line break stays one field; a byte-order mark, CR LF and one more line break at the end.
TEST(Export, TableTextInColumnOrder) {
    loadEnglish();
    const TFileRows rows = rowsOf({song("/m/a.mp3", "Nina", "Tea; for two", 65),
                                   song("/m/b.mp3", "Zed", "Line\nbreak", 3700)});
    const QList<int> columns{fcTitle, fcFileName, fcLength, fcBitrate};
    const QByteArray csv = ExportTableBytes(rows, columns, TExportKind::Csv);
    // The three bytes of the mark are checked once here; the comparisons skip them with mid(3).
    // The lengths follow from the seconds: 65 gives 01:05, and 3700 is 3600 + 60 + 40, so
    // 01:01:40.
    ASSERT_TRUE(csv.startsWith("\xEF\xBB\xBF"));
    EXPECT_EQ(utf8Text(csv.mid(3)), "Title;FileName;Length;Bitrate\r\n"
                                    "\"Tea; for two\";a.mp3;01:05;128\r\n"
                                    "\"Line\nbreak\";b.mp3;01:01:40;128\r\n"
                                    "\r\n");
    const QByteArray tsv = ExportTableBytes(rows, columns, TExportKind::Tsv);
    EXPECT_EQ(utf8Text(tsv.mid(3)), "Title\tFileName\tLength\tBitrate\r\n"
                                    "Tea; for two\ta.mp3\t01:05\t128\r\n"
                                    "Line break\tb.mp3\t01:01:40\t128\r\n"
                                    "\r\n");
    // An empty list: the header line and the final empty line.
    EXPECT_EQ(utf8Text(ExportTableBytes(TFileRows(), {fcPath}, TExportKind::Csv).mid(3)),
              "Path\r\n\r\n");
}

// A stored value a spreadsheet would run as a formula goes out with a leading "'", in CSV and
// TSV alike (a negative number in a text column too); cells the program makes (numbers, the
// lyrics flag) stay as they are; the raw form writes every value untouched.
TEST(Export, FormulaCellsAreGuardedUnlessRaw) {
    loadEnglish();
    // The first character is judged before tabs and line breaks are replaced: "\t=1" becomes "'
    // =1" in TSV, although a title that is " =1" from the start gets no mark. In CSV the mark goes
    // in before quoting, so "\r=1" ends up with the apostrophe inside the quotes.
    const struct {
        const char* title;
        const char* csv;    // guarded CSV field
        const char* tsv;    // guarded TSV field
        const char* rawTsv; // raw TSV field
    } cases[] = {
        {"=HYPERLINK(\"http://x\")", "\"'=HYPERLINK(\"\"http://x\"\")\"",
         "'=HYPERLINK(\"http://x\")", "=HYPERLINK(\"http://x\")"},
        {"+cmd|' /C calc'!A0", "'+cmd|' /C calc'!A0", "'+cmd|' /C calc'!A0", "+cmd|' /C calc'!A0"},
        {"-2+3", "'-2+3", "'-2+3", "-2+3"},
        {"-5", "'-5", "'-5", "-5"},
        {"@SUM(A1)", "'@SUM(A1)", "'@SUM(A1)", "@SUM(A1)"},
        {"\t=1", "'\t=1", "' =1", " =1"},
        {"\r=1", "\"'\r=1\"", "' =1", " =1"},
        {"a=b", "a=b", "a=b", "a=b"},
        {" =1", " =1", " =1", " =1"},
        {"'quoted", "'quoted", "'quoted", "'quoted"},
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        TShellObjectData r = song("/m/a.mp3", "Nina", QString::fromUtf8(c.title), 5);
        // The numeric cell -5 and the lyrics flag "-" begin with a minus too and must come out
        // unmarked, unlike the title "-5".
        r.Rating = -5;
        const TFileRows rows = rowsOf({r});
        const QList<int> columns{fcTitle, fcRating, fcLyrics};
        const QString tail = QStringLiteral("\r\n\r\n");
        EXPECT_EQ(utf8Text(ExportTableBytes(rows, columns, TExportKind::Csv).mid(3)),
                  "Title;Rating;Lyrics\r\n" + QString::fromUtf8(c.csv) + ";-5;-" + tail);
        EXPECT_EQ(utf8Text(ExportTableBytes(rows, columns, TExportKind::Tsv).mid(3)),
                  "Title\tRating\tLyrics\r\n" + QString::fromUtf8(c.tsv) + "\t-5\t-" + tail);
        // Raw drops the apostrophe but keeps the format's own rules: a tab in a TSV value still
        // turns into a space, and a CSV value still passes through CsvField.
        EXPECT_EQ(utf8Text(ExportBytes(rows, columns, TExportKind::Tsv, TCellForm::Raw).mid(3)),
                  "Title\tRating\tLyrics\r\n" + QString::fromUtf8(c.rawTsv) + "\t-5\t-" + tail);
        EXPECT_EQ(utf8Text(ExportBytes(rows, {fcTitle}, TExportKind::Csv, TCellForm::Raw).mid(3)),
                  "Title\r\n" + CsvField(QString::fromUtf8(c.title)) + tail);
    }
}

// The column list has no effect here, not even when empty. A song without artist and title keeps
// the bare " - " between them, and PLS entries count from 1.
TEST(Export, PlaylistsCarryFullPathsWhateverTheColumns) {
    const TFileRows rows =
        rowsOf({song("/m/a.mp3", "Nina", "Blue", 65), song("/m/b c.mp3", "", "", 7)});
    EXPECT_EQ(utf8Text(ExportBytes(rows, {fcTitle}, TExportKind::M3U)),
              "#EXTM3U\r\n#EXTINF:65,Nina - Blue\r\n/m/a.mp3\r\n"
              "#EXTINF:7, - \r\n/m/b c.mp3\r\n\r\n");
    EXPECT_EQ(utf8Text(ExportBytes(rows, {}, TExportKind::Pls)),
              "[playlist]\r\nPlaylistName=Corvalis 5.9\r\n"
              "File1=/m/a.mp3\r\nTitle1=Nina - Blue\r\nLength1=65\r\n"
              "File2=/m/b c.mp3\r\nTitle2= - \r\nLength2=7\r\n"
              "NumberOfEntries=2\r\nVersion=2\r\n\r\n");
}

TEST(Export, AFailedWriteLeavesTheOldFileAndSaysWhy) {
    const QString dir = NewTempDir();
    const QString path = dir + "/list.csv";
    ASSERT_TRUE(WriteFileBytes(path, "old"));
    const TFileRows rows = rowsOf({song("/m/a.mp3", "Nina", "Blue", 65)});
    // The folder "missing" is not there, so neither kind can create its file; each must return a
    // message instead of a silent failure.
    for (const auto& [kind, name] : {std::pair{TExportKind::Csv, "/missing/list.csv"},
                                     std::pair{TExportKind::Excel, "/missing/list.xlsx"}}) {
        const TResult r = ExportRows(rows, {fcTitle}, kind, dir + name);
        EXPECT_TRUE(r.Failed()) << name;
        EXPECT_FALSE(r.Message().isEmpty()) << name;
    }
    EXPECT_EQ(ReadFileBytes(path), "old");
    const TResult written = ExportRows(rows, {fcTitle}, TExportKind::Csv, path);
    EXPECT_TRUE(written.Ok()) << written.Message().toStdString();
    EXPECT_TRUE(ReadFileBytes(path).contains("Blue"));
    // Hidden files are counted too, so a leftover temporary with a leading dot would show up.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden).size(), 1) << "no temporary left";
}

// The workbook as a spreadsheet program reads it: Python's zipfile opens it, the sheet holds
// the values, numbers as numbers, and a title starting with "=" is text, never a formula.
TEST(Export, WorkbookHoldsTextAndNumbersNeverFormulas) {
    loadEnglish();
    const QString path = NewTempDir() + "/list.xlsx";
    const TFileRows rows = rowsOf(
        {song("/m/a.mp3", "Nina", "=HYPERLINK(\"x\")", 65), song("/m/b.mp3", "Zoë", "+1-2", 7)});
    const TResult written =
        ExportRows(rows, {fcTitle, fcArtist, fcBitrate, fcLength}, TExportKind::Excel, path);
    ASSERT_TRUE(written.Ok()) << written.Message().toStdString();
    // A cell marked t="s" holds an index into the shared strings; others are read as numbers. The
    // index fits only while each string has one t element. XML entities are not decoded, so the
    // quotes in the title must stand literally in the file. A cell without a v element raises an
    // error and gives a nonzero exit code.
    const char* script = R"py(
import sys, zipfile, re, json
z = zipfile.ZipFile(sys.argv[1])
sheet = z.read('xl/worksheets/sheet1.xml').decode()
strings = re.findall(r'<t[^>]*>([^<]*)</t>', z.read('xl/sharedStrings.xml').decode())
cells = re.findall(r'<c r="([A-Z]+[0-9]+)"([^>]*)>(.*?)</c>', sheet)
out = {}
for ref, attrs, inner in cells:
    v = re.search(r'<v>([^<]*)</v>', inner).group(1)
    out[ref] = strings[int(v)] if 't="s"' in attrs else float(v)
print(json.dumps({'formula': '<f' in sheet, 'cells': out}))
)py";
    QProcess p;
    p.start("/usr/bin/python3", {"-c", script, path});
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    // json.dumps escapes characters outside ASCII, so "Zoë" arrives intact whatever encoding
    // Python uses for its output.
    const QJsonObject o = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    EXPECT_FALSE(o["formula"].toBool());
    const QJsonObject c = o["cells"].toObject();
    // Row 1 is the header, so the first song is in row 2; letters follow the column order given to
    // ExportRows. Bitrate is a number cell, length a text.
    EXPECT_EQ(c["A1"].toString(), "Title");
    EXPECT_EQ(c["C1"].toString(), "Bitrate");
    EXPECT_EQ(c["A2"].toString(), "=HYPERLINK(\"x\")");
    EXPECT_EQ(c["B3"].toString(), "Zoë");
    EXPECT_EQ(c["A3"].toString(), "+1-2");
    EXPECT_EQ(c["C2"].toDouble(), 128.0);
    EXPECT_EQ(c["D2"].toString(), "01:05");
}

// Written M3U and PLS files read back by our own playlist import: catalogued with their
// entries, the PLS under its name.
TEST_F(ImportFixture, ExportedPlaylistsAreCataloguedWithTheirEntries) {
    session->Disks.BuildDriveLetterMap(true);
    const QString a = copyMp3("cbr128_info.mp3", "a.mp3");
    const QString b = copyMp3("cbr32_info.mp3", "b;c.mp3");
    const TFileRows rows = rowsOf({song(a, "Nina", "Blue", 1), song(b, "Zed", "Red", 10)});
    for (TExportKind kind : {TExportKind::M3U, TExportKind::Pls}) {
        const QString list = media + "list." + ExportExtension(kind);
        SCOPED_TRACE(list.toStdString());
        // With the importer passed in, the export itself catalogues the new list; no import call
        // follows.
        const TResult written = ExportRows(rows, {}, kind, list, &session->Importer);
        ASSERT_TRUE(written.Ok()) << written.Message().toStdString();
        const QString content = ReadPlaylistText(list, TCodePage());
        const QList<TPlaylistEntry> entries =
            kind == TExportKind::Pls ? ParsePLS(content) : ParseM3U(content);
        ASSERT_EQ(entries.size(), 2);
        EXPECT_EQ(entries[1].Path, b);
        EXPECT_EQ(entries[1].Title, "Zed - Red");
        // The seconds come from the rows, 1 + 10, not from the copied MP3 files.
        EXPECT_EQ(SummarisePlaylist(content, kind == TExportKind::Pls).Seconds, 11);
        const QString code =
            sql("select code from files where name='" + QFileInfo(list).fileName() + "'");
        // The code is joined into the next statement, so an empty one must stop the test here.
        ASSERT_FALSE(code.isEmpty());
        EXPECT_EQ(sql("select count(*) from playlists where playlist=" + code), "2");
    }
}
