#pragma once

// File names on Linux are bytes; the catalogue and the windows hold Unicode text. A name that is
// not valid UTF-8 (written by an older system in a legacy code page) keeps each byte that does
// not decode as one code point of U+F780..U+F7FF, so the exact bytes come back when the file is
// opened again. Every place that turns a stored name into a path to open goes through NativePath.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <functional>

// The bytes to hand to the system for a path or name.
QByteArray NativePath(const QString& path);
// The text of a path or name the system gave.
QString PathFromNative(QByteArrayView bytes);
// True when the text holds bytes kept from a name that was not UTF-8.
bool HasRawNameBytes(const QString& text);
// The text with every run of kept bytes decoded by decode (a legacy code page), for showing.
QString ReadableName(const QString& text, const std::function<QString(QByteArrayView)>& decode);

// ReadableName with the decoder of the legacy code page setting (Latin-1 until one is set).
QString ReadableFileName(const QString& text);
void SetFileNameDecoder(std::function<QString(QByteArrayView)> decode);

class QUrl;
// A file: URL that carries the path's own bytes (players decode its escapes back to them).
QUrl FileUrl(const QString& path);

// A path as the system sees it, symbolic links followed.
struct TPathStat {
    bool Exists = false;
    bool IsDir = false;
    bool IsRegular = false;
    qint64 Size = 0;
    qint64 ModifiedSecs = 0; // seconds since the epoch
    quint64 Device = 0;
    quint64 Inode = 0;
    int Error = 0; // errno when !Exists
};
TPathStat StatPath(const QString& path);

// What a folder entry is, as far as the listing tells without opening it.
enum class TEntryKind { Folder, File, Special, Broken };

struct TFolderEntry {
    QString Name;
    TEntryKind Kind;
    bool Hidden() const { return Name.startsWith(QLatin1Char('.')); }
};

// The entries of a folder ("." and ".." left out), symbolic links followed; names in the
// order of ListFolder's caller's choosing (unsorted). False with errno in *error when the folder
// cannot be listed.
bool ListFolder(const QString& folder, QList<TFolderEntry>& entries, int* error = nullptr);

// Opens a path read-only without ever blocking on a pipe or device, and only when it is a
// regular file. Returns the descriptor, or -1 with errno set (EINVAL for a file that is not
// regular).
int OpenRegularFile(const QString& path, bool writable = false);

class QFile;
// Opens file on path through OpenRegularFile (read-only, or read-write when writable); the
// QFile owns the descriptor then. False with the reason in *error.
bool OpenRegularQFile(QFile& file, const QString& path, bool writable, QString* error = nullptr);
