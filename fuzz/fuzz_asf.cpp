#include "fuzz_file.h"
#include "readers/asf.h"

// Reads the input as WMA and as WMV; a plausible WMA file is saved with a new title and read
// again.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TWMATag wma;
    static TWMVInfo wmv;
    const QString path = FuzzFile(data, size, ".wma");
    wmv.Open(path);
    if (wma.Open(path) && size > 0 && data[0] & 1) {
        wma.Title = QStringLiteral("Fuzz");
        if (wma.SaveTag())
            wma.Open(path);
    }
    return 0;
}
