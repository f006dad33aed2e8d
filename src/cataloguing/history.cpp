/*
 * Turns questions about disks, their history entries and the user's locations into SQL on the
 * catalogue, and the rows into plain values. The functions that reach the database share one query
 * object, catalogue.Query, so rows are copied out before returning and a caller never depends on
 * its cursor. User values travel as bound parameters, in the order of the question marks. Failure
 * shows as -1, false or an empty list; only the bulk move, which wraps its inserts in a
 * transaction, returns a TResult with a message.
 */
#include "cataloguing/history.h"

#include "cataloguing/disks.h"
#include "store/catalogue.h"
#include "store/transaction.h"
#include "store/values.h"

namespace {

// Folds the result into two values, -1 for a negative one and 1 for the rest, so a caller cannot
// tell from a 1 how many rows were touched.
int exec(TCatalogue& catalogue, const TSqlStatement& s) {
    return catalogue.Query.ExecSQL(s) < 0 ? -1 : 1;
}

// Expects a select with a code column to have just run on q, and walks its cursor to the end.
QList<TCodedText> codedList(TMySQLite& q, QStringView text) {
    QList<TCodedText> list;
    for (int i = 0; i < q.RecordCount(); ++i, q.Next())
        list.append({q.FieldAsInteger(u"code"), q.FieldAsString(text)});
    return list;
}

// Shared by the single insert and the bulk move, so both write the same columns. The null code
// leaves the numbering to the database; AddHistoryEntry reads it back as the last row id.
TSqlStatement insertEntry(int drive, const QString& dateText, const QString& description,
                          int location) {
    TSqlStatement s;
    s << QStringLiteral("insert into history")
      << QStringLiteral("(code, drive, date_w, description, location)");
    s.Add(QStringLiteral("values(null, ?, ?, ?, ?)"),
          {qint64(drive), dateText, description, qint64(location)});
    return s;
}

} // namespace

QList<TCodedText> HistoryDisks(TCatalogue& catalogue) {
    TMySQLite& q = catalogue.Query;
    QList<TCodedText> list;
    if (q.ExecSQL(QStringLiteral("select code, label, disk from drives order by disk")) < 0)
        return list;
    for (int i = 0; i < q.RecordCount(); ++i, q.Next()) {
        const QString disk = q.FieldAsString(u"disk");
        const QString label = q.FieldAsString(u"label");
        // The two-argument arg fills both places in one pass, so a root that itself contains %2 is
        // not expanded again.
        list.append({q.FieldAsInteger(u"code"),
                     label.isEmpty() ? disk : QStringLiteral("%1 (%2)").arg(disk, label)});
    }
    return list;
}

int DiskNumber(TCatalogue& catalogue, int drive) {
    TMySQLite& q = catalogue.Query;
    // Below 1 covers both a failed query and a code that matches no row.
    if (q.ExecSQL(TSqlStatement{
            {QStringLiteral("select code, number from drives"), QStringLiteral("where code=?")},
            {qint64(drive)}}) < 1)
        return -1;
    const int number = q.FieldAsInteger(u"number");
    // Code 7 with number 0 gives 7; with number 12 it gives 12. Storing 0 through SetDiskNumber
    // therefore returns the disk to its code.
    return number != 0 ? number : q.FieldAsInteger(u"code");
}

int SetDiskNumber(TCatalogue& catalogue, int drive, int number) {
    TSqlStatement s;
    s << QStringLiteral("update drives");
    s.Add(QStringLiteral("set number=?"), {qint64(number)});
    s.Add(QStringLiteral("where code=?"), {qint64(drive)});
    return exec(catalogue, s);
}

QList<TCodedText> HistoryDates(TCatalogue& catalogue, int drive) {
    TMySQLite& q = catalogue.Query;
    QList<TCodedText> list;
    // The sorting is done on the stored value, not the shown one: ISO text starts with the year,
    // so its text order is also its time order.
    if (q.ExecSQL(
            TSqlStatement{{QStringLiteral("select * from history"), QStringLiteral("where drive=?"),
                           QStringLiteral("order by date_w desc")},
                          {qint64(drive)}}) < 0)
        return list;
    for (int i = 0; i < q.RecordCount(); ++i, q.Next())
        list.append({q.FieldAsInteger(u"code"), ShownHistoryDate(q.FieldAsString(u"date_w"))});
    return list;
}

QString ShownHistoryDate(const QString& stored) {
    QDateTime date;
    return ParseDateTimeText(stored, date) ? ShortDateTimeText(date) : stored;
}

