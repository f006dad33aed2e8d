/*
 * Keeps one SQLite statement prepared over many runs on the connection of a TMySQLite. Binding and
 * running both go through ready, which prepares on demand, so a statement finalized by the
 * component comes back by itself, but with its parameters NULL until they are bound again. A run
 * steps the statement, copies rows out and resets it; Text and Int read only that copy. Each
 * object registers with the component, which can thus finalize it before closing the connection.
 */
#include "store/prepared.h"

#include "platform/logging.h"
#include "store/mysqlite.h"
#include "store/sqlite.h"

#include <QElapsedTimer>
#include <sqlite3.h>

TPreparedStatement::TPreparedStatement(TMySQLite& query, const char* text)
    : query_(&query), text_(text) {
    query.prepared_.push_back(this);
}

TPreparedStatement::~TPreparedStatement() {
    Finalize();
    // The pointer is null when the component was destroyed first.
    if (query_)
        std::erase(query_->prepared_, this);
}

void TPreparedStatement::Finalize() {
    if (stmt_)
        sqlite3_finalize(stmt_);
    stmt_ = nullptr;
}

// The detail belongs to the connection's latest call, so this must run before any other call on
// it, the reset in run included.
void TPreparedStatement::fail(int rc) {
    sqlite3* db = stmt_ ? sqlite3_db_handle(stmt_) : nullptr;
    lastError_ = QString::fromUtf8(sqlite3_errstr(rc));
    lastDetail_ = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString();
}

bool TPreparedStatement::ready() {
    if (stmt_)
        return true;
    TSQLite* connection = query_ ? query_->connection() : nullptr;
    sqlite3* db = connection ? connection->Handle() : nullptr;
    if (!db) {
        lastError_ = query_ ? query_->LastError() : QString();
        if (lastError_.isEmpty())
            lastError_ = QStringLiteral("No catalogue is open");
        lastDetail_.clear();
        return false;
    }
    // The persistent flag tells SQLite that the statement will be kept for long and reused.
    const int rc = sqlite3_prepare_v3(db, text_.constData(), int(text_.size()),
                                      SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr);
    // Text holding only blanks or comments prepares without an error but yields no statement.
    if (rc != SQLITE_OK || !stmt_) {
        lastError_ = QString::fromUtf8(sqlite3_errstr(rc));
        lastDetail_ = QString::fromUtf8(sqlite3_errmsg(db));
        if (stmt_)
            sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        return false;
    }
    return true;
}

void TPreparedStatement::BindText(int index, const QString& value) {
    if (!ready()) {
        bindFailed_ = true;
        return;
    }
    // SQLITE_TRANSIENT below makes SQLite copy the bytes, which is needed because this buffer dies
    // when the function returns.
    const QByteArray utf8 = value.toUtf8();
    // An empty QString has no data pointer; bind it as empty text, not NULL.
    const int rc = sqlite3_bind_text(stmt_, index, utf8.isNull() ? "" : utf8.constData(),
                                     int(utf8.size()), SQLITE_TRANSIENT);
    if (rc != SQLITE_OK) {
        fail(rc);
        bindFailed_ = true;
    }
}

void TPreparedStatement::BindInt(int index, qint64 value) {
    if (!ready()) {
        bindFailed_ = true;
        return;
    }
    const int rc = sqlite3_bind_int64(stmt_, index, value);
    if (rc != SQLITE_OK) {
        fail(rc);
        bindFailed_ = true;
    }
}

void TPreparedStatement::keepRow() {
    row_.clear();
    ints_.clear();
    const int n = sqlite3_column_count(stmt_);
    row_.reserve(n);
    ints_.reserve(n);
    for (int c = 0; c < n; ++c) {
        // Text as the query component reads it, so comparisons with its fields hold.
        const char* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, c));
        // The byte count is asked for after the text, since the conversion to UTF-8 may change it.
        // NULL becomes an empty array here and 0 in ints_.
        row_.append(QByteArray(text ? text : "", sqlite3_column_bytes(stmt_, c)));
        ints_.append(sqlite3_column_int64(stmt_, c));
    }
}

int TPreparedStatement::Exec() {
    return run(nullptr);
}

int TPreparedStatement::Each(const std::function<void(const TPreparedStatement&)>& onRow) {
    return run(&onRow);
}

// Without onRow the run stops at the first row; otherwise it goes on to the end.
int TPreparedStatement::run(const std::function<void(const TPreparedStatement&)>* onRow) {
    row_.clear();
    ints_.clear();
    // A failed bind cancels one run only, and its error stays readable because the messages are
    // cleared further down. The caller must bind again before the next run.
    if (bindFailed_ || !ready()) {
        bindFailed_ = false;
        return -2;
    }
    lastError_.clear();
    lastDetail_.clear();
    QElapsedTimer timer;
    const bool logging = lcSql().isDebugEnabled();
    if (logging)
        timer.start();
    int rc = sqlite3_step(stmt_);
    int result = 0;
    while (rc == SQLITE_ROW) {
        // The copy outlives the reset, so after Each the last row can still be read.
        keepRow();
        ++result;
        if (!onRow) {
            // Stopping early is not an error, so it is made to look like a normal end.
            rc = SQLITE_DONE;
            break;
        }
        (*onRow)(*this);
        rc = sqlite3_step(stmt_);
    }
    // In Each, onRow may already have received rows before a later step fails.
    if (rc != SQLITE_DONE) {
        fail(rc);
        result = -2;
    }
    if (logging)
        logRun(timer.elapsed(), result);
    // Ends the statement's hold on the database and lets new values be bound. Values already bound
    // survive a reset.
    sqlite3_reset(stmt_);
    return result;
}

void TPreparedStatement::logRun(qint64 ms, int result) const {
    // The text with the values bound in, as the engine ran it.
    char* expanded = sqlite3_expanded_sql(stmt_);
    // The expansion is null when memory or the length limit runs out; the text with its '?' marks
    // is logged then.
    QString line = QString::fromUtf8(expanded ? expanded : text_.constData());
    sqlite3_free(expanded);
    line += QStringLiteral(" (%1 ms)").arg(ms);
    if (result < 0)
        line += QStringLiteral(" failed: ") + lastError_;
    qCDebug(lcSql).noquote() << line;
}

QString TPreparedStatement::Text(int column) const {
    return column >= 0 && column < row_.size() ? QString::fromUtf8(row_[column]) : QString();
}

qint64 TPreparedStatement::Int(int column) const {
    return column >= 0 && column < ints_.size() ? ints_[column] : 0;
}
