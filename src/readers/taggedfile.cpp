/*
 * Drives the tag components of a shared reader set through one interface, with an adapter class
 * for each family of formats. A path's ending selects a row of the format table, and Make turns
 * that row's adapter kind into an object. The order of use is Open, WriteFields, Save: WriteFields
 * only changes what the component holds, and the file changes with Save. Picture edits are
 * different, because they reach the file within the call and then load it again. Adapters own no
 * component, so two of them on the same component would replace each other's loaded file.
 */
#include "readers/taggedfile.h"

#include "readers/mediadata.h"

#include <algorithm>
#include <optional>

// Path and ending are copied, but the reader set and the format row are kept by reference and must
// outlive the adapter.
TTaggedFile::TTaggedFile(TMediaReaders& readers, const TMediaFormat& format, const QString& path,
                         const QString& ending)
    : readers_(readers), format_(format), path_(path), ending_(ending) {}

// Uses the general file reader instead of the adapter's virtual methods, so the subclasses need no
// reading code of their own.
void TTaggedFile::Read(TShellObjectData& record) {
    ReadMediaData(readers_, path_, 0, record);
}

// Writes a record whose texts are all empty through the normal field path, so it needs a
// successful Open first, like WriteFields itself.
TResult TTaggedFile::DeleteTag() {
    TShellObjectData empty;
    // A fresh record has GenreID 0, which is a real genre (Blues), so the number for "no genre"
    // has to be set explicitly.
    empty.GenreID = genres::kNone;
    TResult result = WriteFields(empty);
    // When WriteFields refuses the record, its result is returned and Save is not called.
    return result ? Save() : result;
}

bool TTaggedFile::HasPictures() const {
    return format_.Pictures;
}

AList TTaggedFile::Picture(int) {
    return AList();
}

// The base class refuses picture changes; adapters of formats that carry pictures override this
// and DeletePicture.
TResult TTaggedFile::AddPicture(int, const QString&, const QString&) {
    return noPictures();
}

TResult TTaggedFile::DeletePicture(int) {
    return noPictures();
}

TResult TTaggedFile::noPictures() {
    return TResult::Failure(QStringLiteral("this format carries no pictures here"));
}

// Shared ending of a picture change in components that save by themselves. The error text is used
// only when done is false.
TResult TTaggedFile::pictureChanged(bool done, const QString& componentError) {
    if (!done)
        return writeFailure(componentError);
    // The component has just rewritten the file, so it is loaded again; after a failure nothing is
    // reloaded.
    reopen();
    return TResult::Success();
}

// The component's own text wins. Otherwise the message names tagName, or the file's ending when
// none is given: a FLA file gives "the FLA tag could not be written". MP3 files pass tagName
// because their save involves two tags.
TResult TTaggedFile::writeFailure(const QString& componentError, const QString& tagName) const {
    if (!componentError.isEmpty())
        return TResult::Failure(componentError);
    return TResult::Failure(QStringLiteral("the %1 tag could not be written")
                                .arg(tagName.isEmpty() ? ending_ : tagName));
}

namespace {

// A track the numeric writers take: a whole number that fits their byte. Any other text keeps
// the track the component read.
std::optional<uint8_t> trackNumber(const QString& text) {
    // " 7 " gives 7, while an empty text and "3/12" fail the conversion and give no number.
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    // The range is tested before the narrowing cast, since 256 would otherwise wrap to track 0.
    if (!ok || n < 0 || n > 255)
        return std::nullopt;
    return uint8_t(n);
}

// The text fields the Vorbis and APEv2 components name alike.
template <class C> void setTextFields(C& c, const TShellObjectData& r) {
    // Track and genre number are not set here because the callers differ: the Vorbis adapter
    // passes the track as text and also sets GenreID, the APEv2 adapter passes the track as a
    // byte.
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
}

// ID3v2 and WMA pictures: the component inserts or removes one and saves the tag at once.
template <class C> class TSelfSavingPictures : public TTaggedFile {
public:
    // The component must be the same object the subclass reaches through readers_, since pictures
    // go through this reference and everything else through the reader set.
    TSelfSavingPictures(TMediaReaders& r, const TMediaFormat& f, const QString& path,
                        const QString& ending, C& component)
        : TTaggedFile(r, f, path, ending), pictures_(component) {}

    TResult AddPicture(int index, const QString& file, const QString& description) override {
        // An index outside the list is moved to its nearest end: with 3 pictures, 9 becomes 3
        // (append) and -1 becomes 0.
        const int at = std::clamp(index, 0, int(pictures_.ImagesCount()));
        const bool done = pictures_.AddImage(at, file, description);
        return pictureChanged(done, pictures_.Error());
    }
    TResult DeletePicture(int index) override {
        // Here 0 means success, whereas AddImage above returns a true value for it.
        const bool done = pictures_.DeleteImage(index) == 0;
        return pictureChanged(done, pictures_.Error());
    }

private:
    C& pictures_;
};

// ID3v2 in MP3 and WAV files; MP3 files get their ID3v1 tag written after it.
class TId3File : public TSelfSavingPictures<TTagwell2> {
public:
    TId3File(TMediaReaders& r, const TMediaFormat& f, const QString& path, const QString& ending,
             bool mp3)
        : TSelfSavingPictures(r, f, path, ending, r.Tagwell2), mp3_(mp3) {}
    ~TId3File() override { release(); }

