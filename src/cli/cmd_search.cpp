/*
 * Runs the two listing commands, one finding catalogued files by criteria and one finding
 * duplicates, and prints the rows as a table, JSON or bare paths. Each command takes its own
 * options out of a copy of the argument list, then hands runListing a lambda that does the actual
 * search. runListing opens the catalogue, refuses what is left in the list and sends the rows
 * through one TRowPrinter, which prints them either batch by batch during the search or all at the
 * end. The exit code is 2 for a bad command line, 1 for a failure and 130 for a cancelled search.
 */
#include "cli/cli.h"
#include "cli/file_record.h"

#include "browse/search.h"
#include "cataloguing/progress_terminal.h"
#include "cataloguing/session.h"
#include "config/language.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <functional>
#include <unistd.h>

namespace {

// Paths and NullPaths print the same paths and differ only in the character that ends each one, a
// newline or a NUL.
enum class TOutput { Table, Json, Paths, NullPaths };

// The options every listing command shares: output form, formats and btnAbsent.
struct TListingOptions {
    TOutput Output = TOutput::Table;
    TSearchOptions Search;
};

// Returns false once it has printed the reason, and the callers then exit with 2. Flags are taken
// out of args as they are read, so that whatever is still there at the end can be refused as
// unknown.
bool takeListingOptions(const char* command, QStringList& args, TListingOptions& o) {
    const bool json = TakeFlag(args, QStringLiteral("--json"));
    const bool paths = TakeFlag(args, QStringLiteral("--paths"));
    // As find -print0: any name survives, newlines included.
    const bool nullLong = TakeFlag(args, QStringLiteral("--null"));
    // TakeFlag stands left of the || so that -0 is taken out even when --null was given too; the
    // other way round it would stay in args and be refused later.
    const bool null = TakeFlag(args, QStringLiteral("-0")) || nullLong;
    if (json && (paths || null)) {
        cliErr() << "corvalis-cli " << command << ": --json and --" << (paths ? "paths" : "null")
                 << " exclude each other" << Qt::endl;
        return false;
    }
    // When --paths and a null flag are both given the null form wins, as the output is paths
    // either way and only the ending is in question.
    o.Output = json    ? TOutput::Json
               : null  ? TOutput::NullPaths
               : paths ? TOutput::Paths
                       : TOutput::Table;
    return TakeSearchFilter(command, args, o.Search);
}

// Has to run after everything that takes options out of args; only the first leftover is named.
bool noArgumentsLeft(const char* command, const QStringList& args) {
    if (args.isEmpty())
        return true;
    cliErr() << "corvalis-cli " << command << ": unknown argument " << args.first() << Qt::endl;
    return false;
}

// There is no default case, so a compiler that checks enum switches can point out a state added
// later. The empty string at the end is for a value outside the three.
QString stateName(TFileState s) {
    switch (s) {
    case TFileState::Present:
        return QStringLiteral("present");
    case TFileState::Changed:
        return QStringLiteral("changed");
    case TFileState::Absent:
        return QStringLiteral("absent");
    }
    return QString();
}

// The file record, and whether the file is there now.
QJsonObject rowJson(const TShellObjectData& r, bool mounted) {
    QJsonObject o = FileRecordJson(r);
    o.insert(QStringLiteral("state"), stateName(FileStateOf(r, mounted)));
    return o;
}

// Grid columns shown in the table, each under its grid header.
constexpr TFileColumn TableColumns[] = {fcFileName, fcTitle, fcArtist, fcAlbum,    fcYear,
                                        fcBitrate,  fcFreq,  fcLength, fcFileSize, fcPath};

QString headerText(TFileColumn column) {
    return StripAccelerators(LangText(FileColumn(column)->HeaderText));
}

// Limits what a cell can ask for. A header longer than this still gets its full width, since the
// widths start from the headers.
constexpr int MaxCellWidth = 40;

// Text is longer than its column only when it passed MaxCellWidth: a title of 55 characters in a
// column of 40 keeps its first 37 and gets three dots, 40 in all.
QString fitted(const QString& text, int width) {
    if (text.size() <= width)
        return text;
    return text.left(width - 3) + QStringLiteral("...");
}

// Goes over the rows twice, first to measure and then to print, because the header line already
// needs the final widths.
void printTable(const TFileRows& rows) {
    QTextStream& out = cliOut();
    const std::size_t n = rows.Count();
    const int count = int(std::size(TableColumns));
    QList<int> widths;
    for (TFileColumn c : TableColumns)
        widths << int(headerText(c).size());
    for (std::size_t i = 0; i < n; ++i) {
        const TShellObjectData r = rows.Row(i);
        // The last column is left out: nothing follows it, so the path needs no padding and is
        // printed whole. With a header of 5 characters and cells of 12 and 55, a width goes from 5
        // to 12 to 40.
        for (int k = 0; k + 1 < count; ++k)
            widths[k] = std::max(
                widths[k], int(std::min<qsizetype>(Shown(FileCellText(r, TableColumns[k])).size(),
                                                   MaxCellWidth)));
    }
    // Header and rows share this lambda, so their columns line up; two blanks are added to each
    // width to keep neighbours apart.
    auto line = [&](const std::function<QString(TFileColumn)>& cell) {
        QString text;
        for (int k = 0; k < count; ++k) {
            const QString c = cell(TableColumns[k]);
            text += k + 1 < count ? fitted(c, widths[k]).leftJustified(widths[k] + 2) : c;
        }
        out << text << '\n';
    };
    line(headerText);
    for (std::size_t i = 0; i < n; ++i) {
        const TShellObjectData r = rows.Row(i);
        line([&r](TFileColumn c) { return Shown(FileCellText(r, c)); });
    }
    out << n << (n == 1 ? " file" : " files") << '\n';
    out.flush();
}

// Paths and JSON are printed as the rows come, so a listing of every file is never held; the
// table waits for all rows, as its column widths depend on every one of them.
class TRowPrinter {
public:
    explicit TRowPrinter(TOutput output) : output_(output) {}

