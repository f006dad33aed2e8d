/*
 * Writes the select that file lists are read with and turns its rows into grid rows. Both
 * FillFileList forms run the same loop: one gives it a walk over a result already held, the other
 * the steps of a TListingCursor that fetches batches. The loop loads a row, drops it when its file
 * is absent or filtered out, and appends the rest. A TRootMap has to be filled first, because file
 * presence is judged from its entries, and a cursor must be opened before it is stepped.
 */
#include "browse/cataloguelisting.h"

#include "browse/filerows.h"
#include "cataloguing/disks.h"
#include "cataloguing/progress.h"
#include "platform/filenames.h"
#include "store/catalogue.h"
#include "store/mysqlite.h"
#include "store/prepared.h"

#include <algorithm>

// Rows are read back by these exact names (CatalogueFileExists asks for d.code, f.dir and f.name),
// so a name changed here has to change there too.
QStringList FileRowFields(bool playlist) {
    QStringList fields{"f.code",        "f.drive",       "f.name",         "f.ext",
                       "f.dir",         "f.type",        "f.FileSize",     "f.FileDateChange",
                       "f.PlayCounter", "f.rating",      "d.code",         "t.track",
                       "t.bpm",         "t.AlbumArtist", "t.title",        "t.year",
                       "t.comment",     "t.lyrics",      "t.ImagesCount",  "t.composer",
                       "t.OrigArtist",  "t.copyright",   "t.url",          "t.EncodedBy",
                       "t.GenreID",     "a.name",        "l.name",         "g.name",
                       "i.vbr",         "i.bitrate",     "i.freq",         "i.SecDuration",
                       "i.mode",        "i.codec",       "i.version",      "i.width",
                       "i.height",      "i.fps",         "i.VideoBitrate", "te.name",
                       "te.code",       "m.name",        "m.code",         "c.name",
                       "c.code"};
    if (playlist)
        fields << QStringLiteral("p.nom");
    return fields;
}

QStringList FileRowQuery(bool playlist) {
    // The fields the row reader takes, named alias.column as a select * would name them; the
    // result of a large listing then holds half the text.
    QStringList sql{QStringLiteral("select ") + FileRowFields(playlist).join(QStringLiteral(", ")),
                    QStringLiteral("from files f"),
                    QStringLiteral("join drives d on d.code=f.drive")};
    if (playlist)
        sql << QStringLiteral("join playlists p on p.file=f.code");
    // Outer joins keep a file that has no tags or no mood in the list, with null fields. Tags must
    // come before genres, artists and albums, whose conditions use t.
    sql << QStringLiteral("left outer join info i on i.code=f.code")
        << QStringLiteral("left outer join tags t on t.code=f.code")
        << QStringLiteral("left outer join genres g on g.code=t.genre")
        << QStringLiteral("left outer join artists a on a.code=t.artist")
        << QStringLiteral("left outer join albums l on l.code=t.album")
        << QStringLiteral("left outer join tempo te on te.code=f.tempo")
        << QStringLiteral("left outer join mood m on m.code=f.mood")
        << QStringLiteral("left outer join category c on c.code=f.category");
    return sql;
}

void TRootMap::Load(TCatalogue& catalogue, const TDisks& disks) {
    entries_.clear();
    TMySQLite& q = catalogue.Query2;
    // When n is 0 or less the loop does not run and the map stays empty.
    const int n = q.ExecSQL(QStringLiteral("select code, disk, id from drives"));
    for (int r = 0; r < n; ++r, q.Next()) {
        const QString stored = q.FieldAsString(u"disk");
        const quint32 serial = q.FieldAsCardinal(u"id");
        const QString now = disks.FindDriveRoot(stored, serial);
        entries_.insert(q.FieldAsInteger(u"code"), {now.isEmpty() ? stored : now, !now.isEmpty()});
    }
}

void TRootMap::Set(int driveCode, const QString& root, bool mounted) {
    entries_.insert(driveCode, {root, mounted});
}

QString TRootMap::Root(int driveCode) const {
    return entries_.value(driveCode).Root;
}

bool TRootMap::Mounted(int driveCode) const {
    return entries_.value(driveCode).Mounted;
}

namespace {
// Stored folders begin with a slash, so "/media/ann/MUSIC/" loses its last one before "/Rock/" and
// the file name are added. The root "/" becomes empty, and the path still starts with one slash.
QString withoutTrailingSlash(QString root) {
    if (root.endsWith(QLatin1Char('/')))
        root.chop(1);
    return root;
}
} // namespace

