/*
 * Runs the built corvalis-cli as a child process and judges its search, dupes and read commands by
 * exit status, stdout and stderr. The fixture copies media files into one temporary tree, scans
 * them into a catalogue kept in another folder, and holds both paths for its helpers, which put
 * the subcommand and the catalogue before a test's own arguments. The tests outside the fixture
 * make their own catalogue, as they need odd file names or thousands of rows. A scan has to
 * succeed first, since the searches read the catalogue it writes.
 */
#include "cli_run.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <cstdio>
#include <gtest/gtest.h>
#include <ostream>
#include <unistd.h>
#include <utility>

// googletest finds this through argument-dependent lookup, so it stands beside QString in the
// global namespace. Inside the anonymous namespace below, it would not be found and a failed
// comparison would not show the string as quoted text.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

using TRun = TCliRun;

// A small tree of real media files catalogued by corvalis-cli scan: two copies of one tagged
// MP3 in different folders, a VBR MP3, a CBR MP3, two FLAC files and an Ogg file (one FLAC
// and the Ogg share a title).
class CliSearch : public ::testing::Test {
protected:
    void SetUp() override {
        tree = NewTempDir();
        QDir().mkpath(tree + "/a");
        QDir().mkpath(tree + "/b");
        copy("mp3/id3v23_with_v1.mp3", "a/id3v23_with_v1.mp3");
        copy("mp3/lame_vbr.mp3", "a/lame_vbr.mp3");
        copy("mp3/cbr128_info.mp3", "a/cbr128_info.mp3");
        copy("mp3/id3v23_with_v1.mp3", "b/id3v23_with_v1.mp3");
        copy("flac/picture.flac", "b/picture.flac");
        copy("flac/padding.flac", "b/padding.flac");
        copy("ogg/stereo.ogg", "b/stereo.ogg");
        // The catalogue is kept out of the scanned tree, so the tree holds media files alone.
        catalogue = NewTempDir() + "/search.qvr";
        const TRun scan = run({"scan", "--catalog", catalogue, tree});
        ASSERT_EQ(scan.status, 0) << scan.err.toStdString();
    }

    // ASSERT_TRUE returns from copy() only, so SetUp goes on after a failed copy. The recorded
    // fatal failure still keeps googletest from running the test body.
    void copy(const char* fixture, const char* to) {
        ASSERT_TRUE(
            QFile::copy(TestDataPath(QStringLiteral("readers/") + fixture), tree + '/' + to));
    }

    TRun run(const QStringList& args) { return RunCli(args); }
    TRun search(const QStringList& args) {
        return run(QStringList{"search", "--catalog", catalogue} + args);
    }
    TRun dupes(const QStringList& args) {
        return run(QStringList{"dupes", "--catalog", catalogue} + args);
    }

    // Turns names relative to the tree into the full paths the program prints, in the order given.
    // No names give an empty list, which equals the lines() of empty output.
    QStringList paths(const QStringList& names) {
        QStringList list;
        for (const QString& n : names)
            list << tree + '/' + n;
        return list;
    }

    QString tree, catalogue;
};

} // namespace

TEST_F(CliSearch, EveryFileAsATableByName) {
    const TRun r = search({});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QStringList lines = r.lines();
    // Nine lines are the header, seven files and the closing count. lines() drops empty lines, so
    // a blank separator would not be counted.
    ASSERT_EQ(lines.size(), 9) << r.out.toStdString();
    EXPECT_TRUE(lines[0].startsWith("FileName")) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains("Bitrate"));
    EXPECT_TRUE(lines[1].startsWith("cbr128_info.mp3"));
    EXPECT_TRUE(lines[2].startsWith("id3v23_with_v1.mp3"));
    EXPECT_TRUE(lines[2].contains("Both Tags"));
    // Two rows have this name; the copy in a/ comes before the one in b/.
    EXPECT_TRUE(lines[2].endsWith(tree + "/a/id3v23_with_v1.mp3"));
    EXPECT_EQ(lines.last(), "7 files");
}

