/*
 * Tests prepared statements that run on the connection of a query component. A statement is built
 * once from the component and its text, then values are bound and Exec is called as often as
 * needed, with the result columns read by number. The component can be moved to another file or
 * destroyed while statements on it still exist, and the tests fix what happens to the statement
 * and to the open file in those cases.
 */
#include "store/mysqlite.h"
#include "store/prepared.h"
#include "storetest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {
// Whether this process holds a descriptor on the file.
bool fileIsOpen(const QString& path) {
    // The links in /proc/self/fd lead to resolved paths, so the path is resolved too before
    // comparing. The file must exist, as canonicalFilePath gives an empty text otherwise.
    const QString target = QFileInfo(path).canonicalFilePath();
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        if (QFileInfo(fds.filePath(fd)).symLinkTarget() == target)
            return true;
    return false;
}

class PreparedTest : public ::testing::Test {
protected:
    void SetUp() override {
        path = NewCataloguePath();
        q.SetBaseName(path);
        ASSERT_GE(q.ExecSQL(QStringLiteral(
                      "create table t (code integer primary key, name text, n integer, free)")),
                  0);
    }
    QString one(const QString& statement) {
        return q.ExecSQL(statement) > 0 ? q.FieldAsString(u"v") : QStringLiteral("<none>");
    }
    QString path;
    TMySQLite q;
};
} // namespace

TEST_F(PreparedTest, BoundValuesAreStoredAsTheyAreAndNeverRunAsText) {
    // Marks are numbered from 1, while the result columns read further down are numbered from 0.
    TPreparedStatement insert(q, "insert into t (name, n, free) values(?1, ?2, ?3)");
    const QStringList names = {QStringLiteral("it's"), QStringLiteral("x'); drop table t; --"),
                               QString(), QStringLiteral("Ærø ♫")};
    for (const QString& name : names) {
        insert.BindText(1, name);
        // 2^32 does not fit in 32 bits, so a value cut short on its way would show up as 0.
        insert.BindInt(2, 4294967296LL);
        insert.BindText(3, QStringLiteral("45678.5"));
        ASSERT_EQ(insert.Exec(), 0) << insert.LastError().toStdString();
    }
    EXPECT_EQ(one(QStringLiteral("select count(*) as v from t")), QStringLiteral("4"));
    // The table was empty, so the codes follow the order of insertion from 1: code 2 is names[1],
    // and code 3 below is the empty name.
    EXPECT_EQ(one(QStringLiteral("select name as v from t where code=2")), names[1]);
    // The empty text is text, not NULL; a column without a type keeps text as text.
    EXPECT_EQ(one(QStringLiteral("select typeof(name) || typeof(n) || typeof(free) as v from t "
                                 "where code=3")),
              QStringLiteral("textintegertext"));

    TPreparedStatement find(q, "select code, name, n from t where name=?1");
    find.BindText(1, names[3]);
    ASSERT_EQ(find.Exec(), 1);
    EXPECT_EQ(find.Int(0), 4);
    EXPECT_EQ(find.Text(1), names[3]);
    EXPECT_EQ(find.Text(2), QStringLiteral("4294967296"));
    find.BindText(1, QStringLiteral("absent"));
    EXPECT_EQ(find.Exec(), 0);
    // After a run that finds nothing, a read gives empty text and not the value of the earlier
    // run.
    EXPECT_EQ(find.Text(1), QString());
}

TEST_F(PreparedTest, FailuresAreReturnedWithTheEnginesText) {
    TPreparedStatement bad(q, "select name from nowhere where x=?1");
    bad.BindInt(1, 1);
    // The statement names a table that does not exist, yet the test expects the failure only from
    // Exec, so callers have to check its result.
    EXPECT_EQ(bad.Exec(), -2);
    EXPECT_FALSE(bad.LastError().isEmpty());
    EXPECT_TRUE(bad.LastErrorDetail().contains(QStringLiteral("nowhere")))
        << bad.LastError().toStdString() << " / " << bad.LastErrorDetail().toStdString();

    ASSERT_GE(q.ExecSQL(QStringLiteral("create unique index tn on t (name)")), 0);
    TPreparedStatement insert(q, "insert into t (name) values(?1)");
    insert.BindText(1, QStringLiteral("once"));
    EXPECT_EQ(insert.Exec(), 0);
    // Nothing is bound between the two runs. The value stays bound, so the same name goes in twice
    // and the unique index refuses it.
    EXPECT_EQ(insert.Exec(), -2);
    EXPECT_TRUE(insert.LastErrorDetail().contains(QStringLiteral("UNIQUE")));
    // The failed run left nothing behind: the next one works.
    insert.BindText(1, QStringLiteral("twice"));
    EXPECT_EQ(insert.Exec(), 0);
    EXPECT_TRUE(insert.LastError().isEmpty());
}

