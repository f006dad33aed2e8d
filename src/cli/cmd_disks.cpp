#include "cli/cli.h"

#include "cataloguing/disks.h"
#include "store/values.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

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
    if (serial == 0)
        return QString();
    const QString hex = QStringLiteral("%1").arg(serial, 8, 16, QLatin1Char('0')).toUpper();
    return hex.left(4) + QLatin1Char('-') + hex.mid(4);
}

QString durationText(qint64 seconds) {
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds % 3600 / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString lastUpdateText(double day) {
    return day == 0 ? QString() : DayNumberToDateTime(day).toString(Qt::ISODate);
}

QJsonObject rowJson(const TDiskRow& r) {
    QJsonObject o;
    o.insert(QStringLiteral("root"), r.Root);
    o.insert(QStringLiteral("label"), r.Label);
    o.insert(QStringLiteral("type"), r.Type);
    o.insert(QStringLiteral("kind"), typeName(r.Type));
    o.insert(QStringLiteral("serial"), qint64(r.Serial));
    o.insert(QStringLiteral("serialText"), serialText(r.Serial));
    o.insert(QStringLiteral("readable"), r.Readable);
    o.insert(QStringLiteral("code"), r.Code);
    o.insert(QStringLiteral("description"), r.Description);
    o.insert(QStringLiteral("visible"), r.Visible);
    o.insert(QStringLiteral("files"), r.Files);
    o.insert(QStringLiteral("size"), r.Size);
    o.insert(QStringLiteral("duration"), r.Duration);
    o.insert(QStringLiteral("lastUpdate"),
             r.LastUpdate == 0 ? QJsonValue() : QJsonValue(lastUpdateText(r.LastUpdate)));
    o.insert(QStringLiteral("checked"), r.Checked);
    return o;
}

void printTable(const QList<TDiskRow>& rows) {
    const QStringList header = {
        QStringLiteral("Root"),     QStringLiteral("Label"),      QStringLiteral("Type"),
        QStringLiteral("Serial"),   QStringLiteral("Read"),       QStringLiteral("Code"),
        QStringLiteral("Visible"),  QStringLiteral("Files"),      QStringLiteral("Size"),
        QStringLiteral("Duration"), QStringLiteral("Last update")};
    QList<QStringList> lines = {header};
    for (const TDiskRow& r : rows) {
        const bool catalogued = r.LastUpdate != 0;
        lines.append({r.Root, r.Label, typeName(r.Type), serialText(r.Serial),
                      r.Readable ? QStringLiteral("yes") : QStringLiteral("no"),
                      r.Code > 0 ? QString::number(r.Code) : QString(),
                      r.Visible ? QStringLiteral("yes") : QStringLiteral("no"),
                      catalogued ? QString::number(r.Files) : QString(),
                      catalogued ? QString::number(r.Size) : QString(),
                      catalogued ? durationText(r.Duration) : QString(),
                      lastUpdateText(r.LastUpdate)});
    }
    QList<qsizetype> widths(header.size(), 0);
    for (const QStringList& l : lines)
        for (qsizetype c = 0; c < l.size(); ++c)
            widths[c] = std::max(widths[c], l.at(c).size());
    for (const QStringList& l : lines) {
        QString text;
        for (qsizetype c = 0; c < l.size(); ++c)
            text += (c + 1 < l.size() ? l.at(c).leftJustified(widths[c] + 2) : l.at(c));
        cliOut() << text.trimmed() << '\n';
    }
    cliOut().flush();
}

} // namespace

// The rows of the disks window: the roots of this computer, or the disks of the catalogue.
int CmdDisks(const QStringList& arguments) {
    QStringList args = arguments;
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
    if (!OpenCliCatalogue(args, cat))
        return 1;
    if (!args.isEmpty()) {
        cliErr() << "corvalis-cli disks: unexpected argument " << args.first() << Qt::endl;
        return 2;
    }

    TDiskOptions options = TDiskOptions::FromSettings();
    options.GetDataFromRemove = options.GetDataFromRemove || removable;
    TDisks disks(cat, systemRoot);
    const TDisksMode mode = catalogue ? TDisksMode::Catalogue : TDisksMode::Computer;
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
