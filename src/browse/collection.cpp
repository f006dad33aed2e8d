/*
 * Supplies the browser tree: the nodes of its levels and the SQL that finds their children and
 * files. A node carries what its query needs, either a catalogue disk and folder path, or a
 * template, a level and the conditions gathered on the way down. For catalogue and group levels
 * the result of a ...Query function goes to the matching ...Children function, with the same node
 * where one is taken. GroupChildren adds one condition and one value per code to a child, and
 * GroupLevelQuery and ListingQuery read them back, so conditions and values must stay in one
 * order.
 */
#include "browse/collection.h"

#include "platform/filenames.h"

#include "config/language.h"
#include "platform/settings.h"
#include "store/mysqlite.h"
#include "store/schema.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>

namespace {

const QString Crlf = QStringLiteral("\r\n");

// Whether alias occurs as "alias." in text outside the quoted values.
bool mentions(const QString& text, const char* alias) {
    QString bare;
    bare.reserve(text.size());
    bool quoted = false;
    for (QChar c : text) {
        // Marks are dropped with the text between them, so a quoted 'a.' calls for no join. A
        // doubled mark toggles twice and changes nothing.
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        else if (!quoted)
            bare += c;
    }
    // The word boundary keeps short aliases apart: "te.name" mentions te but not t, and "ft.x"
    // does not mention t.
    const QRegularExpression re(QStringLiteral("\\b") + QLatin1String(alias) +
                                QStringLiteral("\\."));
    return re.match(bare).hasMatch();
}

bool isPlaylistTemplate(const QString& format) {
    return format.contains(QLatin1String("%25"));
}

bool isMostPlayedTemplate(const QString& format) {
    return format.contains(QLatin1String("%24"));
}

// Lines and values are both added at the end, so each "?" keeps its value as long as the earlier
// lines brought theirs along.
void appendFilter(TSqlStatement& sql, const QString& filter, const QStringList& values) {
    for (const QString& line : filter.split(Crlf, Qt::SkipEmptyParts))
        sql << line;
    for (const QString& v : values)
        sql.Values << v;
}

} // namespace

// A backslash parts the tree levels, and a percent sign with two digits stands for a value:
// "%02\%03 (%04)" shows artists and, below each, albums with their year.
QList<TTreeTemplate> DefaultTemplates() {
    return {
        {"%02\\%03 (%04)", "Artists\\Albums (Year)", 14},
        {"%03", "Albums", 19},
        {"%04\\%02", "Years\\Artists", 23},
        {"%07", "Bitrates", 15},
        {"%08", "Frequencies", 20},
        {"%02\\%07", "Artists\\Bitrates", 13},
        {"%10\\%02", "Genres\\Artists", 16},
        {"%02 - %03", "Artists - Albums", 14},
        {"%02\\%11 (%12)", "Artists\\Disk", 6},
        {"%19", "Mood", 22},
        {"%18", "Tempo", 11},
        {"%20", "Category", 24},
        {"%21\\%02", "Rating\\Artist", 21},
        {"%28\\%23\\%02", "Media type\\File type\\Artist", 24},
        {"%02\\%24", "Artist\\Most played files", 23},
        {"%25", "Playlists", 16},
    };
}

QList<TTreeTemplate> LoadTemplates(const TSettingsKey& key) {
    QList<TTreeTemplate> list;
    const int count = key.ReadInteger(QStringLiteral("KolFormat"), 0);
    for (int n = 1; n <= count; ++n) {
        TTreeTemplate t;
        t.Format = key.ReadString(QStringLiteral("Format%1").arg(n));
        t.Description = key.ReadString(QStringLiteral("Description%1").arg(n));
        t.ImageIndex = key.ReadInteger(QStringLiteral("ImageIndex%1").arg(n), 11);
        // An entry lacking its format or its description is left out, so the list can be shorter
        // than the count.
        if (!t.Format.isEmpty() && !t.Description.isEmpty())
            list << t;
    }
    // An empty list comes back as the defaults, also when an empty one was saved.
    return list.isEmpty() ? DefaultTemplates() : list;
}

