/*
 * Lists the catalogued playlists and changes their entries as rows of the playlists table, which a
 * save then turns into a playlist file. A change to the entries runs in one immediate transaction:
 * the present order is read, the list of row ids is rearranged in memory, and writeOrder stores
 * the positions that differ. Before a method changes anything it asks refused(), which also resets
 * LastError, the message shared by the methods. Paths are built from the disk roots held in
 * roots_, so LoadRoots has to run again when mounts change.
 */
#include "playlists/playlists.h"

#include "cataloguing/progress.h"
#include "cataloguing/scan.h"
#include "cataloguing/session.h"
#include "config/language.h"
#include "config/startup.h"
#include "platform/filenames.h"
#include "readers/playlistfile.h"
#include "readers/tagmodel.h"
#include "store/catalogue.h"
#include "store/schema.h"
#include "store/transaction.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

namespace {

// Types other than ftPLS count as M3U here, so callers pass only the type of a playlist row.
TPlaylistFormat formatOf(int type) {
    return type == ftPLS ? TPlaylistFormat::PLS : TPlaylistFormat::M3U;
}

// The endings of playlist files: ".m3u8" is M3U in UTF-8.
bool isM3UEnding(const QString& ending) {
    // Compares exactly, so callers pass the ending in lower case and without its dot.
    return ending == QLatin1String("m3u") || ending == QLatin1String("m3u8");
}

// Only the last ending counts, in upper or lower case: "mix.old.M3U" is an M3U name, "mix.m3u.txt"
// is not. A whole path works as well as a bare name.
bool isPlaylistName(const QString& name, int type) {
    const QString ending = QFileInfo(name).suffix().toLower();
    return type == ftPLS ? ending == QLatin1String("pls") : isM3UEnding(ending);
}

// Why the playlist file of a catalogue row may not be written; empty when it may. The row may
// come from a crafted catalogue: only a file with its playlist ending, in a folder written
// without "." or ".." steps, under the disk's root is written, and a link there only when it
// leads to another playlist file.
QString unsafePlaylistFile(const TPlaylistFileInfo& p) {
    const QChar nul(0);
    // A slash in the name would move the file out of the folder that is checked below, so the name
    // must be a single path element.
    if (p.Name.contains(QLatin1Char('/')) || p.Name.contains(nul) ||
        !isPlaylistName(p.Name, p.Type))
        return QStringLiteral("the catalogue names no playlist file (%1 does not end in .%2)")
            .arg(p.Path, p.Type == ftPLS ? QLatin1String("pls") : QLatin1String("m3u"));
    // cleanPath drops the trailing slash except for "/" itself, so it is put back before
    // comparing. "/Music/" comes out unchanged and passes; "/Music/../Old/" becomes "/Old/",
    // differs and is refused, as is "/Music" without its closing slash.
    const QString clean = QDir::cleanPath(p.Dir);
    if (p.Dir.contains(nul) || !p.Dir.startsWith(QLatin1Char('/')) ||
        (clean == QLatin1String("/") ? clean : clean + QLatin1Char('/')) != p.Dir)
        return QStringLiteral(
                   "the catalogue gives the folder of %1 with \".\", \"..\" or empty steps")
            .arg(p.Path);
    // Links are followed to the end: the file written is the one they reach.
    const QString real = QFileInfo(p.Path).canonicalFilePath();
    // The canonical path is empty when the file does not exist. That is not refused here; Save
    // reports the missing file with its own message.
    if (!real.isEmpty() && !isPlaylistName(real, p.Type))
        return QStringLiteral("%1 leads to %2, which is no playlist file").arg(p.Path, real);
    return QString();
}

} // namespace

// The keys are files.type codes and the values image numbers; a type that is not in the table
// gives -1.
int PlaylistSongIcon(int type) {
    static const QHash<int, int> icons = {{1, 0},  {2, 3},  {3, 8},  {4, 1},   {5, 2},   {6, 17},
                                          {7, 25}, {8, 39}, {9, 30}, {10, 33}, {11, 36}, {12, 42}};
    return icons.value(type, -1);
}

