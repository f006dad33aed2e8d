#pragma once

#include "store/statement.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

class TMySQLite;
struct sqlite3_stmt;

// One statement with '?' parameters, prepared once and run many times with bound values on the
// connection of a query component, so it takes part in the transaction that component opened.
// Values never become statement text. The component finalizes every statement of its own before
// its connection closes (a catalogue opened, closed, copied or compacted); the next run prepares
// it again on the new connection.
class TPreparedStatement {
public:
    // text is fixed program text; values go in through the Bind functions only.
    TPreparedStatement(TMySQLite& query, const char* text);
    ~TPreparedStatement();
    TPreparedStatement(const TPreparedStatement&) = delete;
    TPreparedStatement& operator=(const TPreparedStatement&) = delete;

    // Parameters count from 1. A value stays bound until it is bound again.
    void BindText(int index, const QString& value);
    void BindInt(int index, qint64 value);

    // Runs the statement and keeps the first row it returns. 1 when there was a row, 0 when not,
    // -2 when preparing or running failed (LastError, LastErrorDetail). The statement is reset
    // afterwards, so it never holds a lock between runs.
    int Exec();
    // Runs the statement and hands every row to onRow (Text and Int read it). The row count, or
    // -2 as for Exec.
    int Each(const std::function<void(const TPreparedStatement&)>& onRow);

    // Columns of the kept row, counted from 0; empty or 0 when the column was NULL or no row.
    QString Text(int column) const;
    qint64 Int(int column) const;

    QString LastError() const { return lastError_; }
    QString LastErrorDetail() const { return lastDetail_; }
    // Both, for a message to the user.
    QString ErrorText() const { return EngineErrorText(lastError_, lastDetail_); }

    // Releases the engine's statement; the next Bind or Exec prepares it again.
    void Finalize();

private:
    friend class TMySQLite;
    bool ready();
    int run(const std::function<void(const TPreparedStatement&)>* onRow);
    void keepRow();
    void fail(int rc);
    void logRun(qint64 ms, int result) const;

    TMySQLite* query_;
    QByteArray text_;
    sqlite3_stmt* stmt_ = nullptr;
    // A Bind failed since the last run: the run reports it instead of running half-bound.
    bool bindFailed_ = false;
    QList<QByteArray> row_;
    QList<qint64> ints_;
    QString lastError_;
    QString lastDetail_;
};
