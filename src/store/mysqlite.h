#pragma once

#include "store/resulttable.h"
#include "store/statement.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class TSQLite;
class TPreparedStatement;
struct sqlite3_stmt;

// The query component: runs the text of SQL against the catalogue named by BaseName, keeps the
// whole result in memory and hands out fields of row RecNo by column name.
class TMySQLite {
public:
    using TOnQueryComplete = std::function<void(TMySQLite* sender)>;
    using TOnData = std::function<void(TMySQLite* sender, int columns, const QString& columnNames,
                                       const QString& columnValues)>;
    using TOnBusy = std::function<void(TMySQLite* sender, const QString& objectName, int busyCount,
                                       bool& cancel)>;

    TMySQLite();
    ~TMySQLite();
    TMySQLite(const TMySQLite&) = delete;
    TMySQLite& operator=(const TMySQLite&) = delete;

    // Writing reopens: the previous file is released, the new one opened at once. The empty name
    // leaves the component on a private temporary database.
    QString BaseName() const { return baseName_; }
    void SetBaseName(const QString& name);

    // Statement text, one fragment per line; joined with CR LF when run.
    QStringList& SQL() { return sql_; }
    const QStringList& SQL() const { return sql_; }
    void SetSQL(const QStringList& lines) { sql_ = lines; }

    // Runs SQL (with no values bound): RecordCount on success, -1 when no connection could be made,
    // -2 when the engine reported an error (LastError then holds its text).
    int ExecSQL();
    // Shorthand: replaces SQL by one statement and runs it.
    int ExecSQL(const QString& statement);
    // Replaces SQL by the statement's lines and runs them with its values bound to the '?'
    // marks; the result is kept as for any other statement.
    int ExecSQL(const TSqlStatement& statement);

    // A statement too large to hold whole is stepped a batch at a time. OpenSQL replaces SQL by
    // the statement's lines (one statement) and binds its values: 0, or -1 / -2 as ExecSQL.
    // FetchSQL replaces the result by the next rows, at most maxRows (read them with First,
    // Next and the Field functions): how many, 0 once every row was fetched, -2 when the engine
    // failed. SQLEnded tells whether the rows fetched so far are all there are. CloseSQL ends
    // the statement; ExecSQL, OpenSQL and every reopen close it too.
    int OpenSQL(const TSqlStatement& statement);
    int FetchSQL(int maxRows);
    bool SQLEnded() const { return !cursor_ || cursorDone_; }
    void CloseSQL();

    int RecordCount() const { return recordCount_; }
    // Frees the result of the last statement (a large listing once it has been read).
    void ClearResult();
    int FieldCount() const { return fieldCount_; }
    int RecNo() const { return recNo_; }
    QString LastError() const { return lastError_; }
    // The engine's detailed message for the last failure (the generic text is in LastError).
    QString LastErrorDetail() const;
    // Both, for a message to the user.
    QString ErrorText() const { return EngineErrorText(lastError_, LastErrorDetail()); }

    // Appends every statement run to "sqlite.log" in the current folder. Apart from it, every
    // statement goes to the corvalis.sql logging category when that is on for debug.
    bool debug() const { return debug_; }
    void setDebug(bool on) { debug_ = on; }

    TOnQueryComplete OnQueryComplete;
    TOnData OnData;
    TOnBusy OnBusy;

    int FieldIndex(QStringView name);
    // For readers of many rows: a column's number, looked up once (-1 when absent), and the
    // raw UTF-8 of that column in row RecNo (empty for NULL or no row).
    int ColumnIndex(QStringView name) const { return result_.ColumnIndex(name); }
    std::string_view Cell(int col) const;
    QString FieldAsString(QStringView name);
    quint32 FieldAsCardinal(QStringView name);
    int FieldAsInteger(QStringView name);
    double FieldAsFloat(QStringView name);
    QDateTime FieldAsDateTime(QStringView name);

    void Next();
    void First() { recNo_ = 0; }

    // Row id of the last insert on this connection, 0 when none.
    qint64 LastInsertRowId() const;
    // Rows changed by the last statement.
    int Changes() const;
    // A transaction is open on the connection (begun and not yet committed or rolled back).
    bool InTransaction() const;

    // Finalizes the prepared statements run on this component's connection; done by every
    // reopen and needed before the file is copied or compacted.
    void FinalizePrepared();

    // A connection of a worker thread: while flag is set its statements stop early (they fail
    // with the engine's interrupt). Kept across reopens.
    void SetCancelFlag(const std::atomic<bool>* flag);

private:
    friend class TPreparedStatement;
    // The open connection, made on first use; null when the file could not be opened.
    TSQLite* connection();
    // Makes the connection object on first use (it may hold a failed open); false when not even
    // that could be made.
    bool makeConnection();
    int run(const QList<TSqlValue>* values);
    QString statementText() const;
    void log(const QString& text, const QList<TSqlValue>* values, qint64 ms, bool failed);
    bool logging() const;
    bool currentRowOk();
    // Raw bytes of column col in row RecNo.
    std::string_view cell(int col) const;
    // A whole-number field; error is LastError's text when the value is not a number.
    template <typename T> T wholeField(QStringView name, const char* error);

    std::unique_ptr<TSQLite> db_;
    QString baseName_;
    QStringList sql_;
    TResultTable result_;
    int recordCount_ = 0;
    int fieldCount_ = 0;
    int recNo_ = 0;
    QString lastError_;
    bool debug_ = false;
    std::vector<TPreparedStatement*> prepared_;
    sqlite3_stmt* cursor_ = nullptr;
    bool cursorDone_ = false;
    const std::atomic<bool>* cancel_ = nullptr;
};
