/*
 * Builds and runs the grouped count behind each statistics mode. A table holds what differs
 * between modes (grouped column, joins, the test that leaves out missing values), and a lookup by
 * code guards access to it for callers' mode numbers. StatisticQuery assembles the statement from
 * a table entry, and LoadStatistic executes it and copies the rows out. An unknown mode travels as
 * an empty statement, which LoadStatistic turns into an error before the database is asked.
 */
#include "reports/statistics.h"

#include "browse/collection.h"
#include "store/mysqlite.h"

namespace {
struct TMode {
    const char* text;
    const char* cliName;
    // The grouped column; empty for the year, which groups through the tree's year key.
    const char* column;
    // In order of use, as the second join refers to the alias t of the first; a null slot is
    // skipped.
    const char* joins[2];
    const char* condition;
};

const TMode Modes[StatisticModeCount] = {
    {"Artists",
     "artist",
     "a.name",
     {"left outer join tags t on t.code=f.code", "left outer join artists a on a.code=t.artist"},
     "and a.name<>''"},
    {"Albums",
     "album",
     "l.name",
     {"left outer join tags t on t.code=f.code", "left outer join albums l on l.code=t.album"},
     "and l.name<>''"},
    {"Years", "year", "", {"left outer join tags t on t.code=f.code", nullptr}, "and t.year<>''"},
    {"Genres",
     "genre",
     "g.name",
     {"left outer join tags t on t.code=f.code", "left outer join genres g on g.code=t.genre"},
     "and g.name<>''"},
    {"Bitrates",
     "bitrate",
     "i.bitrate",
     {"left outer join info i on i.code=f.code", nullptr},
     "and i.bitrate>0"},
    {"Freq",
     "freq",
     "i.freq",
     {"left outer join info i on i.code=f.code", nullptr},
     "and i.freq>0"},
};

const TMode* modeOf(int mode) {
    // Codes start at 1, the table at 0: mode 6 gives Modes[5], while 0 and 7 give null.
    return mode >= 1 && mode <= StatisticModeCount ? &Modes[mode - 1] : nullptr;
}
} // namespace

QString StatisticModeText(int mode) {
    const TMode* m = modeOf(mode);
    return m ? QLatin1String(m->text) : QString();
}

std::optional<int> StatisticModeNamed(const QString& name) {
    for (int i = 0; i < StatisticModeCount; ++i)
        if (name == QLatin1String(Modes[i].cliName))
            return i + 1;
    return std::nullopt;
}

TSqlStatement StatisticQuery(int mode, bool showEmpty) {
    const TMode* m = modeOf(mode);
    if (!m)
        return {};
    const QString column = *m->column ? QLatin1String(m->column) : YearGroupExpression();
    TSqlStatement sql;
    sql << QStringLiteral("select %1 as name, count(%1) as amount from files f").arg(column)
        << QStringLiteral("join drives d on d.code=f.drive");
    for (const char* join : m->joins)
        if (join)
            sql << QLatin1String(join);
    sql << QStringLiteral("where d.available=1");
    // The outer joins keep files without a tags or info row, with null columns; a comparison with
    // null is not true, so this condition drops them along with the empty values.
    if (!showEmpty)
        sql << QLatin1String(m->condition);
    // Equal counts in name order, so the chart does not reshuffle between loads.
    sql << QStringLiteral("group by %1").arg(column) << QStringLiteral("order by 2 desc, 1");
    return sql;
}

TStatisticResult LoadStatistic(TMySQLite& q, int mode, bool showEmpty) {
    TStatisticResult result;
    const TSqlStatement sql = StatisticQuery(mode, showEmpty);
    if (sql.IsEmpty()) {
        result.Failed = true;
        result.Error = QStringLiteral("unknown statistics mode %1").arg(mode);
        return result;
    }
    const int n = q.ExecSQL(sql);
    // A negative count means failure; 0 is a valid result with no rows.
    if (n < 0) {
        result.Failed = true;
        result.Error = q.LastError();
        return result;
    }
    result.Rows.reserve(n);
    q.First();
    for (int r = 0; r < n; ++r, q.Next())
        result.Rows << TStatisticRow{q.FieldAsString(u"name"), q.FieldAsInteger(u"amount")};
    q.ClearResult();
    return result;
}
