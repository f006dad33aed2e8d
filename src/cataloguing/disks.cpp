/*
 * Identifies disks by the serial of their volume and ties what is mounted now to the rows of the
 * drives table. A path is probed into a TDriveInfo, whose serial finds the catalogued row or, for
 * a new disk, goes into the row that is inserted. BuildDriveLetterMap must have run before a
 * serial is turned back into a root, because FindDriveRoot and DiskRootByCode search
 * DriveLetterMap and probe nothing themselves. Most methods share the catalogue's one Query
 * object, so each new statement replaces the result before it and fields must be read first. The
 * free functions at the end compare and format the rows for the list.
 */
#include "cataloguing/disks.h"

#include "platform/filenames.h"

#include "config/language.h"
#include "platform/logging.h"
#include "platform/settings.h"
#include "store/catalogue.h"
#include "store/values.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <cmath>
#include <sys/statvfs.h>

// probe() assigns a volume kind straight to TDriveInfo::Type, and AddDisk stores that number in
// drives.type. If the two sets of numbers drifted apart, rows already stored would change their
// meaning, so the build stops instead.
static_assert(int(vkRemovable) == dkRemovable && int(vkFixed) == dkFixed &&
                  int(vkNetwork) == dkNetwork && int(vkOptical) == dkCDROM &&
                  int(vkRamDisk) == dkRAMDisk && int(vkNoRoot) == dkNoRoot &&
                  int(vkUnknown) == dkUnknown && int(vkAudioCD) == dkAudioCD,
              "volume kinds are the catalogue's drive type codes");

namespace {

// An optical volume that carries exactly this label is treated as an audio CD by probe().
const QString AudioCDLabel = QStringLiteral("Audio CD");

// Dates go into the drives table as the text of a day number; initRow reads DateChange back as a
// floating-point number.
QString nowDayNumber() {
    return FormatDayNumber(DateTimeToDayNumber(QDateTime::currentDateTime()));
}

// The drives row whose column (code or id, both whole numbers) holds value.
TSqlStatement driveBy(const char* column, qint64 value) {
    // A placeholder can stand for a value but not for a column name, so the column is joined into
    // the text and must be a literal from this code. The value is bound.
    return {{QStringLiteral("select * from drives"),
             QStringLiteral("where ") + QLatin1String(column) + QStringLiteral("=?")},
            {value}};
}

// Roots are compared as plain strings, so "/media/disk" has to become "/media/disk/" before it can
// equal an entry that ends in a slash. A root that already ends in one is returned unchanged.
QString withTrailingSlash(const QString& root) {
    return root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
}

} // namespace

// The empty result doubles as a refusal: AddDisk does not insert a disk whose type has no sentence
// here, so a new type needs a case before it can be catalogued.
QString DriveTypeSentence(int type) {
    switch (type) {
    case dkRemovable:
        return QStringLiteral("The disk can be removed");
    case dkFixed:
        return QStringLiteral("The disk cannot be removed");
    case dkNetwork:
        return QStringLiteral("The drive is remote (network) drive");
    case dkCDROM:
        return QStringLiteral("The drive is an CD-ROM drive");
    case dkRAMDisk:
        return QStringLiteral("The drive is a RAM disk");
    case dkAudioCD:
        return QStringLiteral("The drive is an Audio CD-ROM drive");
    default:
        return QString();
    }
}

TDiskOptions TDiskOptions::FromSettings() {
    TSettingsKey key;
    TDiskOptions o;
    o.GetDataFromRemove = key.ReadBool(QStringLiteral("RemoveData"), false);
    o.AutoCheck = key.ReadBool(QStringLiteral("AutoCheck"), true);
    o.CheckCDDrives = key.ReadBool(QStringLiteral("CheckCD"), false);
    o.ShowLocationDialog = key.ReadBool(QStringLiteral("ShowLocation"), true);
    return o;
}

TDisks::TDisks(TCatalogue& catalogue, const QString& systemRoot)
    : catalogue_(catalogue), volumes_(systemRoot) {}

void TDisks::error(int textNumber, const QString& tail) {
    if (ShowError)
        ShowError(textNumber, tail);
}

// Reloads the volume table first, so a disk mounted since the last call is seen. Loops over the
// volumes call probe() instead, which keeps the table they are iterating over unchanged.
TDriveInfo TDisks::GetDriveInfo(const QString& path) {
    volumes_.Load();
    return probe(path);
}

