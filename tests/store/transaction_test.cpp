/*
 * Runs TTransaction against a real database file through two connections. The tests open
 * transactions mainly on q, while other looks in from outside or holds a competing lock. Results
 * are checked through the returned TResult, the transaction's and connection's state, and the
 * child rows left behind.
 */
#include "store/mysqlite.h"
#include "store/transaction.h"
#include "storetest.h"

#include <gtest/gtest.h>

namespace {
// Children must point at a parent by commit time: the check waits for the commit.
class TransactionTest : public ::testing::Test {
protected:
    void SetUp() override {
        path = NewCataloguePath();
        q.SetBaseName(path);
        ASSERT_GE(
            q.ExecSQL(QStringLiteral("pragma foreign_keys=on;"
                                     "create table parent (code integer primary key);"
                                     "create table child (code integer primary key, parent integer "
                                     "references parent(code) deferrable initially deferred);"
                                     "insert into parent values (1);")),
            0)
            << q.LastError().toStdString();
        other.SetBaseName(path);
    }
    // Rows as another connection sees them: only what was committed.
    int committedChildren() {
        // -1 keeps a failed select from passing as "no rows".
        return other.ExecSQL(QStringLiteral("select code from child")) < 0 ? -1
                                                                           : other.RecordCount();
    }
    QString path;
    TMySQLite q;
    TMySQLite other;
};
} // namespace

TEST_F(TransactionTest, CommitKeepsTheWritesAndEndsTheTransaction) {
    // Each pass commits one row, hence the 2 below; the second Begin also needs the first Commit
    // to have released the connection.
    for (const auto lock : {TTransaction::TLock::Deferred, TTransaction::TLock::Immediate}) {
        TTransaction t(q, lock);
        ASSERT_TRUE(t.Begin().Ok());
        EXPECT_TRUE(q.InTransaction());
        ASSERT_GE(q.ExecSQL(QStringLiteral("insert into child (parent) values (1)")), 0);
        const TResult r = t.Commit();
        EXPECT_TRUE(r.Ok()) << r.Message().toStdString();
        EXPECT_FALSE(t.Active());
        EXPECT_FALSE(q.InTransaction());
    }
    EXPECT_EQ(committedChildren(), 2);
}

TEST_F(TransactionTest, LeavingTheScopeWithoutCommitRollsBack) {
    {
        TTransaction t(q);
        ASSERT_TRUE(t.Begin().Ok());
        ASSERT_GE(q.ExecSQL(QStringLiteral("insert into child (parent) values (1)")), 0);
    }
    EXPECT_FALSE(q.InTransaction());
    // Read through q itself, which would still see its own uncommitted row; zero therefore means a
    // real rollback.
    ASSERT_GE(q.ExecSQL(QStringLiteral("select code from child")), 0);
    EXPECT_EQ(q.RecordCount(), 0);
    // The connection takes the next transaction as usual.
    TTransaction next(q);
    EXPECT_TRUE(next.Begin().Ok());
    EXPECT_TRUE(next.Commit().Ok());
}

TEST_F(TransactionTest, RefusedCommitReportsAndRollsBack) {
    TTransaction t(q);
    ASSERT_TRUE(t.Begin().Ok());
    ASSERT_GE(q.ExecSQL(QStringLiteral("insert into child (parent) values (1)")), 0);
    // No parent 7 exists, yet the insert succeeds because the check is deferred; only Commit can
    // report it.
    ASSERT_GE(q.ExecSQL(QStringLiteral("insert into child (parent) values (7)")), 0);
    // SQLite leaves the transaction open when a deferred foreign key refuses the commit, so ending
    // it here takes an explicit rollback.
    const TResult r = t.Commit();
    EXPECT_TRUE(r.Failed());
    EXPECT_FALSE(r.Message().isEmpty());
    EXPECT_FALSE(t.Active());
    EXPECT_FALSE(q.InTransaction());
    // All or nothing: the sound row went with the bad one.
    EXPECT_EQ(committedChildren(), 0);
    EXPECT_TRUE(t.Commit().Failed()) << "nothing is open any more";
}

TEST_F(TransactionTest, NestingIsRefusedAndLeavesTheOpenTransactionAlone) {
    TTransaction outer(q);
    ASSERT_TRUE(outer.Begin().Ok());
    // Refused on the same object as well as, below, through a second object on the same
    // connection.
    EXPECT_TRUE(outer.Begin().Failed());
    ASSERT_GE(q.ExecSQL(QStringLiteral("insert into child (parent) values (1)")), 0);
    {
        TTransaction inner(q);
        const TResult r = inner.Begin();
        EXPECT_TRUE(r.Failed());
        EXPECT_FALSE(r.Message().isEmpty());
        EXPECT_FALSE(inner.Active());
    }
    // The inner one going out of scope rolled nothing back.
    EXPECT_TRUE(q.InTransaction());
    EXPECT_TRUE(outer.Commit().Ok());
    EXPECT_EQ(committedChildren(), 1);
}

TEST_F(TransactionTest, ImmediateBeginFailsWhileAnotherConnectionWrites) {
    // Immediate takes the write lock at Begin, before any row is written.
    TTransaction writer(other, TTransaction::TLock::Immediate);
    ASSERT_TRUE(writer.Begin().Ok());
    // A deferred Begin would succeed here, since it takes no lock until its first statement.
    TTransaction t(q, TTransaction::TLock::Immediate);
    const TResult r = t.Begin();
    EXPECT_TRUE(r.Failed());
    EXPECT_FALSE(t.Active());
    EXPECT_FALSE(q.InTransaction());
}
