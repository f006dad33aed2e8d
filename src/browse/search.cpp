#include "browse/search.h"

#include "cataloguing/progress.h"
#include "config/language.h"
#include "platform/logging.h"
#include "platform/textfold.h"
#include "store/mysqlite.h"
#include "store/searchtext.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace {

// The buttons in the order their codes go into the search's type clause.
constexpr TFormatButtonIndex SearchTypeOrder[] = {
    fbMP3, fbWMA, fbMP4,     fbMPC, fbAAC,  fbFLAC, fbWavPack, fbAPE,
    fbOgg, fbWAV, fbCDTrack, fbAVI, fbMPEG, fbWMV,  fbPLS,     fbM3U,
};

// The tag year as a number; no number (an empty or other text) when it does not start with a
// digit, so such files pass no year bound.
const QLatin1String YearNumber("(case when t.year glob '[0-9]*' then cast(t.year as integer) end)");

std::optional<qint64> wholeNumber(const QString& text) {
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return v;
}

// The user's text is the pattern: "%" and "_" typed into a field keep their wildcard meaning.
// Both sides are folded alike, so case (and, when asked, accents) is ignored in every script.
QString pattern(const QString& text, const TTextMatch& match) {
    return QLatin1Char('%') + (match.IgnoreAccents ? FoldForSearch(text) : FoldCase(text)) +
           QLatin1Char('%');
}

QString foldFunction(const TTextMatch& match) {
    return match.IgnoreAccents ? QStringLiteral("searchfold(") : QStringLiteral("casefold(");
}

void addLike(TSqlStatement& sql, const char* column, const QString& text, const TTextMatch& match) {
    if (!text.isEmpty())
        sql.Add(QStringLiteral("and ") + foldFunction(match) + QLatin1String(column) +
                    QStringLiteral(") like ?"),
                {pattern(text, match)});
}

// Names of artists, albums and genres are few beside the files: the fold runs over the names
// once, and the matching codes pick the files through the tags' index on the reference. The
// second condition keeps, of a file with two tag rows, the matching row alone.
void addNameLike(TSqlStatement& sql, const char* reference, const char* table, const QString& text,
                 const TTextMatch& match) {
    if (text.isEmpty())
        return;
    const QString names = QStringLiteral(" in (select code from ") + QLatin1String(table) +
                          QStringLiteral(" where ") + foldFunction(match) +
                          QStringLiteral("name) like ?)");
    const QString p = pattern(text, match);
    sql.Add(QStringLiteral("and f.code in (select code from tags where ") +
                QLatin1String(reference) + names + QLatin1Char(')'),
            {p});
    sql.Add(QStringLiteral("and t.") + QLatin1String(reference) + names, {p});
}

// Bound as an integer: the expressions are numbers, and a text would compare above them all.
void addBound(TSqlStatement& sql, const QString& expression, const char* op, const QString& text) {
    if (const auto v = wholeNumber(text))
        sql.Add(QStringLiteral("and ") + expression + QLatin1String(op) + QLatin1Char('?'), {*v});
}

TSqlStatement fileRowHead() {
    TSqlStatement sql{FileRowQuery(false), {}};
    sql << QStringLiteral("where d.available=1");
    return sql;
}

// The file code and the compared columns of the ticked criteria: all the marking pass reads.
QString comparedSelectList(const TDuplicateCriteria& c) {
    QString list = QStringLiteral("select f.code");
    const std::pair<bool, const char*> columns[] = {
        {c.Title, ", t.title"},   {c.Artist, ", a.name"},       {c.Album, ", l.name"},
        {c.FileName, ", f.name"}, {c.Comment, ", t.comment"},   {c.Bitrate, ", i.bitrate, i.vbr"},
        {c.Freq, ", i.freq"},     {c.FileSize, ", f.FileSize"},
    };
    for (const auto& [on, text] : columns)
        if (on)
            list += QLatin1String(text);
    return list;
}

