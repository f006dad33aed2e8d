/*
 * Runs TCatalogue against real database files in temporary folders: creating them from the
 * template, upgrading old ones, copying, compacting, and refusing files it can't use. Results are
 * read back through the catalogue's own queries or through the sqlite3 command-line program, which
 * must be installed, as a second opinion on what reached the disk. For upgrades, the helpers build
 * a program folder of small scripts that write their version into a log table, and point
 * CORVALIS_PROGRAM_DIR at it before the catalogue is opened. The log then shows which scripts ran
 * and in what order.
 */
#include "platform/folders.h"
#include "store/catalogue.h"
#include "store/packedscript.h"
#include "store/schema.h"
#include "storetest.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {
// Keep this in alphabetical order: the names are joined and compared with a list that SQLite sorts
// by name. The comparison is exact, so a table added to the template must be added here too.
const char* const AllTables[] = {"albums", "artists",   "category",     "data",        "drives",
                                 "files",  "genres",    "history",      "info",        "locations",
                                 "mood",   "playlists", "search_stale", "search_text", "tags",
                                 "tempo",  "types"};

// The sqlite3 shell's view of a catalogue.
QString sqlite3Shell(const QString& path, const QString& command) {
    QProcess p;
    // The arguments are passed as a list with no shell between, so spaces and quotes in the path
    // or the SQL need no escaping.
    p.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), path, command});
    p.waitForFinished(30000);
    // Only standard output is read. A command that fails, or takes longer than 30 seconds,
    // typically shows up as an empty string.
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Builds one line per table with each column as name/type, so two catalogues can be compared as
// text. Column order counts, and a missing table leaves only its name and a colon. Indexes and
// defaults are not covered.
QString schemaOf(TMySQLite& q) {
    QString out;
    for (const char* table : AllTables) {
        q.ExecSQL(QStringLiteral("pragma table_info(%1)").arg(QLatin1String(table)));
        out += QLatin1String(table) + QLatin1Char(':');
        for (int i = 0; i < q.RecordCount(); ++i, q.Next())
            out += q.FieldAsString(u"name") + QLatin1Char('/') + q.FieldAsString(u"type") +
                   QLatin1Char(' ');
        out += QLatin1Char('\n');
    }
    return out;
}

// Each selected column must be given the alias c0, c1 and so on, since fields are fetched by name.
// Fields end in "|" and rows in a newline. A failed query returns a negative count, so the loop is
// skipped and the text is empty.
QString rowsOf(TMySQLite& q, const QString& sql) {
    QString out;
    const int n = q.ExecSQL(sql);
    for (int i = 0; i < n; ++i, q.Next()) {
        for (int c = 0; c < q.FieldCount(); ++c)
            out += q.FieldAsString(QStringLiteral("c%1").arg(c)) + QLatin1Char('|');
        out += QLatin1Char('\n');
    }
    return out;
}

// Returns void because ASSERT_TRUE needs that. A failed assertion leaves only this helper; the
// calling test goes on, marked as failed.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A file that can't be opened gives an empty array, the same as an empty file.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Switches the program folder for one test.
class ProgramFolderOverride {
public:
    // The old value is saved in the initializer list, before the body overwrites the variable. The
    // object must live until the catalogue has been opened, as the folder is found through this
    // variable.
    explicit ProgramFolderOverride(const QString& dir) : old_(qgetenv("CORVALIS_PROGRAM_DIR")) {
        setenv("CORVALIS_PROGRAM_DIR", dir.toLocal8Bit().constData(), 1);
    }
    ~ProgramFolderOverride() { setenv("CORVALIS_PROGRAM_DIR", old_.constData(), 1); }

private:
    QByteArray old_;
};

