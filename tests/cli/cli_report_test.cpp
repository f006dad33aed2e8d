/*
 * These tests compare the program's statistics and reports with figures obtained independently
 * from the same catalogue. One set of songs is scanned once for the whole suite, and the tests
 * share that folder and catalogue through static pointers. Expected values come from the sqlite3
 * shell, and finished documents are opened with pdftotext and unzip, so those tools must be
 * installed. The layout tests point the program at a temporary program folder through an
 * environment variable and put the old value back before later commands run.
 */
#include "cli_run.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace {

// MP3 files with artists, titles and years catalogued by corvalis-cli scan.
class CliReport : public ::testing::Test {
protected:
    // This runs once for the suite, so tests must leave the catalogue as it is; what one changed,
    // the next would see.
    static void SetUpTestSuite() {
        tree = new QString(NewTempDir());
        for (const char* f : {"cbr128_info.mp3", "cbr32_info.mp3", "id3v23_with_v1.mp3",
                              "id3v23_latin1.mp3", "vbr_q2_10s.mp3", "id3v1_only.mp3"})
            QFile::copy(TestDataPath(QStringLiteral("readers/mp3/") + f), *tree + "/" + f);
        catalogue = new QString(NewTempDir() + "/report.qvr");
        const TCliRun scan = RunCli({"scan", "--catalog", *catalogue, *tree});
        ASSERT_EQ(scan.status, 0) << scan.err.toStdString();
    }
    static void TearDownTestSuite() {
        delete tree;
        delete catalogue;
    }
    // Columns are separated by tabs so that names containing spaces or the shell's usual "|" still
    // split correctly. A failing statement fails the test here, and the output keeps its line
    // breaks for the callers to split.
    static QString sqlite(const QString& statement) {
        QProcess p;
        p.start("sqlite3", {"-batch", "-separator", "\t", *catalogue, statement});
        p.waitForFinished(30000);
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return QString::fromUtf8(p.readAllStandardOutput());
    }
    // Runs an outside program and returns what it prints, so callers choose arguments that send
    // the result to standard output.
    static QString tool(const QString& program, const QStringList& args) {
        QProcess p;
        p.start(program, args);
        p.waitForFinished(30000);
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return QString::fromUtf8(p.readAllStandardOutput());
    }
    static inline QString* tree = nullptr;
    static inline QString* catalogue = nullptr;
};

// Turns rows such as "2004<tab>3" into a map from "2004" to 3. The map does away with row order,
// so the comparison does not depend on how ties are sorted.
QMap<QString, int> countsOf(const QString& tsv) {
    QMap<QString, int> counts;
    for (const QString& line : tsv.split('\n', Qt::SkipEmptyParts)) {
        const QStringList f = line.split('\t');
        counts[f.value(0)] = f.value(1).toInt();
    }
    return counts;
}

} // namespace

// The figures of stats --json are what a count of our own in the sqlite3 shell gives.
TEST_F(CliReport, StatsJsonMatchesADirectCount) {
    struct Case {
        const char* by;
        const char* count;
    };
    // The inner joins leave out files without a matching row, and empty names and years are
    // filtered out. Only the first four characters of a year count, so "2004-05-01" falls under
    // 2004. "group by 1" groups by the first result column.
    const Case cases[] = {
        {"artist", "select a.name, count(*) from files f join drives d on d.code=f.drive "
                   "join tags t on t.code=f.code join artists a on a.code=t.artist "
                   "where d.available=1 and a.name<>'' group by a.name"},
        {"year", "select substr(t.year,1,4), count(*) from files f join drives d on "
                 "d.code=f.drive join tags t on t.code=f.code where d.available=1 and "
                 "t.year<>'' group by 1"},
        {"bitrate", "select i.bitrate, count(*) from files f join info i on i.code=f.code "
                    "where i.bitrate>0 group by 1"},
    };
    for (const Case& c : cases) {
        const TCliRun r = RunCli({"stats", "--catalog", *catalogue, "--by", c.by, "--json"});
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        QMap<QString, int> got;
        // Starting at the largest int lets the first amount pass; after that each may equal the
        // one before but not exceed it.
        int last = INT_MAX;
        for (const QJsonValue v : r.json()) {
            const int amount = v["amount"].toInt();
            EXPECT_LE(amount, last) << "largest first";
            last = amount;
            got[v["name"].toString()] = amount;
        }
        const QMap<QString, int> expected = countsOf(sqlite(c.count));
        // Two empty maps would compare equal, so the direct count must have found something.
        EXPECT_FALSE(expected.isEmpty()) << c.by;
        EXPECT_EQ(got, expected) << c.by;
    }
    const TCliRun bad = RunCli({"stats", "--catalog", *catalogue, "--by", "mood"});
    EXPECT_EQ(bad.status, 2);
}