// The code and compared values of the current row, read the way the row reader reads them.
void readCompared(TMySQLite& q, const TDuplicateCriteria& c, TShellObjectData& r) {
    r.Code = q.FieldAsInteger(u"f.code");
    if (c.Title)
        r.Title = q.FieldAsString(u"t.title");
    if (c.Artist)
        r.Artist = q.FieldAsString(u"a.name");
    if (c.Album)
        r.Album = q.FieldAsString(u"l.name");
    if (c.FileName)
        r.FileName = q.FieldAsString(u"f.name");
    if (c.Comment)
        r.Comment = q.FieldAsString(u"t.comment");
    if (c.Bitrate)
        r.Bitrate = BitrateNumber(q.FieldAsString(u"i.bitrate"), q.FieldAsInteger(u"i.vbr") == 1);
    if (c.Freq)
        r.Freq = q.FieldAsInteger(u"i.freq");
    if (c.FileSize)
        r.FileSize = q.FieldAsString(u"f.FileSize").toLongLong();
}

int equalCriteria(const TShellObjectData& a, const TShellObjectData& b,
                  const TDuplicateCriteria& c) {
    return int(c.Title && a.Title == b.Title) + int(c.Artist && a.Artist == b.Artist) +
           int(c.Album && a.Album == b.Album) + int(c.FileName && a.FileName == b.FileName) +
           int(c.Comment && a.Comment == b.Comment) + int(c.Bitrate && a.Bitrate == b.Bitrate) +
           int(c.Freq && a.Freq == b.Freq) + int(c.FileSize && a.FileSize == b.FileSize);
}

// The engine's failure in words a user can act on: it bounds a pattern's length, and the user
// can shorten the text.
QString searchFailure(const QString& engineText) {
    if (!engineText.contains(QLatin1String("pattern too complex")))
        return engineText;
    return QStringLiteral("A search text is too long for the catalogue to search (%1); search for "
                          "a shorter part of it")
        .arg(engineText);
}

// Runs sql (nothing when empty); the number of rows, 0 when the engine refused it.
int runStatement(TMySQLite& q, const TSqlStatement& sql, TSearchResult& result) {
    if (sql.IsEmpty())
        return 0;
    const int n = q.ExecSQL(sql);
    if (n < 0) {
        result.Failed = true;
        result.Error = searchFailure(q.ErrorText());
        return 0;
    }
    return n;
}

// Lists the row the reader holds unless btnAbsent is up and the file is not there.
void listRow(TFileRowReader& reader, const TSearchOptions& options, TFileRows& rows,
             TSearchResult& result) {
    if (!options.Filter.AbsentDown && !reader.FileExists())
        return;
    reader.AppendTo(rows, 0);
    ++result.Listed;
}

void startPhase(TProgress* progress, const QString& text, int maximum) {
    if (!progress)
        return;
    progress->PhaseText = text;
    progress->StartProgress(maximum);
}

bool running(TProgress* progress) {
    return !progress || progress->Running;
}

enum class TCopyState { Ready, Columns, Cancelled };

// Whether the folded copy can answer: it is there and current, made current first when files
// changed since. A catalogue that cannot be written is searched over its own columns instead,
// with the same result; the user stopping the refresh stops the search.
TCopyState searchTextReady(TMySQLite& q, TProgress* progress) {
    const qint64 stale = StaleSearchRows(q);
    if (stale < 0)
        return TCopyState::Columns;
    if (stale == 0)
        return TCopyState::Ready;
    // The progress is shown for a large refresh only (a catalogue's first search after a scan).
    const bool shown = progress && stale >= 1000;
    if (shown)
        startPhase(progress, LangText(ltSearching), 100);
    int shownPercent = 0;
    const TResult r = RefreshSearchText(q, [&](qint64 done, qint64 total) {
        if (!shown)
            return true;
        const int percent = int(done * 100 / std::max<qint64>(total, 1));
        for (; shownPercent < percent; ++shownPercent)
            progress->StepProgress();
        return progress->Running;
    });
    if (shown)
        progress->FinishProgress(true);
    if (r.Cancelled())
        return TCopyState::Cancelled;
    if (!r)
        qCDebug(lcStore) << "searching without the folded copy:" << r.Message();
    return r ? TCopyState::Ready : TCopyState::Columns;
}

} // namespace

int TDuplicateCriteria::Count() const {
    return int(Title) + int(Artist) + int(Album) + int(FileName) + int(Comment) + int(Bitrate) +
           int(Freq) + int(FileSize);
}