    // Assigning the name makes the component read the file. The result is success whatever it
    // found, so this cannot serve as a format check; opened_ notes that there is something to
    // release.
    TResult Open() override {
        readers_.Tagwell2.SetFileName(path_);
        opened_ = true;
        return TResult::Success();
    }
    TResult WriteFields(const TShellObjectData& r) override {
        TTagwell2& c = readers_.Tagwell2;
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
        // The ID3v1 component is filled only during Save, so the record is kept until then.
        fields_ = r;
        return TResult::Success();
    }
    // For MP3 files the ID3v1 tag is prepared first and handed over as the tail of the file while
    // the ID3v2 component saves. Afterwards the component is released, whether the save worked or
    // not, so another write needs a new Open.
    TResult Save() override {
        TTagwell2& c = readers_.Tagwell2;
        TTagwellDescript& v1 = readers_.TagwellDescript;
        QString v1Error;
        if (mp3_) {
            prepareV1(v1);
            // Both tags go into the file in one save: it is always wholly old or wholly new.
            c.TailOfFile = [&v1, &v1Error](const auto& readAt, qint64 size, qint64* start,
                                           QByteArray* tail) {
                if (v1.TailFor(readAt, size, start, tail))
                    return true;
                // The callback can return only true or false, so the reason is carried out through
                // v1Error for the result below.
                v1Error = v1.Error();
                return false;
            };
        }
        const bool saved = c.SaveTag();
        // The callback refers to local variables of this method and the component outlives the
        // call, so it must be removed before returning.
        c.TailOfFile = nullptr;
        // The ID3v1 error is tested first: a failed tail would otherwise be reported as a failure
        // of the ID3v2 tag.
        const TResult result = !v1Error.isEmpty() ? writeFailure(v1Error, QStringLiteral("ID3v1"))
                               : saved            ? TResult::Success()
                                       : writeFailure(c.Error(), QStringLiteral("ID3v2"));
        // Must come after c.Error() has been read into the result, because it assigns a new file
        // name to the component.
        release();
        return result;
    }

    int PictureCount() override { return readers_.Tagwell2.ImagesCount(); }
    AList Picture(int index) override {
        const QList<AList>& images = readers_.Tagwell2.Images();
        return index >= 0 && index < images.size() ? images[index] : AList();
    }

protected:
    void reopen() override { readers_.Tagwell2.SetFileName(path_); }

private:
    // Assigning the file name reads the existing ID3v1 tag, so it has to come before the setters.
    // A track that is not a whole number from 0 to 255 leaves the one just read in place.
    void prepareV1(TTagwellDescript& v1) {
        v1.SetFilename(path_);
        if (const auto n = trackNumber(fields_.Track))
            v1.SetTrack(*n);
        v1.SetTitle(fields_.Title);
        v1.SetArtist(fields_.Artist);
        v1.SetAlbum(fields_.Album);
        v1.SetYear(fields_.Year);
        v1.SetGenreID(fields_.GenreID);
        v1.SetComment(fields_.Comment);
        v1.SetLyrics(fields_.Lyrics);
    }

    // Pictures need not stay in memory.
    void release() {
        // An empty name makes the component drop the file's data. The flag keeps an adapter that
        // was never opened, or was already released by Save, from clearing a component that
        // another adapter may be using by then.
        if (opened_)
            readers_.Tagwell2.SetFileName(QString());
        opened_ = false;
    }

    bool mp3_;
    bool opened_ = false;
    // The last record given to WriteFields. In MP3 files Save takes the ID3v1 fields from here, so
    // WriteFields must come before it.
    TShellObjectData fields_;
};

// The WMA component exposes its tag as plain members, so WriteFields assigns them directly. Save
// leaves the file loaded, and the destructor lets go of it.
class TWmaFile : public TSelfSavingPictures<TWMATag> {
public:
    TWmaFile(TMediaReaders& r, const TMediaFormat& f, const QString& path, const QString& ending)
        : TSelfSavingPictures(r, f, path, ending, r.WMATag) {}
    ~TWmaFile() override {
        if (opened_)
            readers_.WMATag.Open(QString());
    }

