/*
 * Sends a list of rows to the desktop, the built-in player or an external player, then counts the
 * plays in the catalogue and in the rows. PlayRows walks the rows once, playing or opening some at
 * once and collecting the external ones for a single hand-over afterwards. The indexes of the rows
 * that were taken meet in Played, which drives StorePlays and the counters in memory. The
 * remaining functions stop playback, format the time and title shown, and build a row from a bare
 * path.
 */
#include "editing/playback.h"

#include "editing/properties.h"
#include "platform/filenames.h"
#include "readers/mediadata.h"
#include "store/mysqlite.h"
#include "store/prepared.h"
#include "store/transaction.h"
#include "store/values.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

// Any value other than 2 and 3, even one out of range such as -1, means the external player.
TPlayChoice PlayChoiceOf(int rgPlay) {
    switch (rgPlay) {
    case 2:
        return TPlayChoice::Installed;
    case 3:
        return TPlayChoice::Internal;
    default:
        return TPlayChoice::External;
    }
}

bool IsShellOpenType(int fileType) {
    switch (fileType) {
    case 6:
    case 7:
    case 8:
    case 11:
    case 14:
        return true;
    default:
        return false;
    }
}

// A code listed twice is raised twice, since the update runs once per list item. With no code
// above 0 it succeeds without opening a transaction.
TResult StorePlays(TMySQLite& query, const QList<qint32>& codes, const QDateTime& now) {
    QList<qint32> catalogued;
    for (qint32 code : codes)
        if (code > 0)
            catalogued << code;
    if (catalogued.isEmpty())
        return TResult::Success();
    TTransaction t(query, TTransaction::TLock::Immediate);
    if (TResult begun = t.Begin(); !begun)
        return begun;
    // Counted up in the statement, so a grid row read before another play stays right.
    TPreparedStatement update(query, "update files set PlayCounter=PlayCounter+1, "
                                     "DatePlay=?1 where code=?2");
    const QString date = FormatDayNumber(DateTimeToDayNumber(now));
    for (qint32 code : catalogued) {
        update.BindText(1, date);
        update.BindInt(2, code);
        // Leaves before Commit, so the raises made so far in this transaction are not committed.
        if (update.Exec() < 0)
            return TResult::Failure(update.LastError());
    }
    update.Finalize();
    return t.Commit();
}

TPlayResult PlayRows(TMySQLite& query, QList<TShellObjectData>& rows, TPlayChoice choice,
                     const TPlayers& players, const QDateTime& now) {
    TPlayResult result;
    QList<int> external;
    for (int i = 0; i < rows.size(); ++i) {
        const TShellObjectData& row = rows.at(i);
        // The file type is tested before the choice, so a shell-open type goes to the desktop even
        // when the built-in player is chosen.
        if (IsShellOpenType(row.FileType) || choice == TPlayChoice::Installed) {
            if (players.OpenWithShell && players.OpenWithShell(row.FilePath))
                result.Played << i;
            else
                result.Errors << QStringLiteral("No program opens \"%1\".").arg(row.FilePath);
        } else if (choice == TPlayChoice::Internal) {
            if (!players.Internal) {
                result.Errors << QStringLiteral("Error creating stream!");
                continue;
            }
            const TStreamResult r = players.Internal->PlayFile(row.FilePath);
            if (r == TStreamResult::Missing) {
                // Leaves the loop but not the function: rows played before the missing file are
                // still counted below.
                result.MissingFile = row.FilePath;
                break;
            }
            if (r == TStreamResult::CannotCreate) {
                result.Errors << QStringLiteral("Error creating stream!");
                continue;
            }
            // The stream exists here, so the row still counts as played and is listed in Internal;
            // the error is reported beside it.
            if (r == TStreamResult::CannotPlay)
                result.Errors << QStringLiteral("Error playing stream!");
            result.Internal << i;
            result.Played << i;
        } else {
            external << i;
        }
    }

    // A player that is not running gets the files as start arguments; a running one has its list
    // cleared, filled and played. Once a step fails, ok keeps the later ones from being called.
    if (!external.isEmpty()) {
        QStringList files;
        for (int i : external)
            files << rows.at(i).FilePath;
        bool ok = players.External != nullptr;
        if (ok && !players.External->Running()) {
            ok = players.External->Start(files);
        } else if (ok) {
            ok = players.External->Clear();
            for (const QString& f : files)
                ok = ok && players.External->Add(f);
            ok = ok && players.External->Play();
        }
        // Handed says how many leading files were taken. With external rows 0, 2 and 5 and Handed
        // at 2, rows 0 and 2 count as played; the clamp keeps a value outside 0 to 3 from
        // overrunning the list.
        if (ok)
            result.Played << external.first(
                std::clamp(qsizetype(players.External->Handed()), qsizetype(0), external.size()));
        else
            result.Errors << (players.External ? players.External->LastError()
                                               : QStringLiteral("No external player is set."));
    }

    // Shell-opened rows were appended during the loop and external ones after it. If row 1 went to
    // the desktop and rows 0 and 2 to the player, the list reads 1, 0, 2 until sorted.
    std::sort(result.Played.begin(), result.Played.end());
    QList<qint32> codes;
    for (int i : result.Played)
        codes << rows.at(i).Code;
    const TResult stored = StorePlays(query, codes, now);
    result.CountError = stored.Message();
    // The rows follow the catalogue only after a successful commit, under the same Code > 0 test
    // that StorePlays applies.
    if (stored)
        for (int i : result.Played)
            if (rows.at(i).Code > 0)
                ++rows[i].PlayCounter;
    return result;
}

