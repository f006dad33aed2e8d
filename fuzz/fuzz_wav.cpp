#include "fuzz_file.h"
#include "readers/mediadata.h"

// The catalogue's reading of a WAV file: the format, an ID3 chunk and the INFO list.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TMediaReaders readers;
    TShellObjectData d;
    ReadMediaData(readers, FuzzFile(data, size, ".wav"), 0, d);
    if (readers.WAVfile.Valid())
        readers.WAVfile.Duration();
    return 0;
}
