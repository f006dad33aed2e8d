/*
 * Reads and writes M3U and PLS playlists. Going in, the file's bytes become text through
 * DecodePlaylistText, and ParseM3U or ParsePLS cut that text into entries whose paths are still as
 * written; NormalisedPlaylistEntry then turns such a path into an absolute one, leaning on
 * ResolvePlaylistEntry and BackslashPlaylistEntry. SummarisePlaylist goes over the same text
 * separately for the name and total length. Going out, PlaylistFileBytes composes the whole file
 * in memory and WritePlaylistFile stores it.
 */
#include "readers/playlistfile.h"

#include "platform/filenames.h"
#include "readers/rewrite.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QStringList>
#include <QUrl>
#include <algorithm>

QString ReadPlaylistText(const QString& path, const TCodePage& codePage, bool* complete) {
    QFile f;
    if (complete)
        *complete = false;
    if (!OpenRegularQFile(f, path, false))
        return DecodePlaylistText(QByteArray(), codePage);
    // Playlists are small; a runaway "playlist" of gigabytes is not read.
    constexpr qint64 Limit = 64 << 20;
    // Asking for the limit itself would reserve all of it for every playlist.
    const QByteArray bytes = f.read(std::min(f.size(), Limit));
    // Stays false for a file longer than the limit, whose text is cut there, so a caller can tell
    // a partial list from a full one.
    if (complete)
        *complete = f.atEnd();
    return DecodePlaylistText(bytes, codePage);
}

QString DecodePlaylistText(const QByteArray& bytes, const TCodePage& codePage) {
    // The mark settles the encoding, so what follows it is decoded as UTF-8 without the validity
    // test below, and the mark itself does not end up in the first line.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    // Legacy text rarely passes as UTF-8 by chance: a Latin-1 "é" (E9) followed by an ASCII letter
    // is already an error and sends the whole text to the code page.
    if (!utf8.hasError())
        return text;
    return codePage.Decode(bytes);
}

QString ResolvePlaylistEntry(const QString& folder, const QString& entry, const QString& diskRoot) {
    const QString e = entry.trimmed();
    if (e.startsWith(QLatin1String("file://"), Qt::CaseInsensitive))
        return QUrl(e).toLocalFile();
    // Tested before the backslash, so an absolute path holding '\' is kept as it is.
    if (e.startsWith(QLatin1Char('/')))
        return e;
    if (e.contains(QLatin1Char('\\')))
        return BackslashPlaylistEntry(folder, e, diskRoot);
    // Joined without a separator: folder has to end in '/'.
    return folder + e;
}

QString BackslashPlaylistEntry(const QString& folder, const QString& entry,
                               const QString& diskRoot) {
    const QString asWritten = folder + entry;
    if (StatPath(asWritten).Exists)
        return asWritten;
    QString e = entry;
    e.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // "\Music\x.mp3" is from the root of the playlist's disk; "\\server\share" is no path here.
    const bool fromRoot = e.startsWith(QLatin1Char('/')) && !e.startsWith(QLatin1String("//"));
    // Like folder, diskRoot has to end in '/', because the entry is added without its leading one.
    // With "/mnt/usb/" the entry "\Music\x.mp3" gives "/mnt/usb/Music/x.mp3"; with folder
    // "/home/lists/" the entry "..\Music\x.mp3" gives "/home/Music/x.mp3".
    const QString root = diskRoot.isEmpty() ? QStringLiteral("/") : diskRoot;
    // "..\Music" climbs from the playlist's folder, as it did where it was written.
    return QDir::cleanPath(fromRoot ? root + e.mid(1) : folder + e);
}

QString NormalisedPlaylistEntry(const QString& folder, const QString& entry,
                                const QString& diskRoot) {
    const qsizetype nul = entry.indexOf(QChar(0));
    const QString cut = (nul < 0 ? entry : entry.left(nul)).trimmed();
    QString path;
    if (cut.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
        const QUrl url(cut);
        if (!url.isValid() || !(url.host().isEmpty() || url.host() == QLatin1String("localhost")))
            return QString();
        // The escapes stand for the name's bytes, which need not be UTF-8.
        QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
        // An escaped "%00" becomes a NUL only by the decoding, so the cut made on the entry's text
        // could not catch it.
        if (const qsizetype end = bytes.indexOf('\0'); end >= 0)
            bytes.truncate(end);
        path = PathFromNative(bytes);
    } else {
        path = ResolvePlaylistEntry(folder, cut, diskRoot);
    }
    if (!path.startsWith(QLatin1Char('/')))
        return QString();
    // By the text alone, as the system resolves a path: ".." above the root stays at the root.
    QStringList parts;
    // "/a/./b/../c.mp3" becomes "/a/c.mp3", and doubled slashes collapse because empty parts are
    // skipped. One file spelled in these different ways thus gets one path.
    for (const QString& part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("..")) {
            if (!parts.isEmpty())
                parts.removeLast();
        } else if (part != QLatin1String(".")) {
            parts << part;
        }
    }
    return QLatin1Char('/') + parts.join(QLatin1Char('/'));
}