void SaveTemplates(TSettingsKey& key, const QList<TTreeTemplate>& templates) {
    // Entries past the new count are not removed here, but LoadTemplates reads no further than
    // this count.
    key.WriteInteger(QStringLiteral("KolFormat"), int(templates.size()));
    for (int n = 1; n <= templates.size(); ++n) {
        const TTreeTemplate& t = templates[n - 1];
        key.WriteString(QStringLiteral("Format%1").arg(n), t.Format);
        key.WriteString(QStringLiteral("Description%1").arg(n), t.Description);
        key.WriteInteger(QStringLiteral("ImageIndex%1").arg(n), t.ImageIndex);
    }
}

// The numbers are the codes GroupColumnOf knows; one added here needs a case there.
QStringList TemplateValueItems() {
    static const std::pair<int, const char*> values[] = {
        {1, "Title"},
        {2, "Artist"},
        {3, "Album"},
        {4, "Year"},
        {6, "Comment"},
        {7, "Bitrate"},
        {8, "Freq"},
        {9, "Duration"},
        {10, "Genre"},
        {11, "Drive letter"},
        {12, "Disk label"},
        {13, "File size, Mb"},
        {14, "File size, bytes"},
        {15, "Filename"},
        {16, "Folder"},
        {17, "Path"},
        {18, "Tempo"},
        {19, "Mood"},
        {20, "Category"},
        {21, "Rating"},
        {22, "VBR flag"},
        {23, "File type"},
        {24, "Most played files"},
        {25, "Playlists (only root node)"},
        {26, "Disk code"},
        {27, "File code"},
        {28, "Media type"},
        {29, "Disk number"},
        {30, "Composer"},
    };
    QStringList items;
    // Two digits with a leading zero, as ParseSegment accepts no other form: code 2 gives "%02 -
    // Artist".
    for (const auto& [code, name] : values)
        items << QLatin1Char('%') + QStringLiteral("%1").arg(code, 2, 10, QLatin1Char('0')) +
                     QStringLiteral(" - ") + QLatin1String(name);
    return items;
}

// Cuts at the first separator: "%02 - Artist" gives "%02" and "Artist". Without one, code and name
// keep what they held.
bool SplitTemplateValue(const QString& item, QString& code, QString& name) {
    const qsizetype at = item.indexOf(QLatin1String(" - "));
    if (at < 0)
        return false;
    code = item.left(at);
    name = item.mid(at + 3);
    return true;
}

int DriveIconIndex(int driveType) {
    switch (driveType) {
    case dkAudioCD:
        return tiCDs;
    case dkRemovable:
        return tiRemovable;
    case dkFixed:
        return tiFixed;
    case dkCDROM:
        return tiCDROM;
    case dkNetwork:
        return tiNetworkDrive;
    default:
        return -1;
    }
}

int NodeIcon(const TTreeNodeData& node) {
    return (node.StateIcon < 0 || node.Code == nkNone) ? tiDefault : node.StateIcon;
}

TTreeNodeData TemplateNode(const TTreeTemplate& t) {
    TTreeNodeData n;
    n.Code = nkGroup;
    n.Level = 1;
    n.FilePath = t.Format;
    n.FileName = t.Description;
    n.StateIcon = t.ImageIndex;
    // One less than the number of segments: "%02\%03 (%04)" gives 1. NodeExpandable finds the last
    // level from it.
    n.Depth = quint8(t.Format.count(QLatin1Char('\\')));
    return n;
}

QList<TTreeNodeData> TopLevelNodes(const QList<TTreeTemplate>& templates) {
    QList<TTreeNodeData> nodes;
    const struct {
        int kind;
        const char* caption;
        int icon;
    } fixed[] = {{nkComputer, "My Computer", tiComputer},
                 {nkNetwork, "My Network", tiNetwork},
                 {nkCatalogue, "Database", tiDatabase},
                 {nkCDs, "CDs", tiCDs}};
    for (const auto& f : fixed) {
        TTreeNodeData n;
        n.Code = f.kind;
        n.FileName = QLatin1String(f.caption);
        n.StateIcon = f.icon;
        nodes << n;
    }
    for (const TTreeTemplate& t : templates)
        nodes << TemplateNode(t);
    return nodes;
}