// A program folder whose upgrade scripts record that they ran.
QString loggingProgramFolder(const QList<int>& versions) {
    // The trailing slash is needed because script names are appended directly.
    const QString dir = NewTempDir() + QLatin1Char('/');
    for (int v : versions) {
        // The file name comes from the real step table, so these scripts stand in for the shipped
        // ones under the same names.
        const auto step = std::find_if(std::begin(SchemaSteps), std::end(SchemaSteps),
                                       [v](const TSchemaStep& s) { return s.Version == v; });
        EXPECT_NE(step, std::end(SchemaSteps)) << v;
        const QString name = QString::fromLatin1(step->Script);
        // Any script may be the first to run, so each creates the log table if needed. The one
        // argument replaces both %1 marks: version 41 logs 41 and then stores 41 as the
        // catalogue's version.
        writeFile(dir + name, PackScript(QStringLiteral("create table if not exists log (v);"
                                                        "insert into log values (%1);"
                                                        "update data set version=%1;")
                                             .arg(v)
                                             .toUtf8()));
    }
    return dir;
}

// Makes the smallest file an upgrade can start from: a data table and nothing else. Without the
// data row there is no stored version and the version argument is unused. No log table is made
// here, so its presence later means a script ran.
QString createLoggedCatalogue(int version, bool withDataRow = true) {
    const QString path = NewCataloguePath();
    TMySQLite q;
    q.SetBaseName(path);
    q.ExecSQL(QStringLiteral("create table data (version integer)"));
    if (withDataRow)
        q.ExecSQL(QStringLiteral("insert into data values (%1)").arg(version));
    return path;
}

// Gives the versions joined by commas, such as "47,48". If no script ran there is no log table,
// the query fails, and the result is the empty string.
QString logOf(const QString& path) {
    return sqlite3Shell(path, QStringLiteral("select group_concat(v, ',') from log"));
}
} // namespace

TEST(Catalogue, NewCatalogueHasTheFullSchemaAtVersion48) {
    const QString path = NewCataloguePath();
    TCatalogue cat;
    ASSERT_EQ(cat.OpenCatalogue(path), TCatalogueResult::Ok) << cat.LastError.toStdString();
    // DatabasePath holds the full path, while database holds only the file name.
    EXPECT_EQ(cat.DatabasePath, path);
    EXPECT_EQ(cat.database, QStringLiteral("test.qvr"));
    EXPECT_EQ(cat.Caption(), QStringLiteral("Corvalis Pro 5.9 - ") + path);
    EXPECT_EQ(cat.SchemaVersion(), 48);
    // The template creates what the last upgrade step reaches, and the build packed every step.
    EXPECT_EQ(cat.SchemaVersion(), CurrentSchemaVersion);
    for (const TSchemaStep& step : SchemaSteps)
        EXPECT_TRUE(QFile::exists(ProgramFile(QString::fromLatin1(step.Script)))) << step.Script;

    // The sqlite3 shell judges the file.
    QStringList expected;
    for (const char* t : AllTables)
        expected << QLatin1String(t);
    EXPECT_EQ(
        sqlite3Shell(path, QStringLiteral("select group_concat(name, ' ') from (select name from "
                                          "sqlite_master where type='table' order by name)")),
        expected.join(QLatin1Char(' ')));
    // Sixteen rows have codes 1 to 16, and the last check of this test finds sixteen rows in all,
    // so no other code exists.
    EXPECT_EQ(sqlite3Shell(
                  path, QStringLiteral("select count(*) from types where code between 1 and 16")),
              QStringLiteral("16"));
    EXPECT_EQ(sqlite3Shell(path, QStringLiteral("select version from data")), QStringLiteral("48"));
    // SQLite answers with the single word "ok" when it finds the file sound.
    EXPECT_EQ(sqlite3Shell(path, QStringLiteral("pragma integrity_check")), QStringLiteral("ok"));
    EXPECT_EQ(sqlite3Shell(path, QStringLiteral("select description from types where code=3")),
              QStringLiteral("Monkey's Audio"));
    // Both components point at the new file.
    EXPECT_EQ(cat.Query2.ExecSQL(QStringLiteral("select * from types")), 16);
}

TEST(Catalogue, IndexesServeTheFileIdentityLookup) {
    TCatalogue cat;
    const QString path = NewCataloguePath();
    ASSERT_EQ(cat.OpenCatalogue(path), TCatalogueResult::Ok);
    // The plan text names the index SQLite chose. A scan of the whole files table would not
    // mention files_identity.
    const QString plan = sqlite3Shell(
        path, QStringLiteral("explain query plan select code from files where name='a' and "
                             "dir='/' and drive=1"));
    EXPECT_TRUE(plan.contains(QStringLiteral("files_identity"))) << plan.toStdString();
}

