/*
 * Lists the disks of this computer or of the catalogue, changes or removes one catalogued disk,
 * and lists the user's locations with each disk's history. CmdDisks first looks for a verb and, if
 * there is one, hands the remaining arguments to diskCommand; otherwise it builds TDiskRow rows
 * and prints them through rowJson or printTable. Options must be taken out before the leftovers
 * are judged, because a leftover is either the disk code or an error. Status 2 means wrong
 * arguments, 1 that the catalogue or the disk did not allow the work.
 */
#include "cli/cli.h"

#include "cataloguing/disks.h"
#include "cataloguing/history.h"
#include "cataloguing/maintenance.h"
#include "platform/filenames.h"
#include "store/values.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Fixed words for scripts and the table, not translated. A code outside the list becomes
// "unknown"; the JSON output carries the number as well, so nothing is lost.
QString typeName(int type) {
    switch (type) {
    case dkNoRoot:
        return QStringLiteral("no-root");
    case dkRemovable:
        return QStringLiteral("removable");
    case dkFixed:
        return QStringLiteral("fixed");
    case dkNetwork:
        return QStringLiteral("network");
    case dkCDROM:
        return QStringLiteral("cd-rom");
    case dkRAMDisk:
        return QStringLiteral("ram-disk");
    case dkAudioCD:
        return QStringLiteral("audio-cd");
    default:
        return QStringLiteral("unknown");
    }
}

// The way the other platform shows volume serials: "1C2B-3A4D".
QString serialText(quint32 serial) {
    // Zero stands for no serial and gives an empty text.
    if (serial == 0)
        return QString();
    // Padding to eight digits keeps the split after the fourth one right: 0x12AB becomes
    // "0000-12AB".
    const QString hex = QStringLiteral("%1").arg(serial, 8, 16, QLatin1Char('0')).toUpper();
    return hex.left(4) + QLatin1Char('-') + hex.mid(4);
}

