#include "editing/tagsave.h"

#include "browse/filelist.h"
#include "cataloguing/progress.h"
#include "cataloguing/session.h"
#include "editing/properties.h"
#include "platform/filenames.h"
#include "readers/mediadata.h"
#include "store/catalogue.h"
#include "store/statement.h"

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

QString TagWriterEnding(const QString& path) {
    const QString upper = path.toUpper();
    if (upper.endsWith(QLatin1String("FLAC")))
        return QStringLiteral("FLAC");
    if (upper.endsWith(QLatin1String("WV")))
        return QStringLiteral("WV");
    static const QStringList kEndings = {"MP3", "WAV", "WMA", "OGG", "APE", "M4A",
                                         "MP4", "MPC", "MPP", "MP+", "AAC", "FLA"};
    const QString last = upper.right(3);
    return kEndings.contains(last) ? last : QString();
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

namespace {

// A track the numeric writers take: a whole number that fits their byte.
std::optional<uint8_t> trackNumber(const QString& text) {
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    if (!ok || n < 0 || n > 255)
        return std::nullopt;
    return uint8_t(n);
}

QString failed(const QString& ending, const QString& error) {
    return error.isEmpty() ? QStringLiteral("the %1 tag could not be written").arg(ending) : error;
}

template <class T> void setVorbis(T& c, const TShellObjectData& r) {
    c.SetTrack(r.Track);
    c.SetBPM(r.Bpm);
    c.SetTitle(r.Title);
    c.SetArtist(r.Artist);
    c.SetAlbum(r.Album);
    c.SetAlbumArtist(r.AlbumArtist);
    c.SetYear(r.Year);
    c.SetGenre(r.Genre);
    c.SetComment(r.Comment);
    c.SetComposer(r.Composer);
    c.SetOrigArtist(r.OrigArtist);
    c.SetCopyright(r.Copyright);
    c.SetURL(r.Url);
    c.SetEncodedBy(r.EncodedBy);
    c.SetLyrics(r.Lyrics);
    c.SetGenreID(r.GenreID);
}

QString writeId3v2(TTagwell2& c, const QString& path, const TShellObjectData& r) {
    c.SetFileName(path);
    c.Settrack(r.Track);
    c.Setbpm(r.Bpm);
    c.Settitle(r.Title);
    c.Setartist(r.Artist);
    c.Setalbum(r.Album);
    c.SetAlbumArtist(r.AlbumArtist);
    c.Setyear(r.Year);
    c.SetGenre(r.Genre);
    c.SetGenreID(r.GenreID);
    c.Setcomment(r.Comment);
    c.Setcomposer(r.Composer);
    c.SetOrigArtist(r.OrigArtist);
    c.Setcopyright(r.Copyright);
    c.SetURL(r.Url);
    c.SetEncodedBy(r.EncodedBy);
    c.Settext(r.Lyrics);
    const bool ok = c.SaveTag();
    const QString error = ok ? QString() : failed(QStringLiteral("ID3v2"), c.Error());
    c.SetFileName(QString()); // pictures need not stay in memory
    return error;
}

QString writeApeFamily(TAPETagFamily& c, const QString& path, const TShellObjectData& r,
                       const QString& ending) {
    c.SetFilename(path);
    if (!c.Valid())
        return QStringLiteral("not a valid %1 file").arg(ending);
    c.SetTitle(r.Title);
    c.SetArtist(r.Artist);
    c.SetAlbum(r.Album);
    if (const auto n = trackNumber(r.Track))
        c.SetTrack(*n);
    c.SetYear(r.Year);
    c.SetGenre(r.Genre);
    c.SetComment(r.Comment);
    c.SetCopyright(r.Copyright);
    c.SetComposer(r.Composer);
    c.SetOrigArtist(r.OrigArtist);
    c.SetURL(r.Url);
    c.SetEncodedBy(r.EncodedBy);
    c.SetLyrics(r.Lyrics);
    c.SetBPM(r.Bpm);
    c.SetAlbumArtist(r.AlbumArtist);
    return c.SaveTag() ? QString() : failed(ending, c.Error());
}

} // namespace

QString WriteTagsToFile(TMediaReaders& readers, const QString& path, const TShellObjectData& r) {
    const QString ending = TagWriterEnding(path);
    if (ending.isEmpty())
        return QString();
    if (ending == QLatin1String("MP3") || ending == QLatin1String("WAV")) {
        QString error = writeId3v2(readers.Tagwell2, path, r);
        if (!error.isEmpty() || ending == QLatin1String("WAV"))
            return error;
        TTagwellDescript& v1 = readers.TagwellDescript;
        v1.SetFilename(path);
        if (const auto n = trackNumber(r.Track))
            v1.SetTrack(*n);
        v1.SetTitle(r.Title);
        v1.SetArtist(r.Artist);
        v1.SetAlbum(r.Album);
        v1.SetYear(r.Year);
        v1.SetGenreID(r.GenreID);
        v1.SetComment(r.Comment);
        v1.SetLyrics(r.Lyrics);
        return v1.SaveTag() ? QString() : failed(QStringLiteral("ID3v1"), v1.Error());
    }
    if (ending == QLatin1String("WMA")) {
        TWMATag& c = readers.WMATag;
        if (!c.Open(path))
            return QStringLiteral("not a valid WMA file") +
                   (c.Error().isEmpty() ? QString() : QStringLiteral(": ") + c.Error());
        c.Title = r.Title;
        c.Artist = r.Artist;
        c.Copyright = r.Copyright;
        c.Comment = r.Comment;
        c.Album = r.Album;
        c.AlbumArtist = r.AlbumArtist;
        c.Genre = r.Genre;
        c.Track = r.Track;
        c.BPM = r.Bpm;
        c.Composer = r.Composer;
        c.Year = r.Year;
        c.OrigArtist = r.OrigArtist;
        c.URL = r.Url;
        c.EncodedBy = r.EncodedBy;
        c.Lyrics = r.Lyrics;
        c.GenreID = uint8_t(r.GenreID);
        const bool ok = c.SaveTag();
        const QString error = ok ? QString() : failed(ending, c.Error());
        c.Open(QString());
        return error;
    }
    if (ending == QLatin1String("OGG") || ending == QLatin1String("FLAC") ||
        ending == QLatin1String("FLA")) {
        const bool ogg = ending == QLatin1String("OGG");
        TVorbisTagComponent& c = ogg ? static_cast<TVorbisTagComponent&>(readers.Ogg)
                                     : static_cast<TVorbisTagComponent&>(readers.Flac);
        if (ogg)
            readers.Ogg.SetFileName(path);
        else
            readers.Flac.SetFileName(path);
        if (!c.Valid())
            return QStringLiteral("not a valid %1 file").arg(ogg ? "Ogg Vorbis" : "FLAC");
        setVorbis(c, r);
        const bool saved = ogg ? readers.Ogg.SaveTag() : readers.Flac.SaveTag();
        return saved ? QString() : failed(ending, c.Error());
    }
    if (ending == QLatin1String("M4A") || ending == QLatin1String("MP4")) {
        TMp4Tag& c = readers.Mp4;
        c.SetFileName(path);
        if (!c.Valid())
            return QStringLiteral("not a valid MP4 file");
        // A value the library refuses leaves its text in Error(): the file is not written then.
        const QString errorBefore = c.Error();
        c.SetTrack(r.Track);
        c.SetTitle(r.Title);
        c.SetArtist(r.Artist);
        c.SetAlbum(r.Album);
        c.SetYear(r.Year);
        c.SetComment(r.Comment);
        c.SetLyrics(r.Lyrics);
        c.SetComposer(r.Composer);
        c.SetOrigArtist(r.OrigArtist);
        c.SetCopyright(r.Copyright);
        c.SetURL(r.Url);
        c.SetEncodedBy(r.EncodedBy);
        c.SetGenre(r.Genre);
        bool ok = false;
        const int bpm = r.Bpm.trimmed().toInt(&ok);
        c.SetBMP(ok ? bpm : 0);
        c.GenreID = r.GenreID;
        if (c.Error() != errorBefore) {
            const QString error = c.Error();
            c.SetFileName(QString());
            return error;
        }
        const bool saved = c.SaveTag();
        const QString error = saved ? QString() : failed(ending, c.Error());
        c.SetFileName(QString());
        return error;
    }
    if (ending == QLatin1String("APE"))
        return writeApeFamily(readers.Ape, path, r, ending);
    if (ending == QLatin1String("AAC"))
        return writeApeFamily(readers.Aac, path, r, ending);
    if (ending == QLatin1String("WV"))
        return writeApeFamily(readers.WavPack, path, r, ending);
    return writeApeFamily(readers.Mpc, path, r, ending); // MPC, MPP, MP+
}

void RemoveLeftoverTemporaries(const QString& path) {
    const QFileInfo info(path);
    const QFileInfo target(info.isSymLink() ? info.canonicalFilePath() : info.absoluteFilePath());
    QDir dir(target.absolutePath());
    // The names the rebuilds give their temporary files: ".NAME.corvalis-XXXXXX".
    const QString prefix = QLatin1Char('.') + target.fileName() + QStringLiteral(".corvalis-");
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

void applyProperties(const TTagEdit& edit, TShellObjectData& row) {
    TTagEdit props;
    props.Mood = edit.Mood;
    props.Tempo = edit.Tempo;
    props.Category = edit.Category;
    props.Rating = edit.Rating;
    props.ApplyTo(row);
}

} // namespace

TTagSaver::TTagSaver(TCatalogueSession& session) : session_(session) {}

QString TTagSaver::saveOne(TShellObjectData& row, const TTagEdit& edit, bool saveToFile) {
    const QString path = row.FilePath;
    QStringList problems;
    TShellObjectData record = row;
    bool tagsOk = true;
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
            edit.ApplyTo(record);
            record.GenreID = GenreIdOfName(record.Genre);
            RemoveLeftoverTemporaries(path);
            why = WriteTagsToFile(session_.Readers, path, record);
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

    if (StatPath(path).IsRegular) {
        const TImportResult imported = session_.Importer.ImportFile(path, false, 0);
        if (imported.Status == TImportStatus::EngineError)
            problems << QStringLiteral("the catalogue could not be updated: ") + imported.Error;
    }
    if (row.Code > 0) {
        TMySQLite& q = session_.Catalogue.Query;
        if (tagsOk) {
            record.Valid = true;
            if (session_.Importer.StoreTags(row.Code, record) < 0)
                problems << QStringLiteral("the tags could not be stored in the catalogue");
        }
        QString error;
        if (!UpdateFileProperties(q, row.Code, record, &error))
            problems << QStringLiteral("the rating, mood, tempo and category could not be "
                                       "stored: ") +
                            error;
    }
    // The record keeps what the list showed of the file itself.
    if (tagsOk) {
        const TShellObjectData before = row;
        row = record;
        row.Valid = before.Valid;
        const TPathStat st = StatPath(path);
        if (saveToFile && st.IsRegular) {
            row.FileSize = st.Size;
            row.FileDate = QDateTime::fromSecsSinceEpoch(st.ModifiedSecs);
        }
    } else {
        applyProperties(edit, row);
    }
    return problems.join(QStringLiteral("; "));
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
        if (progress && !progress->Running) {
            result.Cancelled = true;
            break;
        }
        const QString why = saveOne(rows[i], edit, saveToFile);
        if (!why.isEmpty())
            result.Failures.append({rows[i].FilePath, why});
        ++result.Saved;
        if (onSaved)
            onSaved(int(i));
        if (progress)
            progress->StepProgress();
    }
    if (progress)
        progress->FinishProgress(false);
    return result;
}