// The same images that PlaylistSongIcon gives for types 9 and 10, the two types Playlists()
// selects.
int PlaylistFileIcon(int type) {
    return type == ftPLS ? 30 : 33;
}

TPlaylistManager::TPlaylistManager(TCatalogueSession& session) : session_(session) {
    LoadRoots();
}

// The disks are mapped afresh before the roots are loaded, because roots_ is filled from
// session_.Disks and would otherwise keep the earlier mounts.
void TPlaylistManager::LoadRoots() {
    session_.Disks.BuildDriveLetterMap(true);
    roots_.Load(session_.Catalogue, session_.Disks);
}

// The catalogued folder brings its own leading and trailing slash, so the root must lose its last
// one: "/media/disk/" with "/Rock/" and "a.mp3" gives "/media/disk/Rock/a.mp3". The root "/"
// becomes empty, which gives "/Rock/a.mp3".
QString TPlaylistManager::fullPath(int drive, const QString& dir, const QString& name) const {
    QString root = roots_.Root(drive);
    if (root.endsWith(QLatin1Char('/')))
        root.chop(1);
    return root + dir + name;
}

// Overwrites LastError even when writing is allowed, and so clears the message of an earlier call.
// Methods that start with it need no clearing of their own.
bool TPlaylistManager::refused() {
    LastError = session_.Catalogue.WriteRefusal();
    return !LastError.isEmpty();
}

// Leaves LastError alone on success, so it can be chained with && after a step that has set its
// own message.
bool TPlaylistManager::noted(const TResult& result) {
    if (!result)
        LastError = result.Message();
    return result.Ok();
}

QList<TPlaylistFileInfo> TPlaylistManager::Playlists() {
    LastError.clear();
    QList<TPlaylistFileInfo> list;
    // The count covers the playlist's rows, while the sum covers only those whose song has an info
    // row. An entry without one is counted but adds no length.
    TMySQLite& q = session_.Catalogue.Query;
    TSqlStatement s;
    s << QStringLiteral("select f.code as code, f.type as type, f.name as name, f.dir as dir,")
      << QStringLiteral("f.drive as drive,")
      << QStringLiteral("(select count(*) from playlists p where p.playlist=f.code) as entries,")
      << QStringLiteral("(select sum(i.SecDuration) from playlists p")
      << QStringLiteral(" join info i on i.code=p.file where p.playlist=f.code) as seconds")
      << QStringLiteral("from files f join drives d on d.code=f.drive")
      << QStringLiteral("where d.available=1 and f.type in (9, 10)")
      << QStringLiteral("order by f.name, f.dir, f.code");
    const int n = q.ExecSQL(s);
    // A negative result is a failed query, 0 an empty listing. Callers tell the two apart by
    // LastError, as the list is empty in both cases.
    if (n < 0) {
        LastError = q.LastError();
        return list;
    }
    // The query already stands on its first row after ExecSQL, so Next() comes at the end of each
    // round.
    for (int r = 0; r < n; ++r, q.Next()) {
        TPlaylistFileInfo p;
        p.Code = q.FieldAsInteger(u"code");
        p.Type = q.FieldAsInteger(u"type");
        p.Name = q.FieldAsString(u"name");
        p.Dir = q.FieldAsString(u"dir");
        const int drive = q.FieldAsInteger(u"drive");
        p.Path = fullPath(drive, p.Dir, p.Name);
        p.Mounted = roots_.Mounted(drive);
        p.Entries = q.FieldAsInteger(u"entries");
        // Read as text to keep 64 bits. A playlist without entries has a null sum, and text that
        // is no number converts to 0.
        p.Seconds = q.FieldAsString(u"seconds").toLongLong();
        list.append(p);
    }
    return list;
}

// Searches the listing, so a playlist on a disk that is not shown is not found either. LastError
// stays as Playlists() left it: with Code 0, a message there means that the query failed rather
// than that the code is unknown.
TPlaylistFileInfo TPlaylistManager::Playlist(int code) {
    for (const TPlaylistFileInfo& p : Playlists())
        if (p.Code == code)
            return p;
    return TPlaylistFileInfo();
}