// Hours are not carried into days, and two digits are only the minimum: 3725 seconds give
// "01:02:05" and 360000 give "100:00:00".
QString durationText(qint64 seconds) {
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds % 3600 / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// Day 0 marks a disk that has no update recorded; converting it would print a meaningless date.
QString lastUpdateText(double day) {
    return day == 0 ? QString() : DayNumberToDateTime(day).toString(Qt::ISODate);
}

QJsonObject rowJson(const TDiskRow& r) {
    QJsonObject o;
    o.insert(QStringLiteral("root"), r.Root);
    o.insert(QStringLiteral("label"), r.Label);
    o.insert(QStringLiteral("type"), r.Type);
    o.insert(QStringLiteral("kind"), typeName(r.Type));
    // Widened to 64 bits so that a serial with its top bit set stays positive in the JSON.
    o.insert(QStringLiteral("serial"), qint64(r.Serial));
    o.insert(QStringLiteral("serialText"), serialText(r.Serial));
    o.insert(QStringLiteral("readable"), r.Readable);
    o.insert(QStringLiteral("code"), r.Code);
    o.insert(QStringLiteral("description"), r.Description);
    o.insert(QStringLiteral("visible"), r.Visible);
    o.insert(QStringLiteral("files"), r.Files);
    o.insert(QStringLiteral("size"), r.Size);
    o.insert(QStringLiteral("duration"), r.Duration);
    // Null rather than an empty string, so that a reader need not try to parse a date that does
    // not exist.
    o.insert(QStringLiteral("lastUpdate"),
             r.LastUpdate == 0 ? QJsonValue() : QJsonValue(lastUpdateText(r.LastUpdate)));
    o.insert(QStringLiteral("checked"), r.Checked);
    return o;
}

// Works in two passes: all cells are made into text first, then the widths are measured. Measuring
// after Shown counts the escaped characters, so a name with control characters still lines up on a
// terminal.
void printTable(const QList<TDiskRow>& rows) {
    const QStringList header = {
        QStringLiteral("Root"),     QStringLiteral("Label"),      QStringLiteral("Type"),
        QStringLiteral("Serial"),   QStringLiteral("Read"),       QStringLiteral("Code"),
        QStringLiteral("Visible"),  QStringLiteral("Files"),      QStringLiteral("Size"),
        QStringLiteral("Duration"), QStringLiteral("Last update")};
    QList<QStringList> lines = {header};
    for (const TDiskRow& r : rows) {
        // Without an update the counts are left blank, since zeros would read as a disk scanned
        // and found empty.
        const bool catalogued = r.LastUpdate != 0;
        lines.append({Shown(r.Root), Shown(r.Label), typeName(r.Type), serialText(r.Serial),
                      r.Readable ? QStringLiteral("yes") : QStringLiteral("no"),
                      r.Code > 0 ? QString::number(r.Code) : QString(),
                      r.Visible ? QStringLiteral("yes") : QStringLiteral("no"),
                      catalogued ? QString::number(r.Files) : QString(),
                      catalogued ? QString::number(r.Size) : QString(),
                      catalogued ? durationText(r.Duration) : QString(),
                      lastUpdateText(r.LastUpdate)});
    }
    // The header is one of the measured lines, so a column is at least as wide as its title.
    QList<qsizetype> widths(header.size(), 0);
    for (const QStringList& l : lines)
        for (qsizetype c = 0; c < l.size(); ++c)
            widths[c] = std::max(widths[c], l.at(c).size());
    for (const QStringList& l : lines) {
        QString text;
        // Two spaces separate the columns, and the last one is not padded. An empty last cell
        // would still leave the padding of the one before it, which trimmed() drops.
        for (qsizetype c = 0; c < l.size(); ++c)
            text += (c + 1 < l.size() ? l.at(c).leftJustified(widths[c] + 2) : l.at(c));
        cliOut() << text.trimmed() << '\n';
    }
    cliOut().flush();
}

// One of the disk commands on the disk with code: delete, purge-missing, hide, show.
int diskCommand(const QString& verb, QStringList args) {
    const QString name = QStringLiteral("corvalis-cli disks ") + verb;
    // The verb is tested first, so for other verbs the flag is not taken. "delete 3 --force"
    // therefore keeps two arguments, fails the test for a single code below and removes nothing.
    const bool dryRun =
        verb == QLatin1String("purge-missing") && TakeFlag(args, QStringLiteral("--dry-run"));
    const bool force =
        verb == QLatin1String("purge-missing") && TakeFlag(args, QStringLiteral("--force"));
    const QString systemRoot = TakeOption(args, QStringLiteral("--system-root"));
    TCatalogue cat;
    if (!OpenCliCatalogue(args, cat))
        return 1;
    bool ok = false;
    // Comes after OpenCliCatalogue, which has taken --catalog and its value away; what remains
    // must be exactly one number from 1.
    const int code = args.size() == 1 ? args.first().toInt(&ok) : 0;
    if (!ok || code < 1) {
        cliErr() << name << ": give the code of one catalogued disk (see disks --catalogue)"
                 << Qt::endl;
        return 2;
    }
    // A dry run writes nothing, so it is allowed on a catalogue that refuses changes.
    if (!dryRun) {
        if (const QString refusal = cat.WriteRefusal(); !refusal.isEmpty()) {
            cliErr() << name << ": " << refusal << Qt::endl;
            return 1;
        }
    }
    TDisks disks(cat, systemRoot);
    // Read before anything changes: the report after a delete needs the name and the counts, which
    // can no longer be looked up then.
    const TDiskContents disk = DiskContents(disks, code);
    if (!disk.Found) {
        cliErr() << name << ": no disk with code " << code << " in " << cat.DatabasePath
                 << Qt::endl;
        return 1;
    }
    const QString diskName = ReadableFileName(DiskContentsName(disk));

    if (verb == QLatin1String("delete")) {
        if (const TResult removed = RemoveDisk(disks, code); !removed) {
            cliErr() << name << ": the disk was not removed, nothing changed: " << removed.Message()
                     << Qt::endl;
            return 1;
        }
        cliOut() << "Removed disk " << code << ' ' << Shown(diskName) << ": " << disk.Files
                 << " files, " << disk.PlaylistEntries << " playlist entries, "
                 << disk.HistoryEntries << " history entries" << Qt::endl;
        return 0;
    }
    if (verb == QLatin1String("hide") || verb == QLatin1String("show")) {
        const bool visible = verb == QLatin1String("show");
        // Exactly one disk has to change; another count is reported as a failure.
        if (SetDiskVisible(disks, code, visible) != 1) {
            cliErr() << name << ": " << cat.Query.LastError() << Qt::endl;
            return 1;
        }
        cliOut() << "Disk " << code << ' ' << Shown(diskName)
                 << (visible ? " is shown in the catalogue views"
                             : " is hidden from the catalogue views")
                 << Qt::endl;
        return 0;
    }

    // purge-missing
    const TMissingMedia m = FindMissingMedia(disks, code, nullptr);
    // With the disk absent every file would look missing, so this must end the command before
    // anything is removed.
    if (m.Result == TMissingMedia::NotMounted) {
        cliErr() << name << ": disk " << code << ' ' << Shown(diskName)
                 << " is not mounted now; nothing was judged missing" << Qt::endl;
        return 1;
    }
    if (m.Result != TMissingMedia::Checked) {
        cliErr() << name << ": the disk's files could not be checked: " << cat.Query.LastError()
                 << Qt::endl;
        return 1;
    }
    // Only what was removed is said to be: a refusal or a failed batch keeps the rest.
    const bool refused = !dryRun && m.MostlyMissing() && !force;
    // Stays 0 in a dry run and after a refusal, which makes the list below call every file
    // "missing". A refusal needs more than half of the files gone and no --force; a dry run is not
    // refused, having nothing to lose.
    int removed = 0;
    QString failure;
    if (!dryRun && !refused) {
        // One batch at a time, so that a failure still names what went before it.
        for (qsizetype at = 0; at < m.Missing.size() && failure.isEmpty(); at += 100) {
            // mid() cuts the last batch short: 250 files go as 100, 100 and 50. A negative answer
            // records the error, which ends the loop, and removed keeps the total of the batches
            // before it.
            const int n = DeleteMissingMedia(disks, m.Missing.mid(at, 100), nullptr);
            if (n < 0)
                failure = cat.Query.LastError();
            else
                removed += n;
        }
    }
    // Relies on MissingPaths having the order of Missing and on removal going from the front. If
    // the second batch of 250 files fails, the first 100 lines say "removed:" and the other 150
    // "missing:".
    for (qsizetype i = 0; i < m.MissingPaths.size(); ++i)
        cliOut() << (i < removed ? "removed: " : "missing: ")
                 << Shown(ReadableFileName(m.MissingPaths[i])) << '\n';
    cliOut() << m.Missing.size() << " of " << m.Files << " files missing under " << Shown(m.Root);
    if (m.Unsure > 0)
        cliOut() << "; " << m.Unsure << " could not be checked and stay";
    cliOut() << Qt::endl;
    // Reported after the list, so that the user can see which files are meant before deciding on
    // --force.
    if (refused) {
        cliErr() << name << ": more than half of the disk's files look missing (is " << m.Root
                 << " the right disk?); nothing removed, give --force to remove them" << Qt::endl;
        return 1;
    }
    if (!failure.isEmpty()) {
        cliErr() << name << ": removing failed after " << removed
                 << " files, the others were kept: " << failure << Qt::endl;
        return 1;
    }
    return 0;
}

} // namespace

