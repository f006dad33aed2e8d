#pragma once

// TAVIInfo: the video and first audio stream of a RIFF AVI file, read from the fixed layout
// of the header lists (main header, first stream header, second stream's header and wave
// format). Read-only.

#include "readers/tagmodel.h"

#include <QString>
#include <cstdint>

struct TAVIFileInfo {
    QString FileName;
    double DurationMinutes = 0;
    double Duration = 0; // seconds: total frames / FrameRate
    QString CodecName;   // from the video stream's handler code
    uint32_t Width = 0, Height = 0;
    double FrameRate = 0;      // rate / scale of the first stream
    QString AudioFormat;       // from the audio format tag, or "No audio"
    uint32_t AudioBitrate = 0; // kbit/s
    uint32_t SampleRate = 0;
    uint8_t Channels = 0;
};

class TAVIInfo : public TTagComponent {
public:
    enum Result { Read = 0, FileMissing = 1, NotRiff = 2, ReadFailure = 3 };

    // Reads the file; Valid() only for Read.
    int Open(const QString& fileName);

    TAVIFileInfo AVIFileInfo;

    // "Unknown" followed by the code as a decimal number for codes the tables lack.
    static QString CodecNameOf(uint32_t handler);
    static QString AudioFormatName(uint16_t formatTag);

private:
    int read(const QString& fileName);
};
