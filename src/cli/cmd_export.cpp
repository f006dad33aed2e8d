/*
 * Turns command-line options into a search over the catalogue and writes the rows found, either as
 * bytes on standard output or into a named file. Options are taken out of a copy of the argument
 * list step by step, so a word still there after the catalogue is open is an unknown argument.
 * Messages, progress and the closing count go to stderr, which keeps piped data free of them. The
 * status is 0 on success, 1 when the work fails, 2 for wrong usage and 130 after an interrupt.
 */
#include "cli/cli.h"

#include "browse/columns.h"
#include "browse/export.h"
#include "browse/search.h"
#include "cataloguing/progress_terminal.h"
#include "cataloguing/session.h"
#include "config/language.h"
#include "platform/settings.h"

#include <QDir>
#include <cstdio>
#include <unistd.h>

namespace {

// The shown columns of the active column layout in their order; every column when the layout
// cannot be read, as the grids show them then.
QList<int> activeLayoutColumns() {
    const QString name =
        TSettingsKey().ReadString(QStringLiteral("ActiveColumn"), QStringLiteral("Default"));
    const TColumnLayout layout = ReadColumnLayout(ColumnLayoutPath(name), FileColumnCount);
    QList<int> columns;
    for (const TColumnLayoutEntry& e : layout.Entries)
        if (e.Shown && !columns.contains(e.Column))
            columns << e.Column;
    // A layout whose entries are all hidden returns an empty list here; only a missing layout or
    // one without entries goes on to every column.
    if (layout.Exists && !layout.Entries.isEmpty())
        return columns;
    for (int c = 0; c < FileColumnCount; ++c)
        columns << c;
    return columns;
}

// Appends the numbers in the order typed, repeats included: "1, 0,1" gives 1, 0, 1. Empty parts
// are dropped, so "," alone ends in the names-no-column message. After false, columns may still
// hold the numbers that stood before the bad one.
bool parseColumns(const QString& text, QList<int>& columns) {
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int c = part.trimmed().toInt(&ok);
        if (!ok || !FileColumn(c)) {
            cliErr() << "corvalis-cli export: --columns takes column numbers from 0 to "
                     << FileColumnCount - 1 << ", not " << part << Qt::endl;
            return false;
        }
        columns << c;
    }
    if (columns.isEmpty()) {
        cliErr() << "corvalis-cli export: --columns names no column" << Qt::endl;
        return false;
    }
    return true;
}

} // namespace

// Exports the rows a search selects through the writers of the temporary list's export.
int CmdExport(const QStringList& arguments) {
    QStringList args = arguments;
    const std::optional<TExportKind> kind =
        ExportKindNamed(TakeOption(args, QStringLiteral("--format")));
    if (!kind) {
        cliErr() << "corvalis-cli export: --format takes csv, tsv, xlsx, m3u or pls" << Qt::endl;
        return 2;
    }
    QString output = TakeOption(args, QStringLiteral("--output"));
    if (output.isEmpty() && *kind == TExportKind::Excel) {
        cliErr() << "corvalis-cli export: xlsx needs --output FILE" << Qt::endl;
        return 2;
    }
    const TCellForm form =
        TakeFlag(args, QStringLiteral("--raw")) ? TCellForm::Raw : TCellForm::Guarded;
    QList<int> columns;
    const QString columnList = TakeOption(args, QStringLiteral("--columns"));
    if (columnList.isEmpty())
        columns = activeLayoutColumns();
    else if (!parseColumns(columnList, columns))
        return 2;
    TSearchOptions options;
    TSearchCriteria criteria;
    if (!TakeSearchFilter("export", args, options) || !TakeSearchCriteria("export", args, criteria))
        return 2;
    options.ProgressText = LangText(ltSearching);

    TCatalogue cat;
    if (!OpenCliCatalogue(args, cat))
        return 1;
    // Has to stay behind the last call that is handed args, or words which that call may still
    // take would be refused here.
    if (!args.isEmpty()) {
        cliErr() << "corvalis-cli export: unknown argument " << args.first() << Qt::endl;
        return 2;
    }
    TCatalogueSession session(cat);
    // roots.Load works from session.Disks, so the drive letter map is built first.
    session.Disks.BuildDriveLetterMap(true);
    TRootMap roots;
    roots.Load(cat, session.Disks);
    TTerminalProgress progress(isatty(fileno(stderr)) ? stderr : nullptr);
    progress.CatchInterrupt();
    TFileRows rows;
    const TSearchResult result = RunSearch(cat.Query, roots, criteria, options, &progress, rows);
    if (result.Failed) {
        cliErr() << "corvalis-cli export: " << result.Error << Qt::endl;
        return 1;
    }
    // 130 is 128 plus 2, the number of SIGINT, as shells report a command ended by Ctrl+C.
    if (result.Cancelled)
        return 130;
    if (output.isEmpty()) {
        const QByteArray bytes = ExportBytes(rows, columns, *kind, form);
        // A short write counts as failure. The flush is checked too, because fwrite may only have
        // filled the stdio buffer, and a full disk behind a redirection can then show up first in
        // fflush.
        if (std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout) !=
                std::size_t(bytes.size()) ||
            std::fflush(stdout) != 0) {
            cliErr() << "corvalis-cli export: standard output could not be written" << Qt::endl;
            return 1;
        }
        return 0;
    }
    output = QDir::current().absoluteFilePath(output);
    if (const TResult written = ExportRows(rows, columns, *kind, output, nullptr, form); !written) {
        cliErr() << "corvalis-cli export: " << written.Message() << Qt::endl;
        return 1;
    }
    cliErr() << rows.Count() << (rows.Count() == 1 ? " file" : " files") << " written to " << output
             << Qt::endl;
    return 0;
}