TEST_F(CliSearch, FieldsRangesAndTypes) {
    // args follow --paths on the command line; expected holds names relative to the tree in the
    // order of output, which is by file name, so padding.flac stands before picture.flac.
    struct TCase {
        QStringList args;
        QStringList expected;
    };
    // Options on one line must all hold: the tagged MP3 is of 1999 too, but the size limit keeps
    // it out of the --year-from case. In --name, the underscore matches one character and letter
    // case is ignored: "_BR1" meets the "cbr1" of cbr128_info.mp3, where no underscore precedes
    // "br1".
    const TCase cases[] = {
        {{"--title", "both"}, {"a/id3v23_with_v1.mp3", "b/id3v23_with_v1.mp3"}},
        {{"--artist", "ann", "--types", "ogg"}, {"b/stereo.ogg"}},
        {{"--types", "flac,wv"}, {"b/padding.flac", "b/picture.flac"}},
        {{"--name", "_BR1"}, {"a/cbr128_info.mp3"}},
        // The VBR file's stored "VBR 12" compares as 12.
        {{"--bitrate-from", "10", "--bitrate-to", "20"}, {"a/lame_vbr.mp3"}},
        {{"--bitrate-from", "100", "--freq-from", "44100", "--freq-to", "44100", "--types", "mp3"},
         {"a/cbr128_info.mp3", "a/id3v23_with_v1.mp3", "b/id3v23_with_v1.mp3"}},
        {{"--year-from", "1999", "--year-to", "1999", "--size-to", "7000"},
         {"b/padding.flac", "b/stereo.ogg"}},
        {{"--title", "O'Brien; drop table files"}, {}},
        {{"--comment", "a%comment", "--types", "mp3"},
         {"a/id3v23_with_v1.mp3", "b/id3v23_with_v1.mp3"}},
    };
    for (const TCase& c : cases) {
        const TRun r = search(QStringList{"--paths"} + c.args);
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_EQ(r.lines(), paths(c.expected)) << c.args.join(' ').toStdString();
    }
    // One case above searched for a title with a quote and a drop statement. Finding all seven
    // files again shows that the text was not run as SQL.
    EXPECT_EQ(search({"--paths"}).lines().size(), 7) << "the catalogue is unchanged";
}

