/*
 * Applies a tag edit to rows of the file list and carries it into the media files and the
 * catalogue. Save hands each row to saveOne, which writes the file first and then does the
 * catalogue's side in one transaction; DeleteTag takes the same route with an edit of empty
 * fields, and SaveFilesOnly writes files alone. Picture changes go through changePicture, which
 * alters the file and then stores the new count. Rows are passed by reference and come back as the
 * list is to show them, while errors travel as text in the results.
 */
#include "editing/tagsave.h"

#include "browse/cataloguelisting.h"
#include "browse/filelist.h"
#include "cataloguing/progress.h"
#include "cataloguing/session.h"
#include "editing/properties.h"
#include "platform/filenames.h"
#include "platform/logging.h"
#include "platform/safefile.h"
#include "readers/mediadata.h"
#include "store/catalogue.h"
#include "store/statement.h"
#include "store/transaction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

bool TTagEdit::ChangesTags() const {
    return Track || Bpm || Title || Artist || Album || AlbumArtist || Year || Genre || Comment ||
           Composer || OrigArtist || Copyright || Url || EncodedBy || Lyrics;
}

// GenreID is left as it was, so a caller that may have changed Genre must derive it again with
// GenreIdOfName after this call, as saveOne and SaveFilesOnly do.
void TTagEdit::ApplyTo(TShellObjectData& row) const {
    auto put = [](QString& field, const std::optional<QString>& v) {
        if (v)
            field = *v;
    };
    put(row.Track, Track);
    put(row.Bpm, Bpm);
    put(row.Title, Title);
    put(row.Artist, Artist);
    put(row.Album, Album);
    put(row.AlbumArtist, AlbumArtist);
    put(row.Year, Year);
    put(row.Genre, Genre);
    put(row.Comment, Comment);
    put(row.Composer, Composer);
    put(row.OrigArtist, OrigArtist);
    put(row.Copyright, Copyright);
    put(row.Url, Url);
    put(row.EncodedBy, EncodedBy);
    put(row.Lyrics, Lyrics);
    if (Mood) {
        row.MoodCode = Mood->Code;
        row.MoodName = Mood->Name;
    }
    if (Tempo) {
        row.TempoCode = Tempo->Code;
        row.TempoName = Tempo->Name;
    }
    if (Category) {
        row.CategoryCode = Category->Code;
        row.CategoryName = Category->Name;
    }
    if (Rating)
        row.Rating = *Rating;
}

bool CanDeleteTag(const QString& path) {
    // Every writer can save a tag whose fields are all empty.
    return !TagWriterEnding(path).isEmpty();
}

int GenreIdOfName(const QString& name) {
    for (int i = 0; i < genres::kCount; ++i)
        if (name == QLatin1String(genres::kNames[size_t(i)]))
            return i;
    return name.isEmpty() ? genres::kNone : genres::kOther;
}

TResult WriteTagsToFile(TMediaReaders& readers, const QString& path, const TShellObjectData& r) {
    const std::unique_ptr<TTaggedFile> file = TaggedFileOf(readers, path);
    if (!file)
        return TResult::Success();
    TResult result = file->Open();
    if (result)
        result = file->WriteFields(r);
    if (result)
        result = file->Save();
    qCDebug(lcTags) << "tags of" << path << (result ? QStringLiteral("written") : result.Message());
    return result;
}

void RemoveLeftoverTemporaries(const QString& path) {
    const QFileInfo info(path);
    // For a symbolic link the search runs in the folder of the file it points to, under that
    // file's name, not beside the link.
    const QFileInfo target(info.isSymLink() ? info.canonicalFilePath() : info.absoluteFilePath());
    QDir dir(target.absolutePath());
    // The names the rebuilds give their temporary files: ".NAME.corvalis-XXXXXX".
    const QString prefix = QLatin1Char('.') + target.fileName() + QStringLiteral(".corvalis-");
    // For song.mp3 the prefix has 19 characters, so only names of 25 are removed. QDir::Hidden is
    // needed because they begin with a dot. The length is tested again below, since the file's own
    // name is part of the pattern and may itself hold a wildcard such as *.
    const QStringList found = dir.entryList({prefix + QStringLiteral("??????")},
                                            QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : found)
        if (name.size() == prefix.size() + 6)
            dir.remove(name);
}