QString TTagSaver::DeleteTag(TShellObjectData& row) {
    TTagEdit clear;
    for (std::optional<QString>* f :
         {&clear.Track, &clear.Bpm, &clear.Title, &clear.Artist, &clear.Album, &clear.AlbumArtist,
          &clear.Year, &clear.Genre, &clear.Comment, &clear.Composer, &clear.OrigArtist,
          &clear.Copyright, &clear.Url, &clear.EncodedBy, &clear.Lyrics})
        *f = QString();
    return saveOne(row, clear, true);
}

bool TTagSaver::HasPictures(const QString& path) {
    const QString e = TagWriterEnding(path);
    return e == QLatin1String("MP3") || e == QLatin1String("WMA") || e == QLatin1String("MP4") ||
           e == QLatin1String("M4A");
}

QString TTagSaver::afterPictureChange(TShellObjectData& row) {
    if (row.Code <= 0)
        return QString();
    if (session_.Importer.RefreshFileStamp(row.Code, row.FilePath) < 0)
        return QStringLiteral("the file's stamp could not be stored: ") +
               session_.Catalogue.Query.LastError();
    TSqlStatement sql;
    sql.Add(QStringLiteral("update tags set ImagesCount=? where code=?"),
            {qint64(row.ImagesCount), qint64(row.Code)});
    if (session_.Catalogue.Query.ExecSQL(sql) < 0)
        return QStringLiteral("the picture count could not be stored: ") +
               session_.Catalogue.Query.LastError();
    return QString();
}

