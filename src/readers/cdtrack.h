#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

// The 44-byte record of an audio-CD track ("Track01.cda"): track number, disc identifier, start
// and length in sectors of 1/75 s and in Red Book form. startFrames counts from the start of the
// program area (the 2-second lead-in not included).
QByteArray TrackDataRecord(int track, quint32 discId, quint32 startFrames, quint32 lengthFrames);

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

    // Where the records come from: disc roots listed by the volume layer answer from the disc's
    // table of contents; anything else is read as a file. Replaced by the volume layer and tests.
    static void SetTrackReader(std::function<QByteArray(const QString& path)> reader);

private:
    void clear();
};