namespace {

// Why a file cannot be written now; empty when it can.
QString notWritable(const QString& path) {
    const TPathStat st = StatPath(path);
    if (!st.Exists)
        return QStringLiteral("the file is gone");
    if (!st.IsRegular)
        return QStringLiteral("not a file");
    if (::access(NativePath(path).constData(), W_OK) != 0)
        return errno == EACCES || errno == EROFS ? QStringLiteral("the file is read-only")
                                                 : QString::fromLocal8Bit(std::strerror(errno));
    return QString();
}

// Takes the tag fields and the picture count only. The target's code, path, size, date, rating,
// mood, tempo and category stay, and GenreID travels with Genre so that the two agree.
void copyTags(const TShellObjectData& from, TShellObjectData& to) {
    to.Track = from.Track;
    to.Bpm = from.Bpm;
    to.Title = from.Title;
    to.Artist = from.Artist;
    to.Album = from.Album;
    to.AlbumArtist = from.AlbumArtist;
    to.Year = from.Year;
    to.Genre = from.Genre;
    to.GenreID = from.GenreID;
    to.Comment = from.Comment;
    to.Composer = from.Composer;
    to.OrigArtist = from.OrigArtist;
    to.Copyright = from.Copyright;
    to.Url = from.Url;
    to.EncodedBy = from.EncodedBy;
    to.Lyrics = from.Lyrics;
    to.ImagesCount = from.ImagesCount;
}

// The edit is cut down to its four properties first, so ApplyTo cannot put tag text into the row.
// saveOne needs this when the file could not take the tags but the properties still count.
void applyProperties(const TTagEdit& edit, TShellObjectData& row) {
    TTagEdit props;
    props.Mood = edit.Mood;
    props.Tempo = edit.Tempo;
    props.Category = edit.Category;
    props.Rating = edit.Rating;
    props.ApplyTo(row);
}

// Stores the properties the edit sets and no other: the list's record of a file need not hold
// the catalogue's own values of the rest. Returns the engine's error, empty on success.
QString storeProperties(TMySQLite& q, qint32 code, const TTagEdit& edit) {
    TSqlStatement sql;
    sql << QStringLiteral("update files");
    // The number of lines tells whether a column has been added yet: at one line the next column
    // opens with "set ", after that with ", ". Rating and tempo together thus make three lines,
    // and the where line becomes the fourth.
    auto set = [&](TFileProperty property, qint32 value) {
        sql.Add((sql.Lines.size() == 1 ? QStringLiteral("set ") : QStringLiteral(", ")) +
                    FilePropertyColumn(property) + QStringLiteral("=?"),
                {qint64(value)});
    };
    if (edit.Rating)
        set(TFileProperty::Rating, *edit.Rating);
    if (edit.Mood)
        set(TFileProperty::Mood, edit.Mood->Code);
    if (edit.Tempo)
        set(TFileProperty::Tempo, edit.Tempo->Code);
    if (edit.Category)
        set(TFileProperty::Category, edit.Category->Code);
    // Still one line means that no property was set; without this return an update with no set
    // clause would reach the engine.
    if (sql.Lines.size() == 1)
        return QString();
    sql.Add(QStringLiteral("where code=?"), {qint64(code)});
    return q.ExecSQL(sql) < 0 ? q.LastError() : QString();
}

} // namespace

TTagSaver::TTagSaver(TCatalogueSession& session) : session_(session) {}

