/*
 * Wraps a table of library functions so that a missing function or a failed call becomes an error
 * text instead of a crash. Getters and setters are one-line calls into the shared helpers text(),
 * setText() and number(), which first pass through missing(). That step clears error_, so the text
 * describes only the latest call and must be read before the next one. Tag values are not cached
 * here: reading a property twice asks the library twice.
 */
#include "readers/mp4tag.h"

#include "platform/filenames.h"

#include <QFile>
#include <vector>

TMp4Tag::TMp4Tag(TM4aTagBinding library) : lib_(std::move(library)) {}

// Every library call starts here, because invoking an empty binding would throw. The result is
// inverted for early returns: true means the function is absent and error_ is already set.
bool TMp4Tag::missing(bool present) {
    error_.clear();
    if (!present)
        error_ = QStringLiteral("m4atag.dll not found");
    return !present;
}

// Fetches a string in two calls: the first, with a null buffer, yields the length and the second
// fills the buffer.
QString TMp4Tag::text(const TM4aTagBinding::TextGetter& get) {
    if (missing(bool(get)))
        return {};
    const int n = get(nullptr, 0);
    // Zero or a negative length gives an empty string with error_ left clear, so an empty field
    // and a failed read look the same to the caller.
    if (n < 1)
        return {};
    // One zeroed byte more than the reported length keeps the text terminated: for n = 5 the
    // buffer holds six bytes.
    std::vector<char> buffer(size_t(n) + 1, '\0');
    get(buffer.data(), n + 1);
    return QString::fromUtf8(buffer.data());
}

void TMp4Tag::setText(const TM4aTagBinding::TextSetter& set, const QString& value,
                      const char* error) {
    if (missing(bool(set)))
        return;
    // The temporary UTF-8 array lives until the end of this full expression, so the pointer is
    // good only during the call.
    if (!set(value.toUtf8().constData()))
        error_ = QString::fromLatin1(error);
}

// A negative result signals failure and is still returned; zero counts as a proper value and sets
// no error.
int TMp4Tag::number(const TM4aTagBinding::NumberGetter& get, const char* error) {
    if (missing(bool(get)))
        return -1;
    const int v = get();
    if (v < 0)
        error_ = QString::fromLatin1(error);
    return v;
}

QString TMp4Tag::FileName() {
    return text(lib_.GetFileName);
}

// The name is not kept here; FileName() asks the library for it. Clearing valid_ first means a
// missing library cannot leave the previous file's success standing.
void TMp4Tag::SetFileName(const QString& fileName) {
    valid_ = false;
    if (missing(bool(lib_.ReadMetaData)))
        return;
    valid_ = lib_.ReadMetaData(NativePath(fileName).constData());
    if (!valid_)
        error_ = QStringLiteral("Error reading metadata");
}

QString TMp4Tag::Track() {
    return text(lib_.GetTrack);
}
QString TMp4Tag::Title() {
    return text(lib_.GetTitle);
}
QString TMp4Tag::Artist() {
    return text(lib_.GetArtist);
}
QString TMp4Tag::Album() {
    return text(lib_.GetAlbum);
}
QString TMp4Tag::Year() {
    return text(lib_.GetYear);
}
QString TMp4Tag::Comment() {
    return text(lib_.GetComment);
}
QString TMp4Tag::Lyrics() {
    return text(lib_.GetLyrics);
}
QString TMp4Tag::Composer() {
    return text(lib_.GetComposer);
}
QString TMp4Tag::OrigArtist() {
    return text(lib_.GetOrigArtist);
}
QString TMp4Tag::Copyright() {
    return text(lib_.GetCopyright);
}
QString TMp4Tag::URL() {
    return text(lib_.GetURL);
}
QString TMp4Tag::EncodedBy() {
    return text(lib_.GetEncodedBy);
}
QString TMp4Tag::Genre() {
    return text(lib_.GetGenre);
}
QString TMp4Tag::Codec() {
    return text(lib_.GetCodec);
}
QString TMp4Tag::Encoder() {
    return text(lib_.GetEncoder);
}
QString TMp4Tag::ChannelMode() {
    return text(lib_.GetChannelMode);
}