TEST_F(PreparedTest, RunsInsideTheQueryComponentsTransaction) {
    // Prepared before the transaction begins, yet its inserts are undone and kept with it, because
    // both work on the same connection.
    TPreparedStatement insert(q, "insert into t (name) values(?1)");
    ASSERT_GE(q.ExecSQL(QStringLiteral("begin")), 0);
    insert.BindText(1, QStringLiteral("gone"));
    ASSERT_EQ(insert.Exec(), 0);
    ASSERT_GE(q.ExecSQL(QStringLiteral("rollback")), 0);
    ASSERT_GE(q.ExecSQL(QStringLiteral("begin")), 0);
    insert.BindText(1, QStringLiteral("kept"));
    ASSERT_EQ(insert.Exec(), 0);
    ASSERT_GE(q.ExecSQL(QStringLiteral("commit")), 0);
    EXPECT_EQ(one(QStringLiteral("select group_concat(name) as v from t")), QStringLiteral("kept"));
}

TEST_F(PreparedTest, AReopenedComponentClosesTheOldFileAndPreparesAgainOnTheNewOne) {
    TPreparedStatement insert(q, "insert into t (name) values(?1)");
    insert.BindText(1, QStringLiteral("first"));
    ASSERT_EQ(insert.Exec(), 0);
    ASSERT_TRUE(fileIsOpen(path));

    const QString other = NewCataloguePath(QStringLiteral("other.qvr"));
    q.SetBaseName(other);
    // A statement left prepared would keep the old connection, and the file, open.
    EXPECT_FALSE(fileIsOpen(path));
    // The other file starts out empty, so it needs its own table before the statement can be
    // prepared there.
    ASSERT_GE(q.ExecSQL(QStringLiteral("create table t (code integer primary key, name text)")), 0);
    // The value is bound again after each change of file; the test does not count on the old one
    // being kept.
    insert.BindText(1, QStringLiteral("second"));
    ASSERT_EQ(insert.Exec(), 0) << insert.LastError().toStdString();
    EXPECT_EQ(one(QStringLiteral("select group_concat(name) as v from t")),
              QStringLiteral("second"));

    // The same statement, once more on the first file.
    q.SetBaseName(path);
    // The first file still has its own row and the second row went to the other file, hence
    // "first,third" below.
    insert.BindText(1, QStringLiteral("third"));
    ASSERT_EQ(insert.Exec(), 0);
    EXPECT_EQ(one(QStringLiteral("select group_concat(name) as v from t")),
              QStringLiteral("first,third"));

    // A file that is no database: the run fails and says why.
    const QString junk = NewCataloguePath(QStringLiteral("junk.qvr"));
    {
        // The block closes the file, and so writes it out, before the component opens it.
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
    }
    q.SetBaseName(junk);
    insert.BindText(1, QStringLiteral("nowhere"));
    EXPECT_EQ(insert.Exec(), -2);
    EXPECT_FALSE(insert.LastError().isEmpty());
}

TEST_F(PreparedTest, StatementsMayOutliveOrPredeceaseTheirComponent) {
    const QString own = NewCataloguePath(QStringLiteral("own.qvr"));
    // Held by pointer so that the component can be destroyed while the statement find still
    // exists.
    auto query = std::make_unique<TMySQLite>();
    query->SetBaseName(own);
    ASSERT_GE(query->ExecSQL(QStringLiteral("create table t (code integer primary key)")), 0);
    TPreparedStatement find(*query, "select count(*) from t");
    ASSERT_EQ(find.Exec(), 1);
    {
        TPreparedStatement shortLived(*query, "select 1");
        EXPECT_EQ(shortLived.Exec(), 1);
    }
    ASSERT_TRUE(fileIsOpen(own));
    // The statement must let go of the connection here, or the file would stay open. Its later run
    // then fails with -2 instead of reaching for the component that is gone.
    query.reset();
    EXPECT_FALSE(fileIsOpen(own));
    EXPECT_EQ(find.Exec(), -2);
}

TEST_F(PreparedTest, NumericTextCastStoresWhatTheNumberInAStatementStored) {
    // The importer binds fps, once written bare into the statement, as text cast to numeric.
    ASSERT_GE(q.ExecSQL(QStringLiteral("create table a (v); create table b (v)")), 0);
    // The column has no type, so without the cast the bound text would be stored as text. With it,
    // 25 becomes an integer and -1.5 a real, as when written bare.
    TPreparedStatement insert(q, "insert into b values(cast(?1 as numeric))");
    const QStringList numbers = {QStringLiteral("25"),
                                 QStringLiteral("0"),
                                 QStringLiteral("-3"),
                                 QStringLiteral("29.9699993133545"),
                                 QStringLiteral("23.9760246276855"),
                                 QStringLiteral("0.100000001490116"),
                                 QStringLiteral("-1.5")};
    for (const QString& n : numbers) {
        ASSERT_GE(q.ExecSQL(QStringLiteral("insert into a values(%1)").arg(n)), 0);
        insert.BindText(1, n);
        ASSERT_EQ(insert.Exec(), 0);
    }
    EXPECT_EQ(
        one(QStringLiteral("select group_concat(typeof(v) || ':' || quote(v), ' ') as v from a")),
        one(QStringLiteral("select group_concat(typeof(v) || ':' || quote(v), ' ') as v from b")));
    // Both tables are filled in step, so equal rowids hold the same number. This compares the
    // stored values themselves, where the check above compares them as printed.
    EXPECT_EQ(
        one(QStringLiteral("select count(*) as v from a, b where a.rowid=b.rowid and a.v=b.v and "
                           "typeof(a.v)=typeof(b.v)")),
        QString::number(numbers.size()));
}
