/*
 * Wraps one SQLite connection. RunStatement drives a whole text, statement by statement, through
 * runOne, while OpenCursor, StepCursor and CloseCursor read one statement in batches; both ways
 * put rows into a TResultTable and share the result code, message, detail and busy flag.
 * columnNames gives the columns their headings, using the small lexer and FROM parser to put a
 * table alias before plain columns when several sources are joined. An opened cursor has to be
 * closed, since that releases the statement and clears the busy flag.
 */
#include "store/sqlite.h"

#include "platform/filenames.h"
#include "platform/safefile.h"
#include "platform/textfold.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <sqlite3.h>
#include <vector>

// Stays false until BindSQLiteLibrary has run; while it is false the constructor opens nothing and
// ErrorTextFor returns a null string.
bool SQLiteLibraryReady = false;
QString SuccessText;

void BindSQLiteLibrary() {
    static bool bound = false;
    if (bound)
        return;
    bound = true;
    // The number is major * 1000000 + minor * 1000 + patch, so 3027000 asks for 3.27.0 or later.
    SQLiteLibraryReady = sqlite3_libversion_number() >= 3027000;
    // The C library's text for error 0 becomes the message of a successful statement. It comes in
    // the local encoding, not necessarily UTF-8.
    const char* text = std::strerror(0);
    SuccessText = text && *text ? QString::fromLocal8Bit(text) : QStringLiteral("ERROR");
}

namespace {
const char Sqlite2Magic[] = "** This file contains an SQLite 2";

// casefold(text): the text with letter case folded in every script, for matching without case
// beyond ASCII (the engine's LIKE folds ASCII only). Pure ASCII passes through untouched:
// LIKE already ignores its case, and most catalogue text is ASCII.
void caseFold(sqlite3_context* context, int, sqlite3_value** argv) {
    // NULL, numbers and blobs go back unchanged, so the function can wrap a column of mixed types.
    if (sqlite3_value_type(argv[0]) != SQLITE_TEXT) {
        sqlite3_result_value(context, argv[0]);
        return;
    }
    // The text is fetched before its size, because fetching may convert the value to UTF-8 and
    // change the byte count.
    const auto* text = sqlite3_value_text(argv[0]);
    const int size = sqlite3_value_bytes(argv[0]);
    int i = 0;
    while (i < size && text[i] < 0x80)
        ++i;
    if (i == size) {
        sqlite3_result_value(context, argv[0]);
        return;
    }
    const QByteArray folded =
        QString::fromUtf8(reinterpret_cast<const char*>(text), size).toCaseFolded().toUtf8();
    // SQLITE_TRANSIENT makes the engine copy the bytes, as folded is gone once this function
    // returns.
    sqlite3_result_text(context, folded.constData(), int(folded.size()), SQLITE_TRANSIENT);
}

// searchfold(text): the text as the search compares it (case and accents folded). The
// catalogue's triggers call it to keep the folded copy of the searched text current.
void searchFold(sqlite3_context* context, int, sqlite3_value** argv) {
    // A null title stays null, and group_concat in RefreshSearchText then leaves it out of the
    // joined titles.
    if (sqlite3_value_type(argv[0]) != SQLITE_TEXT) {
        sqlite3_result_value(context, argv[0]);
        return;
    }
    const QByteArray folded = FoldForSearchUtf8(
        reinterpret_cast<const char*>(sqlite3_value_text(argv[0])), sqlite3_value_bytes(argv[0]));
    sqlite3_result_text(context, folded.constData(), int(folded.size()), SQLITE_TRANSIENT);
}

// A file that is missing or cannot be read gives false, so the ordinary open goes on and creates
// it or reports the error.
bool isSqlite2File(const QString& name) {
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // The array ends in a zero byte that the file header is not compared with, hence the minus
    // one.
    const QByteArray head = f.read(sizeof(Sqlite2Magic) - 1);
    return head == QByteArray(Sqlite2Magic);
}
} // namespace