// The PDF's text (pdftotext) and the workbook hold the catalogue's songs with their lengths.
TEST_F(CliReport, ReportWritesPdfAndWorkbook) {
    const QString titles = sqlite("select t.title from files f join tags t on t.code=f.code "
                                  "join artists a on a.code=t.artist where t.title<>'' "
                                  "and a.name<>''");
    const QStringList expected = titles.split('\n', Qt::SkipEmptyParts);
    // The loops over the titles prove nothing on a short list, so at least three are required.
    ASSERT_GE(expected.size(), 3);
    const QString dir = NewTempDir();

    const TCliRun pdf = RunCli({"report", "--catalog", *catalogue, "--kind", "1", "--range", "all",
                                "--output", dir + "/list.pdf"});
    ASSERT_EQ(pdf.status, 0) << pdf.err.toStdString();
    // "-layout" keeps the columns side by side as on the page, and the final "-" sends the text to
    // standard output.
    const QString text = tool("pdftotext", {"-layout", dir + "/list.pdf", "-"});
    for (const QString& title : expected)
        EXPECT_TRUE(text.contains(title)) << title.toStdString() << "\n" << text.toStdString();
    EXPECT_TRUE(text.contains("Simple list"));
    EXPECT_TRUE(text.contains("Page 1 of 1"));
    EXPECT_TRUE(text.contains("00:10")) << "the 10-second VBR file";

    const TCliRun xlsx =
        RunCli({"report", "--catalog", *catalogue, "--kind", "1", "--output", dir + "/list.xlsx"});
    ASSERT_EQ(xlsx.status, 0) << xlsx.err.toStdString();
    // An xlsx workbook is a zip archive that keeps its cell texts in this one entry, which -p
    // prints without unpacking.
    const QString strings = tool("unzip", {"-p", dir + "/list.xlsx", "xl/sharedStrings.xml"});
    // The entry is XML, so a title holding "&" appears in it as "&amp;" and has to be escaped
    // before the search.
    for (const QString& title : expected)
        EXPECT_TRUE(strings.contains(title.toHtmlEscaped())) << title.toStdString();
    // The brackets pin down the whole cell text: ">sec<" is not found inside ">total_sec<".
    for (const char* header : {"artist", "total_sec", "title", "sec"})
        EXPECT_TRUE(strings.contains(QString(">%1<").arg(header))) << header;

    // The disk list: one disk with all its files.
    const TCliRun disks = RunCli({"report", "--catalog", *catalogue, "--kind", "6", "--media",
                                  "all", "--output", dir + "/disks.txt"});
    ASSERT_EQ(disks.status, 0) << disks.err.toStdString();
    QFile f(dir + "/disks.txt");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString plain = QString::fromUtf8(f.readAll());
    const QString files = sqlite("select count(*) from files").trimmed();
    EXPECT_TRUE(plain.contains("Disks: 1")) << plain.toStdString();
    EXPECT_TRUE(plain.contains(files)) << plain.toStdString();

    // For these two formats only a successful run and a file of some size are checked, not the
    // text inside.
    for (const char* ext : {"html", "odt"}) {
        const QString out = dir + "/list." + ext;
        const TCliRun r =
            RunCli({"report", "--catalog", *catalogue, "--kind", "3", "--output", out});
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_GT(QFileInfo(out).size(), 100) << ext;
    }
    EXPECT_TRUE(tool("unzip", {"-l", dir + "/list.odt"}).contains("content.xml"));
}

