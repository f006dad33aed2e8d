#include "fuzz_file.h"
#include "readers/flac.h"

// Reads the input as FLAC; a valid file is saved with a comment that fits the padding or does
// not (rebuild) and read again.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TFlacTag flac;
    const QString path = FuzzFile(data, size, ".flac");
    flac.SetFileName(path);
    if (flac.Valid() && size > 0 && data[size - 1] & 1) {
        flac.SetTitle(QStringLiteral("Fuzz"));
        flac.SetLyrics(QString(data[size - 1] & 2 ? 5000 : 3, QLatin1Char('l')));
        if (flac.SaveTag())
            flac.SetFileName(path);
    }
    return 0;
}