// record takes the edit while row stays the version without it, to fall back on if the file cannot
// be written. tagsOk speaks of the file write alone; problems gathers file and catalogue errors
// alike, joined into one message at the end.
TResult TTagSaver::saveOne(TShellObjectData& row, const TTagEdit& edit, bool saveToFile) {
    const QString path = row.FilePath;
    QStringList problems;
    TShellObjectData record = row;
    bool tagsOk = true;
    // Another save of this file waits until this one has read, written and catalogued it.
    std::optional<TFileSaveLock> lock;
    if (saveToFile && StatPath(path).IsRegular) {
        lock.emplace(path);
        // A save that ran since the row was read stored what the file now holds.
        TShellObjectData now;
        TRootMap roots;
        roots.Load(session_.Catalogue, session_.Disks);
        // Both copies are refreshed: record so that the fields left alone are the latest ones, row
        // so that FileStateOf below compares the file with the size and date last catalogued. With
        // an older stamp the file would look changed although the catalogue already knows its
        // state.
        if (row.Code > 0 && ReadCatalogueFile(session_.Catalogue.Query, roots, row.Code, now)) {
            copyTags(now, row);
            row.FileSize = now.FileSize;
            row.FileDate = now.FileDate;
            copyTags(now, record);
            record.FileSize = now.FileSize;
            record.FileDate = now.FileDate;
        }
    }
    if (saveToFile) {
        QString why = notWritable(path);
        if (why.isEmpty()) {
            // Another program may have changed the file since it was listed: its fields that
            // this save leaves alone must be the file's, not the list's.
            if (FileStateOf(row, true) == TFileState::Changed) {
                TShellObjectData fresh;
                ReadMediaData(session_.Readers, path, 0, fresh);
                if (fresh.Valid)
                    copyTags(fresh, record);
            }
            // The edit goes on after any re-reading, otherwise the file's old values would replace
            // it, and the genre ID is worked out from the final genre.
            edit.ApplyTo(record);
            record.GenreID = GenreIdOfName(record.Genre);
            RemoveLeftoverTemporaries(path);
            why = WriteTagsToFile(session_.Readers, path, record).Message();
        }
        if (!why.isEmpty()) {
            problems << why;
            tagsOk = false;
            record = row;
            applyProperties(edit, record);
        }
    } else {
        edit.ApplyTo(record);
        record.GenreID = GenreIdOfName(record.Genre);
    }

    // The catalogue's side of the save is one transaction: its row is all new or all old.
    TMySQLite& q = session_.Catalogue.Query;
    // An immediate transaction takes SQLite's write lock at the start, so a competing writer shows
    // up at Begin and not halfway through. If Begin fails, the transaction is not active and the
    // catalogue steps below are skipped.
    TTransaction transaction(q, TTransaction::TLock::Immediate);
    // File errors are counted first so that they cause no rollback. With a read-only file the
    // count is 1: if the catalogue steps add nothing it stays 1 and the properties are committed,
    // while one catalogue error makes it 2 and everything is rolled back.
    const qsizetype fileProblems = problems.size();
    if (const TResult begun = transaction.Begin(); !begun)
        problems << QStringLiteral("the catalogue could not be updated: ") + begun.Message();
    if (transaction.Active() && StatPath(path).IsRegular) {
        const TImportResult imported = session_.Importer.ImportFile(path, false, 0);
        if (imported.Status == TImportStatus::EngineError)
            problems << QStringLiteral("the catalogue could not be updated: ") + imported.Error;
    }
    // Tags and properties need an existing catalogue code; a row with Code 0 or less gets the
    // import only.
    if (transaction.Active() && problems.size() == fileProblems && row.Code > 0) {
        if (tagsOk) {
            record.Valid = true;
            if (session_.Importer.StoreTags(row.Code, record) < 0)
                problems << session_.Importer.LookupFailure();
        }
        if (const QString error = storeProperties(q, row.Code, edit);
            problems.size() == fileProblems && !error.isEmpty())
            problems << QStringLiteral("the rating, mood, tempo and category could not be "
                                       "stored: ") +
                            error;
    }
    if (transaction.Active()) {
        if (problems.size() > fileProblems) {
            if (const TResult r = transaction.Rollback(); !r)
                problems << r.Message();
        } else if (const TResult committed = transaction.Commit(); !committed) {
            problems << QStringLiteral("the catalogue could not be updated: ") +
                            committed.Message();
        }
    }
    // The record keeps what the list showed of the file itself.
    if (tagsOk) {
        const TShellObjectData before = row;
        row = record;
        row.Valid = before.Valid;
        // Size and date are read again because writing the file changed them; with the old ones, a
        // later check of this row would take the program's own write for a change from outside.
        const TPathStat st = StatPath(path);
        if (saveToFile && st.IsRegular) {
            row.FileSize = st.Size;
            row.FileDate = QDateTime::fromSecsSinceEpoch(st.ModifiedSecs);
        }
    } else {
        applyProperties(edit, row);
    }
    if (problems.isEmpty())
        return TResult::Success();
    return TResult::Failure(problems.join(QStringLiteral("; ")));
}

TTagSaveResult TTagSaver::Save(QList<TShellObjectData>& rows, const TTagEdit& edit, bool saveToFile,
                               TProgress* progress, const QString& phaseText,
                               const std::function<void(int index)>& onSaved) {
    TTagSaveResult result;
    if (const QString refusal = session_.Catalogue.WriteRefusal(); !refusal.isEmpty()) {
        result.Refused = refusal;
        return result;
    }
    if (progress) {
        progress->PhaseText = phaseText;
        progress->StartProgress(int(rows.size()));
    }
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // The stop is looked at between rows only, so a row once begun is finished. With five rows
        // and a stop during the second, Saved is 2 and Cancelled is true; a stop during the last
        // row leaves Cancelled false.
        if (progress && !progress->Running) {
            result.Cancelled = true;
            break;
        }
        if (const TResult saved = saveOne(rows[i], edit, saveToFile); !saved)
            result.Failures.append({rows[i].FilePath, saved.Message()});
        ++result.Saved;
        // Failed rows are announced too, since their properties may have changed even though the
        // file could not be written.
        if (onSaved)
            onSaved(int(i));
        if (progress)
            progress->StepProgress();
    }
    if (progress)
        progress->FinishProgress(false);
    return result;
}

