#pragma once

// M3U and PLS playlists: their text, their entries, and what the catalogue keeps of a playlist
// itself (its name and the length of its entries).

#include "readers/textcodec.h"

#include <QByteArray>
#include <QList>
#include <QString>

// Decoded text of the playlist file at path; *complete tells whether the whole file was read.
QString ReadPlaylistText(const QString& path, const TCodePage& codePage, bool* complete = nullptr);

// Decoded text of a playlist file: UTF-8 when it has a byte-order mark or is valid UTF-8, else
// the legacy code page.
QString DecodePlaylistText(const QByteArray& bytes, const TCodePage& codePage);

// Full path of a playlist entry: absolute when it starts with '/', else under the playlist's
// folder; an entry with '\' as BackslashPlaylistEntry finds it. diskRoot is the root of the disk
// holding the playlist ("/" when empty).
QString ResolvePlaylistEntry(const QString& folder, const QString& entry,
                             const QString& diskRoot = QString());

// A relative entry holding '\', as playlists made on another system write them: the file of
// that name when one exists (a name here may hold '\'), else the entry with '\' read as '/'; a
// single leading '\' starts from diskRoot.
QString BackslashPlaylistEntry(const QString& folder, const QString& entry,
                               const QString& diskRoot);

// The path a playlist entry names, as the catalogue stores it: cut at a NUL (the system would
// stop there and a name after it would be another file), a file: URL decoded to its path's bytes,
// anything else resolved as ResolvePlaylistEntry does, and no "." or ".." left. Empty for an entry
// that names no local file (a URL of another host).
QString NormalisedPlaylistEntry(const QString& folder, const QString& entry,
                                const QString& diskRoot = QString());

// Parsed playlist entries, in file order.
struct TPlaylistEntry {
    QString Path;
    QString Title;
};
QList<TPlaylistEntry> ParseM3U(const QString& text);
QList<TPlaylistEntry> ParsePLS(const QString& text);

// The playlist itself: a PLS file's "PlaylistName=", and the entries' lengths added up (PLS
// "LengthN=", M3U "#EXTINF:").
struct TPlaylistSummary {
    bool Named = false;
    QString Name;
    qint64 Seconds = 0;
};
TPlaylistSummary SummarisePlaylist(const QString& text, bool pls);

enum class TPlaylistFormat { M3U, PLS };

// One entry to write: the full path, the text after "#EXTINF:seconds," (and PLS "TitleN="),
// and the length in seconds.
struct TPlaylistWriteEntry {
    QString Path;
    QString Title;
    qint64 Seconds = 0;
};

// The text of an M3U or PLS file, lines ending in CR LF and one more line break at the end;
// paths in their own bytes, titles in UTF-8. name is the PLS "PlaylistName=".
QByteArray PlaylistFileBytes(TPlaylistFormat format, const QList<TPlaylistWriteEntry>& entries,
                             const QString& name);
// Writes that text to path whole or not at all: empty, or why it could not be written.
QString WritePlaylistFile(const QString& path, TPlaylistFormat format,
                          const QList<TPlaylistWriteEntry>& entries, const QString& name);
