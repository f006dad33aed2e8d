#pragma once

// Our MP4/M4A tag library, the stand-in for the outside "m4atag" library the MP4 component is
// written against: the same functions with the same return conventions (texts as zero-
// terminated 8-bit strings, here UTF-8; text getters return the full length and fill a caller's
// buffer; number getters return a negative number on failure). The MP4 work is TagLib's; this
// layer adds the field mapping and a safe save.
//
// The library holds the state of the one file last opened with ReadMetaData: its fields,
// cover pictures and stream properties, copied out, so no file stays open between calls.
// Setters change that state; SaveMetaData writes the changed fields, and the pictures when
// they changed, into a copy of the file beside it that replaces the file by a rename.
//
// Where each field lives:
//   Track      trkn ("3" or "3/12"; a setter takes either form, empty removes it)
//   Title      ©nam        Artist     ©ART        Album      ©alb
//   Year       ©day        Comment    ©cmt        Lyrics     ©lyr
//   Composer   ©wrt        Copyright  cprt        EncodedBy  ©too
//   Genre      ©gen (read: gnre's list entry when there is no ©gen; written: ©gen, gnre removed)
//   OrigArtist ----:com.apple.iTunes:ORIGINALARTIST
//   URL        ----:com.apple.iTunes:URL
//   BMP        tmpo (0 or less removes it)
//   pictures   covr
// Read-only: Codec "AAC", "ALAC" or "Unknown"; Encoder the encoding tool the file names (©too);
// ChannelMode "Mono", "Stereo", "Surround" (more than two channels) or "Unknown".

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class TM4aTagLibrary {
public:
    // Largest picture file AddImage loads.
    static constexpr qint64 kMaxImageFile = 16 * 1024 * 1024;

    TM4aTagLibrary();
    ~TM4aTagLibrary();
    TM4aTagLibrary(const TM4aTagLibrary&) = delete;
    TM4aTagLibrary& operator=(const TM4aTagLibrary&) = delete;

    bool ReadMetaData(const char* fileName);
    int GetFileName(char* buffer, int size) const;

    int GetTrack(char* buffer, int size) const;
    int GetTitle(char* buffer, int size) const;
    int GetArtist(char* buffer, int size) const;
    int GetAlbum(char* buffer, int size) const;
    int GetYear(char* buffer, int size) const;
    int GetComment(char* buffer, int size) const;
    int GetLyrics(char* buffer, int size) const;
    int GetComposer(char* buffer, int size) const;
    int GetOrigArtist(char* buffer, int size) const;
    int GetCopyright(char* buffer, int size) const;
    int GetURL(char* buffer, int size) const;
    int GetEncodedBy(char* buffer, int size) const;
    int GetGenre(char* buffer, int size) const;
    int GetCodec(char* buffer, int size) const;
    int GetEncoder(char* buffer, int size) const;
    int GetChannelMode(char* buffer, int size) const;

    bool SetTrack(const char* value);
    bool SetTitle(const char* value);
    bool SetArtist(const char* value);
    bool SetAlbum(const char* value);
    bool SetYear(const char* value);
    bool SetComment(const char* value);
    bool SetLyrics(const char* value);
    bool SetComposer(const char* value);
    bool SetOrigArtist(const char* value);
    bool SetCopyright(const char* value);
    bool SetURL(const char* value);
    bool SetEncodedBy(const char* value);
    bool SetGenre(const char* value);

    int GetFileLength() const;
    int GetFrequency() const;
    int GetBitrate() const;
    int GetBMP() const;
    int GetImagesCount() const;
    double GetDuration() const;
    bool SetBMP(int value);

    bool SaveMetaData();
    bool SaveImageToFile(int index, const char* fileName) const;
    bool DeleteImage(int index);
    bool AddImage(int index, const char* fileName);
    int GetMIME(int index, char* buffer, int size) const;
    // The picture's bytes, for showing it without a file; empty for an index out of range.
    QByteArray ImageData(int index) const;

    // The fields, in the order of the table above.
    enum Field {
        Track,
        Title,
        Artist,
        Album,
        Year,
        Comment,
        Lyrics,
        Composer,
        OrigArtist,
        Copyright,
        URL,
        EncodedBy,
        Genre,
        FieldCount
    };

private:
    struct TState;
    int getText(Field field, char* buffer, int size) const;
    bool setText(Field field, const char* value);

    std::unique_ptr<TState> state_;
};

// The library's functions as the MP4 component finds them: each entry empty when the library
// or that function is missing.
struct TM4aTagBinding {
    using TextGetter = std::function<int(char*, int)>;
    using TextSetter = std::function<bool(const char*)>;
    using NumberGetter = std::function<int()>;

    std::function<bool(const char*)> ReadMetaData;
    TextGetter GetFileName;
    TextGetter GetTrack, GetTitle, GetArtist, GetAlbum, GetYear, GetComment, GetLyrics, GetComposer,
        GetOrigArtist, GetCopyright, GetURL, GetEncodedBy, GetGenre, GetCodec, GetEncoder,
        GetChannelMode;
    TextSetter SetTrack, SetTitle, SetArtist, SetAlbum, SetYear, SetComment, SetLyrics, SetComposer,
        SetOrigArtist, SetCopyright, SetURL, SetEncodedBy, SetGenre;
    NumberGetter GetFileLength, GetFrequency, GetBitrate, GetBMP, GetImagesCount;
    std::function<double()> GetDuration;
    std::function<bool(int)> SetBMP;
    std::function<bool()> SaveMetaData;
    std::function<bool(int, const char*)> SaveImageToFile;
    std::function<bool(int)> DeleteImage;
    std::function<bool(int, const char*)> AddImage;
    std::function<int(int, char*, int)> GetMIME;
};

// Binds every function to one library instance, as loading the library at start-up does.
TM4aTagBinding
BindM4aTag(std::shared_ptr<TM4aTagLibrary> library = std::make_shared<TM4aTagLibrary>());