    // True for the forms that need no column widths. runListing sets the TakeRows callback only
    // then, so for a table the rows stay in the TFileRows until Finish.
    bool Streams() const { return output_ != TOutput::Table; }

    // Prints the rows and empties them.
    void Take(TFileRows& rows) {
        QTextStream& out = cliOut();
        const std::size_t n = rows.Count();
        if (output_ == TOutput::Paths || output_ == TOutput::NullPaths) {
            const char end = output_ == TOutput::Paths ? '\n' : '\0';
            for (std::size_t i = 0; i < n; ++i)
                PrintPath(rows.FilePath(i), end);
        } else {
            // The opening bracket waits for the first row, so that Finish can still print an empty
            // result as [] in one go.
            if (printed_ == 0 && n > 0)
                out << '[';
            // For JSON, printed_ + i is the row's number over all batches, so only the very first
            // row goes without a comma: batches of 2 and 1 rows give the numbers 0, 1 and 2, and
            // the third row gets its comma although it opens a batch.
            for (std::size_t i = 0; i < n; ++i)
                out << (printed_ + i ? ",\n " : "\n ")
                    << QString::fromUtf8(QJsonDocument(rowJson(rows.Row(i), rows.VolumeMounted(i)))
                                             .toJson(QJsonDocument::Compact));
        }
        printed_ += n;
        // Flushed with each batch, so that a program reading the pipe gets rows while the search
        // is still running.
        out.flush();
        rows.Clear();
    }

    // Prints what the search did not hand over (all of a duplicate search's rows).
    void Finish(TFileRows& rows) {
        if (!Streams()) {
            printTable(rows);
            return;
        }
        Take(rows);
        // Take may have printed the first rows just now, so the ending is chosen only after it.
        if (output_ == TOutput::Json)
            cliOut() << (printed_ ? "\n]\n" : "[]\n");
        cliOut().flush();
    }

private:
    TOutput output_;
    // Rows printed by earlier calls of Take; in JSON form it decides the commas and both brackets.
    std::size_t printed_ = 0;
};

using TRunner = std::function<TSearchResult(TMySQLite&, const TRootMap&, const TSearchOptions&,
                                            TProgress*, TFileRows&)>;

// Opens the catalogue, finds where its disks are now, runs the search and prints its rows.
int runListing(const char* command, QStringList& args, const TListingOptions& options,
               const TRunner& run) {
    TCatalogue cat;
    if (!OpenCliCatalogue(args, cat))
        return 1;
    // Comes after OpenCliCatalogue, which is given the argument list as well, and before any
    // search work starts.
    if (!noArgumentsLeft(command, args))
        return 2;
    TCatalogueSession session(cat);
    // The map is built before the roots are loaded, as Load is handed these disks to work from.
    session.Disks.BuildDriveLetterMap(true);
    TRootMap roots;
    roots.Load(cat, session.Disks);
    // The progress line is for a terminal; Ctrl-C stops the listing either way.
    TTerminalProgress progress(isatty(fileno(stderr)) ? stderr : nullptr);
    progress.CatchInterrupt();
    TFileRows rows;
    TRowPrinter printer(options.Output);
    // A copy, because options is const and the callback belongs to this call alone. The callback
    // refers to the local printer, which outlives the run.
    TSearchOptions search = options.Search;
    if (printer.Streams())
        search.TakeRows = [&printer](TFileRows& batch) { printer.Take(batch); };
    const TSearchResult result = run(cat.Query, roots, search, &progress, rows);
    if (result.Failed) {
        cliErr() << "corvalis-cli " << command << ": " << result.Error << Qt::endl;
        return 1;
    }
    printer.Finish(rows);
    // 130 is the shell's usual code for a program ended by Ctrl-C, 128 plus signal number 2.
    // Finish has run by then, so the rows handed over before the stop are printed and a JSON array
    // is closed.
    return result.Cancelled ? 130 : 0;
}

} // namespace

