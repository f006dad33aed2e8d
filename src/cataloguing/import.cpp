#include "cataloguing/import.h"

#include "cataloguing/disks.h"
#include "cataloguing/readahead.h"
#include "platform/cddisc.h"
#include "platform/filenames.h"
#include "platform/logging.h"
#include "platform/volumes.h"
#include "readers/bytes.h"
#include "readers/playlistfile.h"
#include "readers/tagmodel.h"
#include "store/catalogue.h"
#include "store/prepared.h"
#include "store/schema.h"
#include "store/values.h"

#include <QFileInfo>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <optional>
#include <unistd.h>

// Values are bound the way the statement texts used to write them: what stood quoted is bound
// as text, bare numbers as integers, so the columns' affinities store the same values.
struct TImportStatements {
    explicit TImportStatements(TMySQLite& q)
        : FindFile(q, "select code, FileSize, FileDateChange, version from files "
                      "where name=?1 and dir=?2 and drive=?3"),
          DriveStamps(q, "select dir, name, FileSize, FileDateChange, version, code from files "
                         "where drive=?1 and substr(dir, 1, length(?2))=?2"),
          InsertFile(q, "insert into files (version, code, name, type, ext, disk, dir, drive, "
                        "FileSize, CheckSum, DateAdd, DateChange, DatePlay, rating, FlagShow, "
                        "tempo, mood, category, PlayCounter, FileDateChange) "
                        "values(?1, null, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 0, ?9, ?9, "
                        "'0', 50, 1, -1, -1, -1, 0, ?10)"),
          UpdateFile(q, "update files set version=?1, FileSize=?2, DateChange=?3, "
                        "FileDateChange=?4 where code=?5"),
          RefreshStamp(q, "update files set FileSize=?1, DateChange=?2, FileDateChange=?3 "
                          "where code=?4"),
          DeleteInfo(q, "delete from info where code=?1"),
          // fps has no declared type and used to be written as a bare number: the cast turns
          // its text into the integer or real the number in a statement would have been.
          InsertInfo(q, "insert into info (code, bitrate, vbr, freq, mode, duration, "
                        "SecDuration, version, codec, width, height, fps, VideoBitrate) "
                        "values(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, "
                        "cast(?12 as numeric), ?13)"),
          DeleteReadTags(q, "delete from tags where code=?1 and tag=2"),
          FindTags(q, "select int_number from tags where code=?1"),
          DeleteTags(q, "delete from tags where int_number=?1"),
          InsertTags(q, "insert into tags (int_number, code, tag, track, bpm, title, artist, "
                        "album, AlbumArtist, year, genre, GenreID, comment, composer, "
                        "OrigArtist, copyright, url, EncodedBy, Lyrics, ImagesCount) "
                        "values(null, ?1, 2, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, "
                        "?13, ?14, ?15, ?16, ?17, ?18)"),
          DeleteEntries(q, "delete from playlists where playlist=?1"),
          InsertEntry(q, "insert into playlists values(?1, ?2, ?3, ?4)"),
          FindName{{q, "select code from artists where name=?1"},
                   {q, "select code from albums where name=?1"},
                   {q, "select code from genres where name=?1"}},
          InsertName{{q, "insert into artists values(null, ?1)"},
                     {q, "insert into albums (code, artist, name) values(null, ?2, ?1)"},
                     {q, "insert into genres values(null, ?1)"}},
          LastName{{q, "select max(code) as code from artists"},
                   {q, "select max(code) as code from albums"},
                   {q, "select max(code) as code from genres"}} {}

    TPreparedStatement FindFile, DriveStamps, InsertFile, UpdateFile, RefreshStamp, DeleteInfo,
        InsertInfo, DeleteReadTags, FindTags, DeleteTags, InsertTags, DeleteEntries, InsertEntry;
    TPreparedStatement FindName[3], InsertName[3], LastName[3];
};

TImporter::TImporter(TCatalogue& catalogue, TDisks& disks, TMediaReaders& readers)
    : catalogue_(catalogue), disks_(disks), readers_(readers),
      sql_(std::make_unique<TImportStatements>(catalogue.Query)) {}

TImporter::~TImporter() = default;