// Afterwards either open_ is true and db_ is valid, or db_ is null. A failed open is kept in
// openError_, which later calls report in place of a statement error.
TSQLite::TSQLite(const QString& fileName) {
    BindSQLiteLibrary();
    if (SQLiteLibraryReady) {
        if (!fileName.isEmpty() && isSqlite2File(fileName)) {
            openError_ =
                QStringLiteral("The file is an SQLite 2 database, which this version cannot open");
        } else {
            const QByteArray utf8 = NativePath(fileName);
            // NOMUTEX turns off the engine's lock on the connection, so two threads must not use
            // this object at the same time.
            int rc = sqlite3_open_v2(
                utf8.constData(), &db_,
                SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
            if (rc == SQLITE_OK) {
                // Catalogues are shared files: their schema may not corrupt the file through
                // the engine's back doors nor call functions with side effects.
                sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
                sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
                // Another program writing the catalogue holds it for a moment: wait, then fail.
                sqlite3_busy_timeout(db_, BusyTimeoutMs);
                // SQLite 3 opens lazily: read the schema now so that a file that is no database
                // fails here and nothing is ever written to it.
                rc = sqlite3_exec(db_, "select count(*) from sqlite_master", nullptr, nullptr,
                                  nullptr);
            }
            if (rc == SQLITE_OK) {
                sqlite3_exec(db_, "pragma short_column_names=0; pragma full_column_names=0",
                             nullptr, nullptr, nullptr);
                // SQLITE_INNOCUOUS is needed because the schema is untrusted: without it the
                // engine refuses the function inside a trigger or view.
                sqlite3_create_function_v2(db_, "casefold", 1,
                                           SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                           nullptr, caseFold, nullptr, nullptr, nullptr);
                sqlite3_create_function_v2(db_, "searchfold", 1,
                                           SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                           nullptr, searchFold, nullptr, nullptr, nullptr);
                open_ = true;
                resultCode_ = 0;
                version_ = QString::fromLatin1(sqlite3_libversion());
                encoding_ = QStringLiteral("UTF-8");
            } else {
                // sqlite3_open_v2 usually hands back a connection even when it fails, so it must
                // be closed, and its message has to be read before that.
                openError_ = QString::fromUtf8(sqlite3_errstr(rc));
                lastDetail_ = QString::fromUtf8(sqlite3_errmsg(db_));
                sqlite3_close(db_);
                db_ = nullptr;
            }
        }
    }
    lastMessage_ = openError_.isEmpty() ? ErrorTextFor(resultCode_) : openError_;
}

// The engine keeps the raw pointer, so the flag must outlive its use here; passing null removes
// the handler.
void TSQLite::SetCancelFlag(const std::atomic<bool>* flag) {
    if (!db_)
        return;
    // Polled every few hundred engine steps: a scan of a large table notices within a moment.
    int (*poll)(void*) = [](void* f) -> int {
        return static_cast<const std::atomic<bool>*>(f)->load();
    };
    // A true flag makes the handler return nonzero, which ends the running statement with
    // SQLITE_INTERRUPT. The const_cast merely fits the engine's void* parameter; the handler just
    // reads the flag.
    sqlite3_progress_handler(db_, flag ? 500 : 0, flag ? poll : nullptr,
                             const_cast<std::atomic<bool>*>(flag));
}

TSQLite::~TSQLite() {
    // sqlite3_close refuses a connection that still has unfinalized statements, so cursors must be
    // closed before this object goes.
    if (open_)
        sqlite3_close(db_);
    open_ = false;
    db_ = nullptr;
    OnRow = nullptr;
    OnBusy = nullptr;
    OnComplete = nullptr;
}

QString TSQLite::ErrorTextFor(int code) const {
    if (!SQLiteLibraryReady)
        return QString();
    if (code == 0)
        return SuccessText;
    // The engine says "database or disk is full" only for ENOSPC; a quota or a file-size limit
    // comes as an I/O error, which leaves a user guessing.
    if (db_ && (code == SQLITE_FULL || code == SQLITE_IOERR)) {
        // These three errno values mean no space left, quota exceeded and file too large.
        const auto full = [](int e) { return e == ENOSPC || e == EDQUOT || e == EFBIG; };
        // The engine's own errno may be taken after a later call changed it; the catalogue
        // file keeps the one its failed write got.
        int error = sqlite3_system_errno(db_);
        if (int fileError = 0;
            !full(error) &&
            sqlite3_file_control(db_, "main", SQLITE_FCNTL_LAST_ERRNO, &fileError) == SQLITE_OK &&
            full(fileError))
            error = fileError;
        // SQLITE_FULL with an unrelated errno is reported as ENOSPC, while an I/O error with an
        // unrelated errno falls through to the engine's general text.
        if (code == SQLITE_FULL || full(error))
            return WriteErrorText(full(error) ? error : ENOSPC);
    }
    return QString::fromUtf8(sqlite3_errstr(code));
}

namespace {
// Binds values[at...] to the marks of stmt and advances at; the engine's code.
int bindValues(sqlite3_stmt* stmt, const QList<TSqlValue>* values, qsizetype& at) {
    // This is the highest parameter number, so a numbered mark such as ?1 used twice takes one
    // value. Since at carries on between calls, a statement with 3 marks leaves the next one
    // starting at values[3].
    const int marks = sqlite3_bind_parameter_count(stmt);
    for (int i = 1; i <= marks; ++i) {
        // Too few values, or marks with no list at all, is an error rather than a silent NULL.
        if (!values || at >= values->size())
            return SQLITE_RANGE;
        const TSqlValue& v = (*values)[at++];
        int rc;
        if (const qint64* n = std::get_if<qint64>(&v)) {
            rc = sqlite3_bind_int64(stmt, i, *n);
        } else if (const double* d = std::get_if<double>(&v)) {
            rc = sqlite3_bind_double(stmt, i, *d);
        } else {
            // The engine copies this text too, because utf8 lives for one pass of the loop.
            const QByteArray utf8 = std::get<QString>(v).toUtf8();
            // An empty text is bound as empty text, never as NULL.
            rc = sqlite3_bind_text(stmt, i, utf8.isNull() ? "" : utf8.constData(), int(utf8.size()),
                                   SQLITE_TRANSIENT);
        }
        if (rc != SQLITE_OK)
            return rc;
    }
    return SQLITE_OK;
}

// Semicolons count as space but SQL comments do not. The cast keeps UTF-8 bytes from 0x80 up from
// comparing as negative and passing for space.
bool onlySpace(const char* p, const char* end) {
    for (; p < end; ++p)
        if (static_cast<unsigned char>(*p) > ' ' && *p != ';')
            return false;
    return true;
}
} // namespace

// Returns true on failure, like runOne. A text of two characters or fewer is not run: it reports
// code 1 and leaves result uncleared.
bool TSQLite::RunStatement(const QString& text, TResultTable* result,
                           const QList<TSqlValue>* values) {
    resultCode_ = 1;
    lastDetail_.clear();
    if (open_ && text.size() > 2) {
        busy_ = true;
        if (result)
            result->Clear();
        // tail and next point into this buffer, so it has to live for the whole loop.
        const QByteArray utf8 = text.toUtf8();
        const char* tail = utf8.constData();
        const char* end = tail + utf8.size();
        int rc = SQLITE_OK;
        qsizetype bound = 0;
        while (tail < end) {
            sqlite3_stmt* stmt = nullptr;
            const char* next = nullptr;
            // Compiles the first statement at tail and sets next just past it. A stretch holding
            // only space or comments gives OK with a null stmt, and the loop moves on.
            rc = sqlite3_prepare_v2(db_, tail, int(end - tail), &stmt, &next);
            if (rc != SQLITE_OK) {
                lastDetail_ = QString::fromUtf8(sqlite3_errmsg(db_));
                break;
            }
            if (stmt) {
                rc = bindValues(stmt, values, bound);
                // Checked before the last statement runs, so surplus values stop it from taking
                // effect: 3 values for "insert ... values (?,?);" leave bound at 2 and give
                // SQLITE_RANGE. Statements before it in the text have already run.
                if (rc == SQLITE_OK && values && bound < values->size() && onlySpace(next, end))
                    rc = SQLITE_RANGE; // more values than marks
                if (rc != SQLITE_OK) {
                    sqlite3_finalize(stmt);
                    lastDetail_ = QStringLiteral("%1 values do not fill the marks of the text")
                                      .arg(values ? values->size() : 0);
                    break;
                }
                const bool failed = runOne(stmt, tail, int(next - tail), result);
                // runOne tells just that a step failed; finalize returns the code of that failure,
                // and the connection's message remains readable after it.
                rc = sqlite3_finalize(stmt);
                if (failed || rc != SQLITE_OK) {
                    if (rc == SQLITE_OK)
                        rc = SQLITE_ERROR;
                    lastDetail_ = QString::fromUtf8(sqlite3_errmsg(db_));
                    break;
                }
            }
            tail = next;
        }
        // Catches surplus values the earlier check could not, as when a comment follows the last
        // statement or the text holds no statement.
        if (rc == SQLITE_OK && values && bound < values->size()) {
            rc = SQLITE_RANGE;
            lastDetail_ = QStringLiteral("%1 values for %2 marks").arg(values->size()).arg(bound);
        }
        // The low byte is the primary code: SQLITE_IOERR_READ is 266, and 266 & 0xFF is 10, the
        // SQLITE_IOERR that ErrorTextFor tests for.
        resultCode_ = rc & 0xFF;
        // A select does not reset this number, so after one it still tells of the last insert,
        // update or delete.
        changeCount_ = sqlite3_changes(db_);
        busy_ = false;
        // The result code, change count and busy flag are settled by now, but lastMessage_ is set
        // after the callback.
        if (OnComplete)
            OnComplete();
    }
    if (!open_ && !openError_.isEmpty())
        lastMessage_ = openError_;
    else
        lastMessage_ = ErrorTextFor(resultCode_);
    return resultCode_ != 0;
}

// Keeps a detail that the caller has already set, so specific wording goes into lastDetail_ before
// the call; otherwise the engine's message is taken, which must still be that of the failure.
bool TSQLite::fail(int rc) {
    resultCode_ = (rc == SQLITE_OK ? SQLITE_ERROR : rc) & 0xFF;
    if (lastDetail_.isEmpty())
        lastDetail_ = QString::fromUtf8(sqlite3_errmsg(db_));
    lastMessage_ = ErrorTextFor(resultCode_);
    busy_ = false;
    return true;
}

// Returns null on failure with the busy flag cleared. On success the flag stays set until
// CloseCursor, and cursorText_ keeps the text from which the first StepCursor derives the column
// names, so opening another cursor before that would replace it.
sqlite3_stmt* TSQLite::OpenCursor(const QString& text, const QList<TSqlValue>* values) {
    resultCode_ = 1;
    lastDetail_.clear();
    if (!open_) {
        lastMessage_ = openError_.isEmpty() ? ErrorTextFor(resultCode_) : openError_;
        return nullptr;
    }
    busy_ = true;
    cursorText_ = text.toUtf8();
    const char* begin = cursorText_.constData();
    const char* end = begin + cursorText_.size();
    sqlite3_stmt* stmt = nullptr;
    const char* next = nullptr;
    int rc = sqlite3_prepare_v2(db_, begin, int(end - begin), &stmt, &next);
    if (rc != SQLITE_OK) {
        fail(rc);
        return nullptr;
    }
    // An empty text compiles to a null statement, which finalize accepts. Even a comment after the
    // statement counts as more text here.
    if (!stmt || !onlySpace(next, end)) {
        sqlite3_finalize(stmt);
        lastDetail_ = QStringLiteral("A stepped text holds exactly one statement");
        fail(SQLITE_MISUSE);
        return nullptr;
    }
    qsizetype bound = 0;
    rc = bindValues(stmt, values, bound);
    if (rc == SQLITE_OK && values && bound < values->size())
        rc = SQLITE_RANGE;
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        lastDetail_ = QStringLiteral("%1 values do not fill the marks of the text")
                          .arg(values ? values->size() : 0);
        fail(rc);
        return nullptr;
    }
    resultCode_ = 0;
    lastMessage_ = ErrorTextFor(0);
    return stmt;
}