QString TTagSaver::AddPicture(TShellObjectData& row, int index, const QString& pictureFile) {
    const QString path = row.FilePath;
    if (!HasPictures(path))
        return QStringLiteral("this format carries no pictures here");
    if (const QString why = notWritable(path); !why.isEmpty())
        return why;
    RemoveLeftoverTemporaries(path);
    const QString ending = TagWriterEnding(path);
    // The description is the picture file's name without its extension.
    const QString name = QFileInfo(pictureFile).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString description = dot < 0 ? QString() : name.left(dot);
    TMediaReaders& r = session_.Readers;
    QString error;
    int count = -1;
    if (ending == QLatin1String("MP3")) {
        r.Tagwell2.SetFileName(path);
        if (r.Tagwell2.AddImage(std::clamp(index, 0, int(r.Tagwell2.ImagesCount())), pictureFile,
                                description)) {
            r.Tagwell2.SetFileName(path);
            count = r.Tagwell2.ImagesCount();
        } else {
            error = failed(ending, r.Tagwell2.Error());
        }
        r.Tagwell2.SetFileName(QString());
    } else if (ending == QLatin1String("WMA")) {
        if (!r.WMATag.Open(path)) {
            error = QStringLiteral("not a valid WMA file");
        } else if (r.WMATag.AddImage(std::clamp(index, 0, r.WMATag.ImagesCount()), pictureFile,
                                     description)) {
            r.WMATag.Open(path);
            count = r.WMATag.ImagesCount();
        } else {
            error = failed(ending, r.WMATag.Error());
        }
        r.WMATag.Open(QString());
    } else {
        TMp4Tag& c = r.Mp4;
        c.SetFileName(path);
        if (!c.Valid()) {
            error = QStringLiteral("not a valid MP4 file");
        } else if (!c.AddImage(std::clamp(index, 0, c.ImagesCount()), pictureFile)) {
            error = QStringLiteral("the picture could not be read");
        } else if (!c.SaveTag()) {
            // The library changes only its copy: the file takes it with a save.
            error = failed(ending, c.Error());
        } else {
            c.SetFileName(path);
            count = c.ImagesCount();
        }
        c.SetFileName(QString());
    }
    if (!error.isEmpty())
        return error;
    row.ImagesCount = count;
    return afterPictureChange(row);
}

