/*
 * Runs the query component against throwaway databases and pins down what its callers can rely on.
 * Statements go in as plain text or as a TSqlStatement with lines and values; ExecSQL answers with
 * the number of records, 0 for a write and -2 for a failure. The records stay in the component,
 * where Next and First move the current one and the FieldAs calls read it by column name. OpenSQL
 * and FetchSQL give the same records in batches instead. LastError and the record position are
 * state shared by successive calls, so the order of the checks within a test matters.
 */
#include "store/mysqlite.h"
#include "store/prepared.h"
#include "store/sqlite.h"
#include "storetest.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QLoggingCategory>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace {
// A small catalogue-shaped database for the query component.
class QueryTest : public ::testing::Test {
protected:
    // The rows differ where the tests need them to: DateAdd holds a number with a full stop, one
    // with a comma and one text that is no number, and FileSize is null in row 2. DateAdd has no
    // declared type, so the engine keeps these texts as text. The drive id 4294967295 is the
    // largest unsigned 32-bit number.
    void SetUp() override {
        q.SetBaseName(NewCataloguePath());
        ASSERT_GE(q.ExecSQL(QStringLiteral(
                      "create table files (code integer primary key, name text, drive integer, "
                      "FileSize integer, DateAdd);"
                      "create table drives (code integer primary key, name text, id integer);"
                      "create table artists (code integer primary key, name text);"
                      "insert into drives values (1, 'E:', 4294967295);"
                      "insert into files values (1, 'a.mp3', 1, 100, '45678.5');"
                      "insert into files values (2, 'b.mp3', 1, null, '45678,25');"
                      "insert into files values (3, 'c d.mp3', 1, 300, 'x');")),
                  0)
            << q.LastError().toStdString();
    }
    // One component serves a whole test body, so a statement replaces the records of the one
    // before it.
    TMySQLite q;
};
} // namespace

TEST_F(QueryTest, SingleTableColumnsHaveBareNames) {
    ASSERT_EQ(q.ExecSQL(QStringLiteral("select * from files order by code")), 3);
    EXPECT_EQ(q.FieldCount(), 5);
    EXPECT_EQ(q.FieldAsString(u"name"), QStringLiteral("a.mp3"));
    ASSERT_EQ(q.ExecSQL(QStringLiteral("select f.name, f.code from files f where code=3")), 1);
    // As written: the engine gives the span of a qualified column.
    EXPECT_EQ(q.FieldAsString(u"f.name"), QStringLiteral("c d.mp3"));
}

