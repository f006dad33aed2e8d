/*
 * Exports a small catalogue through the command line and checks the text formats, the workbook,
 * the choice of columns and the refusal of bad arguments. The fixture scans three copied MP3
 * files, and exportRun then puts the command and the catalogue in front of each test's own
 * options. The --name option selects the rows: "cbr" finds two files, "cbr32" and "id3v23" one
 * each. Expected paths are built from the temporary folder, so they hold wherever it lies.
 */
#include "cli_run.h"
#include "testenv.h"

#include "browse/columns.h"
#include "platform/settings.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

// Three MP3 files catalogued by corvalis-cli scan; the search options pick among them.
class CliExport : public ::testing::Test {
protected:
    // The catalogue gets a folder of its own, apart from the scanned tree. A failed ASSERT here
    // makes gtest skip the test body, so no test runs on a half-built catalogue.
    void SetUp() override {
        tree = NewTempDir();
        for (const char* f : {"cbr128_info.mp3", "cbr32_info.mp3", "id3v23_with_v1.mp3"})
            ASSERT_TRUE(
                QFile::copy(TestDataPath(QStringLiteral("readers/mp3/") + f), tree + "/" + f));
        catalogue = NewTempDir() + "/export.qvr";
        const TCliRun scan = RunCli({"scan", "--catalog", catalogue, tree});
        ASSERT_EQ(scan.status, 0) << scan.err.toStdString();
    }
    TCliRun exportRun(const QStringList& args) {
        return RunCli(QStringList{"export", "--catalog", catalogue} + args);
    }
    QString tree, catalogue;
};

} // namespace

