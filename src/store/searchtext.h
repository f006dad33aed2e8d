#pragma once

#include "platform/result.h"

#include <QString>
#include <functional>

class TMySQLite;

// A narrow copy of the searched text of each file (its tag titles and its name), folded as the
// search compares them, so a substring search reads no tag row and runs no function per row.
//
// Writes to files and tags only mark the file's code stale, by triggers in plain SQL: any writer
// keeps the mark current inside its own transaction, whether it has our fold function or not.
// The copy of the stale codes is made again before a search (RefreshSearchText).

// Creates the tables and triggers and marks every file stale; nothing when they are there.
TResult CreateSearchText(TMySQLite& q);

// Whether the catalogue holds the copy (an older one opened read-only does not).
bool HasSearchText(TMySQLite& q);

// Files whose copy is stale; -1 when the catalogue holds no copy or cannot be read.
qint64 StaleSearchRows(TMySQLite& q);

// Called between batches with the rows done and the rows to do; false stops the refresh, which
// then leaves the copy as it was.
using TRefreshProgress = std::function<bool(qint64 done, qint64 total)>;

// Folds the stale files' text into the copy, in one transaction; Cancel when progress stopped it.
TResult RefreshSearchText(TMySQLite& q, const TRefreshProgress& progress = {});

// Whether a trigger in a catalogue's schema is one CreateSearchText makes, to the letter.
bool IsSearchTextTrigger(const QString& name, const QString& sql);