// Returns 1 for at least one visible subfolder, 0 for none and -1 when the path is no folder or
// cannot be listed. NodeExpandable and FolderChildren test for 1, so an unreadable folder counts
// as having none.
int HasSubfolders(const QString& path) {
    QList<TFolderEntry> entries;
    if (!StatPath(path).IsDir || !ListFolder(path, entries))
        return -1;
    // Folders whose name starts with a dot are hidden.
    for (const TFolderEntry& e : std::as_const(entries))
        if (e.Kind == TEntryKind::Folder && !e.Hidden())
            return 1;
    return 0;
}

bool NodeExpandable(const TTreeNodeData& node) {
    switch (node.Code) {
    case nkComputer:
        // The top node and the roots (Depth 1) always offer to expand.
        return node.Level == 0 || node.Depth == 1 || HasSubfolders(node.FilePath) == 1;
    case nkCatalogue:
        // Level -1 is the "(All)" node, which has nothing below it.
        return node.Level != -1;
    case nkGroup:
        // The template node has Level 1 and its values start at 2, so with Depth 1 the nodes of
        // the second and last segment have Level 3 and do not expand.
        return node.Level != node.Depth + 2;
    case nkNetwork:
    case nkCDs:
        return true;
    default:
        return false;
    }
}

QList<TTreeNodeData> ComputerChildren(const QList<TRootInfo>& roots) {
    QList<TTreeNodeData> list;
    for (const TRootInfo& r : roots) {
        TTreeNodeData n;
        n.Code = nkComputer;
        n.Level = 1;
        // Marks a root, so that NodeExpandable does not have to list the disk.
        n.Depth = 1;
        n.FilePath = r.Root;
        n.FileName = r.Root;
        n.StateIcon = DriveIconIndex(r.Kind);
        list << n;
    }
    return list;
}

QList<TTreeNodeData> FolderChildren(const TTreeNodeData& folder) {
    QList<TTreeNodeData> list;
    if (HasSubfolders(folder.FilePath) != 1)
        return list;
    QString base = folder.FilePath;
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    QList<TFolderEntry> entries;
    ListFolder(base, entries);
    for (const TFolderEntry& e : std::as_const(entries)) {
        if (e.Kind != TEntryKind::Folder || e.Hidden())
            continue;
        TTreeNodeData n;
        n.Code = nkComputer;
        n.Level = 1;
        // The path keeps the name's bytes; the node shows it readably.
        n.FilePath = base + e.Name + QLatin1Char('/');
        n.FileName = ReadableFileName(e.Name);
        n.StateIcon = tiFolder;
        list << n;
    }
    std::sort(list.begin(), list.end(), [](const TTreeNodeData& a, const TTreeNodeData& b) {
        return a.FilePath.compare(b.FilePath, Qt::CaseInsensitive) < 0;
    });
    return list;
}

// The history join gives a disk one row per entry, which distinct folds into one since no history
// column is selected; the outer join keeps disks without history.
TSqlStatement DiskLevelQuery() {
    return {{QStringLiteral("select distinct d.code, d.disk, d.label, d.type, d.description, "
                            "d.type from drives d"),
             QStringLiteral("left outer join history h on h.drive=d.code"),
             QStringLiteral("order by d.name, h.date_w desc")},
            {}};
}

QList<TTreeNodeData> DiskChildren(TMySQLite& q) {
    QList<TTreeNodeData> list;
    const int n = q.RecordCount();
    q.First();
    for (int r = 0; r < n; ++r, q.Next()) {
        TTreeNodeData node;
        node.Code = nkCatalogue;
        node.Level = 3;
        node.FilePath = QStringLiteral("/");
        node.DriveCode = q.FieldAsInteger(u"d.code");
        const int type = q.FieldAsInteger(u"d.type");
        const QString label = q.FieldAsString(u"d.label");
        const QString description = q.FieldAsString(u"d.description");
        node.FileName = q.FieldAsString(u"d.disk");
        // A label wins: disk "D:" labelled "Rock" shows "D: (Rock)". The description stands in
        // only on an audio CD without a label.
        if (!label.isEmpty())
            node.FileName += QStringLiteral(" (") + label + QLatin1Char(')');
        else if (type == dkAudioCD && !description.isEmpty())
            node.FileName += QStringLiteral(" (") + description + QLatin1Char(')');
        node.StateIcon = DriveIconIndex(type);
        list << node;
    }
    return list;
}