// Compares path texts. The argument is made absolute but links in it are not resolved, so a
// playlist reached through a link under another path gives 0.
int TPlaylistManager::PlaylistAt(const QString& path) {
    const QString wanted = QFileInfo(path).absoluteFilePath();
    for (const TPlaylistFileInfo& p : Playlists())
        if (p.Path == wanted)
            return p.Code;
    return 0;
}

QList<TPlaylistItem> TPlaylistManager::Entries(int playlist) {
    LastError.clear();
    QList<TPlaylistItem> list;
    TMySQLite& q = session_.Catalogue.Query;
    TSqlStatement s;
    // Entries on hidden or absent disks are listed too: a save must not drop them.
    s << QStringLiteral("select p.rowid as id, p.file as file, p.description as description,")
      << QStringLiteral("p.nom as nom, f.name as name, f.dir as dir, f.drive as drive,")
      << QStringLiteral("f.type as type, i.SecDuration as seconds")
      << QStringLiteral("from playlists p join files f on f.code=p.file")
      << QStringLiteral("left outer join info i on i.code=f.code");
    // Positions may repeat, so the row id settles ties. order() sorts the same way, which keeps
    // the shown order and the one being changed alike.
    s.Add(QStringLiteral("where p.playlist=?"), {qint64(playlist)});
    s << QStringLiteral("order by p.nom, p.rowid");
    const int n = q.ExecSQL(s);
    if (n < 0) {
        LastError = q.LastError();
        return list;
    }
    for (int r = 0; r < n; ++r, q.Next()) {
        TPlaylistItem e;
        e.Id = q.FieldAsString(u"id").toLongLong();
        e.File = q.FieldAsInteger(u"file");
        e.Description = q.FieldAsString(u"description");
        e.Position = q.FieldAsInteger(u"nom");
        e.Name = q.FieldAsString(u"name");
        const int drive = q.FieldAsInteger(u"drive");
        e.Path = fullPath(drive, q.FieldAsString(u"dir"), e.Name);
        e.Type = q.FieldAsInteger(u"type");
        e.Seconds = q.FieldAsInteger(u"seconds");
        // The file is looked up only when its disk is mounted; the stored root of an unmounted
        // disk says nothing about the file.
        e.Absent = !roots_.Mounted(drive) || !StatPath(e.Path).Exists;
        list.append(e);
    }
    return list;
}

// An empty list is a valid result, so failure is told through ok, with the message in LastError.
// Callers must check ok before they write an order built from the list.
QList<TPlaylistManager::TOrder> TPlaylistManager::order(int playlist, bool* ok) {
    QList<TOrder> list;
    TMySQLite& q = session_.Catalogue.Query;
    TSqlStatement s;
    s << QStringLiteral("select rowid as id, nom from playlists");
    s.Add(QStringLiteral("where playlist=? order by nom, rowid"), {qint64(playlist)});
    const int n = q.ExecSQL(s);
    *ok = n >= 0;
    if (n < 0) {
        LastError = q.LastError();
        return list;
    }
    for (int r = 0; r < n; ++r, q.Next())
        list.append({q.FieldAsString(u"id").toLongLong(), q.FieldAsInteger(u"nom")});
    return list;
}

// entries holds the positions as stored, ids the wanted order. With a, b and c at 1, 2 and 3 and a
// new row n put second, ids is a, n, b, c: a keeps 1, b goes to 3 and c to 4. The new row is not
// in entries, so it reads as -1 and its 2 is written as well.
bool TPlaylistManager::writeOrder(const QList<TOrder>& entries, const QList<qint64>& ids) {
    QHash<qint64, int> old;
    for (const TOrder& e : entries)
        old.insert(e.Id, e.Position);
    TSqlStatement s;
    for (int i = 0; i < ids.size(); ++i)
        if (old.value(ids[i], -1) != i + 1)
            s.Add(QStringLiteral("update playlists set nom=? where rowid=?;"),
                  {qint64(i + 1), ids[i]});
    // Nothing has moved, so no statement is run and the order counts as written.
    if (s.IsEmpty())
        return true;
    TMySQLite& q = session_.Catalogue.Query;
    if (q.ExecSQL(s) < 0) {
        LastError = q.LastError();
        return false;
    }
    return true;
}