TResult StopPlaying(TPlayChoice choice, const TPlayers& players) {
    if (choice == TPlayChoice::Internal) {
        if (players.Internal)
            players.Internal->Stop();
    } else if (choice == TPlayChoice::External && players.External && players.External->Running()) {
        if (!players.External->Stop())
            return TResult::Failure(players.External->LastError());
    }
    return TResult::Success();
}

namespace {
// Negative seconds count as 0. With hours, 3725 gives "1:02:05"; without, 75 gives "1:15".
QString clockText(int seconds, bool hours) {
    seconds = qMax(seconds, 0);
    const int h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
    return hours ? QStringLiteral("%1:%2:%3")
                       .arg(h)
                       .arg(m, 2, 10, QLatin1Char('0'))
                       .arg(s, 2, 10, QLatin1Char('0'))
                 : QStringLiteral("%1:%2").arg(seconds / 60).arg(s, 2, 10, QLatin1Char('0'));
}
} // namespace

QString PlayTimeText(int elapsedSeconds, int totalSeconds) {
    // The longer of the two times picks the form for both halves, so 65 of 3700 seconds reads
    // "0:01:05 / 1:01:40".
    const bool hours = qMax(elapsedSeconds, totalSeconds) >= 3600;
    if (totalSeconds <= 0)
        return clockText(elapsedSeconds, hours);
    return clockText(elapsedSeconds, hours) + QStringLiteral(" / ") +
           clockText(totalSeconds, hours);
}

QString NowPlayingText(const TShellObjectData& row) {
    const QString title = row.Title.trimmed(), artist = row.Artist.trimmed();
    if (!title.isEmpty() && !artist.isEmpty())
        return artist + QStringLiteral(" \u2013 ") + title;
    if (!title.isEmpty())
        return title;
    // An artist without a title also ends here, as the artist alone would not tell which file
    // plays.
    return ReadableFileName(row.FileName);
}

TShellObjectData PlayRowOfFile(TMySQLite& query, const TRootMap& roots, const QString& path) {
    TShellObjectData row;
    const bool found = FindCatalogueFileByPath(query, roots, path, row);
    query.ClearResult();
    if (found)
        return row;
    // As a live folder listing reads it: its own tags, no code, never counted.
    row = TShellObjectData();
    const QFileInfo info(path);
    const QString file = QDir::cleanPath(info.absoluteFilePath());
    TMediaReaders readers;
    const int type = RefinedFileType(readers, file, FileTypeOfExt(MediaExtension(info)));
    ReadMediaData(readers, file, type, row);
    row.FileType = type;
    // Set after the tags are read, so the reader cannot leave another value; -1 makes StorePlays
    // pass the row over.
    row.Code = -1;
    row.FilePath = file;
    row.FileName = info.fileName();
    return row;
}
