#pragma once

// The packed rows' fields as the packing and the row reader share them: not for other callers.

#include "browse/filerows.h"

#include <climits>

// Texts of a packed row, in this order.
enum TTextField {
    tFilePath,
    tFileName,
    tExt,
    tTrack,
    tBpm,
    tTitle,
    tArtist,
    tAlbum,
    tYear,
    tGenre,
    tComment,
    tComposer,
    tOrigArtist,
    tCopyright,
    tUrl,
    tEncodedBy,
    tLyrics,
    tAlbumArtist,
    tTempoName,
    tMoodName,
    tCategoryName,
    tNewFileName,
    tMode,
    tVersion,
    tCodec,
    TextFieldCount
};

inline QString TShellObjectData::*const TextMembers[TextFieldCount] = {
    &TShellObjectData::FilePath,    &TShellObjectData::FileName,  &TShellObjectData::Ext,
    &TShellObjectData::Track,       &TShellObjectData::Bpm,       &TShellObjectData::Title,
    &TShellObjectData::Artist,      &TShellObjectData::Album,     &TShellObjectData::Year,
    &TShellObjectData::Genre,       &TShellObjectData::Comment,   &TShellObjectData::Composer,
    &TShellObjectData::OrigArtist,  &TShellObjectData::Copyright, &TShellObjectData::Url,
    &TShellObjectData::EncodedBy,   &TShellObjectData::Lyrics,    &TShellObjectData::AlbumArtist,
    &TShellObjectData::TempoName,   &TShellObjectData::MoodName,  &TShellObjectData::CategoryName,
    &TShellObjectData::NewFileName, &TShellObjectData::Mode,      &TShellObjectData::Version,
    &TShellObjectData::Codec,
};

struct TFileRows::TRaw {
    std::string_view Text[TextFieldCount]; // Text[tFilePath] is used when FolderSet is not
    std::string_view Folder;               // FolderSet: the path is Folder and the file name
    bool FolderSet = false;
    qint32 Ints[IntFieldCount] = {};
    qint64 FileSize = 0;
    qint64 FileDateMs = INT64_MIN;
    float Fps = 0;
    int StateIcon = -1;
    bool Vbr = false, Valid = false;
};