// Takes the tag row with the lowest int_number. Artist "A" and title "B" give "A - B"; without an
// artist the title stands alone. A failed query is treated like a missing tag and gives the file
// name, so a description never stops an add.
QString TPlaylistManager::descriptionOf(int code, const QString& name) {
    TMySQLite& q = session_.Catalogue.Query;
    TSqlStatement s;
    s << QStringLiteral("select t.title as title, a.name as artist from tags t")
      << QStringLiteral("left outer join artists a on a.code=t.artist");
    s.Add(QStringLiteral("where t.code=? order by t.int_number limit 1"), {qint64(code)});
    if (q.ExecSQL(s) <= 0)
        return name;
    const QString artist = q.FieldAsString(u"artist");
    const QString title = q.FieldAsString(u"title");
    const QString text = artist.isEmpty() ? title : artist + QLatin1String(" - ") + title;
    // A tag row with neither field says as little as no tag: the file name is better.
    return text.trimmed().isEmpty() || text == QLatin1String(" - ") ? name : text;
}

qint64 TPlaylistManager::AddFile(int playlist, const QString& path, int index) {
    if (refused())
        return 0;
    // The song needs a files row before an entry can point to it. The import is done before the
    // transaction below begins, so a song stays catalogued even when adding the entry fails.
    const TImportResult imported = session_.Importer.ImportFile(path, true, 0);
    if (!imported.Ok() || imported.Code <= 0) {
        LastError = imported.Error.isEmpty()
                        ? QStringLiteral("%1 could not be catalogued").arg(path)
                        : imported.Error;
        return 0;
    }
    const QString description = descriptionOf(imported.Code, QFileInfo(path).fileName());
    // The lock is taken before the order is read, so that no other writer can change the positions
    // between reading and rewriting them.
    TTransaction t(session_.Catalogue.Query, TTransaction::TLock::Immediate);
    if (!noted(t.Begin()))
        return 0;
    bool ok = false;
    const QList<TOrder> entries = order(playlist, &ok);
    QList<qint64> ids;
    for (const TOrder& e : entries)
        ids << e.Id;
    // Clamped against the rows just read, not those the caller saw: in a playlist of 3 entries,
    // index 10 becomes 3 and the song goes last, and -1 becomes 0.
    index = qBound(0, index, int(ids.size()));
    TMySQLite& q = session_.Catalogue.Query;
    TSqlStatement insert;
    insert.Add(QStringLiteral("insert into playlists (playlist, file, nom, description) "
                              "values(?, ?, ?, ?)"),
               {qint64(playlist), qint64(imported.Code), qint64(index + 1), description});
    // The row gets its final position at once, which for the moment may equal that of the entry it
    // pushes down. writeOrder moves the later entries before the commit.
    qint64 id = 0;
    if (ok && q.ExecSQL(insert) >= 0) {
        id = q.LastInsertRowId();
        ids.insert(index, id);
        ok = writeOrder(entries, ids) && noted(t.Commit());
    } else {
        // When ok is already false, order() has set the message, and the query's own error must
        // not replace it.
        if (ok)
            LastError = q.LastError();
        ok = false;
    }
    return ok ? id : 0;
}