    TResult Open() override {
        TWMATag& c = readers_.WMATag;
        // Set before the outcome is known, so that the destructor also clears the component after
        // a failed open.
        opened_ = true;
        if (c.Open(path_))
            return TResult::Success();
        return TResult::Failure(
            QStringLiteral("not a valid WMA file") +
            (c.Error().isEmpty() ? QString() : QStringLiteral(": ") + c.Error()));
    }
    TResult WriteFields(const TShellObjectData& r) override {
        TWMATag& c = readers_.WMATag;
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
        // The component takes the genre as a byte. genres::kNone (255) just fits; larger numbers
        // would wrap.
        c.GenreID = uint8_t(r.GenreID);
        return TResult::Success();
    }
    TResult Save() override {
        return readers_.WMATag.SaveTag() ? TResult::Success()
                                         : writeFailure(readers_.WMATag.Error());
    }

    int PictureCount() override { return readers_.WMATag.ImagesCount(); }
    AList Picture(int index) override {
        TWMATag& c = readers_.WMATag;
        return index >= 0 && index < c.ImagesCount() ? c.Image(index) : AList();
    }

protected:
    void reopen() override { readers_.WMATag.Open(path_); }

private:
    bool opened_ = false;
};

// Ogg and FLAC: one Vorbis comment model, each component with its own open and save.
template <class T> class TVorbisFile : public TTaggedFile {
public:
    TVorbisFile(TMediaReaders& r, const TMediaFormat& f, const QString& path, const QString& ending,
                T& component, const char* formatName)
        : TTaggedFile(r, f, path, ending), c_(component), formatName_(formatName) {}

    TResult Open() override {
        c_.SetFileName(path_);
        // Assigning the name returns nothing, so acceptance is read from Valid() afterwards.
        return c_.Valid()
                   ? TResult::Success()
                   : TResult::Failure(QStringLiteral("not a valid %1 file").arg(formatName_));
    }
    TResult WriteFields(const TShellObjectData& r) override {
        // The track goes in as text, so a form such as "3/12" is passed on unchanged.
        c_.SetTrack(r.Track);
        setTextFields(c_, r);
        c_.SetGenreID(r.GenreID);
        return TResult::Success();
    }
    TResult Save() override { return c_.SaveTag() ? TResult::Success() : writeFailure(c_.Error()); }

private:
    T& c_;
    // Only the pointer is kept, so it must point to text that outlives the adapter; Make passes
    // string literals.
    const char* formatName_;
};

// Works on two objects of the reader set: the Mp4 component for fields, saving and picture
// changes, and Mp4Library for the bytes and type of a picture.
class TMp4File : public TTaggedFile {
public:
    using TTaggedFile::TTaggedFile;
    ~TMp4File() override {
        if (opened_)
            readers_.Mp4.SetFileName(QString());
    }

    TResult Open() override {
        readers_.Mp4.SetFileName(path_);
        opened_ = true;
        return readers_.Mp4.Valid() ? TResult::Success()
                                    : TResult::Failure(QStringLiteral("not a valid MP4 file"));
    }
    // A value the library refuses leaves its text in Error(): the file is not written then.
    TResult WriteFields(const TShellObjectData& r) override {
        TMp4Tag& c = readers_.Mp4;
        // The setters' outcome is seen only in Error(), so the text from before is kept and
        // compared at the end. A message left over from earlier therefore does not count as a
        // refusal of this record.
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
        // The tempo is stored as a whole number: "128" gives 128, while an empty text or "127.5"
        // gives 0.
        c.SetBMP(ok ? bpm : 0);
        c.GenreID = r.GenreID;
        return c.Error() == errorBefore ? TResult::Success() : TResult::Failure(c.Error());
    }
    TResult Save() override {
        return readers_.Mp4.SaveTag() ? TResult::Success() : writeFailure(readers_.Mp4.Error());
    }

    int PictureCount() override { return readers_.Mp4.ImagesCount(); }
    AList Picture(int index) override {
        const TM4aTagLibrary& lib = *readers_.Mp4Library;
        AList picture;
        picture.Data = lib.ImageData(index);
        // The buffer starts zeroed, so it reads as an empty type if the library writes nothing
        // into it.
        char mime[64] = {};
        lib.GetMIME(index, mime, int(sizeof mime));
        picture.MIME = QString::fromUtf8(mime);
        return picture;
    }
    // The library changes only its copy: the file takes it with a save.
    TResult AddPicture(int index, const QString& file, const QString&) override {
        TMp4Tag& c = readers_.Mp4;
        // Out-of-range positions are moved to the nearest end, as in the other picture formats.
        if (!c.AddImage(std::clamp(index, 0, c.ImagesCount()), file))
            return TResult::Failure(QStringLiteral("the picture could not be read"));
        return saveAndReopen();
    }
    TResult DeletePicture(int index) override {
        TMp4Tag& c = readers_.Mp4;
        // The range is checked first, so DeleteImage is not called with an index outside the list.
        // The message counts from one: index 0 reads "no picture 1".
        if (index < 0 || index >= c.ImagesCount() || !c.DeleteImage(index))
            return TResult::Failure(QStringLiteral("no picture %1").arg(index + 1));
        return saveAndReopen();
    }

protected:
    void reopen() override { readers_.Mp4.SetFileName(path_); }

private:
    // Completes a picture change. The file is read again only after a successful save, and a
    // failed save returns its own error.
    TResult saveAndReopen() {
        TResult saved = Save();
        if (saved)
            reopen();
        return saved;
    }