bool CatalogueFileExists(TMySQLite& q, const TRootMap& roots) {
    const int disk = q.FieldAsInteger(u"d.code");
    // The mounted test comes first, so an unmounted disk costs no file system call.
    return roots.Mounted(disk) && StatPath(withoutTrailingSlash(roots.Root(disk)) +
                                           q.FieldAsString(u"f.dir") + q.FieldAsString(u"f.name"))
                                      .Exists;
}

namespace {
// The fill over rows made current one by one by next(); expected is the count to show.
template <typename TNext>
int fillFrom(TMySQLite& q, int expected, TNext next, const TRootMap& roots,
             const TFillOptions& options, TProgress* progress, TFileRows& rows) {
    const bool showProgress = progress && expected > 100;
    if (showProgress) {
        progress->PhaseText = options.ProgressText;
        // One step stands for ten rows: 250 expected rows give 25 steps.
        progress->StartProgress(expected / 10);
    }
    int added = 0;
    bool cancelled = false;
    TFileRowReader reader(q, roots, options.Read);
    for (int r = 0; next(); ++r) {
        // r counts rows read, not rows added, so skipped rows move the progress too. The user's
        // stop is noticed only here, at each tenth row; a listing without progress does not look
        // for it.
        if (showProgress && r % 10 == 0 && r > 0) {
            progress->StepProgress();
            if (!progress->Running) {
                cancelled = true;
                break;
            }
        }
        reader.Load();
        if (!options.Filter.AbsentDown && !reader.FileExists())
            continue;
        if (!reader.Shown(options.Filter))
            continue;
        reader.AppendTo(rows, options.GroupCode);
        ++added;
    }
    if (showProgress)
        progress->FinishProgress(false);
    // A cursor that fails also ends the loop and gives the plain count, so the caller has to ask
    // the cursor's Failed.
    return cancelled ? -1 : added;
}
} // namespace

int FillFileList(TMySQLite& q, const TRootMap& roots, const TFillOptions& options,
                 TProgress* progress, TFileRows& rows) {
    const int n = q.RecordCount();
    int r = -1;
    auto next = [&] {
        if (++r >= n)
            return false;
        if (r == 0)
            q.First();
        else
            q.Next();
        return true;
    };
    return fillFrom(q, n, next, roots, options, progress, rows);
}

// q must be the component the cursor steps, since the reader takes its fields from q while Next
// moves the cursor's own.
int FillFileList(TListingCursor& cursor, TMySQLite& q, const TRootMap& roots,
                 const TFillOptions& options, TProgress* progress, TFileRows& rows) {
    return fillFrom(
        q, cursor.Expected(), [&] { return cursor.Next(); }, roots, options, progress, rows);
}

TListingCursor::~TListingCursor() {
    q_.CloseSQL();
}

bool TListingCursor::Open(const TSqlStatement& sql) {
    inBatch_ = count_ = 0;
    at_ = -1;
    files_ = -1;
    failed_ = false;
    error_.clear();
    if (q_.OpenSQL(sql) < 0 || (inBatch_ = q_.FetchSQL(BatchRows)) < 0) {
        inBatch_ = 0;
        failed_ = true;
        error_ = q_.ErrorText();
        q_.CloseSQL();
        return false;
    }
    return true;
}

int TListingCursor::Expected() {
    const int known = Fetched();
    if (q_.SQLEnded())
        return known;
    // Counted once and kept. It is a guide, not the size of the result: a listing of 3,000 rows
    // among 20,930 files expects 20,930. A failed count gives 0, and the rows read so far are
    // used.
    if (files_ < 0) {
        // The count runs beside the open statement on the same connection.
        TPreparedStatement files(q_, "select count(*) from files");
        files_ = files.Exec() == 1 ? files.Int(0) : 0;
    }
    return int(std::max<qint64>(files_, known));
}

bool TListingCursor::Next() {
    if (failed_)
        return false;
    // After the last row of a full batch at_ becomes 1000 and the next batch is fetched.
    if (++at_ >= inBatch_) {
        inBatch_ = q_.SQLEnded() ? 0 : q_.FetchSQL(BatchRows);
        if (inBatch_ < 0) {
            inBatch_ = 0;
            failed_ = true;
            error_ = q_.ErrorText();
        }
        // With at_ back at -1 and an empty batch, Fetched equals count_, and a further call ends
        // here again.
        at_ = -1;
        if (inBatch_ == 0)
            return false;
        at_ = 0;
        q_.First();
    } else if (at_ > 0) {
        q_.Next();
    } else {
        q_.First();
    }
    ++count_;
    return true;
}
