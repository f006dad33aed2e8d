#pragma once

#include "store/resulttable.h"
#include "store/statement.h"

#include <QString>
#include <atomic>
#include <functional>

struct sqlite3;
struct sqlite3_stmt;

// True when the engine is usable. The engine is linked directly, so this is always true once
// BindSQLiteLibrary ran; it stays for the callers that test it.
extern bool SQLiteLibraryReady;
// The system's text for "no error", used as the message of result code 0.
extern QString SuccessText;

void BindSQLiteLibrary();

// One open catalogue file.
class TSQLite {
public:
    using TRowHandler =
        std::function<void(int columns, const QStringList& names, const QStringList& values)>;
    using TBusyHandler = std::function<bool(int count)>;
    using TCompleteHandler = std::function<void()>;

    // How long a statement waits while another program holds the catalogue locked.
    static inline int BusyTimeoutMs = 5000;

    explicit TSQLite(const QString& fileName);
    ~TSQLite();
    TSQLite(const TSQLite&) = delete;
    TSQLite& operator=(const TSQLite&) = delete;

    // Runs every statement of text; rows go into result (if given). values (if given) fill the
    // '?' marks in order; a statement runs only with all its marks filled, and values left over
    // fail the text before its last statement runs. True when it failed.
    bool RunStatement(const QString& text, TResultTable* result,
                      const QList<TSqlValue>* values = nullptr);
    QString ErrorTextFor(int code) const;

    // A statement stepped a batch of rows at a time (TMySQLite::OpenSQL). OpenCursor prepares
    // the one statement of text and binds values; null when that failed (as RunStatement
    // reports). StepCursor appends up to maxRows rows to result (named on the first call) and
    // sets done when the statement has no more; -1 when stepping failed. CloseCursor
    // finalizes it.
    sqlite3_stmt* OpenCursor(const QString& text, const QList<TSqlValue>* values);
    int StepCursor(sqlite3_stmt* stmt, int maxRows, TResultTable& result, bool& done);
    void CloseCursor(sqlite3_stmt* stmt);

    bool IsOpen() const { return open_; }
    bool Busy() const { return busy_; }
    int ResultCode() const { return resultCode_; }
    QString LastMessage() const { return lastMessage_; }
    QString LastDetail() const { return lastDetail_; }
    QString Version() const { return version_; }
    QString Encoding() const { return encoding_; }
    int ChangeCount() const { return changeCount_; }
    sqlite3* Handle() const { return db_; }
    // While flag is set, a running statement stops with an interrupt; null stops watching.
    void SetCancelFlag(const std::atomic<bool>* flag);

    TRowHandler OnRow;
    TBusyHandler OnBusy;
    TCompleteHandler OnComplete;

private:
    bool runOne(sqlite3_stmt* stmt, const char* text, int length, TResultTable* result);
    QStringList columnNames(sqlite3_stmt* stmt, const char* text, int length);
    bool fail(int rc);

    QByteArray cursorText_;

    sqlite3* db_ = nullptr;
    QString lastMessage_;
    QString lastDetail_;
    // Why the file could not be opened; reported by every statement on this connection.
    QString openError_;
    bool open_ = false;
    bool busy_ = false;
    int resultCode_ = 1;
    QString version_;
    QString encoding_;
    int changeCount_ = 0;
};

// Names the result columns the way the catalogue's readers expect: the AS name when given, the
// column as written, and alias.column for plain columns of a select over several tables.
// Exposed for tests.
struct TFromSource {
    QString table;
    QString alias; // the table name when no alias was given
};
QList<TFromSource> ParseFromSources(std::string_view statement);