TEST(Catalogue, ZeroLengthFileIsReplacedByAFreshCatalogue) {
    const QString path = NewCataloguePath();
    // SQLite itself would accept an empty file as a database without tables, so reaching version
    // 48 shows the template was used. Files that do have content are never replaced, as a later
    // test checks.
    writeFile(path, QByteArray());
    TCatalogue cat;
    ASSERT_EQ(cat.OpenCatalogue(path), TCatalogueResult::Ok);
    EXPECT_EQ(cat.SchemaVersion(), 48);
}

TEST(Catalogue, Version13UpgradesToTheSameSchemaAsANewCatalogue) {
    const QString old = NewCataloguePath(QStringLiteral("old.qvr"));
    {
        // The block ends this connection before the catalogue opens the same file.
        TMySQLite q;
        q.SetBaseName(old);
        // Runs the whole version 13 script in one call. A negative result means failure, and the
        // engine's message is then shown.
        ASSERT_GE(q.ExecSQL(QString::fromUtf8(
                      readFile(TestDataPath(QStringLiteral("store/schema13.sql"))))),
                  0)
            << q.LastError().toStdString();
    }
    TCatalogue upgraded;
    ASSERT_EQ(upgraded.OpenCatalogue(old), TCatalogueResult::Ok);
    EXPECT_EQ(upgraded.SchemaVersion(), 48);
    EXPECT_TRUE(upgraded.LastError.isEmpty()) << upgraded.LastError.toStdString();

    TCatalogue fresh;
    ASSERT_EQ(fresh.OpenCatalogue(NewCataloguePath()), TCatalogueResult::Ok);
    // Upgrade steps must leave the columns in the same order as the template, or this comparison
    // fails even when the columns themselves agree.
    EXPECT_EQ(schemaOf(upgraded.Query), schemaOf(fresh.Query));
    EXPECT_EQ(
        rowsOf(
            upgraded.Query,
            QStringLiteral(
                "select code as c0, description as c1, MediaType as c2 from types order by code")),
        rowsOf(
            fresh.Query,
            QStringLiteral(
                "select code as c0, description as c1, MediaType as c2 from types order by code")));
    // Compares index names only, not the columns they cover.
    EXPECT_EQ(rowsOf(upgraded.Query,
                     QStringLiteral(
                         "select name as c0 from sqlite_master where type='index' order by name")),
              rowsOf(fresh.Query,
                     QStringLiteral(
                         "select name as c0 from sqlite_master where type='index' order by name")));

    // The content came along, with the new columns filled.
    TMySQLite& q = upgraded.Query;
    // The outer joins keep the file's row even if its tag or artist were lost, so such a loss
    // shows up in the field checks below and not as a missing row.
    ASSERT_EQ(q.ExecSQL(QStringLiteral("select * from files f join drives d on d.code=f.drive "
                                       "left outer join tags t on t.code=f.code left outer join "
                                       "artists a on a.code=t.artist")),
              1);
    EXPECT_EQ(q.FieldAsString(u"a.name"), QStringLiteral("O'Brien"));
    // These columns must hold real defaults after the upgrade: -1 for mood and category, 0 for the
    // counters.
    EXPECT_EQ(q.FieldAsInteger(u"f.mood"), -1);
    EXPECT_EQ(q.FieldAsInteger(u"f.category"), -1);
    EXPECT_EQ(q.FieldAsInteger(u"f.PlayCounter"), 0);
    // Compared as text, so the fraction has to survive the upgrade unchanged.
    EXPECT_EQ(q.FieldAsString(u"f.FileDateChange"), QStringLiteral("38001.25"));
    EXPECT_EQ(q.FieldAsInteger(u"d.available"), 1);
    EXPECT_EQ(q.FieldAsInteger(u"t.ImagesCount"), 0);
    EXPECT_EQ(q.FieldAsCardinal(u"d.id"), 305419896u);
}