TEST_F(CliExport, TextFormatsGoToStandardOutput) {
    TCliRun r = exportRun({"--format", "csv", "--columns", "0,1", "--name", "cbr"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    // (The byte-order mark is dropped by the decoding of the output.)
    QStringList lines = r.out.split("\r\n");
    // The output ends with two line breaks, so the split leaves two empty strings after the last
    // row.
    EXPECT_EQ(lines, (QStringList{"FileName;Path", "cbr128_info.mp3;" + tree + "/cbr128_info.mp3",
                                  "cbr32_info.mp3;" + tree + "/cbr32_info.mp3", "", ""}));

    r = exportRun({"--format", "tsv", "--columns", "1", "--name", "id3v23"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "Path\r\n" + tree + "/id3v23_with_v1.mp3\r\n\r\n");

    r = exportRun({"--format", "m3u", "--name", "cbr32"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    lines = r.out.split("\r\n");
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[0], "#EXTM3U");
    EXPECT_TRUE(lines[1].startsWith("#EXTINF:")) << lines[1].toStdString();
    EXPECT_EQ(lines[2], tree + "/cbr32_info.mp3");

    r = exportRun({"--format", "pls", "--name", "cbr"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith("[playlist]\r\nPlaylistName=Corvalis 5.9\r\n"));
    // Entries are numbered from 1, so the second of the two "cbr" files is File2.
    EXPECT_TRUE(r.out.contains("File2=" + tree + "/cbr32_info.mp3\r\n"));
    EXPECT_TRUE(r.out.contains("NumberOfEntries=2\r\nVersion=2\r\n"));
}

// Without --columns the shown columns of the active layout, in its order.
TEST_F(CliExport, ActiveLayoutGivesTheColumns) {
    // Each pair is a column number and whether it is shown. Columns 1 and 2 are hidden, which
    // leaves 3 and then 0, hence the heading Title before FileName.
    ASSERT_TRUE(WriteColumnLayout(ColumnLayoutSavePath("Short"),
                                  {{3, true}, {1, false}, {0, true}, {2, false}}));
    {
        // The command is a separate process, so the setting has to be flushed before it starts.
        TSettingsKey key;
        key.WriteString("ActiveColumn", "Short");
        ASSERT_TRUE(key.Flush());
    }
    const TCliRun r = exportRun({"--format", "tsv", "--name", "cbr128"});
    {
        // The default layout is put back before the result is asserted: a failing ASSERT returns
        // at once and would leave "Short" active for later tests.
        TSettingsKey key;
        key.WriteString("ActiveColumn", "Default");
        key.Flush();
    }
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith("Title\tFileName\r\n")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("\tcbr128_info.mp3\r\n"));
}

TEST_F(CliExport, FilesAndWorkbooks) {
    const QString dir = NewTempDir();
    // A workbook is not written to standard output, so leaving out --output is an argument error,
    // and the message names the missing option.
    TCliRun r = exportRun({"--format", "xlsx", "--name", "cbr"});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.err.contains("--output")) << r.err.toStdString();

    r = exportRun({"--format", "xlsx", "--columns", "0,9", "--output", dir + "/list.xlsx"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    QProcess p;
    // A workbook is a zip archive, so Python can look inside it. The 3 counts the file names among
    // the shared strings, and False means that the sheet has no formula element.
    p.start("/usr/bin/python3", {"-c",
                                 "import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
                                 "print(z.read('xl/sharedStrings.xml').decode().count('.mp3'), "
                                 "'<f' in z.read('xl/worksheets/sheet1.xml').decode())",
                                 dir + "/list.xlsx"});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()).trimmed(), "3 False")
        << p.readAllStandardError().toStdString();

    for (const char* format : {"csv", "pls"}) {
        const QString out = dir + "/list." + format;
        r = exportRun({"--format", format, "--output", out, "--name", "id3v23"});
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        // With --output the rows go to the file and standard output stays empty.
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_TRUE(ReadFileBytes(out).contains("id3v23_with_v1.mp3")) << format;
    }
    // The arguments are valid and only the writing fails, as the folder does not exist: status 1,
    // not 2, with the path in the message.
    r = exportRun({"--format", "csv", "--output", dir + "/no/such/folder.csv"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains("folder.csv")) << r.err.toStdString();
}

TEST_F(CliExport, BadArgumentsAreRefused) {
    // In turn: an unknown format, no format at all, a column number out of range, a column that is
    // not a number, a year that is not a number, and an unknown option.
    for (const QStringList& args : {QStringList{"--format", "xls"}, QStringList{},
                                    QStringList{"--format", "csv", "--columns", "28"},
                                    QStringList{"--format", "csv", "--columns", "x"},
                                    QStringList{"--format", "csv", "--year-from", "soon"},
                                    QStringList{"--format", "csv", "--bogus"}}) {
        const TCliRun r = exportRun(args);
        EXPECT_EQ(r.status, 2) << args.join(' ').toStdString() << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
}

// A title that a spreadsheet would run goes out guarded; --raw writes it as the catalogue has it.
TEST_F(CliExport, FormulaTitlesAreGuardedUnlessRaw) {
    const TCliRun tag = RunCli({"tag", "--catalog", catalogue, "--no-file", "--title",
                                "=HYPERLINK(\"http://x\")", tree + "/cbr32_info.mp3"});
    ASSERT_EQ(tag.status, 0) << tag.err.toStdString();
    TCliRun r = exportRun({"--format", "tsv", "--columns", "3", "--name", "cbr32"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    // The guard is an apostrophe before the equals sign. The tab-separated format leaves the
    // quotes inside the title as they are.
    EXPECT_EQ(r.out, "Title\r\n'=HYPERLINK(\"http://x\")\r\n\r\n");
    r = exportRun({"--format", "csv", "--columns", "3", "--raw", "--name", "cbr32"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    // --raw drops the apostrophe but not the CSV quoting: a field that contains quotes is enclosed
    // in quotes, and those inside are doubled.
    EXPECT_EQ(r.out, "Title\r\n\"=HYPERLINK(\"\"http://x\"\")\"\r\n\r\n");
}
