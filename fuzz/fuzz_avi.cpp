#include "fuzz_file.h"
#include "readers/mediadata.h"

// The catalogue's reading of an ".avi" file: AVI, ASF or MPEG by content, and the INFO list.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TMediaReaders readers;
    TShellObjectData d;
    ReadMediaData(readers, FuzzFile(data, size, ".avi"), 0, d);
    return 0;
}