TPlaylistAddResult TPlaylistManager::AddFolder(int playlist, const QString& folder, int index,
                                               TScanner& scanner, TProgress* progress) {
    // A refusal returns an empty result with LastError set. Files that fail later go to Skipped
    // instead, and LastError then holds only what the last AddFile left.
    TPlaylistAddResult result;
    if (refused())
        return result;
    // Every media type, never playlists; the user's ticks come back whatever happens.
    const QList<bool> ticks = scanner.Checked;
    // One tick for each scan type, in the order of ScanTypes(), since Checked is matched to that
    // list by position.
    QList<bool> media;
    for (const TScanType& t : ScanTypes())
        media << (t.FileType != ftPLS && t.FileType != ftM3U);
    scanner.Checked = media;
    scanner.Collected.clear();
    if (progress) {
        progress->PhaseText = LangText(ltSearchingFilesIn) + folder;
        progress->StartProgress(1);
    }
    scanner.CollectTree(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'),
                        false);
    // Restored straight after collecting, before any file is added, so that leaving the loop below
    // early cannot keep the changed ticks.
    scanner.Checked = ticks;
    // Copied before the scanner's list is emptied; the loop below walks the copy.
    const QStringList collected = scanner.Collected;
    scanner.Collected.clear();
    if (progress) {
        progress->FinishProgress(false);
        progress->PhaseText = LangText(ltAddingFilesFrom) + folder;
        progress->StartProgress(int(collected.size()));
    }
    for (const QString& path : collected) {
        if (progress && !progress->Running) {
            result.Cancelled = true;
            break;
        }
        const QString ext = QFileInfo(path).suffix().toLower();
        // Tested by ending as well, so that a playlist file among the collected paths is passed
        // over without counting as skipped.
        if (!isM3UEnding(ext) && ext != QLatin1String("pls")) {
            const qint64 id = AddFile(playlist, path, index);
            if (id > 0) {
                result.Added << id;
                // The index moves on only after a success, so the added files stay together in
                // collected order. From index 2, with the second of three files failing, the
                // others land at 2 and 3.
                ++index;
            } else {
                result.Skipped << path;
            }
        }
        if (progress)
            progress->StepProgress();
    }
    if (progress)
        progress->FinishProgress(true);
    return result;
}

bool TPlaylistManager::RemoveEntries(int playlist, const QList<qint64>& ids) {
    if (refused())
        return false;
    if (ids.isEmpty())
        return true;
    TMySQLite& q = session_.Catalogue.Query;
    TTransaction t(q, TTransaction::TLock::Immediate);
    if (!noted(t.Begin()))
        return false;
    // The playlist is part of the condition, so an id that belongs to another playlist deletes
    // nothing.
    TSqlStatement del;
    for (qint64 id : ids)
        del.Add(QStringLiteral("delete from playlists where rowid=? and playlist=?;"),
                {id, qint64(playlist)});
    bool ok = q.ExecSQL(del) >= 0;
    if (!ok)
        LastError = q.LastError();
    QList<TOrder> entries;
    // Read after the delete, so it holds only what is left. Removing the second of four leaves 1,
    // 3 and 4, and writeOrder closes the gap to 1, 2 and 3.
    if (ok)
        entries = order(playlist, &ok);
    if (ok) {
        QList<qint64> rest;
        for (const TOrder& e : entries)
            rest << e.Id;
        ok = writeOrder(entries, rest) && noted(t.Commit());
    }
    return ok;
}

// False with an empty LastError means that there was nowhere to move; callers show a message only
// when LastError is set.
bool TPlaylistManager::MoveEntry(int playlist, qint64 id, int step) {
    LastError.clear();
    if (step != -1 && step != 1)
        return false;
    if (refused())
        return false;
    TTransaction t(session_.Catalogue.Query, TTransaction::TLock::Immediate);
    if (!noted(t.Begin()))
        return false;
    bool ok = false;
    const QList<TOrder> entries = order(playlist, &ok);
    QList<qint64> ids;
    for (const TOrder& e : entries)
        ids << e.Id;
    // An unknown id gives -1, and with step +1 the target would then be 0, a valid row. That is
    // why from is tested as well as to.
    const qsizetype from = ids.indexOf(id);
    const qsizetype to = from + step;
    const bool moves = ok && from >= 0 && to >= 0 && to < ids.size();
    if (moves) {
        ids.swapItemsAt(from, to);
        ok = writeOrder(entries, ids) && noted(t.Commit());
    } else if (ok) {
        ok = noted(t.Commit());
    }
    return moves && ok;
}