// Settles the type in steps: no such path, no volume for it, then what the volume itself reports.
// The first two return early with InfoRead and Readable false and serial 0, and with the given
// path as root.
TDriveInfo TDisks::probe(const QString& path) const {
    TDriveInfo info;
    // A root that is not there: the path is not absolute or does not exist. A disc root and its
    // track files exist for the volume layer only.
    const TVolume* cd = volumes_.VolumeOf(path);
    const bool onDisc = cd && cd->Kind == vkAudioCD;
    if (!path.startsWith(QLatin1Char('/')) ||
        (!onDisc && !StatPath(volumes_.HostPath(path)).Exists)) {
        info.Root = withTrailingSlash(path);
        info.Type = dkNoRoot;
        return info;
    }
    const TVolume* v = volumes_.VolumeOf(path);
    if (!v) {
        info.Root = withTrailingSlash(path);
        info.Type = dkUnknown;
        return info;
    }
    info.Root = v->Root;
    const TVolumeInfo vi = volumes_.Probe(*v);
    info.Type = vi.Kind;
    // A volume that cannot be read keeps its kind but has an empty label and serial 0, which
    // FindDriveRoot takes as no disk.
    if (vi.Readable) {
        info.InfoRead = true;
        info.Label = vi.Label;
        info.Serial = vi.Serial;
    }
    if (info.Type == dkCDROM && info.Label == AudioCDLabel)
        info.Type = dkAudioCD;
    // Must come after the type is final. InfoRead alone says that label and serial were obtained;
    // Readable also demands a usable type.
    info.Readable = info.InfoRead && info.Type != dkUnknown && info.Type != dkNoRoot;
    return info;
}

QStringList TDisks::CurrentRoots() {
    volumes_.Load();
    QStringList roots;
    for (const TVolume& v : volumes_.Volumes())
        roots << v.Root;
    return roots;
}

// Every volume gets an entry, so a disk mounted twice appears twice with the same serial. Entries
// that were skipped or could not be read stay in the map with serial 0.
void TDisks::BuildDriveLetterMap(bool includeRemovable) {
    volumes_.Load();
    DriveLetterMap.clear();
    for (const TVolume& v : volumes_.Volumes()) {
        TDriveRoot entry{v.Root, 0};
        // A removable drive is not touched unless asked for (a card reader may hold no card).
        if (v.Kind != vkRemovable || includeRemovable) {
            const TDriveInfo d = probe(v.Root);
            if (d.Readable)
                entry.Serial = d.Serial;
        }
        DriveLetterMap.append(entry);
    }
}

// A result above 1 means that the same disk is mounted under several roots, and the serial alone
// no longer picks one.
int TDisks::serialCount(quint64 serial) const {
    int n = 0;
    for (const TDriveRoot& e : DriveLetterMap)
        n += e.Serial == serial ? 1 : 0;
    return n;
}

// The stored root matters only when the serial occurs more than once. With serial 7 at "/a/" and
// "/b/", a stored "/b" gives "/b/"; a stored "/c" matches neither and the first entry, "/a/", is
// returned.
QString TDisks::FindDriveRoot(const QString& storedRoot, quint32 serial) const {
    if (serial == 0)
        return QString();
    if (!storedRoot.isEmpty() && serialCount(serial) > 1) {
        const QString own = withTrailingSlash(storedRoot);
        for (const TDriveRoot& e : DriveLetterMap)
            if (e.Root == own && e.Serial == serial)
                return own;
    }
    for (const TDriveRoot& e : DriveLetterMap)
        if (e.Serial == serial)
            return e.Root;
    return QString();
}

QString TDisks::DiskRootByCode(int code) {
    // Uses Query2, so a result the caller is still reading from Query is left alone.
    TMySQLite& q = catalogue_.Query2;
    if (q.ExecSQL(driveBy("code", code)) < 1)
        return QString();
    const QString stored = q.FieldAsString(u"disk");
    const quint32 id = q.FieldAsCardinal(u"id");
    // Serial 0 marks roots that were not probed; it identifies no disk.
    if (id != 0) {
        for (const TDriveRoot& e : DriveLetterMap)
            if (e.Serial == id)
                return e.Root;
    }
    return stored;
}

// The negative results share the return value with real codes, so callers have to test for a value
// above 0 before using it as a code.
int TDisks::FindDiskCode(const QString& path) {
    const TDriveInfo d = GetDriveInfo(path);
    qCDebug(lcDisks) << path << "lies on" << d.Root << "serial" << d.Serial << "type" << d.Type
                     << (d.InfoRead ? "" : "(unreadable)");
    if (!d.InfoRead)
        return -5;
    if (d.Type == dkUnknown)
        return -2;
    if (d.Type == dkNoRoot)
        return -3;
    TMySQLite& q = catalogue_.Query;
    if (q.ExecSQL(driveBy("id", d.Serial)) < 1)
        return -1;
    return q.FieldAsInteger(u"code");
}