// A wildcard in brackets matches itself, so "Live [1998]" becomes "Live [[]1998]". A closing
// bracket needs no care, as no set is left open.
QString GlobPrefix(const QString& text) {
    QString out;
    out.reserve(text.size() + 8);
    for (QChar c : text) {
        if (c == QLatin1Char('*') || c == QLatin1Char('?') || c == QLatin1Char('['))
            out += QLatin1Char('[') + c + QLatin1Char(']');
        else
            out += c;
    }
    return out;
}

TSqlStatement FolderLevelQuery(const TTreeNodeData& node) {
    // GLOB rather than LIKE: folder names are case-sensitive here, and "_" or "%" in a name
    // must not match other folders.
    TSqlStatement sql;
    sql << QStringLiteral("select distinct dir from files");
    sql.Add(QStringLiteral("where drive=?"), {qint64(node.DriveCode)});
    // The star also matches slashes, so folders at any depth come back, the node's own included;
    // CatalogueFolderChildren reduces them to one level.
    sql.Add(QStringLiteral("and dir glob ?"), {GlobPrefix(node.FilePath) + QLatin1Char('*')});
    sql << QStringLiteral("order by dir");
    return sql;
}

// With a null q the list is "(All)" alone. node must be the one the folder query was made for, as
// paths are cut at its length.
QList<TTreeNodeData> CatalogueFolderChildren(const TTreeNodeData& node, TMySQLite* q) {
    QList<TTreeNodeData> list;
    TTreeNodeData all;
    all.Code = nkCatalogue;
    all.Level = -1;
    all.FileName = QStringLiteral("(All)");
    all.StateIcon = tiAll;
    all.FilePath = node.FilePath;
    all.DriveCode = node.DriveCode;
    list << all;
    if (!q)
        return list;
    const qsizetype l = node.FilePath.size();
    QSet<QString> seen;
    const int n = q->RecordCount();
    q->First();
    for (int r = 0; r < n; ++r, q->Next()) {
        const QString dir = q->FieldAsString(u"dir");
        if (!dir.startsWith(node.FilePath))
            continue;
        // Below "/Rock/" (l = 6) the folder "/Rock/Live/1998/" has its next slash at 10, which
        // gives the child "Live" with the path "/Rock/Live/". The node's own folder has no further
        // slash and is passed over.
        const qsizetype slash = dir.indexOf(QLatin1Char('/'), l);
        if (slash < 0)
            continue;
        const QString prefix = dir.left(slash);
        // A child turns up once for each stored folder in it; it also appears when only its
        // subfolders hold files.
        if (seen.contains(prefix))
            continue;
        seen.insert(prefix);
        TTreeNodeData child;
        child.Code = nkCatalogue;
        child.Level = 3;
        child.FilePath = prefix + QLatin1Char('/');
        child.FileName = prefix.mid(l);
        child.StateIcon = tiFolder;
        child.DriveCode = node.DriveCode;
        list << child;
    }
    return list;
}

// The alias before the dot matters: GroupLevelQuery and ListingQuery look for it to choose their
// joins. The same text serves as the selected column and as the left side of the child's
// condition, so a value read is compared with what it came from. An unknown code gives an empty
// string.
QString GroupColumnOf(int code) {
    switch (code) {
    case 1:
        return QStringLiteral("t.title");
    case 2:
        return QStringLiteral("a.name");
    case 3:
        return QStringLiteral("l.name");
    case 4:
        return YearGroupExpression();
    case 6:
        return QStringLiteral("t.comment");
    case 7:
        return QStringLiteral("i.bitrate");
    case 8:
        return QStringLiteral("i.freq");
    case 9:
        return QStringLiteral("i.duration");
    case 10:
        return QStringLiteral("g.name");
    case 11:
        return QStringLiteral("d.disk");
    case 12:
        return QStringLiteral("d.label");
    case 13:
        return QStringLiteral("round(f.filesize/1024/1024)");
    case 14:
        return QStringLiteral("f.filesize");
    case 15:
        return QStringLiteral("f.name");
    case 16:
        return QStringLiteral("f.dir");
    case 17:
        return QStringLiteral("f.dir");
    case 18:
        return QStringLiteral("te.name");
    case 19:
        return QStringLiteral("m.name");
    case 20:
        return QStringLiteral("c.name");
    case 21:
        return QStringLiteral("f.rating");
    case 22:
        return QStringLiteral("i.vbr");
    case 23:
        return QStringLiteral("ty.description");
    case 24:
        return QStringLiteral("f.name");
    case 25:
        // In a playlist template f is the playlist's own file row at this point, so this is its
        // name.
        return QStringLiteral("f.name");
    case 26:
        return QStringLiteral("d.code");
    case 27:
        return QStringLiteral("f.code");
    case 28:
        return QStringLiteral("ty.MediaType");
    case 29:
        return QStringLiteral("d.number");
    case 30:
        return QStringLiteral("t.composer");
    default:
        return QString();
    }
}

