#pragma once

#include "platform/result.h"

class TMySQLite;

// One transaction on a query component's connection. Begin starts it and Commit keeps its
// writes; one neither committed nor rolled back is rolled back when the object goes out of
// scope, and a rollback that fails there is logged on corvalis.store, since no caller is left
// to tell. Every write path that must be all or nothing holds one of these.
//
// Nesting is refused, not emulated with savepoints: the engine holds one transaction per
// connection, and Begin while one is open on it (through this object or another) fails and
// leaves the open one alone. A write path that calls another begins once, at the top.
class TTransaction {
public:
    enum class TLock {
        Deferred,  // the write lock is taken by the first write
        Immediate, // taken (or waited for) at Begin: a transaction that reads first cannot
                   // wait for another writer later, the engine refuses at once then
    };

    explicit TTransaction(TMySQLite& query, TLock lock = TLock::Deferred);
    ~TTransaction();
    TTransaction(const TTransaction&) = delete;
    TTransaction& operator=(const TTransaction&) = delete;

    TResult Begin();
    // Keeps the writes. When the engine refuses (a deferred constraint, a read-only file, a full
    // disk) the transaction is rolled back and the result says why; either way it is over.
    TResult Commit();
    // Drops the writes; nothing to do when none is open or the engine already rolled back.
    TResult Rollback();
    bool Active() const { return active_; }

private:
    TResult failure() const;

    TMySQLite& query_;
    TLock lock_;
    bool active_ = false;
};