int TDisks::AddDisk(const QString& path, bool visible) {
    const TDriveInfo d = GetDriveInfo(path);
    if (!d.Readable)
        return -5;
    if (d.Type == dkUnknown)
        return -2;
    if (d.Type == dkNoRoot)
        return -3;
    const QString description = DriveTypeSentence(d.Type);
    if (description.isEmpty())
        return -4;
    // For root "/media/disk/" and label "MUSIC" the name is "/media/disk/ (MUSIC)"; without a
    // label it is the root alone.
    const QString name =
        d.Label.isEmpty() ? d.Root : QStringLiteral("%1 (%2)").arg(d.Root, d.Label);
    const QString now = nowDayNumber();

    TMySQLite& q = catalogue_.Query;
    // Numbers bound as integers and texts as text, as the columns without a type (the dates)
    // keep what they are given.
    TSqlStatement sql;
    sql << QStringLiteral("insert into drives")
        << QStringLiteral(
               "(code, type, id, label, disk, size, description, name, DateAdd, DateChange, "
               "available, FlagShow)");
    // The values must follow the column list above. Size is written as 0 and FlagShow as 1 without
    // placeholders, and both dates get the same moment. The new code is not returned;
    // RegisterCheckedDisks reads it back with FindDiskCode.
    sql.Add(QStringLiteral("values(null, ?, ?, ?, ?, 0, ?, ?, ?, ?, ?, 1)"),
            {qint64(d.Type), qint64(d.Serial), d.Label, d.Root, description, name, now, now,
             qint64(visible ? 1 : 0)});
    const int rc = q.ExecSQL(sql);
    // A connection that could not be made leaves LastError empty; it is a failure all the same.
    if (rc < 0 || !q.LastError().isEmpty()) {
        error(ltDisksTableError, q.LastError());
        return -1;
    }
    qCDebug(lcDisks) << "added disk" << name << "serial" << d.Serial;
    return 1;
}

int TDisks::TouchDisk(int code) {
    TMySQLite& q = catalogue_.Query;
    TSqlStatement sql;
    sql << QStringLiteral("update drives");
    sql.Add(QStringLiteral("set DateChange=?"), {nowDayNumber()});
    sql.Add(QStringLiteral("where code=?"), {qint64(code)});
    return q.ExecSQL(sql) < 0 ? -1 : 1;
}

int TDisks::SetDiskDescription(int code, const QString& text) {
    TMySQLite& q = catalogue_.Query;
    TSqlStatement sql;
    sql << QStringLiteral("update drives");
    sql.Add(QStringLiteral("set description=?"), {text});
    sql.Add(QStringLiteral("where code=?"), {qint64(code)});
    return q.ExecSQL(sql) < 0 ? -1 : 1;
}

// Catalogue mode starts from the drives rows and looks for each disk; Computer mode starts from
// the mounted volumes and looks for each row. Both finish in initRow, which fills in the database
// side.
QList<TDiskRow> TDisks::ListDisks(TDisksMode mode, const TDiskOptions& options) {
    QList<TDiskRow> rows;
    if (mode == TDisksMode::Catalogue) {
        TMySQLite& q = catalogue_.Query;
        q.SQL() = {QStringLiteral("select * from drives"), QStringLiteral("order by disk")};
        const int n = q.ExecSQL();
        // All rows are copied out before initRow is called, because initRow runs its own
        // statements on this same Query and would destroy the result being walked.
        for (int i = 0; i < n; ++i, q.Next()) {
            TDiskRow row;
            row.Code = q.FieldAsInteger(u"code");
            row.Serial = q.FieldAsCardinal(u"id");
            row.Root = q.FieldAsString(u"disk");
            row.Label = q.FieldAsString(u"label");
            row.Type = q.FieldAsInteger(u"type");
            row.Visible = q.FieldAsInteger(u"available") != 0;
            row.Description = q.FieldAsString(u"description");
            rows.append(row);
        }
        volumes_.Load();
        for (TDiskRow& row : rows)
            initRow(row, mode);
        return rows;
    }

    volumes_.Load();
    for (const TVolume& v : volumes_.Volumes()) {
        TDiskRow row;
        row.Root = v.Root;
        row.HoldsSystem = v.HoldsSystem;
        // A removable drive is listed without being touched unless the options allow it.
        if (v.Kind == vkRemovable && !options.GetDataFromRemove) {
            row.Readable = false;
            row.Type = dkRemovable;
        } else {
            const TDriveInfo d = probe(v.Root);
            row.Readable = d.Readable;
            row.Label = d.Label;
            row.Type = d.Type;
            row.Serial = d.Serial;
            struct statvfs fs {};
            // An audio CD has no file system to ask. Block counts are in units of f_frsize: 250000
            // blocks of 4096 bytes give 1024000000. If the call fails, Capacity stays 0 and
            // DiskCellText leaves the size out.
            if (v.Kind != vkAudioCD &&
                statvfs(QFile::encodeName(volumes_.HostPath(v.Root)).constData(), &fs) == 0)
                row.Capacity = qint64(fs.f_blocks) * qint64(fs.f_frsize);
        }
        rows.append(row);
    }
    for (TDiskRow& row : rows)
        initRow(row, mode);
    return rows;
}