QString TTagSaver::DeletePicture(TShellObjectData& row, int index) {
    const QString path = row.FilePath;
    if (!HasPictures(path))
        return QStringLiteral("this format carries no pictures here");
    if (const QString why = notWritable(path); !why.isEmpty())
        return why;
    RemoveLeftoverTemporaries(path);
    const QString ending = TagWriterEnding(path);
    TMediaReaders& r = session_.Readers;
    QString error;
    int count = -1;
    if (ending == QLatin1String("MP3")) {
        r.Tagwell2.SetFileName(path);
        if (r.Tagwell2.DeleteImage(index) == 0) {
            r.Tagwell2.SetFileName(path);
            count = r.Tagwell2.ImagesCount();
        } else {
            error = failed(ending, r.Tagwell2.Error());
        }
        r.Tagwell2.SetFileName(QString());
    } else if (ending == QLatin1String("WMA")) {
        if (!r.WMATag.Open(path)) {
            error = QStringLiteral("not a valid WMA file");
        } else if (r.WMATag.DeleteImage(index) == 0) {
            r.WMATag.Open(path);
            count = r.WMATag.ImagesCount();
        } else {
            error = failed(ending, r.WMATag.Error());
        }
        r.WMATag.Open(QString());
    } else {
        TMp4Tag& c = r.Mp4;
        c.SetFileName(path);
        if (!c.Valid()) {
            error = QStringLiteral("not a valid MP4 file");
        } else if (index < 0 || index >= c.ImagesCount() || !c.DeleteImage(index)) {
            error = QStringLiteral("no picture %1").arg(index + 1);
        } else if (!c.SaveTag()) {
            error = failed(ending, c.Error());
        } else {
            c.SetFileName(path);
            count = c.ImagesCount();
        }
        c.SetFileName(QString());
    }
    if (!error.isEmpty())
        return error;
    row.ImagesCount = count;
    return afterPictureChange(row);
}
