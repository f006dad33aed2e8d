/*
 * Holds the genre list with its lookups in both directions, the default for components without
 * tags, and the two duration formats. Genre numbers and names are linked only by position in the
 * list. Unknown input raises no error: a number outside the list gives an empty name, and an
 * unknown text gives the number of "Other".
 */
#include "readers/tagmodel.h"

namespace genres {

// An entry's position is its genre number, so entries must not be moved, inserted or removed: that
// would rename the genres of existing files. IndexOf compares the whole spelling, so changing a
// name also changes which texts are recognised.
const std::array<const char*, kCount> kNames = {
    "Blues",
    "Classic Rock",
    "Country",
    "Dance",
    "Disco",
    "Funk",
    "Grunge",
    "Hip-Hop",
    "Jazz",
    "Metal",
    "New Age",
    "Oldies",
    "Other",
    "Pop",
    "R&B",
    "Rap",
    "Reggae",
    "Rock",
    "Techno",
    "Industrial",
    "Alternative",
    "Ska",
    "Death Metal",
    "Pranks",
    "Soundtrack",
    "Euro-Techno",
    "Ambient",
    "Trip-Hop",
    "Vocal",
    "Jazz+Funk",
    "Fusion",
    "Trance",
    "Classical",
    "Instrumental",
    "Acid",
    "House",
    "Game",
    "Sound Clip",
    "Gospel",
    "Noise",
    "AlternRock",
    "Bass",
    "Soul",
    "Punk",
    "Space",
    "Meditative",
    "Instrumental Pop",
    "Instrumental Rock",
    "Ethnic",
    "Gothic",
    "Darkwave",
    "Techno-Industrial",
    "Electronic",
    "Pop-Folk",
    "Eurodance",
    "Dream",
    "Southern Rock",
    "Comedy",
    "Cult",
    "Gangsta",
    "Top 40",
    "Christian Rap",
    "Pop/Funk",
    "Jungle",
    "Native American",
    "Cabaret",
    "New Wave",
    "Psychadelic",
    "Rave",
    "Showtunes",
    "Trailer",
    "Lo-Fi",
    "Tribal",
    "Acid Punk",
    "Acid Jazz",
    "Polka",
    "Retro",
    "Musical",
    "Rock & Roll",
    "Hard Rock",
    "Folk",
    "Folk-Rock",
    "National Folk",
    "Swing",
    "Fast Fusion",
    "Bebob",
    "Latin",
    "Revival",
    "Celtic",
    "Bluegrass",
    "Avantgarde",
    "Gothic Rock",
    "Progressive Rock",
    "Psychedelic Rock",
    "Symphonic Rock",
    "Slow Rock",
    "Big Band",
    "Chorus",
    "Easy Listening",
    "Acoustic",
    "Humour",
    "Speech",
    "Chanson",
    "Opera",
    "Chamber Music",
    "Sonata",
    "Symphony",
    "Booty Bass",
    "Primus",
    "Porn Groove",
    "Satire",
    "Slow Jam",
    "Club",
    "Tango",
    "Samba",
    "Folklore",
    "Ballad",
    "Power Ballad",
    "Rhythmic Soul",
    "Freestyle",
    "Duet",
    "Punk Rock",
    "Drum Solo",
    "A capella",
    "Euro-House",
    "Dance Hall",
    "Goa",
    "Drum & Bass",
    "Club-House",
    "Hardcore",
    "Terror",
    "Indie",
    "BritPop",
    "Negerpunk",
    "Polsk Punk",
    "Beat",
    "Christian Gangsta",
    "Heavy Metal",
    "Black Metal",
    "Crossover",
    "Contemporary Christian",
    "Christian Rock",
    "Merengue",
    "Salsa",
    "Thrash Metal",
    "Anime",
    "JPop",
    "Synthpop",
};

QString Name(int index) {
    // genres::kNone (255) lies outside the list and so gives an empty name, as negative numbers
    // do.
    if (index < 0 || index >= kCount)
        return {};
    return QString::fromLatin1(kNames[size_t(index)]);
}

// "rock" and "ROCK" both give 17. The text is not trimmed, so " Rock" is not found. A result of 12
// can mean either the genre "Other" or no match.
int IndexOf(const QString& text) {
    const QString upper = text.toUpper();
    for (int i = 0; i < kCount; ++i) {
        if (QString::fromLatin1(kNames[size_t(i)]).toUpper() == upper)
            return i;
    }
    return kOther;
}

} // namespace genres

// Components without tags inherit this: empty texts, and GenreID at its default of genres::kOther.
TTagFields TTagComponent::TagFields() {
    return TTagFields();
}

QString DurationHmsText(qint64 seconds) {
    if (seconds < 0)
        seconds = 0;
    // Two digits are a minimum, so 100 hours or more simply take more room. For 7384: 7384 / 3600
    // = 2, the remaining 184 / 60 = 3, and 7384 % 60 = 4, which gives 02:03:04.
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds % 3600 / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString DurationShortText(qint64 seconds) {
    auto two = [](qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    // With hours in front, minutes must be reduced to the current hour: 4000 has 66 whole minutes,
    // 66 % 60 = 6, so it reads 01:06:40. Below an hour no reduction is needed, and 3599 reads
    // 59:59.
    if (seconds >= 3600)
        return two(seconds / 3600) + QLatin1Char(':') + two(seconds / 60 % 60) + QLatin1Char(':') +
               two(seconds % 60);
    return two(seconds / 60) + QLatin1Char(':') + two(seconds % 60);
}
