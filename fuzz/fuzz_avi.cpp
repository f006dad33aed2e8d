#include "fuzz_file.h"
#include "readers/avi.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TAVIInfo avi;
    avi.Open(FuzzFile(data, size, ".avi"));
    return 0;
}
