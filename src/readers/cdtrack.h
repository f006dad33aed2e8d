#pragma once

#include "platform/cddisc.h"

#include <QByteArray>
#include <QString>
#include <functional>

// The section name of a disc in the CD player's database: its identifier in upper-case
// hexadecimal, at least two digits.
QString DiscKeyOf(quint32 discId);

// An audio-CD track, with the titles the CD player's database (cdplayer.ini) holds for its disc.
class TCDTrack {
public:
    // Opens a track file, or a disc root (a path ending in "/") as its first track. True once
    // the 44 bytes could be read; Valid only for a CD track record.
    bool Open(const QString& fileName);

    bool Valid = false;
    QString TrackTitle, Artist, DiscTitle;
    double Length = 0; // seconds
    int TrackNumber = 0;
    double Start = 0; // seconds
    quint32 DiscID = 0;
    QString DiscKey = QStringLiteral("000000");
    QString Genre, Year;

    // Where the records come from: track files of disc roots are answered by the volume layer
    // from the disc's table of contents; anything else is read as a file. Replaced by tests.
    static void SetTrackReader(std::function<QByteArray(const QString& path)> reader);

private:
    void clear();
};
