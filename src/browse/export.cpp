/*
 * Turns the rows of a file list into CSV, TSV, playlist or workbook form and writes the result to
 * a path. ExportRows is the way in: text kinds are built whole in memory and handed to
 * WriteFileSafely, while a workbook goes to WriteXlsx, which pulls its rows one at a time through
 * a callback and lets libxlsxwriter build the file under a temporary name. Headers and cells skip
 * the same unknown column numbers, so the two stay aligned.
 */
#include "browse/export.h"

#include "cataloguing/import.h"
#include "config/language.h"
#include "config/startup.h"
#include "platform/filenames.h"
#include "platform/safefile.h"
#include "readers/playlistfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xlsxwriter.h>

namespace {

// Name is both what ExportKindNamed matches and the extension ExportExtension returns, so a change
// here alters the two together.
struct TKindName {
    TExportKind Kind;
    const char* Name;
};
constexpr TKindName KindNames[] = {{TExportKind::Excel, "xlsx"},
                                   {TExportKind::Csv, "csv"},
                                   {TExportKind::Tsv, "tsv"},
                                   {TExportKind::M3U, "m3u"},
                                   {TExportKind::Pls, "pls"}};

// Columns whose cells are numbers in a workbook; the others are text as the grid shows it.
std::optional<qint64> numberCell(const TShellObjectData& r, int column) {
    // Length, size and track are not listed, so a workbook gets them as the text of FileCellText.
    switch (column) {
    case fcBitrate:
        return r.Bitrate;
    case fcFreq:
        return r.Freq;
    case fcPictures:
        return r.ImagesCount;
    case fcRating:
        return r.Rating;
    case fcPlayCounter:
        return r.PlayCounter;
    default:
        return std::nullopt;
    }
}

// Cells the program formats from numbers and flags; no stored text reaches them.
bool programCell(int column) {
    // The lyrics column belongs here because its cells are "+" or "-", which GuardedCell would
    // otherwise turn into "'+" and "'-".
    switch (column) {
    case fcBitrate:
    case fcFreq:
    case fcLength:
    case fcFileSize:
    case fcLyrics:
    case fcPictures:
    case fcRating:
    case fcPlayCounter:
        return true;
    default:
        return false;
    }
}

// The longest text a workbook cell holds.
constexpr qsizetype MaxCellText = 32767;

} // namespace

std::optional<TExportKind> ExportKindNamed(const QString& name) {
    for (const TKindName& k : KindNames)
        if (name.compare(QLatin1String(k.Name), Qt::CaseInsensitive) == 0)
            return k.Kind;
    return std::nullopt;
}

QString ExportExtension(TExportKind kind) {
    for (const TKindName& k : KindNames)
        if (k.Kind == kind)
            return QLatin1String(k.Name);
    return QString();
}

// Only the last path part is searched for a dot: "/a.b/mix" becomes "/a.b/mix.csv" for Csv, while
// "mix.old" stays as it is. An empty name stays empty.
QString ExportFileName(const QString& chosen, TExportKind kind) {
    if (chosen.isEmpty() || QFileInfo(chosen).fileName().contains(QLatin1Char('.')))
        return chosen;
    return chosen + QLatin1Char('.') + ExportExtension(kind);
}