TEST_F(QueryTest, JoinedSelectsNameColumnsAliasDotColumn) {
    // Every statement here must give exactly one record, as the loop asserts that count before it
    // reads the column.
    struct Case {
        const char* sql;
        const char* column;
        const char* expected;
    } cases[] = {
        {"select * from files f join drives d on d.code=f.drive where f.code=1", "f.name", "a.mp3"},
        {"select * from files f join drives d on d.code=f.drive where f.code=1", "d.name", "E:"},
        {"select * from files f join drives d on d.code=f.drive where f.code=1", "d.code", "1"},
        {"select f.name, d.name from files f join drives d on d.code=f.drive where f.code=1",
         "d.name", "E:"},
        {"select f.code as code, d.name from files f join drives d on d.code=f.drive where "
         "f.code=1",
         "code", "1"},
        {"select FileSize, d.id from files f join drives d on d.code=f.drive where f.code=1",
         "f.FileSize", "100"},
        {"select * from files, drives where drives.code=files.drive and files.code=1", "files.name",
         "a.mp3"},
        {"select count(code) as code from files", "code", "3"},
        {"select max(code) from files", "max(code)", "3"},
        {"select f.*, d.name from files f left outer join drives d on d.code=f.drive "
         "where f.code=1",
         "f.DateAdd", "45678.5"},
        {"select * from files f join (select code from drives) x on x.code=f.drive where f.code=1",
         "f.name", "a.mp3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        ASSERT_EQ(q.ExecSQL(QString::fromUtf8(c.sql)), 1) << q.LastError().toStdString();
        // Reading an unknown column gives a default without setting LastError, so it is the
        // comparison of the value that catches a wrongly named column.
        EXPECT_EQ(q.FieldAsString(QString::fromUtf8(c.column)), QString::fromUtf8(c.expected));
        EXPECT_TRUE(q.LastError().isEmpty());
    }
    // The bare name does not find a column of a join.
    q.ExecSQL(QStringLiteral("select * from files f join drives d on d.code=f.drive"));
    EXPECT_EQ(q.FieldIndex(u"name"), -1);
    // Column names are matched without regard to case. The loop above has already found f.name in
    // a join of this shape, so equal indexes are not merely two misses.
    EXPECT_EQ(q.FieldIndex(u"F.NAME"), q.FieldIndex(u"f.name"));
}

TEST_F(QueryTest, ShortTextIsNotSentAndFailuresReportTheEngineText) {
    // Two characters make no statement, and the answer is the same -2 and general text that the
    // engine's refusal of an unknown table gives below.
    EXPECT_EQ(q.ExecSQL(QStringLiteral("se")), -2);
    EXPECT_EQ(q.LastError(), QStringLiteral("SQL logic error"));
    // This select leaves three records behind, so the failing one after it has something to drop:
    // RecordCount must fall to 0 and a read must report that there is no current record.
    ASSERT_EQ(q.ExecSQL(QStringLiteral("select * from files")), 3);
    EXPECT_EQ(q.ExecSQL(QStringLiteral("select * from nosuchtable")), -2);
    EXPECT_EQ(q.LastError(), QStringLiteral("SQL logic error"));
    // LastError holds only the general text for the error code; the name of the missing table is
    // found in LastErrorDetail.
    EXPECT_TRUE(q.LastErrorDetail().contains(QStringLiteral("nosuchtable")));
    EXPECT_EQ(q.RecordCount(), 0);
    EXPECT_EQ(q.FieldAsString(u"name"), QString());
    EXPECT_EQ(q.LastError(), QStringLiteral("Incorrect RecNo"));
}

TEST_F(QueryTest, EmptyResultAndRecordNavigation) {
    EXPECT_EQ(q.ExecSQL(QStringLiteral("select * from files where code=99")), 0);
    // An empty result has no columns either, so a caller cannot take the column names from a
    // select that found nothing. FieldIndex gives -1 below for a column that the table does have.
    EXPECT_EQ(q.FieldCount(), 0);
    EXPECT_EQ(q.FieldAsInteger(u"code"), 0);
    EXPECT_EQ(q.LastError(), QStringLiteral("Incorrect RecNo"));
    EXPECT_EQ(q.FieldIndex(u"code"), -1);

    ASSERT_EQ(q.ExecSQL(QStringLiteral("select code from files order by code")), 3);
    q.Next();
    q.Next();
    // Records are counted from 0, so 2 is the last of the three.
    EXPECT_EQ(q.RecNo(), 2);
    EXPECT_TRUE(q.LastError().isEmpty());
    q.Next();
    // A Next on the last record sets LastError but keeps the position, so the record can still be
    // read.
    EXPECT_EQ(q.RecNo(), 2);
    EXPECT_EQ(q.LastError(), QStringLiteral("Can not go to next record"));
    EXPECT_EQ(q.FieldAsInteger(u"code"), 3);
    q.First();
    EXPECT_EQ(q.FieldAsInteger(u"CODE"), 1);
    // Writes return no rows and no columns.
    EXPECT_EQ(q.ExecSQL(QStringLiteral("update files set FileSize=1 where code=1")), 0);
    EXPECT_EQ(q.FieldCount(), 0);
}

TEST_F(QueryTest, Conversions) {
    // One record carries all the awkward texts, so each check below differs only in the column and
    // the conversion. The name dup is given twice, and the read by name must find the first, 'a'.
    ASSERT_EQ(q.ExecSQL(QStringLiteral(
                  "select '4294967296' as big, '-1' as neg, 'x' as bad, null as nullcol, "
                  "'12.5' as dot, '2147483648' as over, ' 42 ' as spaced, 'a' as dup, 'b' as dup")),
              1);
    // 4294967296 is 2^32, whose low 32 bits are all zero, and -1 has all of them set. The expected
    // 0 and 4294967295 are what keeping the low 32 bits gives, and neither read leaves an error
    // behind.
    EXPECT_EQ(q.FieldAsCardinal(u"big"), 0u);
    EXPECT_EQ(q.FieldAsCardinal(u"neg"), 4294967295u);
    EXPECT_EQ(q.FieldAsInteger(u"neg"), -1);
    EXPECT_TRUE(q.LastError().isEmpty());
    // Blanks around a number do not stop it from being read.
    EXPECT_EQ(q.FieldAsInteger(u"spaced"), 42);
    EXPECT_EQ(q.FieldAsString(u"dup"), QStringLiteral("a"));

    EXPECT_EQ(q.FieldAsInteger(u"bad"), 0);
    EXPECT_EQ(q.LastError(), QStringLiteral("Not integer value"));
    // 2147483648 is one more than the largest signed 32-bit integer. The read gives 0 and not the
    // negative number that wrapping round would give.
    EXPECT_EQ(q.FieldAsInteger(u"over"), 0);
    EXPECT_EQ(q.FieldAsCardinal(u"bad"), 0u);
    EXPECT_EQ(q.LastError(), QStringLiteral("Not Cardinal value"));
    EXPECT_EQ(q.FieldAsFloat(u"bad"), 0.0);
    EXPECT_EQ(q.LastError(), QStringLiteral("Not float value"));

    // Whatever the user's decimal separator, a full stop reads too.
    EXPECT_DOUBLE_EQ(q.FieldAsFloat(u"dot"), 12.5);

    // A null column reads as empty text and as zero, whichever conversion is asked for.
    EXPECT_EQ(q.FieldAsString(u"nullcol"), QString());
    EXPECT_EQ(q.FieldAsInteger(u"nullcol"), 0);
    EXPECT_EQ(q.FieldAsFloat(u"nullcol"), 0.0);

    // A text that is no date reads as the current time, so the result can only be checked against
    // clock readings taken before and after. The second of slack on each side admits a result that
    // has lost its fraction of a second.
    const QDateTime before = QDateTime::currentDateTime();
    const QDateTime dt = q.FieldAsDateTime(u"bad");
    EXPECT_EQ(q.LastError(), QStringLiteral("Not DateTime value"));
    EXPECT_GE(dt, before.addSecs(-1));
    EXPECT_LE(dt, QDateTime::currentDateTime().addSecs(1));

    // An unknown column gives the default and leaves LastError alone.
    q.FieldAsInteger(u"spaced");
    const QString kept = q.LastError();
    EXPECT_EQ(q.FieldAsInteger(u"nosuch"), 0);
    EXPECT_EQ(q.LastError(), kept);
}

TEST_F(QueryTest, DayNumbersReadUnderEitherSeparator) {
    // Ordering by code puts '45678.5' in the first record and '45678,25' in the second. Both must
    // read as numbers in the same run, whatever the locale of the machine.
    ASSERT_EQ(q.ExecSQL(QStringLiteral("select DateAdd from files order by code")), 3);
    EXPECT_DOUBLE_EQ(q.FieldAsFloat(u"DateAdd"), 45678.5);
    q.Next();
    EXPECT_DOUBLE_EQ(q.FieldAsFloat(u"DateAdd"), 45678.25);
}

TEST_F(QueryTest, ValuesWithCommasQuotesAndLineBreaksRoundTrip) {
    // Commas, quotes, tabs and line breaks are the characters that would split or end a cell if
    // results passed through a delimited text. The letter outside ASCII checks the encoding as
    // well.
    const QString odd = QStringLiteral("a, \"b\"\r\nc\tÄ'");
    q.SQL().clear();
    // The lines put into SQL() form one statement, which ExecSQL without an argument runs. The
    // single quote is doubled because that is how a quote is written inside an SQL literal; only
    // one is stored.
    q.SQL() << QStringLiteral("insert into artists (name)")
            << QStringLiteral("values('%1')")
                   .arg(QString(odd).replace(QLatin1Char('\''), QStringLiteral("''")));
    ASSERT_EQ(q.ExecSQL(), 0) << q.LastError().toStdString();
    ASSERT_EQ(q.ExecSQL(QStringLiteral("select name, length(name) as len from artists")), 1);
    EXPECT_EQ(q.FieldAsString(u"name"), odd);
    // The engine counts code points and QString counts UTF-16 units. The two agree only while the
    // text has no character outside the basic plane, so keep such characters out of this sample or
    // change the check.
    EXPECT_EQ(q.FieldAsInteger(u"len"), odd.size());
}

TEST_F(QueryTest, LongRowsAndManyRowsKeepEveryCell) {
    // 70000 characters are more than a 16-bit length can hold. Repeated in each of the 20000
    // records below, they would come to 1.4 billion characters if every record had its own copy.
    const QString lyrics(70000, QLatin1Char('x'));
    q.ExecSQL(QStringLiteral("insert into artists (name) values ('%1')").arg(lyrics));
    ASSERT_EQ(q.ExecSQL(QStringLiteral(
                  "with recursive n(i) as (select 1 union all select i+1 from n where i<20000) "
                  "select i, 'v' || i as v, (select name from artists) as big from n")),
              20000);
    // Visits the records 0, 4999, 9998, 14997 and 19996. Record i holds the number i + 1, because
    // the recursion starts at 1 while records count from 0. The bound must stay within the record
    // count: a refused Next leaves RecNo where it is, and the inner loop would not end.
    for (int i = 0; i < 20000; i += 4999) {
        while (q.RecNo() < i)
            q.Next();
        EXPECT_EQ(q.FieldAsInteger(u"i"), i + 1);
        EXPECT_EQ(q.FieldAsString(u"v"), QStringLiteral("v%1").arg(i + 1));
        EXPECT_EQ(q.FieldAsString(u"big").size(), 70000);
    }
}

TEST_F(QueryTest, DebugAppendsStatementsToTheLogInTheCurrentFolder) {
    // The log is written to the current folder, which belongs to the whole process. The test
    // therefore moves to a folder of its own and goes back before it checks anything, so a failed
    // check cannot leave later tests in the wrong place.
    const QString dir = NewTempDir();
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir);
    q.setDebug(true);
    q.ExecSQL(QStringLiteral("select * from files"));
    q.ExecSQL(QStringLiteral("select * from nosuch"));
    q.ExecSQL(TSqlStatement{{QStringLiteral("select * from files where code=? or name=?")},
                            {qint64(2), QStringLiteral("it's")}});
    q.setDebug(false);
    QDir::setCurrent(previous);
    QFile log(dir + QStringLiteral("/sqlite.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("select * from files")));
    EXPECT_TRUE(text.contains(QStringLiteral("Time: ")));
    EXPECT_TRUE(text.contains(QStringLiteral("Error SQL logic error")));
    // Text values are logged between quotes just as they are, with the inner quote not doubled, so
    // this part of the log is for reading and not for running again as SQL.
    EXPECT_TRUE(text.contains(QStringLiteral("Values: 2, 'it's'")));
}

namespace {
// Qt takes a plain function as its message handler, which cannot capture anything, so the messages
// are collected in a variable outside the tests.
QStringList sqlLog;
// While installed, this handler receives the messages of every category; those that are not SQL
// are dropped so that they cannot upset the count.
void keepSqlLog(QtMsgType, const QMessageLogContext& context, const QString& message) {
    if (QLatin1String(context.category) == QLatin1String("corvalis.sql"))
        sqlLog << message;
}
} // namespace

TEST_F(QueryTest, EveryStatementGoesToTheSqlCategoryOnlyWhenItIsOn) {
    // Runs the same three statements each time: one with a bound value, one that fails and one
    // prepared. The list is emptied first, so each call shows only its own messages, and the
    // earlier handler is put back before the checks.
    const auto run = [&] {
        sqlLog.clear();
        const QtMessageHandler previous = qInstallMessageHandler(keepSqlLog);
        q.ExecSQL(TSqlStatement{{QStringLiteral("select * from files where code=?")}, {qint64(2)}});
        q.ExecSQL(QStringLiteral("select * from nosuch"));
        TPreparedStatement byName(q, "select code from files where name=?1");
        byName.BindText(1, QStringLiteral("c d.mp3"));
        byName.Exec();
        qInstallMessageHandler(previous);
    };
    run();
    EXPECT_TRUE(sqlLog.isEmpty()) << "off by default";

    // Filter rules hold for the whole process, so they are emptied again straight after the run
    // and before the first check that can end the test.
    QLoggingCategory::setFilterRules(QStringLiteral("corvalis.sql.debug=true"));
    run();
    QLoggingCategory::setFilterRules(QString());
    ASSERT_EQ(sqlLog.size(), 3) << sqlLog.join(QLatin1Char('\n')).toStdString();
    // A statement with bound values is logged with its marks intact and the values in brackets
    // behind it, unlike the prepared one below, where the value stands in place of its mark.
    EXPECT_TRUE(sqlLog[0].startsWith(QStringLiteral("select * from files where code=? [2] (")));
    EXPECT_TRUE(sqlLog[1].contains(QStringLiteral("failed: SQL logic error")));
    // A prepared statement shows the values it ran with.
    EXPECT_TRUE(
        sqlLog[2].startsWith(QStringLiteral("select code from files where name='c d.mp3'")));
}

TEST_F(QueryTest, BoundValuesReadBackAsTheLiteralsTheyReplace) {
    // Each value bound and as a literal in the text: same type in the engine, same reads.
    const QString literal = QStringLiteral(
        "select 4294967295 as n, typeof(4294967295) as nt, 12.5 as r, typeof(12.5) as rt, "
        "'45678,25' as t, typeof('45678,25') as tt, '' is null as e");
    // Each mark takes a value of its own, even where the same value is meant, so the seven marks
    // need seven values: two each for n, r and t, and one for e. The last is a QString() and must
    // arrive as empty text, which makes "is null" give 0.
    const TSqlStatement bound{
        {QStringLiteral("select ? as n, typeof(?) as nt, ? as r, typeof(?) as rt, ? as t, "
                        "typeof(?) as tt, ? is null as e")},
        {qint64(4294967295), qint64(4294967295), 12.5, 12.5, QStringLiteral("45678,25"),
         QStringLiteral("45678,25"), QString()}};
    ASSERT_EQ(q.ExecSQL(literal), 1);
    const QStringList names = {"n", "nt", "r", "rt", "t", "tt", "e"};
    QStringList expected;
    for (const QString& n : names)
        expected << q.FieldAsString(n);
    // The reads of the literal statement are checked against fixed texts first. Otherwise the
    // comparison with the bound statement could pass because both were wrong in the same way.
    EXPECT_EQ(expected,
              (QStringList{"4294967295", "integer", "12.5", "real", "45678,25", "text", "0"}));
    ASSERT_EQ(q.ExecSQL(bound), 1) << q.LastErrorDetail().toStdString();
    QStringList read;
    for (const QString& n : names)
        read << q.FieldAsString(n);
    EXPECT_EQ(read, expected);
    EXPECT_EQ(q.FieldAsCardinal(u"n"), 4294967295u);
    EXPECT_EQ(q.FieldAsFloat(u"r"), 12.5);
    EXPECT_EQ(q.FieldAsFloat(u"t"), 45678.25);

    // Joins keep their alias.column names with marks in the statement.
    ASSERT_EQ(q.ExecSQL(TSqlStatement{{QStringLiteral("select * from files f"),
                                       QStringLiteral("join drives d on d.code=f.drive"),
                                       QStringLiteral("where f.name=? and d.id=?")},
                                      {QStringLiteral("c d.mp3"), qint64(4294967295)}}),
              1);
    // The lines of the statement have no blanks at their ends, so this also shows that they are
    // joined with something between them; "files f" and "join" would otherwise run together.
    EXPECT_EQ(q.FieldAsInteger(u"f.code"), 3);
    EXPECT_EQ(q.FieldAsString(u"d.name"), QStringLiteral("E:"));
}

TEST_F(QueryTest, BoundTextIsMatchedLiterallyAndNeverRunAsStatementText) {
    // Each text means something to some layer it might pass through: quotes, semicolons and
    // comments to SQL, %1 to QString::arg, % and _ to LIKE, and ? to the binding of values.
    const QString hostile[] = {
        QStringLiteral("O'Brien"), QStringLiteral("a; b"),
        QStringLiteral("x -- y"),  QStringLiteral("'); drop table files; --"),
        QStringLiteral("%1"),      QStringLiteral("%"),
        QStringLiteral("_"),       QStringLiteral("?"),
        QStringLiteral("\\"),
    };
    // The rows add up in the table from one turn to the next, so the texts must all differ: a
    // repeated one would make the select find two rows.
    for (const QString& v : hostile) {
        SCOPED_TRACE(v.toStdString());
        ASSERT_EQ(q.ExecSQL(TSqlStatement{{QStringLiteral("insert into artists (name) values (?)")},
                                          {v}}),
                  0)
            << q.LastErrorDetail().toStdString();
        // Equality finds exactly the row written.
        ASSERT_EQ(q.ExecSQL(TSqlStatement{
                      {QStringLiteral("select code, name from artists where name=?")}, {v}}),
                  1);
        EXPECT_EQ(q.FieldAsString(u"name"), v);
    }
    // Three files still there means that the drop table in one of the texts was stored and not
    // run.
    EXPECT_EQ(q.ExecSQL(QStringLiteral("select * from files")), 3);
    EXPECT_EQ(q.ExecSQL(QStringLiteral("select * from artists")), int(std::size(hostile)));
}

TEST_F(QueryTest, ValuesFillTheMarksInOrderAndMustFillThemExactly) {
    // Across the statements of one text, in order.
    ASSERT_EQ(q.ExecSQL(TSqlStatement{{QStringLiteral("insert into artists values (?, ?);"),
                                       QStringLiteral("select name from artists where code=?")},
                                      {qint64(7), QStringLiteral("Seven"), qint64(7)}}),
              1);
    // The insert has taken the first two values and the select the third. The record left to read
    // is that of the last statement.
    EXPECT_EQ(q.FieldAsString(u"name"), QStringLiteral("Seven"));

    // Too few or too many values: the statement does not run.
    const TSqlStatement tooFew{{QStringLiteral("insert into artists values (?, ?)")}, {qint64(8)}};
    const TSqlStatement tooMany{{QStringLiteral("insert into artists values (?, 'x')")},
                                {qint64(9), QStringLiteral("extra")}};
    const TSqlStatement none{{QStringLiteral("insert into artists values (10, 'y')")},
                             {QStringLiteral("extra")}};
    // The codes 8, 9 and 10 are not in use, so a clash of keys cannot be what makes these fail.
    // The count after the loop shows that none of the rows was written.
    for (const TSqlStatement& sql : {tooFew, tooMany, none}) {
        EXPECT_EQ(q.ExecSQL(sql), -2) << sql.Lines.join(' ').toStdString();
        EXPECT_FALSE(q.LastError().isEmpty());
    }
    EXPECT_EQ(q.ExecSQL(QStringLiteral("select * from artists")), 1);

    // A plain run after a bound one binds nothing.
    q.SQL() = {QStringLiteral("select count(*) as n from artists")};
    ASSERT_EQ(q.ExecSQL(), 1);
    EXPECT_EQ(q.FieldAsInteger(u"n"), 1);
    // SQLite itself would treat a mark without a value as null and give one record; the component
    // refuses the statement instead.
    EXPECT_EQ(q.ExecSQL(QStringLiteral("select ?")), -2);
}

TEST(QueryOpen, FilesThatAreNoDatabaseFailEveryStatementAndStayUntouched) {
    // The first content is given an explicit length of 48 because it ends in a zero byte, which
    // would otherwise be taken as the end of the text. The message is only a part of what
    // LastError must contain.
    struct Case {
        const char* name;
        QByteArray content;
        const char* message;
    } cases[] = {
        {"old.qvr",
         QByteArray("** This file contains an SQLite 2.1 database **\0", 48) +
             QByteArray(2000, '\x01'),
         "SQLite 2"},
        {"text.qvr", QByteArray("hello, this is not a database at all ").repeated(40),
         "file is not a database"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = NewCataloguePath(QString::fromLatin1(c.name));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.content);
        // Closing writes the content out before the component opens the same path.
        f.close();

        TMySQLite q;
        q.SetBaseName(path);
        // A create table comes first because it would write to the file if it were let through.
        // The select then shows that the failure lasts beyond the first statement.
        EXPECT_EQ(q.ExecSQL(QStringLiteral("create table x (a)")), -2);
        EXPECT_TRUE(q.LastError().contains(QString::fromLatin1(c.message)))
            << q.LastError().toStdString();
        EXPECT_EQ(q.ExecSQL(QStringLiteral("select * from data")), -2);

        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // Compared byte for byte, so even a changed header or an added page would show.
        EXPECT_EQ(f.readAll(), c.content);
        f.close();
    }
}

TEST(QueryOpen, EmptyBaseNameGivesAPrivateDatabase) {
    TMySQLite q;
    q.SetBaseName(QString());
    // The create succeeds although no file was named, so there is a working database behind the
    // empty name.
    EXPECT_EQ(q.ExecSQL(QStringLiteral("create table t (a)")), 0);
    EXPECT_EQ(q.ExecSQL(QStringLiteral("select 1 as one")), 1);
    EXPECT_EQ(q.FieldAsInteger(u"one"), 1);
}

TEST(QueryOpen, ParsesFromClauses) {
    // Covers the ways a source can be written: a plain join, an outer join with "as", a comma and
    // a quoted name. The sources come in the order of the text and end at the where.
    const auto s = ParseFromSources(
        "select * from files f join drives d on d.code=f.drive left outer join info as i on "
        "(i.code=f.code) , \"tags\" t where t.code=1 order by f.name");
    ASSERT_EQ(s.size(), 4);
    EXPECT_EQ(s[0].table, QStringLiteral("files"));
    EXPECT_EQ(s[0].alias, QStringLiteral("f"));
    EXPECT_EQ(s[2].alias, QStringLiteral("i"));
    EXPECT_EQ(s[3].table, QStringLiteral("tags"));
    // The from of the inner select and its comma do not count; only the source of the outer
    // statement is listed.
    EXPECT_EQ(ParseFromSources("select (select 1 from a, b) from files").size(), 1);
    // Without an alias the table's own name serves as one, which is why joins of bare tables give
    // names such as files.name.
    EXPECT_EQ(ParseFromSources("select * from files")[0].alias, QStringLiteral("files"));
}

TEST_F(QueryTest, SteppedStatementsComeInBatchesUnderTheResultsNames) {
    ASSERT_GE(q.ExecSQL(QStringLiteral(
                  "with recursive k(i) as (select 4 union all select i+1 from k where i<2500) "
                  "insert into files select i, 'n'||i, 1, i*10, '' from k")),
              0);
    const TSqlStatement sql{{"select f.code, f.name, d.name from files f",
                             "join drives d on d.code=f.drive where f.code>=?", "order by f.code"},
                            {qint64(2)}};
    // Opening gives 0 even though rows will follow, as nothing has been fetched yet.
    ASSERT_EQ(q.OpenSQL(sql), 0);
    std::vector<int> batches;
    // The recursion adds the codes 4 to 2500, which makes 2500 files with the three from SetUp.
    // All are on drive 1, so the join keeps them, and code>=2 leaves 2499: two batches of 1000 and
    // one of 499.
    int expected = 2;
    for (int n; (n = q.FetchSQL(1000)) > 0;) {
        batches.push_back(n);
        // RecordCount is that of the current batch and not a running total, since each fetch
        // replaces the records of the one before.
        EXPECT_EQ(q.RecordCount(), n);
        q.First();
        for (int r = 0; r < n; ++r, q.Next())
            ASSERT_EQ(q.FieldAsInteger(u"f.code"), expected++);
        // The last Next of the inner loop was refused and left the position on the last record, so
        // there is still a record to read here.
        EXPECT_EQ(q.FieldAsString(u"d.name"), "E:");
    }
    EXPECT_EQ(batches, (std::vector<int>{1000, 1000, 499}));
    EXPECT_TRUE(q.SQLEnded());
    EXPECT_EQ(q.FetchSQL(1000), 0);

    // A statement of fewer rows than a batch ends with its first batch.
    ASSERT_EQ(q.OpenSQL(TSqlStatement{{"select name from files where code<=3"}, {}}), 0);
    EXPECT_FALSE(q.SQLEnded());
    EXPECT_EQ(q.FetchSQL(1000), 3);
    EXPECT_TRUE(q.SQLEnded());

    // Another statement on the component ends the stepped one.
    ASSERT_EQ(q.OpenSQL(sql), 0);
    // Ten of the 2499 rows are fetched, so the statement is still under way when the next one
    // comes.
    EXPECT_EQ(q.FetchSQL(10), 10);
    EXPECT_EQ(q.ExecSQL(QStringLiteral("select count(*) as n from files")), 1);
    EXPECT_EQ(q.FieldAsInteger(u"n"), 2500);
    EXPECT_TRUE(q.SQLEnded());
    // Do not run another statement between two fetches: the remaining rows are gone, and FetchSQL
    // gives the same 0 as after the last row.
    EXPECT_EQ(q.FetchSQL(10), 0);
}

TEST_F(QueryTest, SteppedStatementsReportEveryFailure) {
    // Refused when prepared, when the values do not fill the marks, and with two statements.
    const TSqlStatement refused[] = {
        {{"select nosuch from files"}, {}},
        {{"select name from files where code=?"}, {}},
        {{"select name from files"}, {qint64(1)}},
        {{"select name from files;", "select code from files"}, {}},
    };
    for (const TSqlStatement& sql : refused) {
        EXPECT_EQ(q.OpenSQL(sql), -2) << sql.Lines.join(' ').toStdString();
        EXPECT_FALSE(q.LastError().isEmpty());
        // After a refused open a fetch gives 0 and not -2, so the failure has to be noticed at
        // OpenSQL.
        EXPECT_EQ(q.FetchSQL(10), 0);
    }
    // A row the engine cannot compute fails the fetch that reaches it; earlier batches stand.
    ASSERT_GE(q.ExecSQL(QStringLiteral(
                  "insert into files values (50, 'big', 1, -9223372036854775807-1, '')")),
              0);
    // The FileSize added is the smallest 64-bit integer, whose absolute value does not fit in 64
    // bits, so abs fails on it. Code 50 sorts it fourth, just behind the first batch of three; the
    // null in row 2 does no harm, as abs of null is null.
    ASSERT_EQ(q.OpenSQL(TSqlStatement{{"select abs(FileSize) as s from files order by code"}, {}}),
              0);
    EXPECT_EQ(q.FetchSQL(3), 3);
    EXPECT_EQ(q.FetchSQL(3), -2);
    EXPECT_FALSE(q.LastError().isEmpty());
    EXPECT_TRUE(q.SQLEnded());
    // The failed fetch ends the statement and leaves no records, not even those of the batch
    // before.
    EXPECT_EQ(q.RecordCount(), 0);
}

// Every connection distrusts the file's schema: functions with side effects do not run from
// it, and the schema cannot be rewritten behind the engine's back.
TEST_F(QueryTest, ConnectionsDistrustTheSchema) {
    ASSERT_EQ(q.ExecSQL(QStringLiteral("pragma trusted_schema")), 1);
    EXPECT_EQ(q.FieldAsInteger(u"trusted_schema"), 0);
    q.ExecSQL(QStringLiteral("pragma writable_schema=1"));
    EXPECT_LT(q.ExecSQL(QStringLiteral("update sqlite_master set sql='create table files (x)' "
                                       "where name='files'")),
              0);
    ASSERT_EQ(q.ExecSQL(QStringLiteral("select count(*) as n from files")), 1);
    EXPECT_EQ(q.FieldAsInteger(u"n"), 3);
}

// A worker's connection: a statement that would never end stops once the owner sets the flag,
// and the connection is usable again when the flag is clear.
TEST_F(QueryTest, ACancelFlagInterruptsTheRunningStatement) {
    // Atomic because another thread writes it while the statement is running. The component is
    // given its address, so later changes take effect without another call.
    std::atomic<bool> cancel{false};
    q.SetCancelFlag(&cancel);
    // The flag may be set before the statement starts or while it runs; the outcome must be the
    // same, so the test does not depend on timing.
    std::thread owner([&] { cancel = true; });
    // The recursion has no end condition and count(*) gives no row before it ends, so the flag is
    // the only way out. If it were ignored the test would hang rather than fail.
    const int endless =
        q.ExecSQL(QStringLiteral("with recursive k(i) as (select 1 union all select i+1 from k) "
                                 "select count(*) from k"));
    owner.join();
    EXPECT_EQ(endless, -2);
    EXPECT_TRUE(q.LastErrorDetail().contains("interrupt")) << q.LastErrorDetail().toStdString();
    // Cleared only after the join, when the other thread can no longer set it again.
    cancel = false;
    EXPECT_EQ(q.ExecSQL(QStringLiteral("select name from files")), 3);
    // Kept across a reopen.
    cancel = true;
    // The flag is not handed over a second time, and as it is already set, no other thread is
    // needed to stop the statement below.
    q.SetBaseName(q.BaseName());
    EXPECT_EQ(q.ExecSQL(QStringLiteral("with recursive k(i) as (select 1 union all select i+1 "
                                       "from k) select count(*) from k")),
              -2);
}