TEST_F(CliReport, FolderRestrictsTheSongs) {
    const QString dir = NewTempDir();
    const TCliRun r = RunCli({"report", "--catalog", *catalogue, "--kind", "1", "--folder", *tree,
                              "--output", dir + "/a.txt"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(" rows written")) << r.err.toStdString();
    // The folder is created after the suite's scan, so it exists on disk but holds no catalogued
    // song. That must give a report without rows and status 0, whereas a folder that does not
    // exist gives status 1.
    ASSERT_TRUE(QDir(*tree).mkpath("elsewhere"));
    const TCliRun none = RunCli({"report", "--catalog", *catalogue, "--kind", "1", "--folder",
                                 *tree + "/elsewhere", "--output", dir + "/b.txt"});
    ASSERT_EQ(none.status, 0) << none.err.toStdString();
    EXPECT_TRUE(none.err.contains("0 rows written")) << none.err.toStdString();
    const TCliRun missing = RunCli({"report", "--catalog", *catalogue, "--kind", "1", "--folder",
                                    *tree + "/missing", "--output", dir + "/c.txt"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_TRUE(missing.err.contains("is not a folder")) << missing.err.toStdString();
}

// A layout that is missing or names an unknown value is named, and nothing is written.
TEST_F(CliReport, BrokenLayoutsAreNamed) {
    // This program folder receives the three common files and a report2 layout, but no report3, so
    // kind 3 runs into a missing layout.
    const QString program = NewTempDir();
    for (const char* f : {"English.lng", "data.par", "blank.dat"})
        QFile::copy(QStringLiteral(CORVALIS_BUILD_PROGRAM_DIR "/") + f, program + "/" + f);
    QFile layout(program + "/report2");
    ASSERT_TRUE(layout.open(QIODevice::WriteOnly));
    layout.write("@start\n<h1>[artist]</h1>\n@row\n<p>[titel]</p>\n");
    layout.close();
    const QByteArray old = qgetenv("CORVALIS_PROGRAM_DIR");
    // The child process inherits this variable. Both runs take place before it is put back, and
    // the later commands use the former setting.
    qputenv("CORVALIS_PROGRAM_DIR", program.toUtf8());
    const QString out = NewTempDir() + "/cover.pdf";
    const TCliRun broken =
        RunCli({"report", "--catalog", *catalogue, "--kind", "2", "--output", out});
    const TCliRun missing =
        RunCli({"report", "--catalog", *catalogue, "--kind", "3", "--output", out});
    qputenv("CORVALIS_PROGRAM_DIR", old);
    EXPECT_EQ(broken.status, 1);
    EXPECT_TRUE(broken.err.contains(program + "/report2: line 4: unknown value [titel]"))
        << broken.err.toStdString();
    EXPECT_EQ(missing.status, 1);
    EXPECT_TRUE(missing.err.contains(program + "/report3: the layout file cannot be read"))
        << missing.err.toStdString();
    // Both failed runs were given this same output path, so one check covers them both.
    EXPECT_FALSE(QFile::exists(out));
    // An unknown kind and an unsupported extension are mistakes in the command itself and give
    // status 2, unlike the status 1 of a broken layout.
    EXPECT_EQ(RunCli({"report", "--catalog", *catalogue, "--kind", "10", "--output", out}).status,
              2);
    EXPECT_EQ(
        RunCli({"report", "--catalog", *catalogue, "--kind", "1", "--output", out + ".doc"}).status,
        2);
}

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the address sanitizer with a macro and Clang through __has_feature. The latter is
// tested in a nested #if, because a preprocessor that lacks it could not parse the call.
#define CORVALIS_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CORVALIS_TEST_ASAN 1
#endif
#endif

// A layout naming a device as its image is laid out without it. The run is bounded by an address
// space limit, so a read without end fails there rather than through the kernel's killer.
TEST_F(CliReport, ALayoutLoadsNoImageFromADevice) {
#ifdef CORVALIS_TEST_ASAN
    GTEST_SKIP() << "the sanitizer reserves more address space than the limit allows";
#else
    const QString program = NewTempDir();
    for (const char* f : {"English.lng", "data.par", "blank.dat"})
        QFile::copy(QStringLiteral(CORVALIS_BUILD_PROGRAM_DIR "/") + f, program + "/" + f);
    QFile layout(program + "/report2");
    ASSERT_TRUE(layout.open(QIODevice::WriteOnly));
    // The device is named both as a plain path and as a file URL, so both forms have to be left
    // out.
    layout.write("@start\n<img src=\"/dev/zero\"><img src=\"file:///dev/zero\">\n"
                 "@row\n<p>[title]</p>\n");
    layout.close();
    const QByteArray old = qgetenv("CORVALIS_PROGRAM_DIR");
    qputenv("CORVALIS_PROGRAM_DIR", program.toUtf8());
    const QString out = NewTempDir() + "/report.pdf";
    const TCliRun r =
        RunCli({"report", "--catalog", *catalogue, "--kind", "2", "--output", out}, [] {
            // This is 3 GiB, or 3221225472 bytes. The cast comes before the shift because the
            // result does not fit in a 32-bit int.
            const rlim_t limit = rlim_t(3) << 30;
            const rlimit bound{limit, limit};
            setrlimit(RLIMIT_AS, &bound);
        });
    qputenv("CORVALIS_PROGRAM_DIR", old);
    // Status 0 and an existing file show that the report was finished within the limit, not merely
    // that the run ended.
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(QFile::exists(out));
#endif
}