// Returns the rows added, or -1 on failure with done set. A full batch leaves done false even if
// it took the last row: 100 rows read 50 at a time give 50, 50, then 0 with done true.
int TSQLite::StepCursor(sqlite3_stmt* stmt, int maxRows, TResultTable& result, bool& done) {
    const int n = sqlite3_column_count(stmt);
    // Named before the first step, so a query without rows still has its headings. A caller that
    // uses ClearRows between batches keeps them, and they are not worked out again.
    if (result.ColumnCount() == 0)
        result.SetColumns(columnNames(stmt, cursorText_.constData(), int(cursorText_.size())));
    // At least one element, so that data() points to storage even for a statement without columns.
    std::vector<const char*> values(std::size_t(n > 0 ? n : 1));
    std::vector<int> lengths(std::size_t(n > 0 ? n : 1));
    int rows = 0;
    done = false;
    while (rows < maxRows) {
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_DONE) {
            done = true;
            break;
        }
        if (rc != SQLITE_ROW) {
            fail(rc);
            done = true;
            return -1;
        }
        for (int c = 0; c < n; ++c) {
            // Text before size, as in caseFold. The pointers hold until the next sqlite3_step, so
            // the row is appended before the loop steps again.
            values[std::size_t(c)] = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
            lengths[std::size_t(c)] = sqlite3_column_bytes(stmt, c);
        }
        result.AppendRow(values.data(), lengths.data());
        ++rows;
    }
    return rows;
}

