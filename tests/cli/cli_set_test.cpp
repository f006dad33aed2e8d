/*
 * Runs corvalis-cli set on a catalogue of three MP3 files and reads the rows back with sqlite3, so
 * what was stored is judged apart from what the command printed. SetUp gives the rows mood Calm
 * and rating 40 and leaves tempo and category empty; the tests count on that starting point. Runs
 * refused for an unknown name or an uncatalogued file are followed by a look at a row, because a
 * refusal must leave the properties as they were.
 */
#include "cli_run.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>
#include <ostream>

// It is inline because the same definition stands in other test sources, and linking several into
// one program is allowed only for identical inline functions.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

using TRun = TCliRun;

// Three files catalogued by corvalis-cli scan; sqlite3 judges what set wrote.
class CliSet : public ::testing::Test {
protected:
    // The update at the end needs the rows the scan makes, so a failed scan ends SetUp before it.
    // It has no where clause and so reaches all three files; the mood is looked up by name because
    // files.mood holds a code.
    void SetUp() override {
        tree = NewTempDir();
        for (const char* f : {"two_pictures.mp3", "no_pictures.mp3", "broken_picture.mp3"})
            ASSERT_TRUE(QFile::copy(TestDataPath(QStringLiteral("editing/") + f),
                                    tree + '/' + QLatin1String(f)));
        catalogue = NewTempDir() + "/set.qvr";
        const TRun scan = run({"scan", "--catalog", catalogue, tree});
        ASSERT_EQ(scan.status, 0) << scan.err.toStdString();
        // A second look at every file: its properties as sqlite3 reads them.
        sqlite("update files set mood=(select code from mood where name='Calm'), rating=40");
    }

