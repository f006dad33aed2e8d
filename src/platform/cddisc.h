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

// The optical drives libcdio finds, then the devices or images the setting or environment
// CORVALIS_CD_DEVICES lists (separated by ':').
QStringList CdDevices();
