#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <array>

// The format buttons of the format tool bar, in tool bar order (btnAbsent is separate).
enum TFormatButtonIndex : int {
    fbMP3,
    fbWMA,
    fbMP4,
    fbOgg,
    fbAPE,
    fbMPC,
    fbAAC,
    fbFLAC,
    fbWavPack,
    fbWAV,
    fbCDTrack,
    fbAVI,
    fbMPEG,
    fbWMV,
    fbPLS,
    fbM3U,
    FormatButtonCount
};

struct TFormatButtonInfo {
    const char* Name;       // "btnMP3"
    QList<int> Types;       // files.type codes it selects
    QStringList Extensions; // upper case, with the dot
    QStringList Masks;      // the live folder listing's masks ("*.mp3")
};
const TFormatButtonInfo& FormatButtonInfo(int button);
// The index of a button name, -1 for an unknown one.
int FormatButtonIndex(const QString& name);

// What the format tool bar says at the moment a list is filled.
struct TFormatFilter {
    bool AbsentDown = true; // btnAbsent down: absent files are listed too
    std::array<bool, FormatButtonCount> Down{};

    static TFormatFilter AllDown();
    // Every button in names down, the others up; "btnAbsent" sets AbsentDown.
    static TFormatFilter FromNames(const QStringList& downNames);
};

// "and f.type in (1,2,...)": the codes of the buttons that are down. With every button up the
// list is empty and selects nothing.
QString FormatCondition(const TFormatFilter& filter);
// True when ext (upper case, with the dot) belongs to a button that is down.
bool ExtensionShown(const QString& ext, const TFormatFilter& filter);