TTagSaveResult TTagSaver::SaveFilesOnly(QList<TShellObjectData>& rows, const TTagEdit& edit) {
    TTagSaveResult result;
    for (TShellObjectData& row : rows) {
        // The edit goes into a copy, so a row whose file could not be written keeps its old
        // values, the properties included.
        TShellObjectData record = row;
        edit.ApplyTo(record);
        record.GenreID = GenreIdOfName(record.Genre);
        QString why = notWritable(row.FilePath);
        if (why.isEmpty()) {
            RemoveLeftoverTemporaries(row.FilePath);
            why = WriteTagsToFile(session_.Readers, row.FilePath, record).Message();
        }
        if (why.isEmpty())
            row = record;
        else
            result.Failures.append({row.FilePath, why});
        ++result.Saved;
    }
    return result;
}

TResult TTagSaver::DeleteTag(TShellObjectData& row) {
    TTagEdit clear;
    // Each text field is set to an empty string, which ApplyTo puts into the row, whereas an unset
    // one would keep the old text. Mood, tempo, category and rating stay unset and so survive, and
    // the empty genre gets the none ID.
    for (std::optional<QString>* f :
         {&clear.Track, &clear.Bpm, &clear.Title, &clear.Artist, &clear.Album, &clear.AlbumArtist,
          &clear.Year, &clear.Genre, &clear.Comment, &clear.Composer, &clear.OrigArtist,
          &clear.Copyright, &clear.Url, &clear.EncodedBy, &clear.Lyrics})
        *f = QString();
    return saveOne(row, clear, true);
}

bool TTagSaver::HasPictures(const QString& path) {
    return TagHasPictures(path);
}

TResult TTagSaver::afterPictureChange(TShellObjectData& row) {
    if (row.Code <= 0)
        return TResult::Success();
    if (const TResult stamped = session_.Importer.RefreshFileStamp(row.Code, row.FilePath);
        !stamped)
        return stamped;
    TSqlStatement sql;
    sql.Add(QStringLiteral("update tags set ImagesCount=? where code=?"),
            {qint64(row.ImagesCount), qint64(row.Code)});
    if (session_.Catalogue.Query.ExecSQL(sql) < 0)
        return TResult::Failure(QStringLiteral("the picture count could not be stored: ") +
                                session_.Catalogue.Query.LastError());
    return TResult::Success();
}

TResult TTagSaver::changePicture(TShellObjectData& row,
                                 const std::function<TResult(TTaggedFile&)>& change) {
    const QString path = row.FilePath;
    if (!HasPictures(path))
        return TResult::Failure(QStringLiteral("this format carries no pictures here"));
    if (const QString why = notWritable(path); !why.isEmpty())
        return TResult::Failure(why);
    // The lock is taken before the clean-up, because a save still running on this file could own a
    // temporary with the very name pattern that is removed.
    const TFileSaveLock lock(path);
    RemoveLeftoverTemporaries(path);
    const std::unique_ptr<TTaggedFile> file = TaggedFileOf(session_.Readers, path);
    TResult result = file->Open();
    // The change writes the file itself, so no Save follows. On failure the row is left as it was.
    if (result)
        result = change(*file);
    qCDebug(lcTags) << "pictures of" << path
                    << (result ? QStringLiteral("changed") : result.Message());
    if (!result)
        return result;
    row.ImagesCount = file->PictureCount();
    return afterPictureChange(row);
}

TResult TTagSaver::AddPicture(TShellObjectData& row, int index, const QString& pictureFile) {
    // The description is the picture file's name without its extension.
    const QString name = QFileInfo(pictureFile).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // For example, cover.front.jpg gives "cover.front", and a name without a dot gives an empty
    // description.
    const QString description = dot < 0 ? QString() : name.left(dot);
    return changePicture(
        row, [&](TTaggedFile& file) { return file.AddPicture(index, pictureFile, description); });
}

TResult TTagSaver::DeletePicture(TShellObjectData& row, int index) {
    return changePicture(row, [index](TTaggedFile& file) { return file.DeletePicture(index); });
}