namespace {
// The file's last-write time to the whole second: stored day numbers carry 15 digits, so only
// whole seconds compare reliably after the round trip through text.
QDateTime fileDateOf(const TPathStat& st) {
    return QDateTime::fromSecsSinceEpoch(st.ModifiedSecs);
}

bool sameMoment(double storedDays, double fileDays) {
    return std::fabs(storedDays - fileDays) * 86400.0 < 0.5;
}

} // namespace

QString LongPathReason() {
    return QStringLiteral("the path is longer than the %1 bytes the system can open").arg(PATH_MAX);
}

bool TImportCounts::HasErrors() const {
    for (const TImportProblem& p : Problems)
        if (p.Kind == TImportProblem::TKind::UnreadableFolder ||
            p.Kind == TImportProblem::TKind::UnreadableFile ||
            p.Kind == TImportProblem::TKind::Failed)
            return true;
    return false;
}

void TImporter::noteProblem(TImportProblem::TKind kind, const QString& path,
                            const QString& reason) {
    qCDebug(lcScan) << path << ":" << reason;
    if (entryDepth_ == 0)
        Counts.Problems.append({kind, path, reason});
}

TImportResult TImporter::ImportFile(const QString& path, bool force, int diskCode,
                                    TPrefetchedFile* prefetched) {
    // Only the path's text: the file system is asked once, below, in the name's own bytes.
    const QFileInfo fi(path);
    TPathStat st = prefetched ? prefetched->Stat : StatPath(path);
    // The track files of a disc root exist for the volume layer only.
    if (!st.Exists && st.Error == ENOTDIR && !CdTrackRecordOf(path).isEmpty()) {
        st = TPathStat();
        st.Exists = st.IsRegular = true;
        st.Size = CdTrackFileSize;
    }
    if (!st.Exists || st.IsDir) {
        tally(TOutcome::Failed, 0, 0);
        noteProblem(TImportProblem::TKind::Failed, path,
                    st.IsDir                   ? QStringLiteral("is a folder")
                    : st.Error == ENAMETOOLONG ? LongPathReason()
                                               : QString::fromLocal8Bit(std::strerror(st.Error)));
        return {TImportStatus::Missing};
    }
    // A pipe or device named like a media file would block the first read for ever.
    if (!st.IsRegular) {
        if (entryDepth_ == 0)
            ++Counts.Skipped;
        noteProblem(TImportProblem::TKind::NotRegular, path, QStringLiteral("not a regular file"));
        return {TImportStatus::NotRegular};
    }
    const QString name = fi.fileName();
    const QString ext = MediaExtension(fi);

    const qint64 size = st.Size;
    // Every reader of this import shares one open file, opened when a reader first needs it.
    std::optional<TSharedMediaFile> file;
    const bool readAhead = prefetched && prefetched->Read;
    int type = readAhead ? prefetched->Type : FileTypeOfExt(ext);
    // Only the content tells AVI from ASF and MPEG; an unchanged file is never opened for it.
    bool typeKnown = readAhead || type != ftAVI;
    auto refineType = [&] {
        if (typeKnown)
            return;
        typeKnown = true;
        if (!file)
            file.emplace(path);
        type = RefinedFileType(readers_, path, type);
    };

    const TVolume* volume = disks_.Volumes().VolumeOf(fi.absoluteFilePath());
    if (diskCode == 0 && CacheDuringScan && volume)
        diskCode = diskCodes_.value(volume->Root, 0);
    if (diskCode == 0) {
        diskCode = disks_.FindDiskCode(path);
        if (diskCode == -1) {
            disks_.AddDisk(path, true);
            diskCode = disks_.FindDiskCode(path);
        }
        // The probe may have read the mount table again.
        volume = disks_.Volumes().VolumeOf(fi.absoluteFilePath());
        if (CacheDuringScan && volume && diskCode > 0)
            diskCodes_.insert(volume->Root, diskCode);
    }
    if (diskCode < 1 || !volume) {
        tally(TOutcome::Failed, 0, 0);
        noteProblem(TImportProblem::TKind::Failed, path,
                    QStringLiteral("the disk holding it could not be catalogued"));
        return {TImportStatus::NoDisk};
    }
    // The read-ahead found the file catalogued as it is: the look-up would say the same. A file
    // that a playlist imported earlier in this scan goes the long way, for its counts.
    if (prefetched && prefetched->UnchangedCode > 0 && prefetched->UnchangedDrive == diskCode &&
        !force && !entryOutcomes_.contains(prefetched->UnchangedCode)) {
        const int code = prefetched->UnchangedCode;
        tally(TOutcome::Unchanged, code, type);
        return finishImport(code, path, type, QString());
    }
    const QString root = volume->Root;
    // The folder below the root, with a leading and a trailing '/'.
    QString dir = fi.absolutePath();
    dir = dir.mid(root.size() - 1);
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    if (!dir.startsWith(QLatin1Char('/')))
        dir.prepend(QLatin1Char('/'));

    const bool datesKnown = prefetched && prefetched->DatesKnown;
    const double fileDays = datesKnown ? prefetched->FileDays : DateTimeToDayNumber(fileDateOf(st));
    // The clock and the locale are asked only for a row that is written.
    auto now = [] { return FormatDayNumber(DateTimeToDayNumber(QDateTime::currentDateTime())); };
    const QString fileDate = datesKnown ? prefetched->FileDate : FormatDayNumber(fileDays);

    bool readAgain = false;
    // Only the columns the decision below needs.
    TPreparedStatement& find = sql_->FindFile;
    find.BindText(1, name);
    find.BindText(2, dir);
    find.BindInt(3, diskCode);
    const int found = find.Exec();
    if (found < 0) {
        tally(TOutcome::Failed, 0, 0);
        noteProblem(TImportProblem::TKind::Failed, path, find.LastError());
        return {TImportStatus::EngineError, 0, find.LastError()};
    }

    if (ext == QLatin1String(".CDA"))
        force = true;

    int code = 0;
    bool isNew = false;
    bool changed = false;
    // A failed write does not stop the import; the first one is reported at its end.
    bool writeFailed = false;
    QString writeError;
    auto noteFailure = [&](const QString& error) {
        if (!writeFailed)
            writeError = error;
        writeFailed = true;
    };
    if (found == 0) {
        force = true;
        isNew = true;
        refineType();
        TPreparedStatement& insert = sql_->InsertFile;
        insert.BindInt(1, CurrentRecordVersion);
        insert.BindText(2, name);
        insert.BindInt(3, type);
        insert.BindText(4, ext);
        insert.BindText(5, root);
        insert.BindText(6, dir);
        insert.BindInt(7, diskCode);
        insert.BindInt(8, size);
        insert.BindText(9, now());
        insert.BindText(10, fileDate);
        if (insert.Exec() < 0) {
            tally(TOutcome::Failed, 0, 0);
            noteProblem(TImportProblem::TKind::Failed, path, insert.LastError());
            return {TImportStatus::EngineError, 0, insert.LastError()};
        }
        // files.code is the row id, so the insert tells the new code without a look-up.
        code = int(catalogue_.Query.LastInsertRowId());
        if (code <= 0) {
            tally(TOutcome::Failed, 0, 0);
            return {TImportStatus::EngineError, 0, QStringLiteral("no row id for the new file")};
        }
    } else {
        code = int(find.Int(0));
        // The text this import would write is the common case and needs no parsing, which
        // costs more than the rest of an unchanged file's check.
        const QString storedDate = find.Text(2);
        double storedDays = 0;
        if (!storedDate.isEmpty() && !ParseLocaleFloat(storedDate, storedDays))
            storedDays = 0;
        const bool sameDate = storedDate == fileDate || sameMoment(storedDays, fileDays);
        const qint64 storedSize = find.Text(1).toLongLong();
        const int storedVersion = int(find.Int(3));
        const bool unchanged =
            sameDate && storedSize == size && storedVersion >= CurrentRecordVersion && !force;
        // A row an older reader wrote is read again (a data pass marks rows whose values older
        // builds got wrong); a newer size or date alone only restamps it.
        readAgain = storedVersion < CurrentRecordVersion;
        if (!unchanged) {
            changed = true;
            TPreparedStatement& update = sql_->UpdateFile;
            update.BindInt(1, CurrentRecordVersion);
            update.BindInt(2, size);
            update.BindText(3, now());
            update.BindText(4, fileDate);
            update.BindInt(5, code);
            if (update.Exec() < 0)
                noteFailure(update.LastError());
        }
    }

    bool readable = true;
    if (changed || force)
        refineType();
    // A file of no media type (a playlist may name any file) is listed, never opened.
    if ((force || readAgain) && type != ftOther) {
        TShellObjectData data;
        int openError = 0;
        if (readAhead) {
            data = std::move(prefetched->Data);
            openError = prefetched->OpenError;
        } else {
            if (!file)
                file.emplace(path);
            ReadMediaData(readers_, path, type, data);
            openError = data.Valid ? 0 : file->OpenError();
        }
        // The caller shows the look-up's message with the import's result.
        if (StoreTags(code, data) < 0)
            noteFailure(lookupFailure_);
        // One delete does what a look-up and a delete of a found row would.
        sql_->DeleteInfo.BindInt(1, code);
        if (sql_->DeleteInfo.Exec() < 0)
            noteFailure(sql_->DeleteInfo.LastError());
        if (data.Valid) {
            if (!writeInfo(code, data))
                noteFailure(sql_->InsertInfo.LastError());
        } else if ((type == ftPLS || type == ftM3U) && openError == 0) {
            // A playlist holds entries, not media: no reader is meant to take it.
        } else {
            readable = false;
            // Tell a file this user may not read from one that holds no media data.
            if (const int error = openError) {
                noteProblem(TImportProblem::TKind::UnreadableFile, path,
                            QStringLiteral("cannot be opened: ") +
                                QString::fromLocal8Bit(std::strerror(error)));
            } else {
                noteProblem(TImportProblem::TKind::NoMediaData, path,
                            size == 0 ? QStringLiteral("the file is empty")
                                      : QStringLiteral("no valid media data"));
            }
        }
    }

    tally(!readable          ? TOutcome::Unreadable
          : isNew            ? TOutcome::New
          : changed || force ? TOutcome::Updated
                             : TOutcome::Unchanged,
          code, type);

    return finishImport(code, path, type, writeFailed ? writeError : QString());
}

