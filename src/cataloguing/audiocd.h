#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class TIniFile;

// One entry of a disc's table of contents as the CD player's tools show it.
struct TTOC {
    int Minutes = 0;
    int Seconds = 0;
    QString Artist;
    QString Title;
};

// A disc's table of contents. Entry 0 holds the start of track 1, entry k the start of track
// k+1 and the names of track k; the lead-out holds the disc length in seconds without the
// 2-second lead-in. Frames keep the exact positions the disc id and the query are made of.
struct TCdToc {
    int Count = 0;
    TTOC LeadOut;
    QList<TTOC> Entries;    // Count + 1 entries once built
    QList<int> StartFrames; // of each track, lead-in included (track 1 usually 150)
    int LeadOutFrames = 0;  // lead-in included
};

// The table from track starts and the lead-out in frames (lead-in included).
TCdToc CdTocFromFrames(const QList<int>& startFrames, int leadOutFrames);

// The CDDB disc id of the table, computed from its frames as the CDDB protocol defines it.
quint32 CddbDiscId(const TCdToc& toc);
// The id as the requests and the server write it: 8 lower-case hexadecimal digits.
QString CddbDiscIdText(const TCdToc& toc);

// The query command's arguments after "cddb query": the id, the track count, each track's
// offset in frames and the disc length in seconds.
QStringList CddbQueryArguments(const TCdToc& toc);

// A match line of a query answer: "category discid title".
struct TCddbMatch {
    QString Category;
    QString DiscId;
    QString Title;
    QString Line() const { return Category + QLatin1Char(' ') + DiscId + QLatin1Char(' ') + Title; }
};

// The answer to "cddb query": its status and the usable matches (200: one, 210/211: the listed
// ones, anything else: none). A category of other than lower-case letters or a disc id of other
// than 8 hexadecimal digits makes a match unusable: they go into the next request.
struct TCddbQueryAnswer {
    int Status = -1;
    QList<TCddbMatch> Matches;
};
TCddbQueryAnswer ParseCddbQuery(const QString& answer);

// One disc's entry from "cddb read".
struct TCddbEntry {
    QString Artist, Title, Genre, Year;
    QList<TTOC> Tracks; // artist and title of each track
};
// Reads DTITLE, DGENRE, DYEAR and TTITLEn of count tracks; lines without "=" or with other keys
// are passed over.
TCddbEntry ParseCddbRead(const QString& answer, int count);

// Decodes a server's answer: protocol level 6 is UTF-8; a level-5 answer is decoded with the
// legacy code page.
QString DecodeCddbAnswer(const QByteArray& bytes, bool utf8, const QString& legacyCodePage);

// Writes a disc's section of the CD player's database as CDDB gives it.
void WriteCdPlayerSection(TIniFile& ini, const QString& discKey, const TCddbEntry& entry,
                          bool withGenreAndYear);

struct TCdDisc;
// The names of a disc as the catalogue takes them: its CD-Text when it has titles, else its
// section of the CD player's database; *source says which ("CD-Text", "cdplayer.ini" or "").
TCddbEntry DiscTitles(const TCdDisc& disc, QString* source);
