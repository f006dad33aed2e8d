#pragma once

#include <QString>
#include <iterator>

// Codes of the catalogue that every subsystem shares.

// An upgrade step of the schema: a catalogue older than Version runs Script (a packed file of
// the program folder) and is at Version afterwards.
struct TSchemaStep {
    int Version;
    const char* Source; // its SQL under data/sql/
    const char* Script;
};
inline constexpr TSchemaStep SchemaSteps[] = {
#define CORVALIS_SCHEMA_STEP(version, source, script) {version, source, script},
#include "store/schema_steps.def"
#undef CORVALIS_SCHEMA_STEP
};
// The version a new catalogue is created at and every upgrade ends at.
inline constexpr int CurrentSchemaVersion = std::end(SchemaSteps)[-1].Version;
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