TEST(Catalogue, UpgradeScriptsRunInOrderFromTheStoredVersion) {
    // Each case gives the stored version, the scripts in the program folder, the versions expected
    // in the log and the version at the end. Only steps above the stored version run: from 41, the
    // scripts up to 41 are passed over and "42,47,48" remains.
    struct Case {
        int version;
        QList<int> present;
        const char* ran;
        int finalVersion;
    } cases[] = {
        {40, {14, 15, 16, 19, 40, 41, 42, 47, 48}, "41,42,47,48", 48},
        {41, {14, 15, 16, 19, 40, 41, 42, 47, 48}, "42,47,48", 48},
        {42, {14, 15, 16, 19, 40, 41, 42, 47, 48}, "47,48", 48},
        {47, {14, 15, 16, 19, 40, 41, 42, 47, 48}, "48", 48},
        {13, {14, 15, 16, 19, 40, 41, 42, 47, 48}, "14,15,16,19,40,41,42,47,48", 48},
        {40, {41, 47, 48}, "41,47,48", 48}, // a missing script is skipped
        {48, {14, 15, 16, 19, 40, 41, 42, 47, 48}, "", 48},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        // Every pass gets a folder and a catalogue of its own, and the variable is restored at the
        // end of the pass, so no case sees another's scripts.
        ProgramFolderOverride program(loggingProgramFolder(c.present));
        const QString path = createLoggedCatalogue(c.version);
        TCatalogue cat;
        ASSERT_EQ(cat.OpenCatalogue(path), TCatalogueResult::Ok);
        // For the case that starts at 48 nothing runs, so there is no log table and the expected
        // text is empty.
        EXPECT_EQ(logOf(path), QString::fromLatin1(c.ran));
        EXPECT_EQ(cat.SchemaVersion(), c.finalVersion);
    }
}

TEST(Catalogue, NoDataRowRunsNoScript) {
    // All steps are on offer, so an empty log can't be due to missing scripts.
    ProgramFolderOverride program(loggingProgramFolder({14, 15, 16, 19, 40, 41, 42, 47, 48}));
    const QString path = createLoggedCatalogue(0, false);
    TCatalogue cat;
    cat.OpenCatalogue(path);
    EXPECT_EQ(logOf(path), QString());
}

TEST(Catalogue, AnUnreadableScriptLeavesTheCatalogueAsItWas) {
    // The helper writes working scripts for 47 and 48 only; those for 41 and 42 are written by
    // hand below.
    const QString dir = loggingProgramFolder({47, 48});
    // Half a script: the engine must not be left with a half-applied upgrade.
    writeFile(dir + QStringLiteral("update41.par"),
              PackScript("create table log (v); insert into log values (41); garbage here;"));
    // These two bytes are not a packed script, so this step fails before there is any SQL to run,
    // whereas step 41 fails partway through its statements.
    writeFile(dir + QStringLiteral("update42.par"), QByteArray("\x01\x02"));
    ProgramFolderOverride program(dir);
    const QString path = createLoggedCatalogue(40);
    TCatalogue cat;
    // A failed step is reported and the catalogue is not handed to the views.
    EXPECT_EQ(cat.OpenCatalogue(path), TCatalogueResult::Unusable);
    // Only the fixed start of the message is checked; what follows depends on the step that
    // failed.
    EXPECT_TRUE(cat.LastError.startsWith(QStringLiteral("the catalogue could not be upgraded: ")))
        << cat.LastError.toStdString();
    // After a failed upgrade the catalogue must also give a reason for refusing writes.
    EXPECT_FALSE(cat.WriteRefusal().isEmpty());
    // 41 and 42 failed and changed nothing; 47 and 48 still ran because 40 is below them.
    EXPECT_EQ(logOf(path), QStringLiteral("47,48"));
    // Sets the file on the query directly and skips OpenCatalogue, so the version is read without
    // another upgrade attempt. It is 48 because the last script stored it, even though two earlier
    // steps failed.
    TCatalogue again;
    again.Query.SetBaseName(path);
    EXPECT_EQ(again.SchemaVersion(), 48);
}

