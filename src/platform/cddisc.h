#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// What an audio disc's table of contents and CD-Text say, read through libcdio from a drive
// ("/dev/sr0") or a CUE/BIN image, which stands in for one wherever a device is taken.
struct TCdDisc {
    bool Ok = false;
    QString Error;
    QList<int> StartFrames; // of each track, the 2-second lead-in included
    int LeadOutFrames = 0;
    QList<bool> Audio; // whether each track holds audio
    // CD-Text: index 0 the disc, 1.. the tracks; empty when the disc has none.
    QList<QString> Titles, Performers;
};
TCdDisc ReadCdDisc(const QString& device);

// The optical drives libcdio finds, then the devices or images the setting "CDDevices" and the
// environment CORVALIS_CD_DEVICES list (separated by ':'), then those named by AddCdDevice.
QStringList CdDevices();
// Takes a device or image into CdDevices for the rest of the run (one named on a command line).
void AddCdDevice(const QString& device);

// The CDDB disc id of a table of contents in frames (lead-in included), as the CDDB protocol
// defines it.
quint32 CddbIdOfFrames(const QList<int>& startFrames, int leadOutFrames);
inline quint32 CdDiscId(const TCdDisc& disc) {
    return disc.Ok ? CddbIdOfFrames(disc.StartFrames, disc.LeadOutFrames) : 0;
}

// An audio disc has no file system. Its drive or image stands as the disc root "<device>/" and
// each audio track as the file "TrackNN.cda" under it; these paths exist for no system call, so
// the volume layer answers for them.
struct TCdTrackFile {
    QString Name;   // "Track01.cda"
    int Track = 0;  // number on the disc
    int Start = 0;  // first frame, counted from the program area (lead-in not included)
    int Length = 0; // frames
};
QList<TCdTrackFile> CdTrackFiles(const TCdDisc& disc);
// Size of every track file: the track record.
inline constexpr qint64 CdTrackFileSize = 44;

// The device of a disc root or of a track file under one: the path's folder names a block
// device or a regular file (an image) rather than a folder. Empty for any other path; asks the
// file system once.
QString CdDeviceOfPath(const QString& path);
// The disc in a device, read once and then kept: an image until the file changes, a drive for
// two seconds (a scan reads each track's record through here). reread reads it now.
TCdDisc CdDiscOf(const QString& device, bool reread = false);
// The 44-byte record of an audio-CD track ("Track01.cda"): track number, disc identifier, start
// and length in sectors of 1/75 s and in Red Book form. startFrames counts from the start of the
// program area (the 2-second lead-in not included).
QByteArray TrackDataRecord(int track, quint32 discId, quint32 startFrames, quint32 lengthFrames);
// The track record of a track file, empty when the path is no track of the disc in its device.
QByteArray CdTrackRecordOf(const QString& path);