TDuplicateCriteria TDuplicateCriteria::FromList(const QString& list, QStringList* unknown) {
    TDuplicateCriteria c;
    const std::pair<const char*, bool TDuplicateCriteria::*> names[] = {
        {"title", &TDuplicateCriteria::Title},     {"artist", &TDuplicateCriteria::Artist},
        {"album", &TDuplicateCriteria::Album},     {"name", &TDuplicateCriteria::FileName},
        {"comment", &TDuplicateCriteria::Comment}, {"bitrate", &TDuplicateCriteria::Bitrate},
        {"freq", &TDuplicateCriteria::Freq},       {"size", &TDuplicateCriteria::FileSize},
    };
    for (const QString& word : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString w = word.trimmed().toLower();
        bool found = false;
        for (const auto& [name, member] : names)
            if (w == QLatin1String(name)) {
                c.*member = true;
                found = true;
            }
        if (!found && unknown)
            unknown->append(w);
    }
    return c;
}

TFormatFilter FormatFilterFromTypes(const QString& list, QStringList* unknown) {
    TFormatFilter f;
    f.AbsentDown = true;
    for (const QString& word : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        QString w = word.trimmed().toLower();
        if (w.startsWith(QLatin1Char('.')))
            w.remove(0, 1);
        bool found = false;
        // A button's own name first: "avi" is btnAVI, though btnWMV lists .AVI too.
        for (int b = 0; b < FormatButtonCount && !found; ++b)
            if (QLatin1String(FormatButtonInfo(b).Name).mid(3).compare(w, Qt::CaseInsensitive) == 0)
                f.Down[size_t(b)] = found = true;
        for (int b = 0; b < FormatButtonCount && !found; ++b)
            if (FormatButtonInfo(b).Extensions.contains(QLatin1Char('.') + w.toUpper()))
                f.Down[size_t(b)] = found = true;
        if (!found && unknown)
            unknown->append(w);
    }
    return f;
}

QString SearchTypeClause(const TFormatFilter& filter) {
    QString codes;
    for (TFormatButtonIndex b : SearchTypeOrder)
        if (filter.Down[size_t(b)])
            for (int t : FormatButtonInfo(b).Types)
                codes += QString::number(t) + QLatin1Char(',');
    if (codes.isEmpty())
        return QString();
    codes.chop(1);
    return QStringLiteral("and f.type in (") + codes + QLatin1Char(')');
}

QString BitrateNumberExpression() {
    // The row reader drops the four characters of "VBR " when i.vbr is 1 and reads the rest.
    return QStringLiteral("(case when i.vbr=1 then cast(substr(i.bitrate,5) as integer) "
                          "else cast(i.bitrate as integer) end)");
}