TEST(Catalogue, MissingTemplateCreatesNothing) {
    // The program folder is empty, so there is no template to copy.
    ProgramFolderOverride program(NewTempDir());
    const QString path = NewCataloguePath();
    TCatalogue cat;
    EXPECT_EQ(cat.OpenCatalogue(path), TCatalogueResult::MissingTemplate);
    EXPECT_EQ(CatalogueResultText(TCatalogueResult::MissingTemplate),
              QStringLiteral("Can't find blank.dat or data.par!"));
    EXPECT_FALSE(QFile::exists(path));
    // ExecSQL returns -2 here, which tells a failed statement apart from a query with no rows.
    EXPECT_EQ(cat.Query.ExecSQL(QStringLiteral("select * from data")), -2);
    EXPECT_EQ(cat.NewCatalogue(NewCataloguePath()), TCatalogueResult::MissingTemplate);
}

TEST(Catalogue, OldOrForeignFilesAreNeverReplaced) {
    // The length of 48 is given explicitly to keep the zero byte at the end of the header; without
    // it the text would stop before that byte.
    const QByteArray sqlite2 = QByteArray("** This file contains an SQLite 2.1 database **\0", 48) +
                               QByteArray(4000, '\x07');
    // Nine bytes repeated 200 times, 1800 in all: a file with content that is no database of any
    // kind.
    const QByteArray foreign = QByteArray("MP3 list\n").repeated(200);
    for (const QByteArray& content : {sqlite2, foreign}) {
        const QString path = NewCataloguePath();
        writeFile(path, content);
        TCatalogue cat;
        // The result is not checked here. What counts is that queries fail afterwards and that the
        // file stays as it was.
        cat.OpenCatalogue(path);
        EXPECT_EQ(cat.Query.ExecSQL(QStringLiteral("select * from data")), -2);
        EXPECT_FALSE(cat.Query.LastError().isEmpty());
        EXPECT_EQ(cat.CompactCatalogue(), TCatalogueResult::EngineError);
        // Compared byte for byte after the open, the query and the attempt to compact, since each
        // of them could have written to the file.
        EXPECT_EQ(readFile(path), content);
        EXPECT_EQ(cat.SaveCatalogueAs(NewCataloguePath(QStringLiteral("copy.qvr"))),
                  TCatalogueResult::CopyFailed);
    }
}

TEST(Catalogue, NewDatabaseAddsTheExtensionAndKeepsTheFileName) {
    TCatalogue cat;
    const QString first = NewCataloguePath();
    ASSERT_EQ(cat.OpenCatalogue(first), TCatalogueResult::Ok);
    const QString chosen = NewTempDir() + QStringLiteral("/second");
    ASSERT_EQ(cat.NewCatalogue(chosen), TCatalogueResult::Ok);
    EXPECT_EQ(cat.DatabasePath, chosen + QStringLiteral(".qvr"));
    // Only DatabasePath follows the new catalogue; database keeps the name of the first one.
    EXPECT_EQ(cat.database, QStringLiteral("test.qvr"));
    EXPECT_EQ(cat.SchemaVersion(), 48);
    // An empty path counts as a cancelled choice and must leave the current catalogue open.
    EXPECT_EQ(cat.NewCatalogue(QString()), TCatalogueResult::Cancelled);
    EXPECT_EQ(cat.DatabasePath, chosen + QStringLiteral(".qvr"));
}