TImportResult TImporter::finishImport(int code, const QString& path, int type,
                                      const QString& writeError) {
    // A scan imports a folder's files before its playlists, which mostly name those files.
    if (CacheDuringScan && entryDepth_ == 0 && writeError.isEmpty() && type != ftPLS &&
        type != ftM3U) {
        const QStringView folder = QStringView(path).left(path.lastIndexOf(QLatin1Char('/')) + 1);
        if (folder != codesFolder_) {
            folderCodes_.clear();
            codesFolder_ = folder.toString();
        }
        folderCodes_.insert(path, code);
    }
    if (type == ftPLS || type == ftM3U) {
        if (!StatPath(path).Exists)
            return {TImportStatus::PlaylistVanished, code};
        sql_->DeleteEntries.BindInt(1, code);
        sql_->DeleteEntries.Exec();
        importPlaylistEntries(code, path, type);
    }

    if (!writeError.isEmpty()) {
        noteProblem(TImportProblem::TKind::Failed, path, writeError);
        return {TImportStatus::EngineError, code, writeError};
    }
    return {TImportStatus::Ok, code};
}

TStampHints TImporter::CataloguedStamps(const QString& folder, int diskCode) {
    const QString absolute = QFileInfo(folder).absoluteFilePath();
    const TVolume* volume = disks_.Volumes().VolumeOf(absolute);
    if (!volume)
        return TStampHints();
    if (diskCode == 0)
        diskCode = diskCodes_.value(volume->Root, 0);
    if (diskCode == 0)
        diskCode = disks_.FindDiskCode(absolute);
    if (diskCode < 1)
        return TStampHints();
    QString dir = absolute.mid(volume->Root.size() - 1);
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    if (!dir.startsWith(QLatin1Char('/')))
        dir.prepend(QLatin1Char('/'));
    TStampHints hints(volume->Root, diskCode);
    TPreparedStatement& q = sql_->DriveStamps;
    q.BindInt(1, diskCode);
    q.BindText(2, dir);
    q.Each([&hints](const TPreparedStatement& row) {
        hints.Add(row.Text(0), row.Text(1), int(row.Int(5)), row.Text(2).toLongLong(), row.Text(3),
                  int(row.Int(4)));
    });
    hints.Seal();
    return hints;
}

