/*
 * Opens every input as an ".mpg" file with one reader object, reused from run to run.
 */
#include "fuzz_file.h"
#include "readers/mpeg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TMPEGInfo mpeg;
    mpeg.Open(FuzzFile(data, size, ".mpg"));
    return 0;
}