// Accepts null, so it may follow a failed OpenCursor. The result code and message stay as they
// were.
void TSQLite::CloseCursor(sqlite3_stmt* stmt) {
    if (stmt)
        sqlite3_finalize(stmt);
    cursorText_.clear();
    busy_ = false;
}

bool TSQLite::runOne(sqlite3_stmt* stmt, const char* text, int length, TResultTable* result) {
    const int n = sqlite3_column_count(stmt);
    std::vector<const char*> values(std::size_t(n > 0 ? n : 1));
    std::vector<int> lengths(std::size_t(n > 0 ? n : 1));
    // Already true when an earlier statement of the same text gave the result its columns. Names
    // are set at the first row, so a statement without rows adds none.
    bool named = result && result->ColumnCount() > 0;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        // Stepping goes on although nobody takes the rows, because the statement does its work
        // while it is stepped.
        if (!result && !OnRow)
            continue;
        if (!named && result) {
            // Rows of later statements of the same text join the first result, under its names.
            result->SetColumns(columnNames(stmt, text, length));
            named = true;
        }
        for (int c = 0; c < n; ++c) {
            values[std::size_t(c)] = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
            lengths[std::size_t(c)] = sqlite3_column_bytes(stmt, c);
        }
        if (result) {
            if (result->ColumnCount() == n) {
                result->AppendRow(values.data(), lengths.data());
            } else {
                // AppendRow gets no count, so the arrays must be as wide as the result. In a
                // result of 3 columns, a row of 2 gets a null third cell and a row of 4 loses its
                // last.
                std::vector<const char*> v(std::size_t(result->ColumnCount()), nullptr);
                std::vector<int> l(std::size_t(result->ColumnCount()), 0);
                for (int c = 0; c < n && c < result->ColumnCount(); ++c) {
                    v[std::size_t(c)] = values[std::size_t(c)];
                    l[std::size_t(c)] = lengths[std::size_t(c)];
                }
                result->AppendRow(v.data(), l.data());
            }
        }
        if (OnRow) {
            // The callback gets the engine's own names, without the aliases that columnNames adds.
            QStringList names, vals;
            for (int c = 0; c < n; ++c) {
                names << QString::fromUtf8(sqlite3_column_name(stmt, c));
                vals << QString::fromUtf8(values[std::size_t(c)], lengths[std::size_t(c)]);
            }
            OnRow(n, names, vals);
        }
    }
    return rc != SQLITE_DONE;
}