// The rows of the disks window: the roots of this computer, or the disks of the catalogue.
int CmdDisks(const QStringList& arguments) {
    QStringList args = arguments;
    // The verb may stand anywhere among the arguments: "disks 3 hide" and "disks hide 3" do the
    // same. It is removed here so that diskCommand finds only the code and its options.
    for (const char* verb : {"delete", "purge-missing", "hide", "show"}) {
        const qsizetype at = args.indexOf(QLatin1String(verb));
        if (at >= 0) {
            args.removeAt(at);
            return diskCommand(QLatin1String(verb), args);
        }
    }
    const bool json = TakeFlag(args, QStringLiteral("--json"));
    const bool computer = TakeFlag(args, QStringLiteral("--computer"));
    const bool catalogue = TakeFlag(args, QStringLiteral("--catalogue"));
    const bool removable = TakeFlag(args, QStringLiteral("--removable"));
    // Another machine described in a folder (tests, diagnostics).
    const QString systemRoot = TakeOption(args, QStringLiteral("--system-root"));
    if (computer && catalogue) {
        cliErr() << "corvalis-cli disks: --computer and --catalogue exclude each other" << Qt::endl;
        return 2;
    }
    TCatalogue cat;
    // This computer's disks are listed without a catalogue too: none is then marked catalogued.
    if (!OpenCliCatalogue(args, cat,
                          catalogue ? TCatalogueUse::MustExist : TCatalogueUse::WhenPresent))
        return 1;
    if (!args.isEmpty()) {
        cliErr() << "corvalis-cli disks: unexpected argument " << args.first() << Qt::endl;
        return 2;
    }

    TDiskOptions options = TDiskOptions::FromSettings();
    // The option can only switch reading of removable disks on; without it the saved setting
    // holds.
    options.GetDataFromRemove = options.GetDataFromRemove || removable;
    TDisks disks(cat, systemRoot);
    const TDisksMode mode = catalogue ? TDisksMode::Catalogue : TDisksMode::Computer;
    // The map is built before the listing and with the same choice about removable disks.
    // AutoCheckRows comes last because it works on the finished rows.
    disks.BuildDriveLetterMap(options.GetDataFromRemove);
    QList<TDiskRow> rows = disks.ListDisks(mode, options);
    TDisks::AutoCheckRows(rows, options);

    if (json) {
        QJsonArray list;
        for (const TDiskRow& r : rows)
            list.append(rowJson(r));
        cliOut() << QJsonDocument(list).toJson(QJsonDocument::Indented);
        cliOut().flush();
    } else {
        printTable(rows);
    }
    return 0;
}