// Dates group under their year: "1998-05-12" gives "1998", while "98" stays as it is.
// YearGroupText applies the same rule to a value in memory, and the two must agree.
QString YearGroupExpression() {
    return QStringLiteral(
        "(case when t.year glob '[0-9][0-9][0-9][0-9]*' then substr(t.year,1,4) else t.year end)");
}

QString YearGroupText(const QString& year) {
    if (year.size() >= 4 && std::all_of(year.begin(), year.begin() + 4, [](QChar c) {
            return c >= QLatin1Char('0') && c <= QLatin1Char('9');
        }))
        return year.left(4);
    return year;
}

// An empty result means there are no words for this code, and GroupChildren keeps the caption it
// has built.
QString EmptyGroupCaption(int code) {
    switch (code) {
    case 2:
        return LangText(ltNoArtist);
    case 3:
        return LangText(ltNoAlbum);
    case 4:
        return LangText(ltNoYear);
    case 10:
        return LangText(ltNoGenre);
    default:
        return QString();
    }
}

// Levels count from 1: level 2 of "%02\%03 (%04)" is "%03 (%04)".
QString TemplateSegment(const QString& format, int level) {
    const QStringList parts = format.split(QLatin1Char('\\'));
    if (level < 1 || level > parts.size())
        return QString();
    return parts[level - 1];
}

// Literals holds one entry more than Codes, empty ones included, so a caption is literal, value,
// literal and so on. "%03 (%04)" gives the codes 3 and 4 and the literals "", " (" and ")".
TSegmentParts ParseSegment(const QString& segment) {
    TSegmentParts parts;
    QString literal;
    for (qsizetype i = 0; i < segment.size(); ++i) {
        // A percent sign without two digits after it stays plain text.
        if (segment[i] == QLatin1Char('%') && i + 2 < segment.size() && segment[i + 1].isDigit() &&
            segment[i + 2].isDigit()) {
            parts.Literals << literal;
            literal.clear();
            parts.Codes << segment.mid(i + 1, 2).toInt();
            i += 2;
        } else {
            literal += segment[i];
        }
    }
    parts.Literals << literal;
    return parts;
}

