#pragma once

// TWAVfile: the format of a RIFF WAVE file, from its "fmt " chunk, and the size of its "data"
// chunk. A plain object, not a tag component: its ID3 tag, when it has one, is the ID3v2
// component's business.

#include <QString>
#include <cstdint>

class TWAVfile {
public:
    bool Open(const QString& fileName);
    // Seconds: 0 when not valid; Samples / SampleRate when both are known; else the bytes after
    // the header at the byte rate.
    double Duration() const;
    bool Valid() const { return valid_; }

    uint32_t FormatSize = 0;
    uint16_t FormatTag = 0;
    uint16_t Channels = 0;
    uint32_t SampleRate = 0;
    uint32_t BytesPerSecond = 0;
    uint16_t BlockAlign = 0;
    uint16_t BitsPerSample = 0;
    qint64 Samples = 0;
    qint64 HeaderSize = 0;
    qint64 FileSize = 0; // RIFF size + 8
    QString FileName;
    double Bitrate = 0; // kbit/s

private:
    bool valid_ = false;
};