// Looks the row up by serial and adds what the catalogue knows, with the totals of its files. In
// Computer mode the code starts at 0 and stays so when the disk is not catalogued.
void TDisks::initRow(TDiskRow& row, TDisksMode mode) {
    if (mode == TDisksMode::Computer) {
        row.Code = 0;
        row.Visible = true;
    }
    row.Files = row.Size = row.Duration = 0;

    TMySQLite& q = catalogue_.Query;
    bool matched = q.ExecSQL(driveBy("id", row.Serial)) > 0;
    // One disk under two roots belongs to the row of the root it was catalogued under.
    if (matched && serialCount(row.Serial) >= 2)
        matched = row.Root == q.FieldAsString(u"disk");
    // LastUpdate 0 is the mark by which DiskCellText leaves the counters and the date empty.
    if (!matched) {
        row.LastUpdate = 0;
        row.Description.clear();
        return;
    }
    if (mode == TDisksMode::Catalogue) {
        row.Readable = probe(row.Root).Readable;
        if (row.Readable)
            row.Label = q.FieldAsString(u"label");
    }
    // These fields have to be read before the totals run, since that statement reuses the same
    // Query. The totals also need row.Code.
    row.Visible = q.FieldAsInteger(u"available") != 0;
    row.LastUpdate = q.FieldAsFloat(u"DateChange");
    row.Code = q.FieldAsInteger(u"code");
    row.Description = q.FieldAsString(u"description");

    TSqlStatement totals;
    // The outer join keeps files that have no info row, so they still count towards the number and
    // the size.
    totals << QStringLiteral("select count(f.code) as count, sum(f.FileSize) as FileSize, "
                             "sum(i.SecDuration) as sec")
           << QStringLiteral("from files f")
           << QStringLiteral("left outer join info i on i.code=f.code");
    totals.Add(QStringLiteral("where f.drive=?"), {qint64(row.Code)});
    if (q.ExecSQL(totals) > 0) {
        row.Files = q.FieldAsInteger(u"count");
        row.Size = qint64(q.FieldAsFloat(u"FileSize"));
        row.Duration = qint64(q.FieldAsFloat(u"sec"));
    }
}

// Only sets ticks and never clears one. Rows already catalogued, removable drives and system disks
// are passed over, and optical drives need an option of their own.
void TDisks::AutoCheckRows(QList<TDiskRow>& rows, const TDiskOptions& options) {
    if (!options.AutoCheck)
        return;
    for (TDiskRow& row : rows) {
        if (row.Code >= 1 || row.Type == dkRemovable || row.HoldsSystem)
            continue;
        if ((row.Type == dkCDROM || row.Type == dkAudioCD) && !options.CheckCDDrives)
            continue;
        row.Checked = true;
    }
}