// The catalogued disks with their numbers and history, and the user's locations.
int CmdLocations(const QStringList& arguments) {
    QStringList args = arguments;
    const bool json = TakeFlag(args, QStringLiteral("--json"));
    TCatalogue cat;
    if (!OpenCliCatalogue(args, cat))
        return 1;
    if (!args.isEmpty()) {
        cliErr() << "corvalis-cli locations: unexpected argument " << args.first() << Qt::endl;
        return 2;
    }
    const QList<TCodedText> locations = Locations(cat);
    // Gives an empty text for a code that is not in the list, which the text output shows as "(no
    // location)".
    auto locationName = [&](int code) {
        for (const TCodedText& l : locations)
            if (l.Code == code)
                return l.Text;
        return QString();
    };
    // One pass fills both the JSON and the text lines, and only one of them is printed at the end,
    // so a field added to one form is easily added to the other.
    QJsonArray disksJson;
    QStringList lines;
    for (const TCodedText& disk : HistoryDisks(cat)) {
        const int number = DiskNumber(cat, disk.Code);
        QJsonArray entries;
        QStringList entryLines;
        for (const TCodedText& date : HistoryDates(cat, disk.Code)) {
            THistoryEntry e;
            // An entry that cannot be read is left out, while its disk is still listed.
            if (!ReadHistoryEntry(cat, date.Code, e))
                continue;
            QJsonObject o;
            o.insert(QStringLiteral("code"), e.Code);
            // ISO whatever the locale; an entry whose text reads as no date keeps it as stored.
            o.insert(QStringLiteral("date"), e.Date.isValid() ? QJsonValue(IsoDateTimeText(e.Date))
                                                              : QJsonValue(QJsonValue::Null));
            o.insert(QStringLiteral("storedDate"), e.DateText);
            o.insert(QStringLiteral("location"), e.Location);
            o.insert(QStringLiteral("locationName"), locationName(e.Location));
            o.insert(QStringLiteral("description"), e.Description);
            entries.append(o);
            // The text shows the date as HistoryDates words it, unlike the ISO form in the JSON.
            // All three parts are filled in one call, so a "%3" inside a name stays as it is.
            entryLines << QStringLiteral("    %1  %2%3")
                              .arg(date.Text,
                                   locationName(e.Location).isEmpty()
                                       ? QStringLiteral("(no location)")
                                       : Shown(locationName(e.Location)),
                                   e.Description.isEmpty()
                                       ? QString()
                                       : QStringLiteral("  ") + Shown(e.Description));
        }
        QJsonObject d;
        d.insert(QStringLiteral("code"), disk.Code);
        d.insert(QStringLiteral("disk"), ReadableFileName(disk.Text));
        d.insert(QStringLiteral("number"), number);
        d.insert(QStringLiteral("history"), entries);
        disksJson.append(d);
        lines << QStringLiteral("%1  no. %2  (code %3)")
                     .arg(Shown(ReadableFileName(disk.Text)))
                     .arg(number)
                     .arg(disk.Code);
        // Appends the entries one by one below their disk, which keeps them in place when the
        // lines are joined.
        lines << entryLines;
    }
    if (json) {
        QJsonArray locationsJson;
        for (const TCodedText& l : locations)
            locationsJson.append(
                QJsonObject{{QStringLiteral("code"), l.Code}, {QStringLiteral("name"), l.Text}});
        const QJsonObject root{{QStringLiteral("locations"), locationsJson},
                               {QStringLiteral("disks"), disksJson}};
        cliOut() << QJsonDocument(root).toJson(QJsonDocument::Indented);
        cliOut().flush();
        return 0;
    }
    // The line is left open: locations follow on lines of their own, and an empty list completes
    // it as "Locations: none".
    cliOut() << "Locations:";
    for (const TCodedText& l : locations)
        cliOut() << "\n  " << Shown(l.Text);
    if (locations.isEmpty())
        cliOut() << " none";
    cliOut() << "\n";
    if (!lines.isEmpty())
        cliOut() << "Disks:\n" << lines.join(QLatin1Char('\n')) << '\n';
    cliOut().flush();
    return 0;
}
