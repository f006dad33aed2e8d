#include "fuzz_file.h"
#include "readers/mp3info.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Tmp3Info info;
    info.SetFileName(FuzzFile(data, size, ".mp3"));
    (void)info.GetNumberOfFrames();
    (void)info.GetLength();
    (void)info.GetVer();
    (void)info.GetEncoder();
    return 0;
}