void TDisks::RegisterCheckedDisks(QList<TDiskRow>& rows, TDisksMode mode,
                                  const TDiskOptions& options, const TRegisterHooks& hooks) {
    const bool computer = mode == TDisksMode::Computer;
    // In Computer mode the row describes whatever is in the drive, and the disc may have changed
    // since the list was made. In Catalogue mode the stored serial names the disk being looked
    // for, so it must not be overwritten.
    auto reprobe = [this](TDiskRow& row) {
        const TDriveInfo d = GetDriveInfo(row.Root);
        row.Readable = d.Readable;
        row.Label = d.Label;
        row.Type = d.Type;
        row.Serial = d.Serial;
    };
    auto describeAudioCD = [&](const TDiskRow& row, const QString& root, int code) {
        if (row.Type != dkAudioCD || !hooks.AudioCDTitles)
            return;
        const QString titles = hooks.AudioCDTitles(root, code);
        if (!titles.isEmpty())
            SetDiskDescription(code, titles);
    };

    // The first map leaves removable drives alone unless the options allow them. Only when a
    // ticked disk is not found is the map rebuilt with all drives probed, and that fuller map
    // stays for the rows that follow.
    BuildDriveLetterMap(options.GetDataFromRemove);
    for (TDiskRow& row : rows) {
        if (hooks.StopRequested && hooks.StopRequested())
            break;
        if (!row.Checked)
            continue;
        if (computer)
            reprobe(row);
        // An empty root here means that the serial is 0 or is not in the map. Reading the drive
        // again and searching the fuller map is the second and last attempt before the row is
        // unticked.
        QString root = FindDriveRoot(row.Root, row.Serial);
        if (root.isEmpty()) {
            if (computer)
                reprobe(row);
            BuildDriveLetterMap(true);
            root = FindDriveRoot(row.Root, row.Serial);
        }
        if (root.isEmpty()) {
            error(ltCantReadDisk, QLatin1Char(' ') + row.Root);
            row.Checked = false;
            continue;
        }

        TMySQLite& q = catalogue_.Query;
        const int found = q.ExecSQL(driveBy("id", row.Serial)) > 0 ? q.FieldAsInteger(u"code") : 0;
        int diskCode = 0;
        if (found > 0) {
            diskCode = computer ? FindDiskCode(row.Root) : found;
            if (computer)
                describeAudioCD(row, root, diskCode);
            TouchDisk(diskCode);
        } else if (AddDisk(row.Root, row.Visible) == 1 && computer) {
            diskCode = FindDiskCode(row.Root);
            row.Code = diskCode;
            describeAudioCD(row, root, diskCode);
        }
        if (diskCode > 0 && options.ShowLocationDialog && hooks.ShowLocationDialog)
            hooks.ShowLocationDialog(diskCode);
        if (hooks.RowDone)
            hooks.RowDone(row);
    }
}

// Returns a negative number, 0 or a positive number. An unknown column makes all rows equal, so a
// stable sort leaves their order as it was.
int CompareDiskRows(const TDiskRow& a, const TDiskRow& b, int column) {
    auto cmp = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
    switch (column) {
    case dcDisk:
        return a.Root.compare(b.Root, Qt::CaseInsensitive);
    case dcVisible:
        return cmp(int(a.Visible), int(b.Visible));
    case dcFiles:
        return cmp(a.Files, b.Files);
    case dcSize:
        return cmp(a.Size, b.Size);
    case dcDuration:
        return cmp(a.Duration, b.Duration);
    case dcLastUpdate:
        // Two updates on the same day are equal.
        return cmp(std::trunc(a.LastUpdate), std::trunc(b.LastUpdate));
    default:
        return 0;
    }
}

// Negative input counts as 0. Hours are padded to two digits but not cut: 3725 gives "01:02:05.00"
// and 443045 gives "123:04:05.00". The hundredths are fixed text.
QString DiskDurationText(qint64 seconds) {
    seconds = qMax<qint64>(0, seconds);
    return QStringLiteral("%1:%2:%3.00")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds % 3600 / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString SystemDiskQuestion(const TDiskRow& row) {
    const QString what =
        row.Root == QLatin1String("/")
            ? QStringLiteral("this computer's system disk (its root, \u201c/\u201d)")
            : QStringLiteral("part of this computer's system (\u201c%1\u201d)").arg(row.Root);
    return QStringLiteral("The disk is %1. Scanning it catalogues the programs' and the system's "
                          "files, not only your media. Scan it anyway?")
        .arg(what);
}

// The disk column has text whether or not the disk is catalogued, so it is handled before the test
// of LastUpdate that blanks the other columns.
QString DiskCellText(const TDiskRow& row, int column) {
    switch (column) {
    case dcDisk:
        // An audio CD not catalogued yet has no titles to show; its label stands in.
        if (row.Type == dkAudioCD)
            return QStringLiteral("%1 (%2)").arg(
                row.Description.isEmpty() ? row.Label : row.Description, row.Root);
        {
            QString text =
                row.Label.isEmpty() ? row.Root : QStringLiteral("%1 (%2)").arg(row.Label, row.Root);
            if (row.Capacity > 0)
                text += QStringLiteral(", ") + SizeText(row.Capacity);
            return text;
        }
    case dcVisible:
        return QString();
    default:
        break;
    }
    if (row.LastUpdate == 0)
        return QString();
    switch (column) {
    case dcFiles:
        return QString::number(row.Files);
    case dcSize:
        return SizeText(row.Size);
    case dcDuration:
        return DiskDurationText(row.Duration);
    case dcLastUpdate:
        return FormatLocalDateTime(DayNumberToDateTime(row.LastUpdate));
    default:
        return QString();
    }
}