TSqlStatement SearchQuery(const TSearchCriteria& c, const TFormatFilter& filter,
                          const TTextMatch& match) {
    const QString types = SearchTypeClause(filter);
    if (types.isEmpty())
        return {};
    TSqlStatement sql = fileRowHead();
    // Titles and names from the folded copy: a narrow table read with no function per row, the
    // grid's rows then fetched by code for the matches alone.
    const bool copy = match.FoldedCopy && match.IgnoreAccents;
    if (copy && (!c.Title.isEmpty() || !c.FileName.isEmpty())) {
        QStringList where;
        QList<TSqlValue> values;
        const auto add = [&](const char* column, const QString& text) {
            if (text.isEmpty())
                return;
            // A word without wildcards is a plain substring of the folded text: instr compares
            // bytes, cheaper than the pattern matcher.
            const QString folded = FoldForSearch(text);
            if (folded.contains(QLatin1Char('%')) || folded.contains(QLatin1Char('_'))) {
                where << QLatin1String(column) + QStringLiteral(" like ?");
                values << pattern(text, match);
            } else {
                where << QStringLiteral("instr(") + QLatin1String(column) +
                             QStringLiteral(", ?)>0");
                values << folded;
            }
        };
        add("title", c.Title);
        add("name", c.FileName);
        sql << QStringLiteral("and f.code in (select code from search_text where ") +
                   where.join(QStringLiteral(" and ")) + QLatin1Char(')');
        sql.Values << values;
    }
    // Also over the few rows the copy let through: a file with two tag rows is listed once per
    // matching row, as the columns alone list it.
    addLike(sql, "t.title", c.Title, match);
    addNameLike(sql, "artist", "artists", c.Artist, match);
    addNameLike(sql, "album", "albums", c.Album, match);
    addBound(sql, YearNumber, ">=", c.YearFrom);
    addBound(sql, YearNumber, "<=", c.YearTo);
    addNameLike(sql, "genre", "genres", c.Genre, match);
    addLike(sql, "t.comment", c.Comment, match);
    addLike(sql, "t.composer", c.Composer, match);
    addLike(sql, "t.lyrics", c.Lyrics, match);
    if (!copy)
        addLike(sql, "f.name", c.FileName, match);
    addBound(sql, BitrateNumberExpression(), ">=", c.BitrateFrom);
    addBound(sql, BitrateNumberExpression(), "<=", c.BitrateTo);
    addBound(sql, QStringLiteral("i.Freq"), ">=", c.FreqFrom);
    addBound(sql, QStringLiteral("i.Freq"), "<=", c.FreqTo);
    addBound(sql, QStringLiteral("f.FileSize"), ">=", c.FileSizeFrom);
    addBound(sql, QStringLiteral("f.FileSize"), "<=", c.FileSizeTo);
    sql << types << QStringLiteral("order by f.name");
    return sql;
}

TSqlStatement DuplicateQuery(const TDuplicateCriteria& c, const TFormatFilter& filter) {
    const QString types = SearchTypeClause(filter);
    if (c.Count() == 0 || types.isEmpty())
        return {};
    struct TCriterion {
        bool on;
        const char* exclude;
        QString key;
    };
    const TCriterion criteria[] = {
        {c.Title, "and t.title<>''", QStringLiteral("t.title")},
        {c.Artist, "and a.name<>''", QStringLiteral("a.name")},
        {c.Album, "and l.name<>''", QStringLiteral("l.name")},
        {c.FileName, "and f.name<>''", QStringLiteral("f.name")},
        {c.Comment, "and t.comment<>''", QStringLiteral("t.comment")},
        // Sorted by the number compared, so a VBR and a CBR file of one bitrate meet.
        {c.Bitrate, "and i.bitrate<>'' and i.bitrate is not null", BitrateNumberExpression()},
        {c.Freq, "and i.freq<>'' and i.freq is not null", QStringLiteral("i.freq")},
        {c.FileSize, "and f.FileSize<>'' and f.FileSize is not null", QStringLiteral("f.FileSize")},
    };
    TSqlStatement sql = fileRowHead();
    QStringList keys;
    for (const TCriterion& k : criteria)
        if (k.on) {
            sql << QLatin1String(k.exclude);
            keys << k.key;
        }
    sql << types << QStringLiteral("order by ") + keys.join(QStringLiteral(", "));
    return sql;
}

TSearchResult RunSearch(TMySQLite& q, const TRootMap& roots, const TSearchCriteria& criteria,
                        const TSearchOptions& options, TProgress* progress, TFileRows& rows) {
    TSearchResult result;
    TTextMatch match;
    match.IgnoreAccents = options.IgnoreAccents;
    if (match.IgnoreAccents && (!criteria.Title.isEmpty() || !criteria.FileName.isEmpty())) {
        const TCopyState copy = searchTextReady(q, progress);
        if (copy == TCopyState::Cancelled) {
            result.Cancelled = true;
            return result;
        }
        match.FoldedCopy = copy == TCopyState::Ready;
    }
    const TSqlStatement sql = SearchQuery(criteria, options.Filter, match);
    TListingCursor cursor(q);
    const bool open = !sql.IsEmpty() && cursor.Open(sql);
    if (!sql.IsEmpty() && !open) {
        result.Failed = true;
        result.Error = searchFailure(cursor.Error());
    }
    startPhase(progress,
               options.ProgressText.isEmpty() ? LangText(ltSearching) : options.ProgressText,
               open ? cursor.Expected() / 10 : 0);
    TFileRowReader reader(q, roots, options.Read);
    for (int i = 0; open; ++i) {
        if (!cursor.Next())
            break;
        if (!running(progress)) {
            result.Cancelled = true;
            break;
        }
        reader.Load();
        listRow(reader, options, rows, result);
        if (options.TakeRows && rows.Count() >= std::size_t(TListingCursor::BatchRows))
            options.TakeRows(rows);
        // Each step lets the dialog's Cancel through.
        if (progress && i % 10 == 0)
            progress->StepProgress();
    }
    if (options.TakeRows && rows.Count() > 0)
        options.TakeRows(rows);
    result.Found = cursor.Fetched();
    if (cursor.Failed()) {
        result.Failed = true;
        result.Error = searchFailure(cursor.Error());
    }
    q.ClearResult();
    if (progress)
        progress->FinishProgress(true);
    return result;
}

