#pragma once

#include <QString>

class TFileRows;
struct TFormatFilter;
struct TMediaReaders;

// The live listing of a computer folder: the files matching the masks of the buttons that are
// down, read with ReadMediaData, coded -1, -2, ... Returns how many rows were added.
int ListComputerFolder(const QString& folder, const TFormatFilter& filter, TMediaReaders& readers,
                       TFileRows& rows);