namespace {
// text is a view into the statement, so a token must not outlive it. Quoted tokens still carry
// their quotes.
struct Token {
    enum Kind { Word, Quoted, Punct, End } kind;
    std::string_view text;
};

// Splits SQL just finely enough to find the FROM clause: space and comments vanish, and words,
// quoted names and single punctuation characters come out one by one, with End repeated once the
// text is used up.
class Lexer {
public:
    explicit Lexer(std::string_view s) : s_(s) {}

    Token next() {
        skipSpace();
        if (i_ >= s_.size())
            return {Token::End, {}};
        const std::size_t start = i_;
        const char c = s_[i_];
        if (c == '\'' || c == '"' || c == '`' || c == '[') {
            const char close = c == '[' ? ']' : c;
            ++i_;
            while (i_ < s_.size()) {
                if (s_[i_] == close) {
                    // A doubled quote stands for the quote itself, so 'it''s' is one token.
                    // Brackets have no such form and end at the first ].
                    if (close != ']' && i_ + 1 < s_.size() && s_[i_ + 1] == close) {
                        i_ += 2;
                        continue;
                    }
                    break;
                }
                ++i_;
            }
            // An unclosed quote runs to the end of the text, where there is no closing character
            // to step over.
            if (i_ < s_.size())
                ++i_;
            // A string literal passes as punctuation so that it is never taken for a table or
            // alias; a parenthesis inside it is not counted either.
            const Token::Kind kind = c == '\'' ? Token::Punct : Token::Quoted;
            return {kind, s_.substr(start, i_ - start)};
        }
        if (isWordChar(c)) {
            while (i_ < s_.size() && isWordChar(s_[i_]))
                ++i_;
            return {Token::Word, s_.substr(start, i_ - start)};
        }
        ++i_;
        return {Token::Punct, s_.substr(start, 1)};
    }

private:
    static bool isWordChar(char c) {
        // Bytes from 0x80 up belong to words, which keeps UTF-8 names whole. Digits do too, so
        // numbers also arrive as words.
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '$' || static_cast<unsigned char>(c) >= 0x80;
    }
    void skipSpace() {
        // Loops because space and comments can follow each other in any number.
        for (;;) {
            while (i_ < s_.size() && static_cast<unsigned char>(s_[i_]) <= ' ')
                ++i_;
            if (s_.substr(i_, 2) == "--") {
                while (i_ < s_.size() && s_[i_] != '\n')
                    ++i_;
            } else if (s_.substr(i_, 2) == "/*") {
                const std::size_t e = s_.find("*/", i_ + 2);
                i_ = e == std::string_view::npos ? s_.size() : e + 2;
            } else {
                return;
            }
        }
    }