// Sets only Filter and Read.CheckState; the other fields of o keep what the caller put there.
bool TakeSearchFilter(const char* command, QStringList& args, TSearchOptions& o) {
    const QString types = TakeOption(args, QStringLiteral("--types"));
    if (types.isEmpty()) {
        // Both branches replace the whole filter, so AbsentDown has to be set after them.
        o.Filter = TFormatFilter::AllDown();
    } else {
        QStringList unknown;
        o.Filter = FormatFilterFromTypes(types, &unknown);
        if (!unknown.isEmpty()) {
            cliErr() << "corvalis-cli " << command
                     << ": unknown types: " << unknown.join(QLatin1Char(',')) << Qt::endl;
            return false;
        }
    }
    // btnAbsent up: only files that are there now.
    o.Filter.AbsentDown = !TakeFlag(args, QStringLiteral("--present-only"));
    // The state is judged only where it is printed.
    o.Read.CheckState = false;
    return true;
}

bool TakeSearchCriteria(const char* command, QStringList& args, TSearchCriteria& c) {
    // Each option is tied to the field it fills by a pointer to member, so a new text criterion
    // needs only a new entry here.
    const std::pair<const char*, QString TSearchCriteria::*> texts[] = {
        {"--title", &TSearchCriteria::Title},     {"--artist", &TSearchCriteria::Artist},
        {"--album", &TSearchCriteria::Album},     {"--genre", &TSearchCriteria::Genre},
        {"--comment", &TSearchCriteria::Comment}, {"--composer", &TSearchCriteria::Composer},
        {"--lyrics", &TSearchCriteria::Lyrics},   {"--name", &TSearchCriteria::FileName},
    };
    for (const auto& [name, member] : texts)
        c.*member = TakeOption(args, QLatin1String(name));
    const std::pair<const char*, QString TSearchCriteria::*> ranges[] = {
        {"--year-from", &TSearchCriteria::YearFrom},
        {"--year-to", &TSearchCriteria::YearTo},
        {"--bitrate-from", &TSearchCriteria::BitrateFrom},
        {"--bitrate-to", &TSearchCriteria::BitrateTo},
        {"--freq-from", &TSearchCriteria::FreqFrom},
        {"--freq-to", &TSearchCriteria::FreqTo},
        {"--size-from", &TSearchCriteria::FileSizeFrom},
        {"--size-to", &TSearchCriteria::FileSizeTo},
    };
    for (const auto& [name, member] : ranges) {
        const QString value = TakeOption(args, QLatin1String(name));
        // An empty value is accepted and leaves the field empty. Otherwise the conversion is run
        // only for ok: 320 passes and 320k is refused. The field gets the text as typed, not the
        // number.
        bool ok = value.isEmpty();
        if (!ok)
            value.trimmed().toLongLong(&ok);
        // The page ignores such a field; a script is told.
        if (!ok) {
            cliErr() << "corvalis-cli " << command << ": " << name << " takes a whole number, not "
                     << value << Qt::endl;
            return false;
        }
        c.*member = value;
    }
    return true;
}

// Finds catalogued files by tag texts, ranges and file name, as the Search page does.
int CmdSearch(const QStringList& arguments) {
    // Options are removed as they are read, so the work is done on a copy of the const list.
    QStringList args = arguments;
    TListingOptions options;
    if (!takeListingOptions("search", args, options))
        return 2;
    TSearchCriteria c;
    if (!TakeSearchCriteria("search", args, c))
        return 2;
    options.Search.ProgressText = LangText(ltSearching);
    // The lambda holds c by reference, which works because runListing returns before c goes out of
    // scope.
    return runListing("search", args, options,
                      [&c](TMySQLite& q, const TRootMap& roots, const TSearchOptions& o,
                           TProgress* progress,
                           TFileRows& rows) { return RunSearch(q, roots, c, o, progress, rows); });
}

// Finds groups of files that agree on every criterion named by --by.
int CmdDupes(const QStringList& arguments) {
    QStringList args = arguments;
    TListingOptions options;
    if (!takeListingOptions("dupes", args, options))
        return 2;
    const QString by = TakeOption(args, QStringLiteral("--by"));
    QStringList unknown;
    const TDuplicateCriteria c = TDuplicateCriteria::FromList(by, &unknown);
    // An unknown word is refused even beside good ones: title,foo ends here with foo named. A --by
    // that yields no criterion at all is refused too, then without the part in brackets.
    if (!unknown.isEmpty() || c.Count() == 0) {
        cliErr() << "corvalis-cli dupes: --by takes one or more of "
                    "title,artist,album,name,comment,bitrate,freq,size";
        if (!unknown.isEmpty())
            cliErr() << " (unknown: " << unknown.join(QLatin1Char(',')) << ')';
        cliErr() << Qt::endl;
        return 2;
    }
    options.Search.ProgressText = LangText(ltLookingForDuplicates);
    return runListing(
        "dupes", args, options,
        [&c](TMySQLite& q, const TRootMap& roots, const TSearchOptions& o, TProgress* progress,
             TFileRows& rows) { return RunDuplicateSearch(q, roots, c, o, progress, rows); });
}
