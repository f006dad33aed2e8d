/*
 * Runs SQL text on a connection made at first use and serves the result one row at a time. The
 * ExecSQL overloads all end in run, which loads the whole result, while OpenSQL and FetchSQL
 * refill the same result table batch by batch through a cursor. The record count, field count and
 * row number describe what that table holds, so they are reset together before it changes. Field
 * readers find a column by name and read it in the current row. Cursor and prepared statements
 * must be finalized before the connection is released.
 */
#include "store/mysqlite.h"

#include "platform/logging.h"
#include "store/prepared.h"
#include "store/sqlite.h"
#include "store/values.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>
#include <limits>
#include <sqlite3.h>

TMySQLite::TMySQLite() = default;
TMySQLite::~TMySQLite() {
    // The engine does not close a connection with statements still prepared on it.
    FinalizePrepared();
    // A prepared statement may outlive this component. With its back pointer cleared, its
    // destructor leaves the dead list alone and a later run fails with "No catalogue is open".
    for (TPreparedStatement* s : prepared_)
        s->query_ = nullptr;
}

// The cursor is a statement on the same connection, so it goes too. The prepared objects stay
// registered and prepare themselves again at their next use.
void TMySQLite::FinalizePrepared() {
    CloseSQL();
    for (TPreparedStatement* s : prepared_)
        s->Finalize();
}

bool TMySQLite::makeConnection() {
    if (!db_) {
        try {
            db_ = std::make_unique<TSQLite>(baseName_);
        } catch (...) {
            return false;
        }
        // SetCancelFlag may have been called before there was a connection, so the remembered flag
        // is handed over here.
        db_->SetCancelFlag(cancel_);
    }
    return true;
}

void TMySQLite::SetCancelFlag(const std::atomic<bool>* flag) {
    cancel_ = flag;
    if (db_)
        db_->SetCancelFlag(flag);
}

TSQLite* TMySQLite::connection() {
    if (!makeConnection())
        return nullptr;
    if (!db_->IsOpen()) {
        lastError_ = db_->LastMessage();
        return nullptr;
    }
    return db_.get();
}

// The old connection is released before the new one is made, so the two are never open together.
// The name is stored even when that throws, so the next statement tries the same name again.
void TMySQLite::SetBaseName(const QString& name) {
    FinalizePrepared();
    db_.reset();
    try {
        db_ = std::make_unique<TSQLite>(name);
        db_->SetCancelFlag(cancel_);
    } catch (...) {
        db_.reset();
    }
    baseName_ = name;
}

int TMySQLite::ExecSQL(const QString& statement) {
    sql_ = QStringList{statement};
    return ExecSQL();
}

int TMySQLite::ExecSQL(const TSqlStatement& statement) {
    sql_ = statement.Lines;
    return run(&statement.Values);
}

int TMySQLite::ExecSQL() {
    return run(nullptr);
}

namespace {
QString valueText(const TSqlValue& v) {
    if (const qint64* n = std::get_if<qint64>(&v))
        return QString::number(*n);
    // Seventeen significant digits are enough to tell any two doubles apart.
    if (const double* d = std::get_if<double>(&v))
        return QString::number(*d, 'g', 17);
    // std::get throws for any other alternative, so a type added to TSqlValue needs its own branch
    // above.
    return QLatin1Char('\'') + std::get<QString>(v) + QLatin1Char('\'');
}
} // namespace

// The last line gets its CR LF as well: the lines "a" and "b" give "a\r\nb\r\n".
QString TMySQLite::statementText() const {
    QString text;
    for (const QString& line : sql_) {
        text += line;
        text += QLatin1String("\r\n");
    }
    return text;
}

