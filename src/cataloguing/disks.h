#pragma once

#include "platform/volumes.h"
#include "store/schema.h"

#include <QList>
#include <QString>
#include <functional>

class TCatalogue;

// What a probe of a drive yields.
struct TDriveInfo {
    QString Root; // the root of the volume holding the probed path ("/media/ann/MUSIC/")
    bool Readable = false;
    bool InfoRead =
        false; // the volume information could be read (Readable also needs a known type)
    QString Label;
    int Type = dkUnknown;
    quint32 Serial = 0;
};

// One entry of DriveLetterMap: a root mounted now and the serial found there (0: not probed, or
// the volume could not be read).
struct TDriveRoot {
    QString Root;
    quint64 Serial = 0;
};

// The sentence stored in drives.description for a drive type; empty for a type that is refused.
QString DriveTypeSentence(int type);

// Options of the options dialog that decide how disks are probed and checked.
struct TDiskOptions {
    bool GetDataFromRemove = false; // "Get data from remove disks"
    bool AutoCheck = true;          // "Auto check absent disks"
    bool CheckCDDrives = false;     // "Check CD-drives"
    bool ShowLocationDialog = true; // "Show location dialog"

    static TDiskOptions FromSettings();
};

// The two modes of the disks window.
enum class TDisksMode { Computer = 0, Catalogue = 1 };

// A row of the disks window.
struct TDiskRow {
    bool Readable = false;
    int Code = 0; // drives.code, 0 when the disk is not in the catalogue
    QString Root;
    QString Label;
    QString Description;
    int Type = dkUnknown;
    qint64 Files = 0;
    qint64 Size = 0;
    qint64 Duration = 0; // seconds
    quint32 Serial = 0;
    double LastUpdate = 0; // day number, 0 when not catalogued
    bool Visible = true;
    bool Checked = false;
    bool HoldsSystem = false; // this machine's own disk ("/", /boot…): never ticked by itself
    qint64 Capacity = 0;      // bytes the volume holds in all, 0 when not probed
};

// Columns of the disk list, in the window's order.
enum TDiskColumn : int {
    dcDisk = 0,
    dcVisible = 1,
    dcFiles = 2,
    dcSize = 3,
    dcDuration = 4,
    dcLastUpdate = 5,
};

// Disk identity: probing drives, finding where a catalogued disk is mounted now, and the drives
// rows. Works on the open catalogue's query components and on the volumes of a system root
// ("" for this machine).
class TDisks {
public:
    explicit TDisks(TCatalogue& catalogue, const QString& systemRoot = QString());

    // Probes the volume that holds path.
    TDriveInfo GetDriveInfo(const QString& path);
    // Rebuilds DriveLetterMap from the roots mounted now.
    void BuildDriveLetterMap(bool includeRemovable);
    // The root under which the disk with this serial is mounted now, or empty. When the disk is
    // mounted under several roots, storedRoot wins if it is one of them.
    QString FindDriveRoot(const QString& storedRoot, quint32 serial) const;
    // The current root of a catalogued disk, its stored root when it is not mounted, empty when
    // the code is unknown.
    QString DiskRootByCode(int code);
    // drives.code of the disk holding path; -5 unreadable, -2 type unknown, -3 no root
    // directory, -1 not in the catalogue.
    int FindDiskCode(const QString& path);
    // Inserts the drives row for the disk holding path: 1, or -5, -2, -3, -4 (unknown type),
    // -1 (statement failed).
    int AddDisk(const QString& path, bool visible);
    // Stamps DateChange: 1, or -1.
    int TouchDisk(int code);
    // Replaces drives.description: 1, or -1.
    int SetDiskDescription(int code, const QString& text);

    // The current roots, sorted by path ("the logical drives").
    QStringList CurrentRoots();
    // The rows of the disks window for a mode, initialised as the window shows them.
    QList<TDiskRow> ListDisks(TDisksMode mode, const TDiskOptions& options);
    // Checks the rows that are not yet catalogued, as "Auto check absent disks" asks.
    static void AutoCheckRows(QList<TDiskRow>& rows, const TDiskOptions& options);

    // Hooks of the registration of checked disks; unset hooks do nothing.
    struct TRegisterHooks {
        std::function<bool()> StopRequested;
        // Artist " / " album of the audio CD in the drive at root; empty when unknown.
        std::function<QString(const QString& root, int code)> AudioCDTitles;
        // Opens the location history for a disk code.
        std::function<void(int code)> ShowLocationDialog;
        // A row whose disk was registered or found; its code is set.
        std::function<void(const TDiskRow& row)> RowDone;
    };
    // First half of "&Scan Disks for Media": finds or registers the disk of every checked row,
    // stamps it, and stores its code in the row. Rows whose disk is not mounted are unchecked
    // after the language-text-199 message.
    void RegisterCheckedDisks(QList<TDiskRow>& rows, TDisksMode mode, const TDiskOptions& options,
                              const TRegisterHooks& hooks);

    QList<TDriveRoot> DriveLetterMap;

    // Shows an error message box: language text textNumber followed directly by tail.
    std::function<void(int textNumber, const QString& tail)> ShowError;

    TVolumeTable& Volumes() { return volumes_; }
    TCatalogue& Catalogue() { return catalogue_; }

private:
    // Probes path on the volume table as last loaded.
    TDriveInfo probe(const QString& path) const;
    void initRow(TDiskRow& row, TDisksMode mode);
    int serialCount(quint64 serial) const;
    void error(int textNumber, const QString& tail);

    TCatalogue& catalogue_;
    TVolumeTable volumes_;
};

// Orders two rows by a column of the disk list (ascending): roots without regard to case,
// numbers as numbers, the last update by calendar day.
int CompareDiskRows(const TDiskRow& a, const TDiskRow& b, int column);

// Text of a cell of the disk list. The counters and the last update stay empty for a disk that
// is not catalogued; "Visible" has no text, only its icon.
QString DiskCellText(const TDiskRow& row, int column);
// The question asked before a disk that holds the system is scanned.
QString SystemDiskQuestion(const TDiskRow& row);
// Seconds as hours, minutes, seconds and hundredths: "123:04:05.00".
QString DiskDurationText(qint64 seconds);
