#pragma once

// The tag editor's save: changed fields written into media files through the reader
// components, then into the catalogue (the file's row brought up to date, its tags and its own
// properties stored). Failures are collected, never thrown, and the next file is still saved.

#include "platform/result.h"
#include "readers/shellobject.h"
#include "readers/taggedfile.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

class TCatalogueSession;
class TMediaReaders;
class TProgress;

// The fields a save changes; a field left empty (nullopt) keeps each file's own value.
struct TTagEdit {
    std::optional<QString> Track, Bpm, Title, Artist, Album, AlbumArtist, Year, Genre, Comment,
        Composer, OrigArtist, Copyright, Url, EncodedBy, Lyrics;
    // The catalogue's own properties: an entry's code (-1 for none) and the name shown.
    struct TEntry {
        qint32 Code = -1;
        QString Name;
    };
    std::optional<TEntry> Mood, Tempo, Category;
    std::optional<qint32> Rating;

    bool ChangesTags() const;
    bool ChangesProperties() const { return Mood || Tempo || Category || Rating; }
    // Puts every set field into the row record.
    void ApplyTo(TShellObjectData& row) const;
};

struct TTagSaveFailure {
    QString Path;
    QString Reason;
};

struct TTagSaveResult {
    QList<TTagSaveFailure> Failures;
    int Saved = 0;          // files walked through (written or not), failures included
    bool Cancelled = false; // the progress stopped the walk before the last file
    QString Refused;        // nothing was written: the catalogue takes no writes (said once)
    bool Ok() const { return Failures.isEmpty() && Refused.isEmpty(); }
};

// Whether the file's writer can save a tag without any field (the delete-tag command).
bool CanDeleteTag(const QString& path);

// The genre ID of a genre name: its place in the genre list (exact spelling), else "Other"
// for any other text, else "none" for an empty one.
int GenreIdOfName(const QString& name);

// Writes the record's tag values into the media file with the component of its format (each
// component first reads the file, so whatever the record does not carry stays). Succeeds too
// for a file whose ending has no writer, which is left alone.
TResult WriteTagsToFile(TMediaReaders& readers, const QString& path,
                        const TShellObjectData& record);

// Removes every hidden temporary file an earlier, interrupted rebuild left beside path.
void RemoveLeftoverTemporaries(const QString& path);

class TTagSaver {
public:
    explicit TTagSaver(TCatalogueSession& session);

    // Saves each row in order while the progress runs (progress may be null): the edit goes
    // into the row record (re-read first from a file whose size or date changed since it was
    // listed), the file is written when saveToFile, the catalogue row is brought up to date
    // and, for catalogued rows, tags and properties are stored. A file that could not be
    // written keeps its catalogued tags; its properties are stored all the same.
    // onSaved is told the index of every row saved, its record updated.
    TTagSaveResult Save(QList<TShellObjectData>& rows, const TTagEdit& edit, bool saveToFile,
                        TProgress* progress, const QString& phaseText,
                        const std::function<void(int index)>& onSaved = {});

    // Deletes every tag field of the file (pictures and data the writer keeps stay) and brings
    // the catalogue up to date.
    // Writes the edit into files that no catalogue holds (no catalogue need be open): each
    // row read from its file, the row updated as written.
    TTagSaveResult SaveFilesOnly(QList<TShellObjectData>& rows, const TTagEdit& edit);
    TResult DeleteTag(TShellObjectData& row);

    // Pictures of MP3, WMA, MP4 and M4A files, written into the file at once: the row's
    // picture count follows, and a catalogued row gets its stamp and count stored.
    TResult AddPicture(TShellObjectData& row, int index, const QString& pictureFile);
    TResult DeletePicture(TShellObjectData& row, int index);
    static bool HasPictures(const QString& path);

private:
    TResult saveOne(TShellObjectData& row, const TTagEdit& edit, bool saveToFile);
    // A picture change through the file's tagged-file adapter, then the catalogue's count.
    TResult changePicture(TShellObjectData& row,
                          const std::function<TResult(TTaggedFile&)>& change);
    TResult afterPictureChange(TShellObjectData& row);

    TCatalogueSession& session_;
};