void TImporter::tally(TOutcome outcome, int code, int type) {
    if (entryDepth_ > 0) {
        if (outcome != TOutcome::Unchanged && outcome != TOutcome::Failed)
            entryOutcomes_.insert(code, outcome);
        return;
    }
    // A file that a playlist scanned before it brought in is new (or updated) all the same.
    const auto earlier = entryOutcomes_.constFind(code);
    if (earlier != entryOutcomes_.cend()) {
        if (outcome == TOutcome::Unchanged)
            outcome = *earlier;
        entryOutcomes_.erase(earlier);
    }
    switch (outcome) {
    case TOutcome::New:
        ++Counts.New;
        break;
    case TOutcome::Updated:
        ++Counts.Updated;
        break;
    case TOutcome::Unchanged:
        ++Counts.Unchanged;
        break;
    case TOutcome::Unreadable:
        ++Counts.Unreadable;
        break;
    case TOutcome::Failed:
        ++Counts.Failed;
        break;
    }
    if (outcome != TOutcome::Unchanged && outcome != TOutcome::Failed)
        ++Counts.PerType[type];
}

void TImporter::importPlaylistEntries(int playlistCode, const QString& path, int type) {
    const QString key = QFileInfo(path).absoluteFilePath();
    if (openPlaylists_.contains(key))
        return;
    openPlaylists_.insert(key);

    const QString text = ReadPlaylistText(path, readers_.CodePage);
    const QList<TPlaylistEntry> entries = type == ftPLS ? ParsePLS(text) : ParseM3U(text);
    const TVolume* volume = disks_.Volumes().VolumeOf(key);
    const QString root = volume ? volume->Root : QString();
    int position = 0;
    for (const TPlaylistEntry& e : entries)
        storeEntry(playlistCode, key, root, e.Path, e.Title, position);

    openPlaylists_.remove(key);
}

