/*
 * Handles the names of an audio CD: it computes the disc id and query arguments from the track
 * positions, parses the answers of a CDDB server, and stores and reads titles in cdplayer.ini
 * style. Positions are counted in frames, 75 to the second. A query answer yields candidate
 * matches, a read answer one TCddbEntry, which WriteCdPlayerSection can save. DiscTitles works
 * without a server, taking CD-Text first and the ini file second.
 */
#include "cataloguing/audiocd.h"

#include "platform/cddisc.h"
#include "platform/inifile.h"
#include "readers/cdtrack.h"
#include "readers/textcodec.h"

#include <QRegularExpression>

namespace {

TTOC at(int seconds) {
    TTOC t;
    t.Minutes = seconds / 60;
    t.Seconds = seconds % 60;
    return t;
}

// The value of the first line "key=" in the text; null when there is none.
QString firstValue(const QStringList& lines, const QString& key) {
    for (const QString& line : lines)
        if (line.startsWith(key))
            return line.mid(key.size());
    return QString();
}

// "artist / title", or the whole text as both when there is no separator.
void splitNames(const QString& value, const QString& fallbackArtist, QString* artist,
                QString* title) {
    // Only the first separator splits: "A / B / C" gives artist "A" and title "B / C". A null
    // fallback means the whole text serves as artist too.
    const qsizetype sep = value.indexOf(QLatin1String(" / "));
    if (sep < 0) {
        *artist = fallbackArtist.isNull() ? value : fallbackArtist;
        *title = value;
    } else {
        *artist = value.left(sep);
        *title = value.mid(sep + 3);
    }
}

} // namespace

TCdToc CdTocFromFrames(const QList<int>& startFrames, int leadOutFrames) {
    TCdToc toc;
    toc.Count = int(startFrames.size());
    toc.StartFrames = startFrames;
    toc.LeadOutFrames = leadOutFrames;
    // Entries gets one item more than Count, the last being the lead-out; LeadOut itself is two
    // seconds earlier, but not below zero. Starts 150 and 15000 with lead-out 30000 give entries
    // 0:02, 3:20 and 6:40, and LeadOut 6:38.
    for (int i = 0; i < toc.Count; ++i)
        toc.Entries << at(startFrames[i] / 75);
    toc.Entries << at(leadOutFrames / 75);
    toc.LeadOut = at(qMax(leadOutFrames / 75 - 2, 0));
    return toc;
}

quint32 CddbDiscId(const TCdToc& toc) {
    return toc.Count <= 0 ? 0 : CddbIdOfFrames(toc.StartFrames, toc.LeadOutFrames);
}

QString CddbDiscIdText(const TCdToc& toc) {
    // Padded with zeros to eight lower-case hex digits, so an id of 0x2a becomes "0000002a".
    return QStringLiteral("%1").arg(CddbDiscId(toc), 8, 16, QLatin1Char('0'));
}

QStringList CddbQueryArguments(const TCdToc& toc) {
    // The order is fixed: id, track count, each start in frames, then LeadOut in seconds.
    QStringList args{CddbDiscIdText(toc), QString::number(toc.Count)};
    for (int frames : toc.StartFrames)
        args << QString::number(frames);
    args << QString::number(toc.LeadOut.Minutes * 60 + toc.LeadOut.Seconds);
    return args;
}

TCddbQueryAnswer ParseCddbQuery(const QString& answer) {
    static const QRegularExpression category(QStringLiteral("^[a-z]+$"));
    static const QRegularExpression discId(QStringLiteral("^[0-9a-fA-F]{8}$"));
    TCddbQueryAnswer result;
    bool ok = false;
    // An answer that does not begin with a number gets status -1 and no matches.
    result.Status = answer.left(3).toInt(&ok);
    if (!ok)
        result.Status = -1;
    QStringList lines = answer.split(QLatin1Char('\n'));
    for (QString& l : lines)
        l = l.trimmed();
    QStringList candidates;
    // Status 200 carries its single match on the status line, after "200 ". With 210 and 211 the
    // matches follow one to a line until a lone dot, or until the text ends if the dot never came.
    if (result.Status == 200) {
        candidates << lines.value(0).mid(4);
    } else if (result.Status == 210 || result.Status == 211) {
        for (qsizetype i = 1; i < lines.size() && lines[i] != QLatin1String("."); ++i)
            if (lines[i].size() > 5)
                candidates << lines[i];
    }
    for (const QString& c : candidates) {
        const QStringList parts = c.split(QLatin1Char(' '));
        if (parts.size() < 2)
            continue;
        // The title may contain spaces, so everything after the first two words is joined again.
        // Lines whose category or id has the wrong form are dropped.
        TCddbMatch m{parts[0], parts[1].toLower(), parts.mid(2).join(QLatin1Char(' '))};
        if (category.match(m.Category).hasMatch() && discId.match(m.DiscId).hasMatch())
            result.Matches << m;
    }
    return result;
}