    bool opened_ = false;
};

// One class serves the whole family, because its components share the TAPETagFamily interface;
// Make chooses the component.
class TApeFamilyFile : public TTaggedFile {
public:
    TApeFamilyFile(TMediaReaders& r, const TMediaFormat& f, const QString& path,
                   const QString& ending, TAPETagFamily& component)
        : TTaggedFile(r, f, path, ending), c_(component) {}

    TResult Open() override {
        c_.SetFilename(path_);
        return c_.Valid() ? TResult::Success()
                          : TResult::Failure(QStringLiteral("not a valid %1 file").arg(ending_));
    }
    TResult WriteFields(const TShellObjectData& r) override {
        if (const auto n = trackNumber(r.Track))
            c_.SetTrack(*n);
        // No genre number is passed on, so the genre reaches this tag as text only.
        setTextFields(c_, r);
        return TResult::Success();
    }
    TResult Save() override { return c_.SaveTag() ? TResult::Success() : writeFailure(c_.Error()); }

private:
    TAPETagFamily& c_;
};

} // namespace

namespace {

// A null Format means that no row of the table claims the path.
struct TWriterMatch {
    const TMediaFormat* Format = nullptr;
    QString Ending;
};

TWriterMatch writerOf(const QString& path) {
    const QString upper = path.toUpper();
    // The path is in upper case, so the table's endings must be too. Rows are tried in order and
    // the first match wins; null entries in a row's list are skipped.
    for (const TMediaFormat& f : MediaFormats())
        for (const char* e : f.TagEndings)
            if (e && upper.endsWith(QLatin1String(e)))
                return {&f, QLatin1String(e)};
    return {};
}

} // namespace

QString TagWriterEnding(const QString& path) {
    return writerOf(path).Ending;
}

// Null either when no ending matches or when the matching row names no adapter. The caller still
// has to call Open.
std::unique_ptr<TTaggedFile> TaggedFileOf(TMediaReaders& readers, const QString& path) {
    const TWriterMatch m = writerOf(path);
    return m.Format ? TTaggedFile::Make(readers, *m.Format, path, m.Ending) : nullptr;
}

bool TagHasPictures(const QString& path) {
    const TWriterMatch m = writerOf(path);
    return m.Format && m.Format->Pictures;
}

std::unique_ptr<TTaggedFile> TTaggedFile::Make(TMediaReaders& r, const TMediaFormat& f,
                                               const QString& path, const QString& ending) {
    // The switch has no default, so a compiler can warn when a new adapter kind is not handled
    // here.
    switch (f.Tags) {
    case TTagAdapter::None:
        break;
    case TTagAdapter::Mp3:
        // The last argument is the only difference between MP3 and WAV: it makes Save write the
        // ID3v1 tag as well.
        return std::make_unique<TId3File>(r, f, path, ending, true);
    case TTagAdapter::Wav:
        return std::make_unique<TId3File>(r, f, path, ending, false);
    case TTagAdapter::Wma:
        return std::make_unique<TWmaFile>(r, f, path, ending);
    case TTagAdapter::Ogg:
        return std::make_unique<TVorbisFile<TOgg>>(r, f, path, ending, r.Ogg, "Ogg Vorbis");
    case TTagAdapter::Flac:
        return std::make_unique<TVorbisFile<TFlacTag>>(r, f, path, ending, r.Flac, "FLAC");
    case TTagAdapter::Mp4:
        return std::make_unique<TMp4File>(r, f, path, ending);
    case TTagAdapter::Ape:
        return std::make_unique<TApeFamilyFile>(r, f, path, ending, r.Ape);
    case TTagAdapter::Mpc:
        return std::make_unique<TApeFamilyFile>(r, f, path, ending, r.Mpc);
    case TTagAdapter::Aac:
        return std::make_unique<TApeFamilyFile>(r, f, path, ending, r.Aac);
    case TTagAdapter::WavPack:
        return std::make_unique<TApeFamilyFile>(r, f, path, ending, r.WavPack);
    }
    // Reached for rows without a tag writer.
    return nullptr;
}