// With failed set, db_ must exist and its message must still be that of this statement, so callers
// log straight after running it.
void TMySQLite::log(const QString& text, const QList<TSqlValue>* values, qint64 ms, bool failed) {
    QString shownValues;
    if (values && !values->isEmpty()) {
        QStringList shown;
        for (const TSqlValue& v : *values)
            shown << valueText(v);
        shownValues = shown.join(QStringLiteral(", "));
    }
    const QString error = failed ? db_->LastMessage() : QString();
    if (lcSql().isDebugEnabled()) {
        QString line = text.trimmed();
        // The logging category gets the statement on one line; sqlite.log keeps its line breaks.
        line.replace(QLatin1String("\r\n"), QLatin1String(" "));
        if (!shownValues.isEmpty())
            line += QStringLiteral(" [") + shownValues + QLatin1Char(']');
        line += QStringLiteral(" (%1 ms)").arg(ms);
        if (failed)
            line += QStringLiteral(" failed: ") + error;
        qCDebug(lcSql).noquote() << line;
    }
    if (!debug_)
        return;
    QFile file(QStringLiteral("sqlite.log"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return;
    QTextStream out(&file);
    out << text << '\n';
    if (!shownValues.isEmpty())
        out << "Values: " << shownValues << '\n';
    out << "Time: " << ms << '\n';
    if (failed)
        out << "Error " << error << '\n';
}

bool TMySQLite::logging() const {
    // Checked before any text is made: a scan runs millions of statements.
    return debug_ || lcSql().isDebugEnabled();
}

int TMySQLite::run(const QList<TSqlValue>* values) {
    QElapsedTimer timer;
    timer.start();
    // An open cursor fills the same result_, so it ends before another statement takes the table
    // over.
    CloseSQL();
    lastError_.clear();
    recordCount_ = fieldCount_ = recNo_ = 0;

    if (!makeConnection())
        return -1;

    const QString text = statementText();
    // RunStatement returns true on failure, not on success.
    const bool failed = db_->RunStatement(text, &result_, values);
    if (logging())
        log(text, values, timer.elapsed(), failed);

    if (failed) {
        lastError_ = db_->LastMessage();
        return -2;
    }
    recordCount_ = int(result_.RowCount());
    fieldCount_ = recordCount_ > 0 ? result_.ColumnCount() : 0;
    // The counts are set first so that the handler can read the result. A handler that runs
    // another statement on this component replaces both the result and the count returned below.
    if (OnQueryComplete)
        OnQueryComplete(this);
    return recordCount_;
}

int TMySQLite::OpenSQL(const TSqlStatement& statement) {
    QElapsedTimer timer;
    timer.start();
    CloseSQL();
    sql_ = statement.Lines;
    lastError_.clear();
    // The column names must go as well, since FetchSQL clears only rows and would otherwise keep
    // those of the previous statement.
    result_.Clear();
    recordCount_ = fieldCount_ = recNo_ = 0;
    if (!makeConnection())
        return -1;
    const QString text = statementText();
    cursor_ = db_->OpenCursor(text, &statement.Values);
    // The time logged covers opening the cursor only, not the later fetches.
    if (logging())
        log(text, &statement.Values, timer.elapsed(), !cursor_);
    if (!cursor_) {
        lastError_ = db_->LastMessage();
        return -2;
    }
    cursorDone_ = false;
    return 0;
}

int TMySQLite::FetchSQL(int maxRows) {
    // Column names survive this, so lookups by name still work after the final, empty fetch.
    result_.ClearRows();
    recordCount_ = fieldCount_ = recNo_ = 0;
    // A finished cursor is not stepped again, because SQLite would start the statement over from
    // its first row.
    if (!cursor_ || cursorDone_)
        return 0;
    const int n = db_->StepCursor(cursor_, maxRows, result_, cursorDone_);
    if (n < 0) {
        // The message is read before CloseSQL, which calls into the connection again.
        lastError_ = db_->LastMessage();
        CloseSQL();
        return -2;
    }
    recordCount_ = n;
    fieldCount_ = n > 0 ? result_.ColumnCount() : 0;
    return n;
}

// May be called at any time, also twice. The rows already fetched stay readable, and SQLEnded
// reports true because there is no cursor.
void TMySQLite::CloseSQL() {
    if (cursor_ && db_)
        db_->CloseCursor(cursor_);
    cursor_ = nullptr;
    cursorDone_ = false;
}

void TMySQLite::ClearResult() {
    CloseSQL();
    result_.Clear();
    recordCount_ = fieldCount_ = recNo_ = 0;
}

QString TMySQLite::LastErrorDetail() const {
    return db_ ? db_->LastDetail() : QString();
}

qint64 TMySQLite::LastInsertRowId() const {
    return db_ && db_->Handle() ? sqlite3_last_insert_rowid(db_->Handle()) : 0;
}

// SQLite turns autocommit off while a transaction is open, so 0 here means inside one.
bool TMySQLite::InTransaction() const {
    return db_ && db_->Handle() && sqlite3_get_autocommit(db_->Handle()) == 0;
}

int TMySQLite::Changes() const {
    return db_ ? db_->ChangeCount() : 0;
}

bool TMySQLite::currentRowOk() {
    if (recNo_ < 0 || recNo_ >= recordCount_) {
        lastError_ = QStringLiteral("Incorrect RecNo");
        return false;
    }
    return true;
}

// Does no checks: callers must have passed currentRowOk and hold a valid column number.
std::string_view TMySQLite::cell(int col) const {
    return result_.Cell(std::size_t(recNo_), col);
}

// Unlike the Field functions it leaves LastError alone. The view points into the result table and
// is lost when the next statement or batch replaces the rows.
std::string_view TMySQLite::Cell(int col) const {
    if (recNo_ < 0 || recNo_ >= recordCount_ || col < 0 || col >= result_.ColumnCount())
        return {};
    return cell(col);
}

// -1 has two causes: without a current row LastError is set, but for an unknown column it stays as
// it was.
int TMySQLite::FieldIndex(QStringView name) {
    if (!currentRowOk())
        return -1;
    return result_.ColumnIndex(name);
}

QString TMySQLite::FieldAsString(QStringView name) {
    const int i = FieldIndex(name);
    if (i < 0)
        return QString();
    const std::string_view v = cell(i);
    return QString::fromUtf8(v.data(), qsizetype(v.size()));
}

template <typename T> T TMySQLite::wholeField(QStringView name, const char* error) {
    const int i = FieldIndex(name);
    if (i < 0)
        return 0;
    const std::string_view v = cell(i);
    qint64 n = 0;
    // Empty text, which is also how NULL arrives, reads as 0 without an error. With T as int,
    // "3000000000" parses but exceeds 2147483647, so it gives 0 and sets LastError.
    if (!v.empty() && (!ParseWholeNumber(v, n) || n < qint64(std::numeric_limits<T>::min()) ||
                       n > qint64(std::numeric_limits<T>::max()))) {
        lastError_ = QString::fromLatin1(error);
        return 0;
    }
    return T(n);
}

quint32 TMySQLite::FieldAsCardinal(QStringView name) {
    // Parsed as 64 bits, the low 32 kept: -1 reads 4294967295, 4294967296 reads 0.
    return quint32(quint64(wholeField<qint64>(name, "Not Cardinal value")) & 0xFFFFFFFFu);
}

int TMySQLite::FieldAsInteger(QStringView name) {
    return wholeField<int>(name, "Not integer value");
}

double TMySQLite::FieldAsFloat(QStringView name) {
    const int i = FieldIndex(name);
    if (i < 0)
        return 0;
    const std::string_view v = cell(i);
    if (v.empty())
        return 0;
    double d = 0;
    if (!ParseLocaleFloat(QString::fromUtf8(v.data(), qsizetype(v.size())), d)) {
        lastError_ = QStringLiteral("Not float value");
        return 0;
    }
    return d;
}

// Every failure yields the current time, so the result alone does not show that a value was
// missing or unreadable.
QDateTime TMySQLite::FieldAsDateTime(QStringView name) {
    const int i = FieldIndex(name);
    if (i < 0)
        return QDateTime::currentDateTime();
    const std::string_view v = cell(i);
    QDateTime dt;
    if (!ParseDateTimeText(QString::fromUtf8(v.data(), qsizetype(v.size())), dt)) {
        lastError_ = QStringLiteral("Not DateTime value");
        return QDateTime::currentDateTime();
    }
    return dt;
}

// The row number never passes the last row: with 3 rows it stops at 2. Loops must therefore count
// up to RecordCount instead of waiting for an invalid row.
void TMySQLite::Next() {
    if (recNo_ < recordCount_ - 1)
        ++recNo_;
    else
        lastError_ = QStringLiteral("Can not go to next record");
}
