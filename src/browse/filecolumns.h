#pragma once

#include "config/startup.h"
#include "readers/shellobject.h"

#include <QString>

// The FileColumnCount columns of the file grids. The numbers are what column layouts (".clm"
// files) and the main window's stored widths hold, so a column keeps its number for good.
enum TFileColumn : int {
    fcFileName,
    fcPath,
    fcTrack,
    fcTitle,
    fcArtist,
    fcAlbum,
    fcYear,
    fcGenre,
    fcComment,
    fcBitrate,
    fcFreq,
    fcLength,
    fcMode,
    fcFileSize,
    fcLyrics,
    fcPictures,
    fcRating,
    fcMood,
    fcTempo,
    fcCategory,
    fcPlayCounter,
    fcNewFileName,
    fcComposer,
    fcOrigArtist,
    fcCopyright,
    fcUrl,
    fcEncodedBy,
    fcCodec,
};

// What a column sorts by: one text of the row, compared without regard to ASCII case, or one
// number. Exactly one member is set.
struct TFileSortKey {
    QString TShellObjectData::*Text = nullptr;
    qint32 TShellObjectData::*Number = nullptr;
    qint64 TShellObjectData::*Wide = nullptr;
};

struct TFileColumnInfo {
    TFileColumn Column;
    int HeaderText; // language text of the header
    QString (*Cell)(const TShellObjectData& row);
    TFileSortKey Sort;

    // Number columns are right-aligned.
    bool Numeric() const { return Sort.Text == nullptr; }
};

// The entry of a column; nullptr for a number out of range.
const TFileColumnInfo* FileColumn(int column);