TSearchResult RunDuplicateSearch(TMySQLite& q, const TRootMap& roots,
                                 const TDuplicateCriteria& criteria, const TSearchOptions& options,
                                 TProgress* progress, TFileRows& rows) {
    TSearchResult result;
    const int k = criteria.Count();
    if (k == 0)
        return result;
    const TSqlStatement sql = DuplicateQuery(criteria, options.Filter);

    // Marking pass over the compared columns alone: a large catalogue with few duplicates is
    // never held whole. Rows come sorted by exactly the compared values, so equal rows are
    // neighbours and every member of a run gets marked.
    TSqlStatement compared = sql;
    if (!compared.IsEmpty())
        compared.Lines[0] = comparedSelectList(criteria);
    const int n = runStatement(q, compared, result);
    std::vector<qint32> marked;
    if (n > 0) {
        TShellObjectData previous, current;
        q.First();
        readCompared(q, criteria, previous);
        for (int i = 2; i <= n; ++i) {
            q.Next();
            readCompared(q, criteria, current);
            if (equalCriteria(current, previous, criteria) == k) {
                if (marked.empty() || marked.back() != previous.Code)
                    marked.push_back(previous.Code);
                marked.push_back(current.Code);
            }
            std::swap(previous, current);
        }
    }
    q.ClearResult();
    std::sort(marked.begin(), marked.end());
    marked.erase(std::unique(marked.begin(), marked.end()), marked.end());
    result.Found = int(marked.size());

    // Listing pass over the full rows in the same order. A few duplicates are fetched by their
    // codes; when most rows are duplicates the statement runs as it stands.
    TSqlStatement listing;
    if (!marked.empty()) {
        listing = sql;
        if (marked.size() * 2 <= std::size_t(n)) {
            QString codes;
            codes.reserve(qsizetype(marked.size()) * 8);
            for (qint32 code : marked)
                codes += QString::number(code) + QLatin1Char(',');
            codes.chop(1);
            // Before the type clause and the order. The codes are numbers this pass read,
            // written as numbers: one mark each could pass the engine's limit of marks.
            listing.Lines.insert(listing.Lines.size() - 2,
                                 QStringLiteral("and f.code in (") + codes + QLatin1Char(')'));
        }
    }
    TListingCursor cursor(q);
    const bool open = !listing.IsEmpty() && cursor.Open(listing);
    if (!listing.IsEmpty() && !open) {
        result.Failed = true;
        result.Error = searchFailure(cursor.Error());
    }
    startPhase(progress,
               options.ProgressText.isEmpty() ? LangText(ltLookingForDuplicates)
                                              : options.ProgressText,
               open ? cursor.Expected() / 10 : 0);
    TFileRowReader reader(q, roots, options.Read);
    for (int i = 1; open; ++i) {
        if (!cursor.Next())
            break;
        if (!running(progress)) {
            result.Cancelled = true;
            break;
        }
        reader.Load();
        if (std::binary_search(marked.begin(), marked.end(), reader.Code()))
            listRow(reader, options, rows, result);
        if (progress && i % 10 == 0)
            progress->StepProgress();
    }
    if (cursor.Failed()) {
        result.Failed = true;
        result.Error = searchFailure(cursor.Error());
    }
    q.ClearResult();
    if (progress)
        progress->FinishProgress(true);
    return result;
}