TEST_F(CliSearch, JsonHoldsTheGridsFieldsAndTheState) {
    // There is no new scan after the removal, so the row stays in the catalogue and the search has
    // to report the file as absent.
    ASSERT_TRUE(QFile::remove(tree + "/b/id3v23_with_v1.mp3"));
    TRun r = search({"--json", "--title", "both"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QJsonArray rows = r.json();
    ASSERT_EQ(rows.size(), 2) << r.out.toStdString();
    const QJsonObject first = rows[0].toObject();
    EXPECT_EQ(first["path"].toString(), tree + "/a/id3v23_with_v1.mp3");
    EXPECT_EQ(first["title"].toString(), "Both Tags");
    EXPECT_EQ(first["artist"].toString(), "Ann Artist");
    // The year is a JSON string while bitrate, freq and rating are numbers. QJsonValue does not
    // convert between them: toString() of a number is empty and toInt() of a string is 0, so these
    // checks fix the types as well.
    EXPECT_EQ(first["year"].toString(), "1999");
    EXPECT_EQ(first["bitrate"].toInt(), 128);
    EXPECT_EQ(first["freq"].toInt(), 44100);
    EXPECT_EQ(first["rating"].toInt(), 50);
    EXPECT_EQ(first["state"].toString(), "present");
    EXPECT_EQ(rows[1].toObject()["state"].toString(), "absent");
    EXPECT_TRUE(first["code"].toInt() > 0);

    r = search({"--json", "--present-only", "--title", "both"});
    ASSERT_EQ(r.json().size(), 1);
    EXPECT_EQ(r.json()[0].toObject()["path"].toString(), tree + "/a/id3v23_with_v1.mp3");
    EXPECT_EQ(search({"--json", "--title", "nothing like it"}).json().size(), 0);
}

TEST_F(CliSearch, ReadAndSearchPrintOneRecordForm) {
    const QString path = tree + "/b/picture.flac";
    const TRun read = run({"read", "--json", path});
    ASSERT_EQ(read.status, 0) << read.err.toStdString();
    const QJsonObject fromFile = read.json()[0].toObject();
    const TRun found = search({"--json", "--name", "picture.flac"});
    ASSERT_EQ(found.json().size(), 1) << found.out.toStdString();
    const QJsonObject fromCatalogue = found.json()[0].toObject();
    EXPECT_EQ(fromFile["path"].toString(), path);
    EXPECT_FALSE(fromFile.contains("code"));
    // The catalogue's record adds its own fields and the state; every other key is the same and
    // the catalogue gives back what the reader read.
    QStringList added;
    // QJsonObject returns its keys sorted, so the expected list below must stay in alphabetical
    // order when a field is added to it.
    for (const QString& key : fromCatalogue.keys())
        if (!fromFile.contains(key))
            added << key;
    EXPECT_EQ(added,
              (QStringList{"category", "code", "mood", "playCounter", "rating", "state", "tempo"}));
    // A key the catalogue's record lacks yields an undefined value here, which differs from the
    // file's value, so a dropped field fails as a changed one does.
    for (const QString& key : fromFile.keys())
        EXPECT_EQ(fromCatalogue[key], fromFile[key]) << key.toStdString();
}

TEST_F(CliSearch, DuplicatesByTheNamedCriteria) {
    // Both criteria have to match. The FLAC and the Ogg with a common title are not listed, so an
    // equal title alone does not make a pair here.
    TRun r = dupes({"--by", "title,artist", "--paths"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.lines().size(), 2);
    EXPECT_TRUE(r.lines().contains(tree + "/a/id3v23_with_v1.mp3"));
    EXPECT_TRUE(r.lines().contains(tree + "/b/id3v23_with_v1.mp3"));
    r = dupes({"--by", "name,size,bitrate,freq,comment,album", "--json"});
    EXPECT_EQ(r.json().size(), 2);
    // The type filter acts before files are compared: with the Ogg left out, the FLAC that shares
    // its title has no partner and nothing is printed.
    EXPECT_EQ(dupes({"--by", "title", "--types", "flac", "--paths"}).lines(), QStringList{});
    ASSERT_TRUE(QFile::remove(tree + "/b/id3v23_with_v1.mp3"));
    // --present-only acts after the comparison, unlike --types: the removed copy still counts as
    // the partner, so the remaining file is listed alone. Without the option, both rows appear, as
    // the count of 2 below shows.
    EXPECT_EQ(dupes({"--by", "title", "--types", "mp3", "--present-only", "--paths"}).lines(),
              paths({"a/id3v23_with_v1.mp3"}));
    r = dupes({"--by", "title", "--types", "mp3"});
    EXPECT_TRUE(r.out.endsWith("2 files\n")) << r.out.toStdString();
}

TEST_F(CliSearch, WrongArgumentsAreRefused) {
    // The first word is the subcommand; the loop puts --catalog after it and then the rest. A bare
    // "dupes" thus still gets a catalogue, and what it lacks is --by.
    const QList<QStringList> calls = {
        {"search", "--year-from", "19x0"}, {"search", "--size-to", "1.5"},
        {"search", "--json", "--paths"},   {"search", "--types", "mp3,nope"},
        {"search", "--colour", "red"},     {"dupes"},
        {"dupes", "--by", "title,year"},   {"dupes", "--by", ""},
    };
    for (const QStringList& c : calls) {
        const TRun r = run(QStringList{c.first(), "--catalog", catalogue} + c.mid(1));
        EXPECT_EQ(r.status, 2) << c.join(' ').toStdString();
        EXPECT_FALSE(r.err.isEmpty());
        // A refused call leaves stdout empty, so a program reading the pipe takes no message for a
        // result.
        EXPECT_TRUE(r.out.isEmpty());
    }
}

// A newline in a file name: --null keeps each path whole, a pipe gets the name as it is, and a
// terminal sees the newline and an escape sequence escaped.
TEST(CliSearchNames, NullEndsEachPathAndATerminalSeesControlsEscaped) {
    const QString tree = NewTempDir();
    const QString odd = tree + "/line\nbreak\x1b[2J.mp3";
    const QString plain = tree + "/plain.mp3";
    // Both files are copies of one fixture, so they share a title and the dupes call below lists
    // them as a pair.
    for (const QString& to : {odd, plain})
        ASSERT_TRUE(QFile::copy(TestDataPath("readers/mp3/id3v1_only.mp3"), to));
    const QString catalogue = NewTempDir() + "/names.qvr";
    const TCliRun scan = RunCli({"scan", "--catalog", catalogue, tree});
    ASSERT_EQ(scan.status, 0) << scan.err.toStdString();

    // The last path is ended by a null too, not just separated from the one before.
    const QString nulls = odd + QChar(0) + plain + QChar(0);
    for (const char* option : {"--null", "-0"}) {
        const TCliRun r = RunCli({"search", "--catalog", catalogue, option});
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_EQ(r.out, nulls) << option;
    }
    EXPECT_EQ(RunCli({"dupes", "--catalog", catalogue, "--by", "title", "--paths", "--null"}).out,
              nulls);
    EXPECT_EQ(RunCli({"search", "--catalog", catalogue, "--json", "--null"}).status, 2);
    // Not a terminal: the paths as they are, one a line.
    EXPECT_EQ(RunCli({"search", "--catalog", catalogue, "--paths"}).out, odd + '\n' + plain + '\n');

    // On a terminal (a pty made by script; the progress line kept off it), neither the newline
    // nor the escape gets through.
    QProcess p;
    // With -e, script passes on the exit status of its command, which the check below relies on;
    // -q keeps its own messages out and /dev/null takes the typescript. The single quotes are for
    // the shell, so neither path may contain one.
    p.start("script", {"-qec",
                       QStringLiteral("'%1' search --catalog '%2' --paths 2>/dev/null")
                           .arg(CORVALIS_BUILD_PROGRAM_DIR "/corvalis-cli", catalogue),
                       "/dev/null"});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0);
    const QString shown = QString::fromUtf8(p.readAllStandardOutput());
    // The doubled backslashes expect a visible backslash and letter in place of the control
    // character. The \r\n comes from the terminal, which turns each newline into that pair.
    EXPECT_EQ(shown, tree + "/line\\nbreak\\x1b[2J.mp3\r\n" + plain + "\r\n")
        << shown.toStdString();
}

// A name that is not UTF-8: --paths and --null print its own bytes, so a script can open it.
TEST(CliSearchNames, PathsAreTheNamesOwnBytes) {
    const QString tree = NewTempDir();
    const QByteArray latin1 = QFile::encodeName(tree) + "/caf\xe9.mp3";
    const QString plain = tree + "/plain.mp3";
    ASSERT_TRUE(QFile::copy(TestDataPath("readers/mp3/id3v1_only.mp3"), plain));
    const QByteArray mp3 = ReadFileBytes(plain);
    {
        // fopen takes the name as raw bytes. QFile would need a QString, and the lone 0xe9 byte
        // would not survive the way there and back in a UTF-8 locale.
        FILE* f = std::fopen(latin1.constData(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(mp3.constData(), 1, size_t(mp3.size()), f);
        std::fclose(f);
    }
    const QString catalogue = NewTempDir() + "/names.qvr";
    const TCliRun scan = RunCli({"scan", "--catalog", catalogue, tree});
    ASSERT_EQ(scan.status, 0) << scan.err.toStdString();
    for (const auto& [option, end] : {std::pair{"--paths", '\n'}, std::pair{"--null", '\0'}}) {
        // RunCli is not used here because it decodes stdout as UTF-8, which would replace the very
        // byte under test.
        QProcess p;
        p.start(QStringLiteral(CORVALIS_BUILD_PROGRAM_DIR "/corvalis-cli"),
                {"search", "--catalog", catalogue, option});
        ASSERT_TRUE(p.waitForFinished(60000));
        const QByteArray out = p.readAllStandardOutput();
        EXPECT_EQ(out, latin1 + end + QFile::encodeName(plain) + end) << option;
        // What a script does with it.
        EXPECT_EQ(::access(out.left(out.indexOf(end)).constData(), F_OK), 0);
    }
}

// A listing longer than the batches the search hands over: every row printed once, in order,
// and the JSON one array across the batches.
TEST(CliSearchNames, PathsAndJsonOfAListingOfManyBatches) {
    const QString catalogue = NewTempDir() + "/many.qvr";
    // Scanning an empty folder makes a catalogue with its tables but no files, ready for the rows
    // inserted below.
    ASSERT_EQ(RunCli({"scan", "--catalog", catalogue, NewTempDir()}).status, 0);
    QProcess shell;
    // The recursive query starts at 1 and adds one while i is below 2345, so it ends with 2345
    // itself. Names padded to five digits sort as their numbers do; unpadded, 10.mp3 would come
    // before 2.mp3.
    shell.start("sqlite3",
                {"-batch", catalogue,
                 "insert into drives values (1, 3, 1001, 'MUSIC', '/media/m/', 0, 'Fixed', "
                 "'/media/m/ (MUSIC)', '46000.5', '46001.5', 1, 1, 0);"
                 "with recursive k(i) as (select 1 union all select i+1 from k where i<2345) "
                 "insert into files (version, code, name, type, ext, disk, dir, drive, FileSize, "
                 "DateAdd, DateChange, FileDateChange) select 1090, i, printf('%05d.mp3', i), 1, "
                 "'.MP3', '/media/m/', '/a/', 1, 1000, '46000.5', '46000.5', '46000.5' from k"});
    ASSERT_TRUE(shell.waitForFinished(30000));
    ASSERT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();

    QStringList expected;
    // The path joins disk '/media/m/' and dir '/a/' with a single slash, so row 1 becomes
    // /media/m/a/00001.mp3.
    for (int i = 1; i <= 2345; ++i)
        expected << QStringLiteral("/media/m/a/%1.mp3").arg(i, 5, 10, QLatin1Char('0'));
    const TCliRun paths = RunCli({"search", "--catalog", catalogue, "--paths"});
    ASSERT_EQ(paths.status, 0) << paths.err.toStdString();
    EXPECT_EQ(paths.out, expected.join('\n') + '\n');

    const TCliRun json = RunCli({"search", "--catalog", catalogue, "--json"});
    ASSERT_EQ(json.status, 0) << json.err.toStdString();
    QJsonParseError error;
    // Parsed here and not with json(), which drops the parse error. A second bracket or a lost
    // comma where two batches meet would show up as that error.
    const QJsonArray rows = QJsonDocument::fromJson(json.out.toUtf8(), &error).array();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    ASSERT_EQ(rows.size(), 2345);
    EXPECT_EQ(rows.first().toObject().value("name").toString(), "00001.mp3");
    EXPECT_EQ(rows.last().toObject().value("name").toString(), "02345.mp3");
}