TSqlStatement GroupLevelQuery(const TTreeNodeData& node) {
    // A template with one backslash has two segments, so Level 3 is past its end and gets an empty
    // statement.
    if (node.Level < 1 || node.Level > node.FilePath.count(QLatin1Char('\\')) + 1)
        return {};
    const QString segment = TemplateSegment(node.FilePath, node.Level);
    const TSegmentParts parts = ParseSegment(segment);
    QStringList items;
    for (int i = 0; i < parts.Codes.size(); ++i)
        items << GroupColumnOf(parts.Codes[i]) + QStringLiteral(" as name") +
                     QString::number(i + 1);
    const QString selectList = items.join(QStringLiteral(" ,"));
    const bool playlist = isPlaylistTemplate(node.FilePath);
    const bool mostPlayed = isMostPlayedTemplate(node.FilePath);

    TSqlStatement sql;
    // The playlist's file code is selected too, because GroupChildren puts it in the child's
    // values in place of the name.
    if (playlist)
        sql << QStringLiteral("select distinct ") + selectList +
                   QStringLiteral(", f.code from files f")
            << QStringLiteral("join playlists p on p.playlist=f.code");
    else
        sql << QStringLiteral("select distinct ") + selectList + QStringLiteral(" from files f");

    // The filter counts too: its conditions from the levels above can name tables that this
    // level's columns do not need.
    const QString probe = selectList + QLatin1Char(' ') + node.Filter;
    bool tagsJoined = false;
    if (mentions(probe, "i"))
        sql << QStringLiteral("left outer join info i on i.code=f.code");
    // Artists and albums hang on tags, so one branch joins tags for both; tagsJoined tells the
    // genre join below not to do it again.
    if (mentions(probe, "a")) {
        sql << QStringLiteral("left outer join tags t on t.code=f.code")
            << QStringLiteral("left outer join artists a on a.code=t.artist");
        if (mentions(probe, "l"))
            sql << QStringLiteral("left outer join albums l on l.code=t.album");
        tagsJoined = true;
    } else if (mentions(probe, "l")) {
        sql << QStringLiteral("left outer join tags t on t.code=f.code")
            << QStringLiteral("left outer join albums l on l.code=t.album");
        tagsJoined = true;
    } else if (mentions(probe, "t")) {
        // An inner join: with no artist or album in play, files without a tags row are left out.
        sql << QStringLiteral("join tags t on t.code=f.code");
        tagsJoined = true;
    }
    if (mentions(probe, "ty"))
        sql << QStringLiteral("left outer join types ty on ty.code=f.type");
    if (mentions(probe, "g")) {
        // Joining tags a second time would make every "t." column ambiguous.
        if (!tagsJoined)
            sql << QStringLiteral("left outer join tags t on t.code=f.code");
        sql << QStringLiteral("left outer join genres g on g.code=t.genre");
    }
    // Tempo, mood and category are inner joins, so files without one make no node when the
    // template level or the filter names it.
    if (mentions(probe, "te"))
        sql << QStringLiteral("join tempo te on te.code=f.tempo");
    if (mentions(probe, "m"))
        sql << QStringLiteral("join mood m on m.code=f.mood");
    if (mentions(probe, "c"))
        sql << QStringLiteral("join category c on c.code=f.category");
    sql << QStringLiteral("join drives d on d.code=f.drive");

    appendFilter(sql, node.Filter, node.FilterValues);
    // The filter opens the where clause when there is one; on the first level the availability
    // test has to open it.
    const bool hasWhere = sql.Lines.join(QLatin1Char(' ')).contains(QLatin1String("where "));
    sql << (hasWhere ? QStringLiteral("and d.available=1") : QStringLiteral("where d.available=1"));
    // Only the first code is tested: with "%03 (%04)" a null album makes no node, but a null year
    // does.
    if (!parts.Codes.isEmpty())
        sql << QStringLiteral("and ") + GroupColumnOf(parts.Codes[0]) +
                   QStringLiteral(" is not null");
    if (mostPlayed)
        sql << QStringLiteral("and f.PlayCounter>0");

    QStringList numbers;
    for (int i = 1; i <= parts.Codes.size(); ++i)
        numbers << QString::number(i);
    // The numbers are column positions: two codes give "order by 1,2". With %24 anywhere in the
    // template the play count goes before them.
    if (mostPlayed)
        sql << QStringLiteral("order by f.PlayCounter desc, ") + numbers.join(QLatin1Char(','));
    else
        sql << QStringLiteral("order by ") + numbers.join(QLatin1Char(','));
    return sql;
}

// Expects the result of GroupLevelQuery for this same node, whose segment is parsed again to match
// the columns.
QList<TTreeNodeData> GroupChildren(const TTreeNodeData& node, TMySQLite& q) {
    QList<TTreeNodeData> list;
    const TSegmentParts parts = ParseSegment(TemplateSegment(node.FilePath, node.Level));
    const bool playlist = isPlaylistTemplate(node.FilePath);
    const int n = q.RecordCount();
    q.First();
    for (int r = 0; r < n; ++r, q.Next()) {
        TTreeNodeData child;
        child.Code = nkGroup;
        child.Level = node.Level + 1;
        child.FilePath = node.FilePath;
        child.Depth = node.Depth;
        child.StateIcon = tiFolder;
        QString caption = parts.Literals.value(0);
        QString filter = node.Filter;
        QStringList values = node.FilterValues;
        // Only the playlist statement selects f.code, and code is used for playlists alone.
        const QString code = q.FieldAsString(u"f.code");
        bool allEmpty = true;
        for (int i = 0; i < parts.Codes.size(); ++i) {
            const QString value = q.FieldAsString(QStringLiteral("name%1").arg(i + 1));
            allEmpty = allEmpty && value.isEmpty();
            caption += value + parts.Literals.value(i + 1);
            // Compared as text, as the value was read: a number column converts it itself.
            filter += (filter.isEmpty() ? QStringLiteral("where ") : QStringLiteral("and ")) +
                      GroupColumnOf(parts.Codes[i]) + QStringLiteral("=?") + Crlf;
            // Exactly one value for each "=?" added. For a playlist it is the file code, although
            // the condition still names f.name; ListingQuery swaps that column.
            values << (playlist ? code : value);
        }
        // A node of nothing but empty values would have no caption to click on.
        if (allEmpty && !parts.Codes.isEmpty() && !playlist)
            if (const QString words = EmptyGroupCaption(parts.Codes[0]); !words.isEmpty())
                caption = words;
        child.FileName = caption;
        child.Filter = filter;
        child.FilterValues = values;
        child.GroupCode = playlist ? code.toInt() : 0;
        // Only the first of a run of equal captions stays.
        if (!list.isEmpty() && list.last().FileName == caption)
            continue;
        list << child;
    }
    return list;
}

