#pragma once

// TMp4Tag: the tag fields, stream properties and cover pictures of MP4/M4A files, read and
// written through the MP4 tag library (m4atag.h), which holds the state of the file last
// opened. Every property goes to the library; the component only adds the error texts. It has
// no events. GenreID is a plain field that no library call reads or writes.

#include "readers/m4atag.h"
#include "readers/tagmodel.h"

#include <QString>

class TMp4Tag : public TTagComponent {
public:
    // The library as the program bound it at start-up (BindM4aTag()); an empty binding stands
    // for a missing library.
    explicit TMp4Tag(TM4aTagBinding library = BindM4aTag());

    QString FileName();
    // Opens and parses the file in the library: Valid() tells whether it could.
    void SetFileName(const QString& fileName);

    QString Track();
    QString Title();
    QString Artist();
    QString Album();
    QString Year();
    QString Comment();
    QString Lyrics();
    QString Composer();
    QString OrigArtist();
    QString Copyright();
    QString URL();
    QString EncodedBy();
    QString Genre();
    QString Codec();
    QString Encoder();
    QString ChannelMode();

    void SetTrack(const QString& v);
    void SetTitle(const QString& v);
    void SetArtist(const QString& v);
    void SetAlbum(const QString& v);
    void SetYear(const QString& v);
    void SetComment(const QString& v);
    void SetLyrics(const QString& v);
    void SetComposer(const QString& v);
    void SetOrigArtist(const QString& v);
    void SetCopyright(const QString& v);
    void SetURL(const QString& v);
    void SetEncodedBy(const QString& v);
    void SetGenre(const QString& v);

    int FileLength();
    int Frequency();
    int Bitrate();
    double DurationInSeconds();
    int BMP();
    void SetBMP(int value);
    int ImagesCount();
    // BPM 0 reads as none; MP4 files carry no album artist here.
    TTagFields TagFields() override;

    bool SaveTag();
    bool SaveImage(int index, const QString& fileName);
    bool DeleteImage(int index);
    bool AddImage(int index, const QString& fileName);

    int GenreID = 0;

private:
    bool missing(bool present);
    QString text(const TM4aTagBinding::TextGetter& get);
    void setText(const TM4aTagBinding::TextSetter& set, const QString& value, const char* error);
    int number(const TM4aTagBinding::NumberGetter& get, const char* error);

    TM4aTagBinding lib_;
};
