#pragma once

// The printable reports: the catalogue statement of each kind, the rows it gives with the
// totals of their groups, and the values a layout asks for by name.

#include "store/statement.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

class TDisks;
class TMySQLite;
class TProgress;

// Language text of the progress phase.
inline constexpr int ltBuildingReport = 388;
inline constexpr int ltAllDisks = 406;
inline constexpr int ltAvailableDisks = 407;

// The kinds in the order of the window's list, codes 1 to 9.
inline constexpr int ReportKindCount = 9;
// "Simple list", "CD Cover", ...; empty for other codes.
QString ReportKindText(int kind);
// The layout file of a kind in the program folder: "report1" ... "report9".
QString ReportLayoutName(int kind);

// The media types of the type list: 0 all, 1 "Audio", 2 "Video" (matched against
// types.MediaType); the text of a type, and the type of a command-line name.
QString ReportMediaText(int type);
std::optional<int> ReportMediaNamed(const QString& name);

// What a report covers.
struct TReportFilter {
    // -1 every disk, 0 the disks marked available, else one drives.code.
    int Range = 0;
    int Media = 1;
    // Files of exactly this folder (kinds 1, 2, 3, 7, 8, 9 only) when FolderDrive is at least 1.
    int FolderDrive = 0;
    QString FolderDir; // files.dir form: "/Music/Pop/"
};

// The catalogue disk and files.dir of a folder for the folder restriction. No restriction
// (drive 0) for an empty folder or a volume's root; -1 and the like from FindDiskCode when the
// disk is not catalogued.
struct TReportFolder {
    int Drive = 0;
    QString Dir;
};
TReportFolder ResolveReportFolder(TDisks& disks, const QString& folder);

// A catalogue disk as the range list offers it.
struct TReportDisk {
    int Code = 0;
    QString Text;
};
// Every catalogue disk in the order of their roots, named as ReportDiskText names them.
QList<TReportDisk> ReportDisks(TMySQLite& q);

// The statement of a kind; empty for an unknown kind. Range, media type and folder are bound.
TSqlStatement ReportQuery(int kind, const TReportFilter& filter);

// One row of a report.
struct TReportRow {
    QString FileName;
    QString Artist;
    QString Album;
    QString Title;
    QString Year;
    QString Genre;
    QString Comment; // the drive's description in the disk list
    QString Label;
    QString Disk;
    qint64 GroupSeconds = 0; // on the first row of each group, else 0
    qint64 Seconds = 0;
    qint64 FileSize = 0;
    qint64 Files = 0;
    int DriveType = 0;
};

// Every row with its kind, and the sums over all rows for the layout's totals.
struct TReportData {
    int Kind = 0;
    std::vector<TReportRow> Rows;
    qint64 TotalSeconds = 0;
    qint64 TotalFiles = 0;
    qint64 TotalSize = 0;
};

enum class TReportStatus { Ok, Failed, Cancelled };

struct TReportResult {
    TReportStatus Status = TReportStatus::Ok;
    QString Error;
};

// Runs the statement of a kind and fills data (its rows replaced). With a progress, starts it
// (100 steps), steps it while the rows are read and stops with Cancelled when it stops running;
// the caller finishes it, as laying the rows out follows.
TReportResult BuildReportData(TMySQLite& q, int kind, const TReportFilter& filter,
                              TReportData& data, TProgress* progress = nullptr);

// "mm:ss", "hh:mm:ss" from an hour on.
QString ReportSecondsText(qint64 seconds);
// "hh:mm:ss.hh" (hours go on past 99).
QString ReportTotalText(qint64 seconds);
// A disk as the disk list names it: the description of an audio CD, else the label, with the
// root in brackets; the root alone when there is no label.
QString ReportDiskText(int driveType, const QString& label, const QString& description,
                       const QString& root);

// The names a layout may use for the values of a row, and for the whole report.
const QStringList& ReportRowValueNames();
const QStringList& ReportTotalValueNames();
// The value of a row for a layout name (case ignored); empty for names of no row value.
QString ReportRowValue(const TReportRow& row, int kind, QStringView name);
// The value of a total: "count", "sum_files", "sum_filesize", "sum_sec"; empty otherwise.
QString ReportTotalValue(const TReportData& data, QStringView name);
