#include "fuzz_file.h"
#include "readers/ogg.h"

// Reads the input as Ogg Vorbis; a readable file is saved with a comment that fits its page or
// outgrows it (repagination) and read again.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TOgg ogg;
    const QString path = FuzzFile(data, size, ".ogg");
    ogg.SetFileName(path);
    if (ogg.Valid() && data[size - 1] & 1) {
        ogg.SetTitle(QStringLiteral("Fuzz"));
        ogg.SetLyrics(QString(data[size - 1] & 2 ? 70000 : 10, QLatin1Char('l')));
        if (ogg.SaveTag())
            ogg.SetFileName(path);
    }
    return 0;
}
