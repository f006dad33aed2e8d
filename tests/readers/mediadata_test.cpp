#include "readers/mediadata.h"

#include "mutagenview.h"
#include "testenv.h"

#include <QJsonArray>
#include <QJsonObject>
#include <cmath>
#include <gtest/gtest.h>

namespace {

QString S(const QJsonObject& o, const char* key) {
    return o.value(QLatin1String(key)).toString();
}

TShellObjectData Read(const QString& name) {
    TMediaReaders readers{TCodePage(QStringLiteral("ISO-8859-1"))};
    TShellObjectData d;
    ReadMediaData(readers, Mp3Fixture(name), 0, d);
    return d;
}

} // namespace

// What the catalogue takes from an MP3 file (ID3v2, then APEv2, then ID3v1, and the stream)
// against mutagen's reading of the same file.
TEST(Mp3Rule, CatalogueFieldsAgreeWithMutagen) {
    const char* const names[] = {
        "genre_freetext_v1.mp3",   "apev2_only.mp3",        "id3v23_genre12.mp3",
        "id3v24_genre_bare12.mp3", "id3v24_genre_list.mp3", "id3v23_genre_groups.mp3",
        "id3v23_two_tpe1.mp3",     "id3v23_v22ids.mp3",     "two_id3v2.mp3",
        "junk_before_audio.mp3",   "vbr_q2_10s.mp3",        "cbr32_info.mp3",
        "id3v23_with_v1.mp3",      "id3v24_multi.mp3",      "id3v1_only.mp3",
        "apev2_lyrics3.mp3",
    };
    for (const char* n : names) {
        const QString name = QString::fromLatin1(n);
        SCOPED_TRACE(n);
        const QJsonObject view = MutagenView(name);
        ASSERT_FALSE(view.isEmpty()) << "fixture missing from mutagen.json";
        const TShellObjectData d = Read(name);
        ASSERT_TRUE(d.Valid);

        // The first tag that has a field gives it.
        // mutagen shows an ID3v1 tag as its ID3 tag when there is no ID3v2 tag.
        const QJsonObject tag = view.value(QLatin1String("id3")).toObject();
        const QJsonObject id3 = tag.value(QLatin1String("version")).toArray().at(0).toInt() == 2
                                    ? tag.value(QLatin1String("frames")).toObject()
                                    : QJsonObject();
        const QJsonObject ape = view.value(QLatin1String("ape")).toObject();
        const QJsonObject v1 = view.value(QLatin1String("id3v1")).toObject();
        auto first = [&](const char* frame, const char* apeKey) {
            for (const QString& v : {S(id3, frame), S(ape, apeKey), S(v1, frame)})
                if (!v.isEmpty())
                    return v;
            return QString();
        };
        EXPECT_EQ(d.Title, first("TIT2", "Title"));
        EXPECT_EQ(d.Artist, first("TPE1", "Artist"));
        EXPECT_EQ(d.Album, first("TALB", "Album"));
        EXPECT_EQ(d.Year, first("TDRC", "Year").left(4));
        EXPECT_EQ(d.Track.section(QLatin1Char('/'), 0, 0),
                  first("TRCK", "Track").section(QLatin1Char('/'), 0, 0));
        QString genre = S(id3, "genres");
        if (genre.isEmpty())
            genre = S(ape, "Genre");
        if (genre.isEmpty() && v1.contains(QLatin1String("TCON")))
            genre = genres::Name(S(v1, "TCON").toInt());
        EXPECT_EQ(d.Genre, genre);

        const QJsonObject m = view.value(QLatin1String("mpeg")).toObject();
        EXPECT_EQ(d.Freq, m.value(QLatin1String("sample_rate")).toInt());
        EXPECT_EQ(d.Duration, qint32(m.value(QLatin1String("length")).toDouble()));
        EXPECT_NEAR(d.Bitrate, m.value(QLatin1String("bitrate")).toDouble() / 1000.0, 1.0);
    }
}

// A genre text the ID3v1 byte cannot hold stays; the byte is taken only when ID3v2 has none.
TEST(Mp3Rule, Id3v1GenreOnlyWhenId3v2HasNone) {
    const TShellObjectData free = Read(QStringLiteral("genre_freetext_v1.mp3"));
    EXPECT_EQ(free.Genre, QStringLiteral("Synthwave"));
    EXPECT_EQ(free.GenreID, 12);

    const TShellObjectData v1 = Read(QStringLiteral("id3v1_only.mp3"));
    EXPECT_EQ(v1.Genre, QStringLiteral("Jazz"));
    EXPECT_EQ(v1.GenreID, 8);

    // APEv2 before ID3v1: its title wins, ID3v1 fills the comment APE lacks.
    const TShellObjectData ape = Read(QStringLiteral("apev2_only.mp3"));
    EXPECT_EQ(ape.Title, QStringLiteral("Ape Title"));
    EXPECT_EQ(ape.Comment, QStringLiteral("V1 comment"));
    EXPECT_EQ(ape.Genre, QStringLiteral("Trip-Hop"));
    EXPECT_EQ(ape.GenreID, genres::IndexOf(QStringLiteral("Trip-Hop")));
}
