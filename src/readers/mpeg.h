#pragma once

// TMPEGInfo: MPEG-1/MPEG-2 program streams and elementary video streams (".mpg", ".mpeg",
// ".dat", ".m1v", ".m2v"): picture size, frame rate and bitrate from the sequence header, the
// first MPEG audio header of the first audio packet, and the duration from the time code of
// the last group of pictures. The file is mapped read-only; each search for a start code looks
// at most 256000 bytes, from the start and from the end of the file.

#include "readers/tagmodel.h"

#include <QString>
#include <cstdint>

class TMPEGInfo : public TTagComponent {
public:
    static constexpr qint64 kSearchLimit = 256000;
    // How far past the sequence header the first audio packet is looked for.
    static constexpr qint64 kAudioSearchLimit = 4 * 1024 * 1024;

    enum : uint16_t {
        StatusRead = 0,
        StatusCannotOpen = 1,
        StatusCannotMap = 2,
        StatusBadAudioVersion = 100,
        StatusBadAudioLayer = 101,
        StatusBadAudioBitrate = 102,
        StatusBadAudioRate = 103,
        StatusNotMpeg = 200,
        StatusUnexpectedEnd = 201,
        StatusNoAudioHeader = 202,
        StatusBadWidth = 300,
        StatusBadHeight = 301,
        StatusBadFrameRate = 302,
        StatusNoBitrate = 303,
        StatusTooLong = 304,
    };

    struct TVideoInfo {
        double Duration = 0; // seconds
        QString FormatName;  // "MPEG 1", "MPEG 2"
        double Bitrate = 0;  // kbit/s
        int MPEGVersion = 0;
        uint32_t Width = 0, Height = 0;
        double FrameRate = 0;
    };
    struct TAudioInfo {
        QString FormatName; // "MPEG 1, Layer 2"
        uint32_t SampleRate = 0;
        uint8_t Channels = 0;
        uint8_t Version = 0;  // version bits of the header (3 MPEG 1, 2 MPEG 2, 0 MPEG 2.5)
        uint8_t Layer = 0;    // layer bits of the header (3 Layer 1 .. 1 Layer 3)
        uint32_t Bitrate = 0; // kbit/s
    };

    // Reads the file; returns Valid().
    bool Open(const QString& fileName);
    QString FileName() const { return fileName_; }

    uint16_t Status = StatusRead;
    double FileSize = 0;
    TVideoInfo VideoInfo;
    TAudioInfo AudioInfo;

private:
    void read();
    void scan(const uint8_t* data, qint64 size);
    // The audio header check: 0 when the four bytes are a usable header, else the status.
    uint16_t checkAudioHeader(const uint8_t* h, TAudioInfo* audio) const;
    void fail(uint16_t status, const char* error);

    QString fileName_;
};