void TImporter::storeEntry(int playlistCode, const QString& playlistPath, const QString& diskRoot,
                           const QString& entry, const QString& title, int& position) {
    const QString folder = playlistPath.left(playlistPath.lastIndexOf(QLatin1Char('/')) + 1);
    const QString path = NormalisedPlaylistEntry(folder, entry, diskRoot);
    if (path.isEmpty())
        return;
    // A file of this folder that the scan has just imported would import as unchanged.
    int code = CacheDuringScan ? folderCodes_.value(path, 0) : 0;
    if (code == 0) {
        ++entryDepth_;
        const TImportResult entryResult = ImportFile(path, false, 0);
        --entryDepth_;
        if (entryResult.Status == TImportStatus::Missing)
            noteProblem(TImportProblem::TKind::MissingEntry, playlistPath,
                        QStringLiteral("no such file: ") + entry.trimmed());
        if (!entryResult.Ok())
            return;
        code = entryResult.Code;
    }
    ++position;
    TPreparedStatement& insert = sql_->InsertEntry;
    insert.BindInt(1, playlistCode);
    insert.BindInt(2, code);
    insert.BindText(3, title);
    insert.BindInt(4, position);
    insert.Exec();
}

int TImporter::lookupName(int table, const QString& name, int artistCode, const char* error) {
    QHash<QString, int>* cache = CacheDuringScan ? &nameCodes_[table] : nullptr;
    if (cache) {
        const auto found = cache->constFind(name);
        if (found != cache->cend())
            return *found;
    }
    TPreparedStatement& find = sql_->FindName[table];
    find.BindText(1, name);
    const int found = find.Exec();
    if (found > 0) {
        const int code = int(find.Int(0));
        if (cache)
            cache->insert(name, code);
        return code;
    }
    // A look-up that failed says nothing about the name: adding it could make a second row.
    if (found == 0) {
        TPreparedStatement& insert = sql_->InsertName[table];
        insert.BindText(1, name);
        if (table == 1)
            insert.BindInt(2, artistCode);
        insert.Exec();
    }
    TPreparedStatement& last = sql_->LastName[table];
    if (found < 0 || last.Exec() <= 0) {
        lookupFailure_ = QLatin1String(error) + QStringLiteral(" Please report this to ") +
                         SupportAddress + QLatin1Char('.');
        qCDebug(lcScan) << "name look-up failed:" << find.LastError() << last.LastError();
        return -1;
    }
    const int code = int(last.Int(0));
    if (cache)
        cache->insert(name, code);
    return code;
}