// An empty statement means the node has no file list, as for a catalogue node of Level 0, a
// template node and nodes of other kinds.
TSqlStatement ListingQuery(const TTreeNodeData& node, const TFormatFilter& filter) {
    if (node.Code == nkCatalogue && node.Level != 0) {
        TSqlStatement sql{FileRowQuery(false), {}};
        sql.Add(QStringLiteral("where f.drive=?"), {qint64(node.DriveCode)});
        // "(All)" takes the folder and all below it; a folder node takes only the files directly
        // in it.
        if (node.Level == -1)
            sql.Add(QStringLiteral("and f.dir glob ?"),
                    {GlobPrefix(node.FilePath) + QLatin1Char('*')});
        else
            sql.Add(QStringLiteral("and f.dir=?"), {node.FilePath});
        sql << FormatCondition(filter) << QStringLiteral("order by f.name");
        return sql;
    }
    if (node.Code != nkGroup || node.Level < 2)
        return {};

    const bool playlist = isPlaylistTemplate(node.FilePath);
    QString f = node.Filter;
    if (playlist) {
        // The playlist condition "where f.name=?" becomes "where p.playlist=?", to fit the code
        // stored as its value. Here f is a file in the playlist, no longer the playlist itself.
        const qsizetype at = f.indexOf(QLatin1String("f.name"));
        if (at >= 0)
            f.replace(at, 6, QStringLiteral("p.playlist"));
    }
    TSqlStatement sql{
        {QStringLiteral("select ") + FileRowFields(playlist).join(QStringLiteral(", ")),
         QStringLiteral("from files f")},
        {}};
    if (playlist)
        sql << QStringLiteral("join playlists p on p.file=f.code");
    sql << QStringLiteral("left outer join info i on i.code=f.code");
    // A condition on a tag column cannot hold for a null, so the inner join loses no file the
    // filter would keep. Artists and albums are treated alike.
    sql << (mentions(f, "t") ? QStringLiteral("join tags t on t.code=f.code")
                             : QStringLiteral("left outer join tags t on t.code=f.code"));
    // No listed field comes from types, so it is joined only for a filter that names it.
    if (mentions(f, "ty"))
        sql << QStringLiteral("left outer join types ty on ty.code=f.type");
    sql << (mentions(f, "a") ? QStringLiteral("join artists a on a.code=t.artist")
                             : QStringLiteral("left outer join artists a on a.code=t.artist"));
    sql << (mentions(f, "l") ? QStringLiteral("join albums l on l.code=t.album")
                             : QStringLiteral("left outer join albums l on l.code=t.album"));
    sql << QStringLiteral("left outer join genres g on g.code=t.genre")
        << QStringLiteral("join drives d on d.code=f.drive")
        << QStringLiteral("left outer join tempo te on te.code=f.tempo")
        << QStringLiteral("left outer join mood m on m.code=f.mood")
        << QStringLiteral("left outer join category c on c.code=f.category");
    // The where clause has to come from the filter, since the next line starts with "and".
    appendFilter(sql, f, node.FilterValues);
    sql << QStringLiteral("and d.available=1") << FormatCondition(filter);
    if (isMostPlayedTemplate(node.FilePath))
        sql << QStringLiteral("and f.PlayCounter>0");
    sql << (playlist ? QStringLiteral("order by p.nom") : QStringLiteral("order by f.name"));
    return sql;
}
