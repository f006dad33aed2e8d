#pragma once

#include "platform/result.h"

#include <QDateTime>
#include <QList>
#include <QString>

class TCatalogue;
struct TDiskRow;

// Where each physical disk is kept: dated history entries with a location from the user's list
// and a description, and a number the user files the disk under.

// An item of a list whose entries carry a code (disks, dates, locations).
struct TCodedText {
    int Code = 0;
    QString Text;
    bool operator==(const TCodedText&) const = default;
};

// The catalogued disks by root: "root (label)", or the root alone without a label.
QList<TCodedText> HistoryDisks(TCatalogue& catalogue);
// The number the disk is filed under: drives.number, or its code while the number is 0;
// -1 for an unknown disk.
int DiskNumber(TCatalogue& catalogue, int drive);
int SetDiskNumber(TCatalogue& catalogue, int drive, int number);

// The disk's entries, newest first, each shown by ShownHistoryDate.
QList<TCodedText> HistoryDates(TCatalogue& catalogue, int drive);
// A stored date as the user reads it: the short date, with the time unless midnight; a text that
// reads as no date is shown as stored.
QString ShownHistoryDate(const QString& stored);

struct THistoryEntry {
    int Code = 0;
    int Drive = 0;
    QDateTime Date;   // invalid when the stored text reads as no date
    QString DateText; // as stored
    QString Description;
    int Location = -1; // locations.code, -1 for none
};
bool ReadHistoryEntry(TCatalogue& catalogue, int code, THistoryEntry& entry);

// Adds an entry dated date (stored in the ISO form every locale reads): its history.code, or -1.
int AddHistoryEntry(TCatalogue& catalogue, int drive, const QDateTime& date,
                    const QString& description, int location);
int DeleteHistoryEntry(TCatalogue& catalogue, int code);
// "Save": the description and location of one entry, and its date when one is given; without
// one the stored date stays as it is, readable or not.
int UpdateHistoryEntry(TCatalogue& catalogue, int code, const QString& description, int location,
                       const QDateTime& date = QDateTime());

// The user's locations by name.
QList<TCodedText> Locations(TCatalogue& catalogue);
// Adds a location: its code, or -1.
int AddLocation(TCatalogue& catalogue, const QString& name);
// Deletes a location; entries that name it keep its code.
int DeleteLocation(TCatalogue& catalogue, int code);

// The items of "Move to location": the first locations by name, at most this many.
inline constexpr int LocationMenuSize = 20;
QList<TCodedText> LocationMenuItems(TCatalogue& catalogue);
// "Move to location": an entry dated now with an empty description for every disk (codes below
// 1 are passed over), all or none; added (when given) gets the number of entries added.
TResult MoveDisksToLocation(TCatalogue& catalogue, const QList<int>& drives, int location,
                            int* added = nullptr);

// "Change label" edits the description of an audio CD (its titles) and the label of any other
// disk; only the catalogue changes, never the volume.
QString EditableLabel(const TDiskRow& row);
int ChangeDiskLabel(TCatalogue& catalogue, const TDiskRow& row, const QString& text);