// A path is taken only from the line right after an "#EXTINF:" line. A blank line there uses up
// the information without giving an entry, and of two "#EXTINF:" lines in a row the later title
// counts.
QList<TPlaylistEntry> ParseM3U(const QString& text) {
    QList<TPlaylistEntry> entries;
    bool haveInfo = false;
    QString title;
    for (QStringView raw : QStringView(text).split(QLatin1Char('\n'))) {
        const QStringView line = raw.trimmed();
        if (line.startsWith(QLatin1String("#EXTINF:"))) {
            // Only the first comma separates, so "#EXTINF:215,Artist, Song" keeps "Artist, Song"
            // as the title.
            const qsizetype comma = line.indexOf(QLatin1Char(','));
            title = comma < 0 ? QString() : line.mid(comma + 1).toString();
            haveInfo = true;
            continue;
        }
        if (haveInfo) {
            haveInfo = false;
            if (!line.isEmpty())
                entries.append({line.toString(), title});
        }
    }
    return entries;
}

// An entry is held in current until a File line with another number, or the end of the text, shows
// that it is complete. For File1=a, Title1=A, File2=b, the third line appends {a, A} and the end
// appends {b, empty}.
QList<TPlaylistEntry> ParsePLS(const QString& text) {
    QList<TPlaylistEntry> entries;
    QString previousKey;
    TPlaylistEntry current;
    bool haveEntry = false;
    for (QStringView raw : QStringView(text).split(QLatin1Char('\n'))) {
        const QStringView line = raw.trimmed();
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        if (line.startsWith(QLatin1String("File"), Qt::CaseInsensitive)) {
            const QString key = line.mid(4, eq - 4).toString();
            if (haveEntry && key != previousKey)
                entries.append(current);
            // Replacing the whole entry also clears the title, so one entry's title cannot pass to
            // the next. A File line repeating the previous number overwrites the held entry
            // instead of adding one.
            current = {line.mid(eq + 1).toString(), QString()};
            haveEntry = true;
            if (!key.isEmpty())
                previousKey = key;
        } else if (line.startsWith(QLatin1String("Title"), Qt::CaseInsensitive)) {
            // The number in the key is not compared: a title goes to the File line last seen.
            current.Title = line.mid(eq + 1).toString();
        }
    }
    if (haveEntry)
        entries.append(current);
    return entries;
}

namespace {
// Sum of the numbers that follow prefix up to the terminator (or the line's end).
qint64 sumNumbers(const QString& text, QLatin1StringView prefix, QChar terminator,
                  bool afterEquals) {
    qint64 sum = 0;
    for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (!line.startsWith(prefix))
            continue;
        QStringView rest = line.mid(prefix.size());
        if (afterEquals) {
            // In "Length12=215" the prefix is followed by the entry number, so the length is
            // looked for after '='.
            const qsizetype eq = rest.indexOf(QLatin1Char('='));
            if (eq < 0)
                continue;
            rest = rest.mid(eq + 1);
        } else {
            const qsizetype end = rest.indexOf(terminator);
            if (end >= 0)
                rest = rest.left(end);
        }
        bool ok = false;
        const qint64 n = rest.trimmed().toLongLong(&ok);
        // Negative lengths, such as the customary -1 for unknown, and text that is not a whole
        // number add nothing: 215, -1 and 180 give 395.
        if (ok && n > 0)
            sum += n;
    }
    return sum;
}
} // namespace

TPlaylistSummary SummarisePlaylist(const QString& text, bool pls) {
    TPlaylistSummary s;
    if (!pls) {
        s.Seconds = sumNumbers(text, QLatin1StringView("#EXTINF:"), QLatin1Char(','), false);
        return s;
    }
    for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.startsWith(QLatin1String("PlaylistName="))) {
            // 13 is the length of "PlaylistName=". Named is set even when the name is empty, which
            // sets such a file apart from one without the line.
            s.Name = line.mid(13).toString();
            s.Named = true;
            break;
        }
    }
    s.Seconds = sumNumbers(text, QLatin1StringView("Length"), QChar(), true);
    return s;
}

QByteArray PlaylistFileBytes(TPlaylistFormat format, const QList<TPlaylistWriteEntry>& entries,
                             const QString& name) {
    QByteArray out;
    auto line = [&out](const QByteArray& text) { out += text + "\r\n"; };
    // A line break inside a title or path would start a line of its own.
    auto oneLine = [](QByteArray text) {
        text.replace('\r', ' ');
        text.replace('\n', ' ');
        return text;
    };
    if (format == TPlaylistFormat::M3U) {
        line("#EXTM3U");
        for (const TPlaylistWriteEntry& e : entries) {
            line("#EXTINF:" + QByteArray::number(e.Seconds) + ',' + oneLine(e.Title.toUtf8()));
            line(oneLine(NativePath(e.Path)));
        }
    } else {
        line("[playlist]");
        line("PlaylistName=" + oneLine(name.toUtf8()));
        int n = 0;
        for (const TPlaylistWriteEntry& e : entries) {
            // Counting up before use numbers the entries from 1 and leaves n as the total for
            // NumberOfEntries, 0 for an empty list.
            const QByteArray k = QByteArray::number(++n);
            line("File" + k + '=' + oneLine(NativePath(e.Path)));
            line("Title" + k + '=' + oneLine(e.Title.toUtf8()));
            line("Length" + k + '=' + QByteArray::number(e.Seconds));
        }
        line("NumberOfEntries=" + QByteArray::number(n));
        line("Version=2");
    }
    out += "\r\n";
    return out;
}

QString WritePlaylistFile(const QString& path, TPlaylistFormat format,
                          const QList<TPlaylistWriteEntry>& entries, const QString& name) {
    const QByteArray bytes = PlaylistFileBytes(format, entries, name);
    return WriteFileSafely(path, bytes).Message();
}
