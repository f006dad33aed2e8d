/*
 * Builds the text shown in the comment pane for a file. FileCommentText finds the disk's current
 * root, adds the newest history entry through DiskHistoryQuery and DiskHistoryText, then the date
 * of the catalogue row. The queries share catalogue.Query2, so each result must be read before the
 * next one runs.
 */
#include "browse/filecomment.h"

#include "cataloguing/disks.h"
#include "cataloguing/history.h"
#include "config/language.h"
#include "store/catalogue.h"
#include "store/mysqlite.h"
#include "store/values.h"

TSqlStatement DiskHistoryQuery(int driveCode) {
    return {{QStringLiteral("select * from history h"),
             QStringLiteral("join drives d on d.code=h.drive"),
             QStringLiteral("left outer join locations l on l.code=h.location"),
             QStringLiteral("where h.drive=?"), QStringLiteral("order by h.date_w desc")},
            {qint64(driveCode)}};
}

// Reads only the first row, which is the newest because DiskHistoryQuery sorts by date descending.
// With root "/mnt/a" and label "Rock" the text starts "/mnt/a (Rock)"; an empty description gets
// no line.
QString DiskHistoryText(TMySQLite& q, const QString& root) {
    if (q.RecordCount() < 1)
        return QString();
    q.First();
    QString text = root;
    const QString label = q.FieldAsString(u"d.label");
    if (!label.isEmpty())
        text += QStringLiteral(" (") + label + QLatin1Char(')');
    const QString description = q.FieldAsString(u"h.description");
    if (!description.isEmpty())
        text += QLatin1Char('\n') + description;
    text += QLatin1Char('\n') + LangText(ltHistoryLocation) + q.FieldAsString(u"l.name");
    text += QLatin1Char('\n') + LangText(ltHistoryDate) +
            ShownHistoryDate(q.FieldAsString(u"h.date_w"));
    text += QLatin1Char('\n');
    return text;
}

QString FileCommentText(TCatalogue& catalogue, const TDisks& disks, const TShellObjectData& row,
                        bool useWinterTime) {
    TMySQLite& q = catalogue.Query2;
    QString text;
    if (q.ExecSQL(TSqlStatement{{QStringLiteral("select disk, id from drives where code=?")},
                                {qint64(row.DriveCode)}}) > 0) {
        // Both fields are read here because the history query below replaces this result. A disk
        // not found now is shown under its stored root.
        const QString stored = q.FieldAsString(u"disk");
        QString root = disks.FindDriveRoot(stored, q.FieldAsCardinal(u"id"));
        if (root.isEmpty())
            root = stored;
        if (q.ExecSQL(DiskHistoryQuery(row.DriveCode)) > 0)
            text = DiskHistoryText(q, root);
    }
    if (row.Code > 0) {
        if (q.ExecSQL(TSqlStatement{
                {QStringLiteral("select * from files"), QStringLiteral("where code=?")},
                {qint64(row.Code)}}) > 0) {
            QDateTime changed = DayNumberToDateTime(q.FieldAsFloat(u"DateChange"));
            // A year before 1900 is taken to mean that the cell did not hold a day number, so its
            // text is parsed instead; if that fails the early date stays.
            if (changed.date().year() < 1900) {
                QDateTime dt;
                if (ParseLocalDateTime(q.FieldAsString(u"DateChange"), dt))
                    changed = useWinterTime ? dt.addSecs(-3600) : dt;
            }
            text +=
                LangText(ltChangedInCatalogue) + FormatLocalDateTime(changed) + QLatin1Char('\n');
        }
    }
    return text;
}