TCddbEntry ParseCddbRead(const QString& answer, int count) {
    QStringList lines = answer.split(QLatin1Char('\n'));
    for (QString& l : lines)
        l = l.trimmed();
    TCddbEntry e;
    const QString dtitle = firstValue(lines, QStringLiteral("DTITLE="));
    splitNames(dtitle.isNull() ? QString(QLatin1String("")) : dtitle, QString(), &e.Artist,
               &e.Title);
    e.Genre = firstValue(lines, QStringLiteral("DGENRE="));
    e.Year = firstValue(lines, QStringLiteral("DYEAR="));
    // The caller's count sets the number of tracks, not the answer. A track without a TTITLE line
    // stays blank, so later tracks keep their index.
    for (int n = 0; n < count; ++n) {
        TTOC t;
        const QString value = firstValue(lines, QStringLiteral("TTITLE%1=").arg(n));
        if (!value.isNull())
            splitNames(value, e.Artist, &t.Artist, &t.Title);
        e.Tracks << t;
    }
    return e;
}

QString DecodeCddbAnswer(const QByteArray& bytes, bool utf8, const QString& legacyCodePage) {
    if (utf8)
        return QString::fromUtf8(bytes);
    return TCodePage(legacyCodePage).Decode(bytes);
}

void WriteCdPlayerSection(TIniFile& ini, const QString& discKey, const TCddbEntry& entry,
                          bool withGenreAndYear) {
    // Clearing the section first removes track keys left by a longer earlier entry.
    ini.EraseSection(discKey);
    ini.WriteString(discKey, QStringLiteral("EntryType"), QStringLiteral("1"));
    ini.WriteString(discKey, QStringLiteral("artist"), entry.Artist);
    ini.WriteString(discKey, QStringLiteral("title"), entry.Title);
    if (withGenreAndYear) {
        ini.WriteString(discKey, QStringLiteral("genre"), entry.Genre);
        ini.WriteString(discKey, QStringLiteral("year"), entry.Year);
    }
    ini.WriteString(discKey, QStringLiteral("numtracks"), QString::number(entry.Tracks.size()));
    for (qsizetype i = 0; i < entry.Tracks.size(); ++i) {
        const TTOC& t = entry.Tracks[i];
        // The artist is written only where it differs from the disc's, as "Artist - Title";
        // otherwise the title stands alone.
        const bool own = !t.Artist.isEmpty() && t.Artist != entry.Artist;
        ini.WriteString(discKey, QString::number(i),
                        own ? t.Artist + QStringLiteral(" - ") + t.Title : t.Title);
    }
}

TCddbEntry DiscTitles(const TCdDisc& disc, QString* source) {
    TCddbEntry e;
    const int count = int(disc.StartFrames.size());
    // Sized before any source is tried, so even a disc with no titles found returns one blank
    // entry for each track, with source empty.
    e.Tracks = QList<TTOC>(count);
    source->clear();
    bool anyTitle = false;
    for (const QString& t : disc.Titles)
        anyTitle = anyTitle || !t.isEmpty();
    if (anyTitle) {
        *source = QStringLiteral("CD-Text");
        // Item 0 describes the disc and item i + 1 track i. value() gives an empty text where a
        // list is too short.
        e.Title = disc.Titles.value(0);
        e.Artist = disc.Performers.value(0);
        for (int i = 0; i < count; ++i) {
            e.Tracks[i].Title = disc.Titles.value(i + 1);
            e.Tracks[i].Artist = disc.Performers.value(i + 1);
        }
        return e;
    }
    TIniFile ini(CdPlayerIniPath());
    const QString key =
        DiscKeyOf(CddbDiscId(CdTocFromFrames(disc.StartFrames, disc.LeadOutFrames)));
    if (!ini.Load() || !ini.SectionExists(key))
        return e;
    *source = QStringLiteral("cdplayer.ini");
    e.Artist = ini.ReadString(key, QStringLiteral("artist"));
    e.Title = ini.ReadString(key, QStringLiteral("title"));
    e.Genre = ini.ReadString(key, QStringLiteral("genre"));
    e.Year = ini.ReadString(key, QStringLiteral("year"));
    for (int i = 0; i < count; ++i) {
        const QString value = ini.ReadString(key, QString::number(i));
        // Undoes the form WriteCdPlayerSection writes: the text before the first " - " is the
        // track's artist, and without one the disc's artist applies.
        const qsizetype dash = value.indexOf(QLatin1String(" - "));
        e.Tracks[i].Artist = dash >= 0 ? value.left(dash) : e.Artist;
        e.Tracks[i].Title = dash >= 0 ? value.mid(dash + 3) : value;
    }
    return e;
}
