#pragma once

// The catalogue's own properties of a file (rating, mood, tempo, category) and the three
// reference lists the user keeps for mood, tempo and category.

#include "readers/shellobject.h"
#include "store/schema.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

class TMySQLite;
class TProgress;
class TRootMap;

enum class TReferenceList { Mood, Tempo, Category };
inline constexpr int ReferenceListCount = 3;

// The table of a list, which is also the files column holding its code: "mood", "tempo",
// "category".
QString ReferenceTable(TReferenceList list);
// The list a name stands for ("mood", "tempo", "category"); nothing for any other.
std::optional<TReferenceList> ReferenceListNamed(const QString& name);

struct TReferenceEntry {
    qint32 Code = -1;
    QString Name;
    bool operator==(const TReferenceEntry&) const = default;
};

// Ratings run from 0 to 100; the menus offer the steps of ten.
inline constexpr int MaxRating = 100;

// Outcome of a statement on the lists: Error holds the engine's text when Ok is false.
struct TReferenceResult {
    bool Ok = true;
    QString Error;
    qint32 Code = NoReference; // the entry added
};

// The entries of a list ordered by name; empty (and *error set) when the statement fails.
QList<TReferenceEntry> ReferenceEntries(TMySQLite& q, TReferenceList list,
                                        QString* error = nullptr);
// The entry of a code, or of a name (the first by code when names repeat); nothing when there
// is none or the statement fails.
std::optional<TReferenceEntry> FindReference(TMySQLite& q, TReferenceList list, qint32 code);
std::optional<TReferenceEntry> FindReferenceByName(TMySQLite& q, TReferenceList list,
                                                   const QString& name);
TReferenceResult AddReference(TMySQLite& q, TReferenceList list, const QString& name);
TReferenceResult RenameReference(TMySQLite& q, TReferenceList list, qint32 code,
                                 const QString& name);
// How many files hold the code; -1 when the statement fails.
int ReferenceUsage(TMySQLite& q, TReferenceList list, qint32 code);
// Deletes the entry and gives every file that held it NoReference, in one transaction.
TReferenceResult DeleteReference(TMySQLite& q, TReferenceList list, qint32 code);

enum class TFileProperty { Rating, Mood, Tempo, Category };
// The files column of a property ("rating", "mood", "tempo", "category").
QString FilePropertyColumn(TFileProperty property);
TFileProperty PropertyOfList(TReferenceList list);

// Stores the four properties of a file from its row record (the tag editor's save, where the
// record holds the file's current values). False with *error when the statement fails.
bool UpdateFileProperties(TMySQLite& q, qint32 fileCode, const TShellObjectData& row,
                          QString* error = nullptr);
// Stores one property and leaves the other three as the catalogue holds them.
bool UpdateFileProperty(TMySQLite& q, qint32 fileCode, TFileProperty property, qint32 value,
                        QString* error = nullptr);

// A value to assign: a rating, or a list entry by its code (its name is looked up again, so a
// menu built before a rename or a deletion cannot store a stale name or a missing code).
struct TPropertyValue {
    TFileProperty Property = TFileProperty::Rating;
    qint32 Value = 0; // the rating, or the entry's code
};

struct TAssignResult {
    enum TStatus { Ok, NoSuchEntry, BadRating, Failed };
    TStatus Status = Ok;
    int Updated = 0;
    bool Cancelled = false;
    QString Error;
    QString Name; // the entry's name as the rows now show it
};

// Sets the property of every catalogued row (Code > 0; rows of a live folder listing are
// skipped) in rows, one update each, and changes the row records to match. progress (may be
// null) gets PhaseText, one step per ten rows, and stops the loop when Running goes false;
// onRow is told the index of each row changed. A failed statement ends the run.
TAssignResult AssignFileProperty(TMySQLite& q, const TPropertyValue& value,
                                 QList<TShellObjectData>& rows, TProgress* progress,
                                 const QString& phaseText,
                                 const std::function<void(int index)>& onRow = {});

// The record of one catalogued file, read as the grids read it: by its code, or by its path
// as it is now (the stored folder under the disk's current root). False when there is none.
bool ReadCatalogueFile(TMySQLite& q, const TRootMap& roots, qint32 code, TShellObjectData& row);
bool FindCatalogueFileByPath(TMySQLite& q, const TRootMap& roots, const QString& path,
                             TShellObjectData& row);
