/*
 * Describes each grid column in one table: its header text, how its cell is made from a row, and
 * what it sorts by. FileColumn hands out an entry by number, and callers then use its Cell
 * function and Sort key. Display and sorting may use different members: the track column shows the
 * text Track but sorts by TrackNum, and the lyrics column shows a mark but sorts by the lyrics
 * themselves.
 */
#include "browse/filecolumns.h"

#include "readers/tagmodel.h"
#include "store/values.h"

namespace {

using R = TShellObjectData;

// The member is a template argument, so each instantiation is a plain function whose address fits
// the Cell pointer in the table.
template <QString R::*Member> QString textCell(const R& r) {
    return r.*Member;
}

template <qint32 R::*Member> QString numberCell(const R& r) {
    return QString::number(r.*Member);
}

QString lengthCell(const R& r) {
    return DurationShortText(r.Duration);
}

QString sizeCell(const R& r) {
    return SizeText(r.FileSize);
}

// "+" when the file has lyrics; a single blank stands for none.
QString lyricsCell(const R& r) {
    // No lyrics gives "-" rather than an empty cell.
    return (r.Lyrics.isEmpty() || r.Lyrics == QLatin1String(" ")) ? QStringLiteral("-")
                                                                  : QStringLiteral("+");
}

// Sets the text member alone; Numeric() and the comparing code tell the kind of key by which
// pointer is not null.
constexpr TFileSortKey byText(QString R::*member) {
    return {member, nullptr, nullptr};
}
constexpr TFileSortKey byNumber(qint32 R::*member) {
    return {nullptr, member, nullptr};
}

// clang-format off
const TFileColumnInfo Columns[] = {
    {fcFileName,    24,  textCell<&R::FileName>,      byText(&R::FileName)},
    {fcPath,        25,  textCell<&R::FilePath>,      byText(&R::FilePath)},
    {fcTrack,       26,  textCell<&R::Track>,         byNumber(&R::TrackNum)},
    {fcTitle,       27,  textCell<&R::Title>,         byText(&R::Title)},
    {fcArtist,      28,  textCell<&R::Artist>,        byText(&R::Artist)},
    {fcAlbum,       29,  textCell<&R::Album>,         byText(&R::Album)},
    {fcYear,        30,  textCell<&R::Year>,          byText(&R::Year)},
    {fcGenre,       31,  textCell<&R::Genre>,         byText(&R::Genre)},
    {fcComment,     32,  textCell<&R::Comment>,       byText(&R::Comment)},
    {fcBitrate,     33,  numberCell<&R::Bitrate>,     byNumber(&R::Bitrate)},
    {fcFreq,        34,  numberCell<&R::Freq>,        byNumber(&R::Freq)},
    {fcLength,      35,  lengthCell,                  byNumber(&R::Duration)},
    {fcMode,        36,  textCell<&R::Mode>,          byText(&R::Mode)},
    {fcFileSize,    37,  sizeCell,                    {nullptr, nullptr, &R::FileSize}},
    {fcLyrics,      38,  lyricsCell,                  byText(&R::Lyrics)},
    {fcPictures,    39,  numberCell<&R::ImagesCount>, byNumber(&R::ImagesCount)},
    {fcRating,      40,  numberCell<&R::Rating>,      byNumber(&R::Rating)},
    {fcMood,        41,  textCell<&R::MoodName>,      byText(&R::MoodName)},
    {fcTempo,       42,  textCell<&R::TempoName>,     byText(&R::TempoName)},
    {fcCategory,    43,  textCell<&R::CategoryName>,  byText(&R::CategoryName)},
    {fcPlayCounter, 44,  numberCell<&R::PlayCounter>, byNumber(&R::PlayCounter)},
    {fcNewFileName, 45,  textCell<&R::NewFileName>,   byText(&R::NewFileName)},
    {fcComposer,    84,  textCell<&R::Composer>,      byText(&R::Composer)},
    {fcOrigArtist,  171, textCell<&R::OrigArtist>,    byText(&R::OrigArtist)},
    {fcCopyright,   172, textCell<&R::Copyright>,     byText(&R::Copyright)},
    {fcUrl,         173, textCell<&R::Url>,           byText(&R::Url)},
    {fcEncodedBy,   174, textCell<&R::EncodedBy>,     byText(&R::EncodedBy)},
    {fcCodec,       192, textCell<&R::Codec>,         byText(&R::Codec)},
};
// clang-format on
static_assert(std::size(Columns) == FileColumnCount);

} // namespace

// The column number is the index, so Columns must list its entries in the order of TFileColumn;
// the static_assert checks only how many there are. Callers have to expect nullptr for a number
// outside the table.
const TFileColumnInfo* FileColumn(int column) {
    if (column < 0 || column >= FileColumnCount)
        return nullptr;
    return &Columns[column];
}