    TRun run(const QStringList& args) { return RunCli(args); }
    TRun set(const QStringList& args) {
        return run(QStringList{"set", "--catalog", catalogue} + args);
    }
    // The SQL goes to sqlite3 as one argument without a shell, so it needs no shell quoting.
    // Columns come back separated by "|", and trimmed() removes the final newline. The status
    // check is an EXPECT because ASSERT cannot be used in a function that returns a value.
    QString sqlite(const QString& sql) {
        QProcess p;
        p.start(QStringLiteral("sqlite3"), {catalogue, sql});
        p.waitForFinished(30000);
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
    // "rating|mood name|tempo name|category name" of a file.
    QString props(const char* name) {
        // Left joins keep the file's row when a property is unset, and ifnull turns the missing
        // name into an empty text: "40|Calm||" is rating 40, mood Calm, no tempo and no category.
        // The name goes into the SQL as it is, so it must not contain a single quote.
        return sqlite(QStringLiteral("select f.rating, ifnull(m.name,''), ifnull(te.name,''), "
                                     "ifnull(c.name,'') from files f "
                                     "left join mood m on m.code=f.mood "
                                     "left join tempo te on te.code=f.tempo "
                                     "left join category c on c.code=f.category "
                                     "where f.name='%1'")
                          .arg(QLatin1String(name)));
    }
    QString path(const char* name) { return tree + '/' + QLatin1String(name); }

    QString tree, catalogue;
};

TEST_F(CliSet, SetsOnlyTheNamedPropertiesAndSaysWhatChanged) {
    const TRun r = set(
        {"--rating", "70", "--tempo", "Fast", path("two_pictures.mp3"), path("no_pictures.mp3")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(props("two_pictures.mp3"), "70|Calm|Fast|");
    EXPECT_EQ(props("no_pictures.mp3"), "70|Calm|Fast|");
    EXPECT_EQ(props("broken_picture.mp3"), "40|Calm||");
    // Lines follow the order of the files on the command line and list the changed properties
    // alone, so the mood is not mentioned. Names are quoted, which tells an unset "(none)" from a
    // name spelled that way.
    EXPECT_EQ(r.out, path("two_pictures.mp3") + ": rating 40 -> 70, tempo (none) -> \"Fast\"\n" +
                         path("no_pictures.mp3") + ": rating 40 -> 70, tempo (none) -> \"Fast\"\n");

    // The rating is already 70 from the run above, so the same value again counts as no change.
    const TRun again = set({"--rating", "70", path("no_pictures.mp3")});
    EXPECT_EQ(again.out, path("no_pictures.mp3") + ": unchanged\n");
}

TEST_F(CliSet, JsonGivesTheRecordAndTheChanges) {
    const TRun r = set({"--json", "--category", "Party", path("broken_picture.mp3")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QJsonArray a = QJsonDocument::fromJson(r.out.toUtf8()).array();
    ASSERT_EQ(a.size(), 1) << r.out.toStdString();
    const QJsonObject o = a[0].toObject();
    EXPECT_EQ(o["path"].toString(), path("broken_picture.mp3"));
    EXPECT_EQ(o["category"].toString(), "Party");
    EXPECT_EQ(o["mood"].toString(), "Calm");
    EXPECT_EQ(o["title"].toString(), "Broken picture");
    // The record shows the untouched mood and title too, while "changed" holds just the property
    // that got another value. An unset name is an empty string here, not the "(none)" of the text
    // output.
    EXPECT_EQ(o["changed"].toObject().keys(), QStringList{"category"});
    EXPECT_EQ(o["changed"]["category"]["from"].toString(), "");
    EXPECT_EQ(o["changed"]["category"]["to"].toString(), "Party");
}

// Names are taken as typed; a name not in its list is an error unless --create adds it.
TEST_F(CliSet, UnknownNamesNeedCreate) {
    const QString name = "R&B 'n' Ünter";
    // The rating is valid by itself. It must still stay at 40, so the mood has to be looked up
    // before anything is written.
    const TRun refused = set({"--mood", name, "--rating", "90", path("two_pictures.mp3")});
    // Status 1 is for a well-formed command the catalogue cannot satisfy; mistakes in the
    // arguments themselves give 2.
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(refused.err.contains("no mood named \"" + name + "\""))
        << refused.err.toStdString();
    EXPECT_EQ(props("two_pictures.mp3"), "40|Calm||") << "a refused run wrote something";

    const TRun created =
        set({"--mood", name, "--create", path("two_pictures.mp3"), path("no_pictures.mp3")});
    ASSERT_EQ(created.status, 0) << created.err.toStdString();
    EXPECT_TRUE(created.out.startsWith("mood \"" + name + "\" added to its list\n"));
    EXPECT_EQ(props("two_pictures.mp3"), "40|" + name + "||");
    // The doubled quotes are SQL's way to write one quote inside a text. The count is 1 although
    // the run named two files, so the mood is added once for the whole run.
    EXPECT_EQ(sqlite("select count(*) from mood where name='R&B ''n'' Ünter'"), "1");
    // Once there, the name is found without --create and not added again.
    ASSERT_EQ(set({"--mood", name, "--create", path("broken_picture.mp3")}).status, 0);
    // This run passed --create for a name already in the list, and the count shows that no second
    // row was made.
    EXPECT_EQ(sqlite("select count(*) from mood where name='R&B ''n'' Ünter'"), "1");
}

TEST_F(CliSet, RefusesBadArgumentsAndFilesNotCatalogued) {
    // message is a piece of the expected stderr text. x.mp3 is not in the catalogue, yet these
    // calls end with 2 and a message about the arguments, so those are checked before the files
    // are looked up.
    const struct {
        QStringList args;
        int status;
        const char* message;
    } cases[] = {
        {{"--rating", "101", "x.mp3"}, 2, "--rating takes a whole number from 0 to 100"},
        {{"--rating", "-5", "x.mp3"}, 2, "--rating takes"},
        {{"--rating", "ten", "x.mp3"}, 2, "--rating takes"},
        {{"x.mp3"}, 2, "name at least one of"},
        {{"--rating", "10"}, 2, "no files named"},
        {{"--rating", "10", "--colour", "red", "x.mp3"}, 2, "unknown argument --colour"},
        {{"--rating", "10", "--tempo"}, 2, "--tempo takes a name"},
    };
    for (const auto& c : cases) {
        const TRun r = set(c.args);
        EXPECT_EQ(r.status, c.status) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String(c.message)))
            << c.args.join(' ').toStdString() << ": " << r.err.toStdString();
    }
    // The copy has the name and content of a catalogued file but another folder, so neither name
    // nor content makes it count as catalogued.
    const QString stranger = NewTempDir() + "/two_pictures.mp3";
    QFile::copy(path("two_pictures.mp3"), stranger);
    // The catalogued file stands first, so a command that wrote file by file would have changed it
    // before reaching the stranger.
    const TRun r = set({"--rating", "10", path("two_pictures.mp3"), stranger});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains(stranger + ": not in the catalogue")) << r.err.toStdString();
    EXPECT_EQ(props("two_pictures.mp3"), "40|Calm||") << "a refused run wrote something";
}

} // namespace
