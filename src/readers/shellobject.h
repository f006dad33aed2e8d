#pragma once

#include <QDateTime>
#include <QString>

// One row of the file grids (and the node record of the collection tree): a catalogued file
// read from the file-row query, or a file on disk read by ReadMediaData.
struct TShellObjectData {
    qint32 Code = 0; // files.code; negative for a file listed live from a folder
    qint32 GroupCode = 0;
    qint32 Position = 0;
    qint32 Level = 0;
    qint32 StateIcon = -1;
    QString FilePath;
    QString FileName;
    QString Ext;
    QString Track;
    QString Bpm;
    QString Title, Artist, Album, Year, Genre, Comment, Composer, OrigArtist, Copyright, Url,
        EncodedBy, Lyrics, AlbumArtist;
    qint32 TrackNum = 0;
    qint32 GenreID = 0;
    qint32 ImagesCount = 0;
    qint32 FileType = 0;
    qint32 Bitrate = 0;
    qint32 Freq = 0;
    qint32 Duration = 0;
    // 64-bit: video files pass 2 GiB.
    qint64 FileSize = 0;
    qint32 PlayCounter = 0;
    qint32 Rating = 0;
    qint32 TempoCode = 0, MoodCode = 0, CategoryCode = 0;
    qint32 Width = 0, Height = 0, VideoBitrate = 0;
    float Fps = 0;
    QString TempoName, MoodName, CategoryName;
    QString NewFileName;
    QDateTime FileDate;
    QString Mode;
    QString Version;
    QString Codec;
    bool Vbr = false;
    qint32 DriveCode = 0;
    QString Filter;
    quint8 Depth = 0;
    bool Valid = false;
};