TResult TPlaylistManager::Save(int playlist) {
    const TPlaylistFileInfo info = Playlist(playlist);
    if (info.Code == 0)
        return TResult::Failure(LastError.isEmpty() ? LangText(ltSelectPlaylistFirst) : LastError);
    // Checked before the path is looked up or opened, as the name and folder come straight from
    // the catalogue row.
    if (const QString unsafe = unsafePlaylistFile(info); !unsafe.isEmpty())
        return TResult::Failure(QStringLiteral("Not saved: ") + unsafe);
    if (!StatPath(info.Path).Exists)
        return TResult::Failure(LangText(ltPlaylistFileMissing) + QLatin1Char(' ') + info.Path);
    if (refused())
        return TResult::Failure(LastError);
    const QList<TPlaylistItem> items = Entries(playlist);
    // A failed read also gives an empty list. Without this test the file would be overwritten with
    // a playlist that has no entries.
    if (!LastError.isEmpty())
        return TResult::Failure(LastError);
    QList<TPlaylistWriteEntry> entries;
    qint64 total = 0;
    for (const TPlaylistItem& e : items) {
        entries.append({e.Path, e.Description, e.Seconds});
        total += e.Seconds;
    }
    const QString name =
        QLatin1String(ProductName) + QLatin1Char(' ') + QLatin1String(ProductVersion);
    const QString error = WritePlaylistFile(info.Path, formatOf(info.Type), entries, name);
    if (!error.isEmpty())
        return TResult::Failure(error);
    // The next scan finds the file unchanged, and the playlist's length is that of its entries.
    if (const TResult stamped = session_.Importer.RefreshFileStamp(playlist, info.Path); !stamped)
        return stamped;
    // The file has been replaced by now, so a failure below concerns only the length kept in the
    // catalogue.
    TSqlStatement s;
    // A PLS file without a name line had no info row; it has one now.
    s.Add(QStringLiteral("update info set SecDuration=?, duration=? where code=?;"),
          {total, DurationShortText(total), qint64(playlist)});
    // Exactly one of the two statements takes effect: the update finds no row where the insert is
    // needed, and after a successful update the insert finds the row and adds nothing.
    s.Add(QStringLiteral("insert into info (code, SecDuration, duration) select ?, ?, ? "
                         "where not exists (select 1 from info where code=?);"),
          {qint64(playlist), total, DurationShortText(total), qint64(playlist)});
    if (session_.Catalogue.Query.ExecSQL(s) < 0)
        return TResult::Failure(QStringLiteral("The playlist's length could not be stored: ") +
                                session_.Catalogue.Query.ErrorText());
    return TResult::Success();
}

int TPlaylistManager::NewPlaylist(const QString& chosen) {
    if (refused())
        return 0;
    QString path = QFileInfo(chosen).absoluteFilePath();
    // "mix" becomes "mix.m3u", but "mix.v2" already has the ending "v2" and is refused below
    // instead of being extended.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".m3u");
    const QString ext = QFileInfo(path).suffix().toLower();
    if (!isM3UEnding(ext) && ext != QLatin1String("pls")) {
        LastError = QStringLiteral("%1: a playlist ends in .m3u, .m3u8 or .pls").arg(path);
        return 0;
    }
    // WritePlaylistFile replaces what is at the path, so an existing file has to be caught before
    // it is called.
    const TPathStat st = StatPath(path);
    if (st.Exists) {
        LastError = QStringLiteral("%1 already exists").arg(path);
        return 0;
    }
    const QString name =
        QLatin1String(ProductName) + QLatin1Char(' ') + QLatin1String(ProductVersion);
    const QString error = WritePlaylistFile(
        path, ext == QLatin1String("pls") ? TPlaylistFormat::PLS : TPlaylistFormat::M3U, {}, name);
    if (!error.isEmpty()) {
        LastError = QStringLiteral("%1: %2").arg(path, error);
        return 0;
    }
    const TImportResult imported = session_.Importer.ImportFile(path, true, 0);
    if (!imported.Ok()) {
        LastError = imported.Error.isEmpty()
                        ? QStringLiteral("%1 could not be catalogued").arg(path)
                        : imported.Error;
        return 0;
    }
    // The new file may lie on a disk that roots_ does not know yet; without reloading, its path in
    // the listing could not be built.
    LoadRoots();
    return imported.Code;
}