// Leaves entry untouched when it returns false.
bool ReadHistoryEntry(TCatalogue& catalogue, int code, THistoryEntry& entry) {
    TMySQLite& q = catalogue.Query;
    if (q.ExecSQL(
            TSqlStatement{{QStringLiteral("select * from history"), QStringLiteral("where code=?")},
                          {qint64(code)}}) < 1)
        return false;
    entry.Code = q.FieldAsInteger(u"code");
    entry.Drive = q.FieldAsInteger(u"drive");
    entry.DateText = q.FieldAsString(u"date_w");
    // Resets the date on a failed parse, so that isValid alone tells whether DateText could be
    // read, whatever entry held before.
    if (!ParseDateTimeText(entry.DateText, entry.Date))
        entry.Date = QDateTime();
    entry.Description = q.FieldAsString(u"description");
    entry.Location = q.FieldAsInteger(u"location");
    return true;
}

int AddHistoryEntry(TCatalogue& catalogue, int drive, const QDateTime& date,
                    const QString& description, int location) {
    TMySQLite& q = catalogue.Query;
    // An invalid date is refused before a statement is run, so no row without a readable date
    // comes from here.
    if (!date.isValid() ||
        q.ExecSQL(insertEntry(drive, IsoDateTimeText(date), description, location)) < 0)
        return -1;
    return int(q.LastInsertRowId());
}

int DeleteHistoryEntry(TCatalogue& catalogue, int code) {
    return exec(catalogue, {{QStringLiteral("delete from history"), QStringLiteral("where code=?")},
                            {qint64(code)}});
}

int UpdateHistoryEntry(TCatalogue& catalogue, int code, const QString& description, int location,
                       const QDateTime& date) {
    TSqlStatement s;
    s << QStringLiteral("update history");
    // An invalid date selects the shorter set clause, which does not mention date_w at all. The
    // where clause is added last in both cases, so the code stays the last bound value.
    if (date.isValid())
        s.Add(QStringLiteral("set description=?, date_w=?, location=?"),
              {description, IsoDateTimeText(date), qint64(location)});
    else
        s.Add(QStringLiteral("set description=?, location=?"), {description, qint64(location)});
    s.Add(QStringLiteral("where code=?"), {qint64(code)});
    return exec(catalogue, s);
}

QList<TCodedText> Locations(TCatalogue& catalogue) {
    TMySQLite& q = catalogue.Query;
    if (q.ExecSQL(QStringLiteral("select * from locations order by name")) < 0)
        return {};
    return codedList(q, u"name");
}

int AddLocation(TCatalogue& catalogue, const QString& name) {
    TMySQLite& q = catalogue.Query;
    // The insert names no columns, so it relies on locations holding exactly the code and the
    // name, in that order.
    if (q.ExecSQL(TSqlStatement{
            {QStringLiteral("insert into locations"), QStringLiteral("values(null, ?)")}, {name}}) <
        0)
        return -1;
    return int(q.LastInsertRowId());
}

int DeleteLocation(TCatalogue& catalogue, int code) {
    return exec(catalogue,
                {{QStringLiteral("delete from locations"), QStringLiteral("where code=?")},
                 {qint64(code)}});
}

QList<TCodedText> LocationMenuItems(TCatalogue& catalogue) {
    // mid stops at the end of a shorter list: 5 locations give 5 items, 30 give the first 20.
    return Locations(catalogue).mid(0, LocationMenuSize);
}

TResult MoveDisksToLocation(TCatalogue& catalogue, const QList<int>& drives, int location,
                            int* added) {
    TMySQLite& q = catalogue.Query;
    // Taken once before the loop, so the entries of one move carry the same date.
    const QString now = IsoDateTimeText(QDateTime::currentDateTime());
    TTransaction t(q);
    if (TResult begun = t.Begin(); !begun)
        return begun;
    int count = 0;
    for (int drive : drives) {
        if (drive < 1)
            continue;
        // Returning here skips Commit, on which the all-or-none rule rests, and leaves added
        // unwritten. Codes 3, 0 and 5 make two entries; a code listed twice gets two.
        if (q.ExecSQL(insertEntry(drive, now, QString(), location)) < 0)
            return TResult::Failure(q.LastError());
        ++count;
    }
    TResult committed = t.Commit();
    if (committed && added)
        *added = count;
    return committed;
}

// Must pick the same column as ChangeDiskLabel, or an edit would start from one text and overwrite
// another.
QString EditableLabel(const TDiskRow& row) {
    return row.Type == dkAudioCD ? row.Description : row.Label;
}

int ChangeDiskLabel(TCatalogue& catalogue, const TDiskRow& row, const QString& text) {
    // The 0 stands apart from 1 and -1: the row has no catalogued disk behind it and no statement
    // was run.
    if (row.Code < 1)
        return 0;
    TSqlStatement s;
    s << QStringLiteral("update drives");
    s.Add(row.Type == dkAudioCD ? QStringLiteral("set description=?")
                                : QStringLiteral("set label=?"),
          {text});
    s.Add(QStringLiteral("where code=?"), {qint64(row.Code)});
    return exec(catalogue, s);
}