int TImporter::StoreTags(int code, const TShellObjectData& data) {
    // Every statement is checked: a caller that goes on after a failed one would keep a file
    // whose tags were deleted and never written again.
    const auto failed = [this](const TPreparedStatement& s) {
        lookupFailure_ =
            QStringLiteral("the tags could not be stored in the catalogue: ") + s.LastErrorDetail();
        return -1;
    };
    if (!data.Valid) {
        sql_->DeleteReadTags.BindInt(1, code);
        return sql_->DeleteReadTags.Exec() < 0 ? failed(sql_->DeleteReadTags) : 0;
    }
    sql_->FindTags.BindInt(1, code);
    const int found = sql_->FindTags.Exec();
    if (found < 0)
        return failed(sql_->FindTags);
    if (found > 0) {
        sql_->DeleteTags.BindInt(1, sql_->FindTags.Int(0));
        if (sql_->DeleteTags.Exec() < 0)
            return failed(sql_->DeleteTags);
    }

    QString genre = data.Genre;
    const qsizetype paren = genre.indexOf(QLatin1Char(')'));
    if (paren >= 0)
        genre = genre.mid(paren + 1);

    const int artist = lookupName(0, data.Artist, 0, "Error! The artist could not be stored.");
    if (artist < 0)
        return -1;
    const int album = lookupName(1, data.Album, artist, "Error #2! The album could not be stored.");
    if (album < 0)
        return -1;
    const int genreCode = lookupName(2, genre, 0, "Error #3! The genre could not be stored.");
    if (genreCode < 0)
        return -1;

    TPreparedStatement& insert = sql_->InsertTags;
    insert.BindInt(1, code);
    insert.BindText(2, data.Track);
    insert.BindText(3, data.Bpm);
    insert.BindText(4, data.Title);
    insert.BindInt(5, artist);
    insert.BindInt(6, album);
    insert.BindText(7, data.AlbumArtist);
    insert.BindText(8, data.Year);
    insert.BindInt(9, genreCode);
    insert.BindInt(10, data.GenreID);
    insert.BindText(11, data.Comment);
    insert.BindText(12, data.Composer);
    insert.BindText(13, data.OrigArtist);
    insert.BindText(14, data.Copyright);
    insert.BindText(15, data.Url);
    insert.BindText(16, data.EncodedBy);
    insert.BindText(17, data.Lyrics);
    insert.BindInt(18, data.ImagesCount);
    return insert.Exec() < 0 ? failed(insert) : 0;
}

bool TImporter::writeInfo(int code, const TShellObjectData& data) {
    QString fps = QString::number(double(data.Fps), 'g', 15);
    fps.replace(QLatin1Char(','), QLatin1Char('.'));
    const QString bitrate =
        data.Vbr ? QStringLiteral("VBR %1").arg(data.Bitrate) : QString::number(data.Bitrate);
    TPreparedStatement& insert = sql_->InsertInfo;
    insert.BindInt(1, code);
    insert.BindText(2, bitrate);
    insert.BindInt(3, data.Vbr ? 1 : 0);
    insert.BindInt(4, data.Freq);
    insert.BindText(5, data.Mode);
    insert.BindText(6, DurationShortText(data.Duration));
    insert.BindInt(7, data.Duration);
    insert.BindText(8, data.Version);
    insert.BindText(9, data.Codec);
    insert.BindInt(10, data.Width);
    insert.BindInt(11, data.Height);
    insert.BindText(12, fps);
    insert.BindInt(13, data.VideoBitrate);
    return insert.Exec() >= 0;
}

TResult TImporter::RefreshFileStamp(int code, const QString& path) {
    const TPathStat st = StatPath(path);
    TPreparedStatement& update = sql_->RefreshStamp;
    update.BindInt(1, st.Size);
    update.BindText(2, FormatDayNumber(DateTimeToDayNumber(QDateTime::currentDateTime())));
    update.BindText(3, FormatDayNumber(DateTimeToDayNumber(fileDateOf(st))));
    update.BindInt(4, code);
    if (update.Exec() < 0)
        return TResult::Failure(QStringLiteral("the file's size and date could not be stored: ") +
                                update.ErrorText());
    return TResult::Success();
}
