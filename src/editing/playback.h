#pragma once

#include "platform/result.h"
#include "readers/shellobject.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class TMySQLite;
class TRootMap;

// How "Play files with" plays: its stored item index 0 (and the retired 1) is an external
// player, 2 the program the desktop associates with the file, 3 the built-in player.
enum class TPlayChoice { External, Installed, Internal };
TPlayChoice PlayChoiceOf(int rgPlay);

// CD tracks, AVI, MPEG, WMV and AAC always open with their associated program.
bool IsShellOpenType(int fileType);

// A media player of the desktop, driven from outside (over D-Bus, or started with the files).
class TExternalPlayer {
public:
    virtual ~TExternalPlayer() = default;
    virtual bool Running() = 0;
    // Starts the player with the files as its arguments; it plays them itself.
    virtual bool Start(const QStringList& files) = 0;
    virtual bool Clear() = 0;
    virtual bool Add(const QString& file) = 0;
    virtual bool Play() = 0;
    virtual bool Stop() = 0;
    // How many of the files of the last Start, or of the Adds since the last Clear, the player
    // was given, counted from the first (a player that takes one file gets only the first).
    virtual int Handed() const = 0;
    // Why the last call failed, naming the player.
    virtual QString LastError() const = 0;
};

enum class TStreamResult { Playing, Missing, CannotCreate, CannotPlay };

// The built-in player: one stream at a time, the new file replacing the old.
class TInternalPlayer {
public:
    virtual ~TInternalPlayer() = default;
    virtual TStreamResult PlayFile(const QString& path) = 0;
    virtual void Stop() = 0;
};

struct TPlayers {
    TExternalPlayer* External = nullptr;
    TInternalPlayer* Internal = nullptr;
    // The desktop's program for the file; false when none took it.
    std::function<bool(const QString& path)> OpenWithShell;
};

struct TPlayResult {
    // Rows handed to a player, by index into the rows played; their counters rose.
    QList<int> Played;
    // The built-in player stopped the command here: the file does not exist.
    QString MissingFile;
    // The rows the built-in player took, in order (the last one is heard).
    QList<int> Internal;
    // Player and stream failures, one line each.
    QStringList Errors;
    // Empty, or why the play counts could not be stored.
    QString CountError;
};

// Plays the rows in order as the choice says: shell-open types and "Installed program" through
// the desktop, the built-in player one file after the other (a missing file ends the command),
// the rest to the external player in one list (as many as it takes, from the first). Catalogued
// rows that were handed to a player get their play
// counter raised and date of last play set, in one transaction, in the catalogue and in rows.
TPlayResult PlayRows(TMySQLite& query, QList<TShellObjectData>& rows, TPlayChoice choice,
                     const TPlayers& players, const QDateTime& now = QDateTime::currentDateTime());

// The row "Play files" plays for a file named by its path: the catalogue's record of it, so that
// its play is counted, or the file alone when the catalogue does not hold it.
TShellObjectData PlayRowOfFile(TMySQLite& query, const TRootMap& roots, const QString& path);

// Stop: the built-in player's stream, or the external player when one runs; with "Installed
// program" there is nothing to stop. A failure says why the player could not be told.
TResult StopPlaying(TPlayChoice choice, const TPlayers& players);

// "1:23 / 4:56" (hours shown once the file is an hour long); the total left out when unknown.
QString PlayTimeText(int elapsedSeconds, int totalSeconds);
// What the player shows as playing: "Artist – Title", the title alone, else the file's name.
QString NowPlayingText(const TShellObjectData& row);

// Raises the play counter and sets the date of last play of the catalogued rows (code > 0) in
// one transaction; live rows are left alone. On failure nothing is stored.
TResult StorePlays(TMySQLite& query, const QList<qint32>& codes, const QDateTime& now);