    std::string_view s_;
    std::size_t i_ = 0;
};

// A quoted token never matches, so a table named "order" in quotes does not end the FROM clause.
bool is(const Token& t, const char* word) {
    return t.kind == Token::Word &&
           QByteArrayView(t.text.data(), qsizetype(t.text.size()))
                   .compare(QByteArrayView(word), Qt::CaseInsensitive) == 0;
}

QString identifier(const Token& t) {
    std::string_view s = t.text;
    if (t.kind == Token::Quoted && s.size() >= 2)
        s = s.substr(1, s.size() - 2);
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

bool endsFromClause(const Token& t) {
    static const char* const words[] = {"where", "group",  "order",     "limit", "having",
                                        "union", "except", "intersect", "window"};
    for (const char* w : words)
        if (is(t, w))
            return true;
    return t.kind == Token::End || (t.kind == Token::Punct && t.text == ";");
}

// From an opening parenthesis in t to its closing one; false when the text ends first.
bool skipParentheses(Lexer& lex, Token& t) {
    // Starts at 1 because t is already the opening parenthesis. On success t is the closing one,
    // and the caller moves past it.
    for (int depth = 1; depth > 0;) {
        t = lex.next();
        if (t.kind == Token::End)
            return false;
        if (t.kind == Token::Punct && t.text == "(")
            ++depth;
        else if (t.kind == Token::Punct && t.text == ")")
            --depth;
    }
    return true;
}

// Keeps the word after a table from being read as its alias, as left in "files left join tags".
bool isJoinWord(const Token& t) {
    static const char* const words[] = {"join",  "left",  "right", "full",
                                        "inner", "outer", "cross", "natural"};
    for (const char* w : words)
        if (is(t, w))
            return true;
    return false;
}
} // namespace

// Lists the sources of the outermost FROM in order, alternating between reading a source and
// skipping to the next comma or join. For "select name from files f join tags on f.code=tags.code"
// it gives files with alias f, then tags with alias tags.
QList<TFromSource> ParseFromSources(std::string_view statement) {
    QList<TFromSource> sources;
    Lexer lex(statement);
    // Depth hides the FROM of nested queries: in "select (select max(code) from tags) from files"
    // the first from is at depth 1 and passed over.
    int depth = 0;
    Token t = lex.next();
    // Find the FROM of the outermost select.
    for (; t.kind != Token::End; t = lex.next()) {
        if (t.kind == Token::Punct && t.text == "(")
            ++depth;
        else if (t.kind == Token::Punct && t.text == ")")
            --depth;
        else if (depth == 0 && is(t, "from"))
            break;
        else if (depth == 0 && t.kind == Token::Punct && t.text == ";")
            return sources;
    }
    if (t.kind == Token::End)
        return sources;

    bool expectSource = true;
    t = lex.next();
    while (!endsFromClause(t)) {
        if (expectSource) {
            TFromSource src;
            // A subquery keeps an empty table name, so no column's real table matches it, yet it
            // still counts as a source.
            if (t.kind == Token::Punct && t.text == "(") {
                if (!skipParentheses(lex, t))
                    return sources;
            } else if (t.kind == Token::Word || t.kind == Token::Quoted) {
                src.table = identifier(t);
            }
            t = lex.next();
            // The word read first was the schema, so the part after the dot replaces it.
            if (t.kind == Token::Punct && t.text == ".") { // schema.table
                t = lex.next();
                src.table = identifier(t);
                t = lex.next();
            }
            if (is(t, "as"))
                t = lex.next();
            // These words may follow a table directly without being its alias, including those of
            // INDEXED BY and NOT INDEXED.
            if ((t.kind == Token::Word || t.kind == Token::Quoted) && !is(t, "on") &&
                !is(t, "using") && !isJoinWord(t) && !endsFromClause(t) && !is(t, "indexed") &&
                !is(t, "not")) {
                src.alias = identifier(t);
                t = lex.next();
            }
            if (src.alias.isEmpty())
                src.alias = src.table;
            sources.append(src);
            expectSource = false;
            // t already stands on the token after the source, so advancing again would lose a
            // comma or a join.
            continue;
        }
        // Skip join constraints up to the next source.
        if (t.kind == Token::Punct && t.text == "(") {
            // Skipping the parentheses whole keeps the comma in "using (code, name)" from
            // announcing another source.
            if (!skipParentheses(lex, t))
                return sources;
        } else if ((t.kind == Token::Punct && t.text == ",") || is(t, "join")) {
            expectSource = true;
        }
        t = lex.next();
    }
    return sources;
}

// With two or more sources, "select name, title from files f join tags t" yields f.name and
// t.title; with a single source the names stay as the engine gives them.
QStringList TSQLite::columnNames(sqlite3_stmt* stmt, const char* text, int length) {
    const int n = sqlite3_column_count(stmt);
    QStringList names;
    names.reserve(n);
    std::vector<int> bare; // plain columns whose name may need the alias
    for (int c = 0; c < n; ++c) {
        const char* name = sqlite3_column_name(stmt, c);
        names << QString::fromUtf8(name ? name : "");
        const char* origin = sqlite3_column_origin_name(stmt, c);
        // The origin is null for an expression, a dot means the name is qualified already, and a
        // differing name comes from AS. What is left is a plain column, or one whose AS name
        // repeats its own.
        if (origin && name && std::strchr(name, '.') == nullptr &&
            sqlite3_stricmp(origin, name) == 0)
            bare.push_back(c);
    }
    if (bare.empty())
        return names;

    const QList<TFromSource> sources =
        ParseFromSources(std::string_view(text, std::size_t(length)));
    if (sources.size() < 2)
        return names;

    // An AS name that equals the column's own name must stay bare. With full column names the
    // engine keeps AS names and qualifies everything else, which tells the two apart.
    sqlite3_exec(db_, "pragma full_column_names=1", nullptr, nullptr, nullptr);
    sqlite3_stmt* full = nullptr;
    sqlite3_prepare_v2(db_, text, length, &full, nullptr);
    sqlite3_exec(db_, "pragma full_column_names=0", nullptr, nullptr, nullptr);

    for (int c : bare) {
        const char* fullName = full ? sqlite3_column_name(full, c) : nullptr;
        // For "title as title" the full name is still title, so it stays bare; a plain title comes
        // back with a table before it and goes on.
        if (fullName && names[c] == QString::fromUtf8(fullName))
            continue; // an AS name
        const QString table = QString::fromUtf8(sqlite3_column_table_name(stmt, c));
        QString alias;
        // Exactly one match identifies the alias. Two mean the table is joined to itself, and none
        // that the column comes through a subquery or view; then the engine's full name is used if
        // there is one.
        int matches = 0;
        for (const TFromSource& s : sources) {
            if (s.table.compare(table, Qt::CaseInsensitive) == 0) {
                alias = s.alias;
                ++matches;
            }
        }
        if (matches == 1)
            names[c] = alias + QLatin1Char('.') + names[c];
        else if (fullName)
            names[c] = QString::fromUtf8(fullName); // a table joined twice: the engine's alias
    }
    if (full)
        sqlite3_finalize(full);
    return names;
}