// Quotes are doubled before the outer pair is added, so the outer pair stays single: a;"b" becomes
// "a;""b""".
QString CsvField(const QString& value) {
    static const QString special = QStringLiteral(";\"\r\n");
    bool quote = false;
    for (QChar c : value)
        if (special.contains(c)) {
            quote = true;
            break;
        }
    if (!quote)
        return value;
    QString q = value;
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

// Nothing is quoted in this form, so a character that would split the line is replaced; a CR LF
// pair becomes two blanks.
QString TsvField(const QString& value) {
    QString v = value;
    for (QChar c : {QLatin1Char('\t'), QLatin1Char('\r'), QLatin1Char('\n')})
        v.replace(c, QLatin1Char(' '));
    return v;
}

QString GuardedCell(const QString& value) {
    static const QString formulaStart = QStringLiteral("=+-@\t\r");
    if (!value.isEmpty() && formulaStart.contains(value.front()))
        return QLatin1Char('\'') + value;
    return value;
}

// A number FileColumn does not know is left out, as ExportTableBytes and ExportRows leave out its
// cell; dropping the check in one place would shift captions against cells.
QStringList ExportHeaders(const QList<int>& columns) {
    QStringList headers;
    for (int c : columns)
        if (const TFileColumnInfo* info = FileColumn(c))
            headers << StripAccelerators(LangText(info->HeaderText));
    return headers;
}

// Builds the whole text as a QString and converts it to UTF-8 once at the end. A kind other than
// Csv gets tabs and TsvField, so playlists and workbooks must not be asked for here.
QByteArray ExportTableBytes(const TFileRows& rows, const QList<int>& columns, TExportKind kind,
                            TCellForm form) {
    const bool csv = kind == TExportKind::Csv;
    const QChar separator = csv ? QLatin1Char(';') : QLatin1Char('\t');
    auto field = csv ? CsvField : TsvField;
    QString text;
    auto line = [&](const QStringList& cells) {
        QStringList out;
        for (const QString& c : cells)
            out << field(c);
        text += out.join(separator) + QLatin1String("\r\n");
    };
    line(ExportHeaders(columns));
    for (std::size_t i = 0; i < rows.Count(); ++i) {
        const TShellObjectData r = rows.Row(i);
        QStringList cells;
        for (int c : columns)
            if (FileColumn(c)) {
                const QString value = FileCellText(r, c);
                // The guard comes before the quoting done in line(): =1;2 becomes '=1;2 and then
                // "'=1;2" in CSV, so the apostrophe is part of the field's content.
                cells << (form == TCellForm::Guarded && !programCell(c) ? GuardedCell(value)
                                                                        : value);
            }
        line(cells);
    }
    text += QLatin1String("\r\n");
    // The byte-order mark tells spreadsheet programs the text is UTF-8.
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

// An entry is the full path, "Artist - Title" and the duration; the dash stays even when artist or
// title is empty. Any kind but Pls yields M3U.
QByteArray ExportPlaylistBytes(const TFileRows& rows, TExportKind kind) {
    QList<TPlaylistWriteEntry> entries;
    entries.reserve(qsizetype(rows.Count()));
    for (std::size_t i = 0; i < rows.Count(); ++i) {
        const TShellObjectData r = rows.Row(i);
        entries.append({r.FilePath, r.Artist + QLatin1String(" - ") + r.Title, r.Duration});
    }
    const QString name =
        QLatin1String(ProductName) + QLatin1Char(' ') + QLatin1String(ProductVersion);
    return PlaylistFileBytes(kind == TExportKind::Pls ? TPlaylistFormat::PLS : TPlaylistFormat::M3U,
                             entries, name);
}

QByteArray ExportBytes(const TFileRows& rows, const QList<int>& columns, TExportKind kind,
                       TCellForm form) {
    if (kind == TExportKind::M3U || kind == TExportKind::Pls)
        return ExportPlaylistBytes(rows, kind);
    return ExportTableBytes(rows, columns, kind, form);
}

TResult WriteXlsx(const QString& path, const TXlsxTable& table) {
    // The workbook is written by name: beside the target to be renamed over it once complete,
    // or for a pipe or terminal into a private file that is then copied there.
    TSafeFile out(path);
    if (TResult r = out.Begin(); !r)
        return r;
    // Opened only when the target is written directly; opening is what gives it the file name used
    // below. It lives to the end of the function, since its content is read back after the
    // workbook is closed.
    QTemporaryFile privateCopy;
    if (out.Direct() && !privateCopy.open())
        return TResult::Failure(privateCopy.errorString());
    const QByteArray tempName = NativePath(out.Direct() ? privateCopy.fileName() : out.TempPath());

    lxw_workbook* book = workbook_new(tempName.constData());
    if (!book)
        return TResult::Failure(
            QStringLiteral("%1 cannot be written: the workbook could not be created").arg(path));
    // Excel allows at most 31 characters in a sheet name and none of these seven, so "a/b" becomes
    // "a_b". An empty name is passed as a null pointer, which makes the library choose its default
    // name.
    QString sheetName = table.SheetName.left(31);
    for (QChar c : QStringLiteral("[]:*?/\\"))
        sheetName.replace(c, QLatin1Char('_'));
    lxw_worksheet* sheet = workbook_add_worksheet(
        book, sheetName.isEmpty() ? nullptr : sheetName.toUtf8().constData());
    QString error;
    // Cells are text or numbers, never formulas, whatever their first character.
    auto text = [&](int row, int col, const QString& value) {
        const lxw_error e =
            worksheet_write_string(sheet, lxw_row_t(row), lxw_col_t(col),
                                   value.left(MaxCellText).toUtf8().constData(), nullptr);
        if (e != LXW_NO_ERROR && error.isEmpty())
            error = QString::fromUtf8(lxw_strerror(e));
    };
    for (int c = 0; c < table.Header.size(); ++c)
        text(0, c, table.Header[c]);
    // Row 0 is the header, so data row r goes to sheet row r + 1. An error stops the loop but not
    // the function: the book still has to be closed.
    for (int r = 0; r < table.RowCount && error.isEmpty(); ++r) {
        const QVariantList cells = table.Row(r);
        for (int c = 0; c < cells.size(); ++c) {
            const QVariant& v = cells[c];
            const int type = v.typeId();
            if (type == QMetaType::Int || type == QMetaType::LongLong ||
                type == QMetaType::Double || type == QMetaType::UInt ||
                type == QMetaType::ULongLong)
                worksheet_write_number(sheet, lxw_row_t(r + 1), lxw_col_t(c), v.toDouble(),
                                       nullptr);
            else
                text(r + 1, c, v.toString());
        }
    }
    // workbook_close writes the file and frees the book, so it runs after a cell error too, and
    // problems with the disk show up here. An earlier error keeps precedence.
    const lxw_error closed = workbook_close(book);
    if (error.isEmpty() && closed != LXW_NO_ERROR)
        error = QString::fromUtf8(lxw_strerror(closed));
    if (!error.isEmpty()) {
        // A full disk, an exhausted quota and the file size limit get the text of WriteErrorText
        // in place of the library's general message.
        const int why = errno;
        if (why == ENOSPC || why == EDQUOT || why == EFBIG)
            error = WriteErrorText(why);
        return TResult::Failure(QStringLiteral("%1 cannot be written: %2").arg(path, error));
    }
    if (out.Direct()) {
        QFile written(privateCopy.fileName());
        if (!written.open(QIODevice::ReadOnly))
            return TResult::Failure(written.errorString());
        if (TResult r = out.Write(written.readAll()); !r)
            return r;
        return out.Commit();
    }
    if (TResult r = out.AdoptTemporary(); !r)
        return r;
    return out.Commit();
}

TResult ExportRows(const TFileRows& rows, const QList<int>& columns, TExportKind kind,
                   const QString& path, TImporter* importer, TCellForm form) {
    if (kind == TExportKind::Excel) {
        TXlsxTable table;
        table.SheetName = QStringLiteral("Files");
        table.Header = ExportHeaders(columns);
        table.RowCount = int(rows.Count());
        // The captured references hold because WriteXlsx calls Row only before ExportRows returns.
        // Columns known to numberCell become numeric cells; the rest carry the grid's text.
        table.Row = [&rows, &columns](int i) {
            const TShellObjectData r = rows.Row(std::size_t(i));
            QVariantList cells;
            for (int c : columns) {
                if (!FileColumn(c))
                    continue;
                if (const std::optional<qint64> n = numberCell(r, c))
                    cells << QVariant::fromValue(*n);
                else
                    cells << FileCellText(r, c);
            }
            return cells;
        };
        return WriteXlsx(path, table);
    }
    if (TResult r = WriteFileSafely(path, ExportBytes(rows, columns, kind, form)); !r)
        return r;
    // The written file is left in place if cataloguing fails: the failure returned then concerns
    // the catalogue, not the write.
    if (importer && (kind == TExportKind::M3U || kind == TExportKind::Pls)) {
        const TImportResult r = importer->ImportFile(path, true, 0);
        if (!r.Ok())
            return TResult::Failure(r.Error.isEmpty()
                                        ? QStringLiteral("the playlist was written but could not "
                                                         "be catalogued")
                                        : r.Error)
                .WithContext(path);
    }
    return TResult::Success();
}