// The setters return nothing, so a caller learns of a refused value only from the error text,
// before another call clears it.
void TMp4Tag::SetTrack(const QString& v) {
    setText(lib_.SetTrack, v, "Writing error (Track)");
}
void TMp4Tag::SetTitle(const QString& v) {
    setText(lib_.SetTitle, v, "Writing error (Title)");
}
void TMp4Tag::SetArtist(const QString& v) {
    setText(lib_.SetArtist, v, "Writing error (Artist)");
}
void TMp4Tag::SetAlbum(const QString& v) {
    setText(lib_.SetAlbum, v, "Writing error Album");
}
void TMp4Tag::SetYear(const QString& v) {
    setText(lib_.SetYear, v, "Writing error Year");
}
void TMp4Tag::SetComment(const QString& v) {
    setText(lib_.SetComment, v, "Writing error Comment");
}
void TMp4Tag::SetLyrics(const QString& v) {
    setText(lib_.SetLyrics, v, "Writing error Lyrics");
}
void TMp4Tag::SetComposer(const QString& v) {
    setText(lib_.SetComposer, v, "Writing error Composer");
}
void TMp4Tag::SetOrigArtist(const QString& v) {
    setText(lib_.SetOrigArtist, v, "Writing error OrigArtist");
}
void TMp4Tag::SetCopyright(const QString& v) {
    setText(lib_.SetCopyright, v, "Writing error Copyright");
}
void TMp4Tag::SetURL(const QString& v) {
    setText(lib_.SetURL, v, "Writing error URL");
}
void TMp4Tag::SetEncodedBy(const QString& v) {
    setText(lib_.SetEncodedBy, v, "Writing error EncodedBy");
}
void TMp4Tag::SetGenre(const QString& v) {
    setText(lib_.SetGenre, v, "Writing error Genre");
}

int TMp4Tag::FileLength() {
    return number(lib_.GetFileLength, "Reading error filelength");
}
int TMp4Tag::Frequency() {
    return number(lib_.GetFrequency, "Reading error freq");
}
int TMp4Tag::Bitrate() {
    return number(lib_.GetBitrate, "Reading error bitrate");
}
int TMp4Tag::BMP() {
    return number(lib_.GetBMP, "Reading error BMP");
}
int TMp4Tag::ImagesCount() {
    return number(lib_.GetImagesCount, "Reading error images count");
}

// Repeats the pattern of number() for a double, with -1.0 standing for a missing function.
double TMp4Tag::DurationInSeconds() {
    if (missing(bool(lib_.GetDuration)))
        return -1.0;
    const double v = lib_.GetDuration();
    if (v < 0)
        error_ = QStringLiteral("Reading error duration");
    return v;
}

void TMp4Tag::SetBMP(int value) {
    if (missing(bool(lib_.SetBMP)))
        return;
    if (!lib_.SetBMP(value))
        error_ = QStringLiteral("Writing error BMP");
}

// Returns false both for a missing function and for a failed write; the error text tells the two
// apart.
bool TMp4Tag::SaveTag() {
    if (missing(bool(lib_.SaveMetaData)))
        return false;
    if (lib_.SaveMetaData())
        return true;
    error_ = QStringLiteral("Writing error");
    return false;
}

// For the three picture calls a refusal by the library returns false with an empty error text;
// only a missing function sets one.
bool TMp4Tag::SaveImage(int index, const QString& fileName) {
    if (missing(bool(lib_.SaveImageToFile)))
        return false;
    return lib_.SaveImageToFile(index, fileName.toUtf8().constData());
}

bool TMp4Tag::DeleteImage(int index) {
    if (missing(bool(lib_.DeleteImage)))
        return false;
    return lib_.DeleteImage(index);
}

bool TMp4Tag::AddImage(int index, const QString& fileName) {
    if (missing(bool(lib_.AddImage)))
        return false;
    return lib_.AddImage(index, fileName.toUtf8().constData());
}

// Each getter used here clears the error text again, so afterwards it reflects only the last one
// run, EncodedBy(). The initializers must stay in the order in which TTagFields declares its
// members.
TTagFields TMp4Tag::TagFields() {
    const int bpm = BMP();
    return {.Title = Title(),
            .Artist = Artist(),
            .Album = Album(),
            .Year = Year(),
            .Comment = Comment(),
            .Genre = Genre(),
            .Track = Track(),
            .Lyrics = Lyrics(),
            .Composer = Composer(),
            .OrigArtist = OrigArtist(),
            .Copyright = Copyright(),
            .URL = URL(),
            .EncodedBy = EncodedBy(),
            .BPM = bpm != 0 ? QString::number(bpm) : QString(),
            .GenreID = GenreID};
}
