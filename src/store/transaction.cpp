/*
 * Runs begin, commit and rollback through the query component and tracks in active_ whether this
 * object still has a transaction to end. Begin sets the flag only after the engine accepted the
 * statement; Commit and Rollback clear it. A refused commit and the destructor both go through
 * Rollback, which succeeds without touching the engine when the flag is already clear.
 */
#include "store/transaction.h"

#include "platform/logging.h"
#include "store/mysqlite.h"

TTransaction::TTransaction(TMySQLite& query, TLock lock) : query_(query), lock_(lock) {}

TTransaction::~TTransaction() {
    if (const TResult r = Rollback(); !r)
        qCWarning(lcStore) << "rollback failed:" << r.Message();
}

TResult TTransaction::failure() const {
    // Without a connection the component has no text of its own.
    return TResult::Failure(query_.LastError().isEmpty() ? QStringLiteral("Error")
                                                         : query_.LastError());
}

TResult TTransaction::Begin() {
    if (active_)
        return TResult::Failure(QStringLiteral("a transaction is already open"));
    if (query_.ExecSQL(lock_ == TLock::Immediate ? QStringLiteral("begin immediate")
                                                 : QStringLiteral("begin")) < 0) {
        const TResult r = failure();
        qCDebug(lcStore) << "begin failed:" << r.Message();
        return r;
    }
    active_ = true;
    return TResult::Success();
}

TResult TTransaction::Commit() {
    if (!active_)
        return TResult::Failure(QStringLiteral("no transaction is open"));
    // Only a negative count means failure; zero is a success like any other.
    if (query_.ExecSQL(QStringLiteral("commit")) >= 0) {
        active_ = false;
        return TResult::Success();
    }
    // Taken before Rollback runs, since its statement could replace the last error and hide why
    // the commit was refused.
    const TResult committed = failure();
    qCDebug(lcStore) << "commit failed:" << committed.Message();
    if (const TResult rolledBack = Rollback(); !rolledBack)
        return TResult::Failure(committed.Message() +
                                QStringLiteral("; the rollback failed too: ") +
                                rolledBack.Message());
    return committed;
}

TResult TTransaction::Rollback() {
    if (!active_)
        return TResult::Success();
    // Cleared before the engine is asked, so a rollback that fails is reported once and the
    // destructor does not try it again.
    active_ = false;
    // Some failures (a full disk, an I/O error) end the transaction in the engine already.
    if (!query_.InTransaction())
        return TResult::Success();
    if (query_.ExecSQL(QStringLiteral("rollback")) < 0)
        return failure();
    return TResult::Success();
}
