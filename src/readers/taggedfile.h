#pragma once

// One way to drive the tag of any media file the program writes: open it, read the record,
// write the record's tag fields, save, and the pictures of the formats that carry them. Each
// format has an adapter over its reader components, which keep their own conventions behind it;
// the format table (mediadata.h) picks the adapter by the file's ending, so callers never do.
//
// An adapter works on the shared components of a reader set: it lets go of what they hold of the
// file (pictures can be large) when it is destroyed.

#include "platform/result.h"
#include "readers/pictures.h"
#include "readers/shellobject.h"

#include <QString>
#include <memory>

struct TMediaFormat;
struct TMediaReaders;

class TTaggedFile {
public:
    TTaggedFile(TMediaReaders& readers, const TMediaFormat& format, const QString& path,
                const QString& ending);
    virtual ~TTaggedFile() = default;
    TTaggedFile(const TTaggedFile&) = delete;
    TTaggedFile& operator=(const TTaggedFile&) = delete;
    // The adapter the format's row names; null for TTagAdapter::None.
    static std::unique_ptr<TTaggedFile> Make(TMediaReaders& readers, const TMediaFormat& format,
                                             const QString& path, const QString& ending);

    const QString& Path() const { return path_; }
    // The ending the format was recognised by ("MP3", "FLA", "MP+"), as messages name it.
    const QString& Ending() const { return ending_; }

    // Reads the file's tag into the components; fails when they do not accept the file.
    virtual TResult Open() = 0;
    // The record as the catalogue reads the file: tag fields, picture count, stream properties.
    void Read(TShellObjectData& record);
    // Puts the record's tag fields (GenreID included) into the tag; Save writes them.
    virtual TResult WriteFields(const TShellObjectData& record) = 0;
    virtual TResult Save() = 0;
    // Empties every tag field and saves; pictures and what the format keeps beside stay.
    TResult DeleteTag();

    // Pictures, in the formats whose table row says so; each change reaches the file at once.
    bool HasPictures() const;
    virtual int PictureCount() { return 0; }
    // The picture's type and bytes; empty data when there is no such picture.
    virtual AList Picture(int index);
    // Inserts the picture file at index (at most the count). MP4 pictures take no description.
    virtual TResult AddPicture(int index, const QString& pictureFile, const QString& description);
    virtual TResult DeletePicture(int index);

protected:
    static TResult noPictures();
    // After a picture change the component saved itself: read the file again (for the count),
    // or say why it failed.
    TResult pictureChanged(bool done, const QString& componentError);
    virtual void reopen() {}
    // "the FLAC tag could not be written", or the component's own error text.
    TResult writeFailure(const QString& componentError, const QString& tagName = QString()) const;

    TMediaReaders& readers_;
    const TMediaFormat& format_;
    QString path_;
    QString ending_;
};

// The tag writer's ending of path, in upper case ("MP3", "FLAC", "FLA", "MP+"); empty for files
// whose tags are not written.
QString TagWriterEnding(const QString& path);
// The adapter of path's format over the readers' components, not yet opened; null for files
// whose tags are not written.
std::unique_ptr<TTaggedFile> TaggedFileOf(TMediaReaders& readers, const QString& path);
// Whether the tag editor handles the pictures of path's format.
bool TagHasPictures(const QString& path);

// The adapters the format table names.
enum class TTagAdapter {
    None,
    Mp3, // ID3v2, then ID3v1, with pictures
    Wav, // ID3v2 only
    Wma,
    Ogg,
    Flac,
    Mp4,
    Ape, // the APEv2 family, one per component
    Mpc,
    Aac,
    WavPack
};
