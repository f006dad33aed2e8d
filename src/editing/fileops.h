#pragma once

// Copying, moving and deleting listed files, and dropping their catalogue rows. Copies and moved
// files are catalogued at their new place; a row is removed only for a file that really went.
// Failures are collected per file and the next file is still handled.

#include "readers/shellobject.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class TCatalogueSession;
class TProgress;

// The remembered target folders of a command, oldest first: the folder gets a trailing "/"; a
// folder already there changes nothing (the list is not reordered); an eleventh drops the oldest.
// Returns whether the list changed.
bool RememberFolder(QStringList& folders, const QString& folder);
// The folder as the list keeps it: a trailing "/" added when missing; empty stays empty.
QString FolderWithSlash(const QString& folder);

// The answer to "a different file of that name is already there".
enum class TOverwriteAnswer { Overwrite, Skip, OverwriteAll, Cancel };

struct TFileOpFailure {
    QString Path;
    QString Reason;
};

struct TFileOpResult {
    QList<int> Done; // indexes of the rows whose files were copied, moved or deleted
    // A move: each done row as the catalogue now lists it at its new place (path and code), in
    // the order of Done; a row whose new place could not be read keeps its old record.
    QList<TShellObjectData> Moved;
    int NotInCatalogue = 0; // rows whose catalogue row was already gone: nothing removed
    QList<TFileOpFailure> Failures;
    int Skipped = 0;        // an existing target kept at the user's word
    bool Cancelled = false; // the progress or the overwrite question stopped the walk
    QString Refused;        // nothing was done, for this reason (catalogue or target folder)
    bool Ok() const { return Failures.isEmpty() && Refused.isEmpty(); }
};

class TFileOperations {
public:
    explicit TFileOperations(TCatalogueSession& session);

    // Asked before an existing different file is replaced (source, target). Without it, such a
    // target is skipped.
    std::function<TOverwriteAnswer(const QString& source, const QString& target)> AskOverwrite;
    // Releases a file being played before it is moved or deleted.
    std::function<void()> StopPlayback;

    // Copies each row's file into folder (same name) and catalogues the copy. A target that is
    // the source itself is refused; the source is never touched.
    TFileOpResult CopyFiles(const QList<TShellObjectData>& rows, const QString& folder,
                            TProgress* progress, const QString& phaseText);
    // Moves each row's file into folder: a rename on one file system, else a copy flushed to
    // disk before the source is removed. The moved file is catalogued at its new place and the
    // row of its old place is removed.
    TFileOpResult MoveFiles(const QList<TShellObjectData>& rows, const QString& folder,
                            TProgress* progress, const QString& phaseText);
    // Puts each row's file into the trash (or removes it at once when permanent) and removes
    // the catalogue rows of the files that went.
    TFileOpResult DeleteFiles(const QList<TShellObjectData>& rows, bool permanent,
                              TProgress* progress, const QString& phaseText);
    // Removes the catalogue rows of the files (and their playlist entries, and a playlist's
    // own entries); the files stay on disk. Rows of live listings count as done; a catalogued
    // row whose code the catalogue no longer holds is not done, and counted.
    TFileOpResult DeleteFromDatabase(const QList<TShellObjectData>& rows, TProgress* progress,
                                     const QString& phaseText);

private:
    TFileOpResult transfer(const QList<TShellObjectData>& rows, const QString& folder, bool move,
                           TProgress* progress, const QString& phaseText);
    // Why a catalogue row could not be removed; empty when it was (or there is none). *found
    // says whether there was one.
    QString dropRow(qint32 code, bool* found = nullptr);

    TCatalogueSession& session_;
};