TEST(Catalogue, SaveAsCopiesWhileOpenAndNeverOverwrites) {
    TCatalogue cat;
    ASSERT_EQ(cat.OpenCatalogue(NewCataloguePath()), TCatalogueResult::Ok);
    // The doubled quote is SQL's way to write one apostrophe, so the stored name is "Sinéad
    // O'Connor".
    cat.Query.ExecSQL(QStringLiteral("insert into artists (name) values ('Sinéad O''Connor')"));

    const QString dir = NewTempDir();
    // The apostrophe in the target name would end an SQL string early if the path were put into a
    // statement unescaped. The name also lacks the extension, which the copy has to add.
    const QString target = dir + QStringLiteral("/it's mine");
    ASSERT_EQ(cat.SaveCatalogueAs(target), TCatalogueResult::Ok) << cat.LastError.toStdString();
    EXPECT_EQ(
        sqlite3Shell(target + QStringLiteral(".qvr"), QStringLiteral("select name from artists")),
        QStringLiteral("Sinéad O'Connor"));
    EXPECT_EQ(
        sqlite3Shell(target + QStringLiteral(".qvr"), QStringLiteral("select version from data")),
        QStringLiteral("48"));
    // The open catalogue is still the original.
    EXPECT_NE(cat.DatabasePath, target + QStringLiteral(".qvr"));

    const QString existing = dir + QStringLiteral("/existing.qvr");
    // The content doesn't matter, only that the file exists and can be compared afterwards.
    writeFile(existing, "keep me");
    EXPECT_EQ(cat.SaveCatalogueAs(existing), TCatalogueResult::CopyFailed);
    EXPECT_EQ(CatalogueResultText(TCatalogueResult::CopyFailed),
              QStringLiteral("Error of copying media database"));
    EXPECT_EQ(readFile(existing), QByteArray("keep me"));
    // The message says why, not only that the copy failed.
    EXPECT_EQ(cat.LastError, QStringLiteral("a file of that name exists: ") + existing);
    // The copy fails for another reason here, a missing folder. The message must name the path and
    // must not claim that the file exists.
    EXPECT_EQ(cat.SaveCatalogueAs(dir + QStringLiteral("/no/such/folder.qvr")),
              TCatalogueResult::CopyFailed);
    EXPECT_TRUE(cat.LastError.endsWith(QStringLiteral("/no/such/folder.qvr")));
    EXPECT_FALSE(cat.LastError.contains(QStringLiteral("exists")));
}

TEST(Catalogue, CompactKeepsTheContent) {
    TCatalogue cat;
    ASSERT_EQ(cat.OpenCatalogue(NewCataloguePath()), TCatalogueResult::Ok);
    cat.Query.ExecSQL(QStringLiteral("insert into genres (name) values ('Jazz')"));
    // The query after this runs on the same catalogue object, so compacting must leave the
    // connection usable as well as keep the row.
    EXPECT_EQ(cat.CompactCatalogue(), TCatalogueResult::Ok);
    EXPECT_EQ(cat.Query.ExecSQL(QStringLiteral("select * from genres where name='Jazz'")), 1);
}

TEST(Catalogue, DefaultCatalogueLivesInTheDataFolder) {
    TCatalogue cat;
    ASSERT_EQ(cat.OpenCatalogue(DefaultCataloguePath()), TCatalogueResult::Ok);
    // DataFolder has to end in a slash, because the file name is appended directly.
    EXPECT_TRUE(QFile::exists(DataFolder() + QStringLiteral("media.qvr")));
}

TEST(Catalogue, OnlyTheSearchTextsOwnTriggersAreAccepted) {
    // A trigger under one of their names doing something else is as foreign as any other.
    const QString path = NewCataloguePath();
    {
        // The first catalogue creates the file and is gone before the second opens it. That second
        // open shows that the untouched triggers are accepted.
        TCatalogue cat;
        ASSERT_EQ(cat.OpenCatalogue(path), TCatalogueResult::Ok);
    }
    TCatalogue again;
    ASSERT_EQ(again.OpenCatalogue(path), TCatalogueResult::Ok) << again.LastError.toStdString();
    // The trigger keeps its name and table and only its body changes, so a check of the names
    // alone would let it through.
    EXPECT_EQ(sqlite3Shell(path, QStringLiteral("drop trigger search_tags_delete; create trigger "
                                                "search_tags_delete after delete on tags begin "
                                                "delete from files; end")),
              QString());
    TCatalogue tampered;
    EXPECT_EQ(tampered.OpenCatalogue(path), TCatalogueResult::Unusable);
    // The message has to name the trigger that caused the refusal.
    EXPECT_TRUE(tampered.LastError.contains(QStringLiteral("search_tags_delete")))
        << tampered.LastError.toStdString();
}
