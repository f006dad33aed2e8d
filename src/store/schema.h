#pragma once

#include <QString>

// Codes of the catalogue that every subsystem shares.

inline constexpr int CurrentSchemaVersion = 48;
// Record version written by the importer into files.version.
inline constexpr int CurrentRecordVersion = 1090;
// A missing mood, tempo, category or location.
inline constexpr int NoReference = -1;

// files.type
enum TFileType : int {
    ftOther = -1,
    ftMP3 = 1,
    ftWMA = 2,
    ftAPE = 3,
    ftOGG = 4,
    ftWAV = 5,
    ftCDA = 6,
    ftAVI = 7,
    ftMPEG = 8,
    ftPLS = 9,
    ftM3U = 10,
    ftWMV = 11,
    ftMP4 = 12,
    ftMPC = 13,
    ftAAC = 14,
    ftFLAC = 15,
    ftWV = 16,
};
inline constexpr int FileTypeCount = 16;

// drives.type
enum TDriveKind : int {
    dkUnknown = 0,
    dkNoRoot = 1,
    dkRemovable = 2,
    dkFixed = 3,
    dkNetwork = 4,
    dkCDROM = 5,
    dkRAMDisk = 6,
    dkAudioCD = 10,
};
