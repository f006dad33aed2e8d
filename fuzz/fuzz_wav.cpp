#include "fuzz_file.h"
#include "readers/wav.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TWAVfile wav;
    if (wav.Open(FuzzFile(data, size, ".wav")))
        wav.Duration();
    return 0;
}
