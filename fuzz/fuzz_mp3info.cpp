#include "fuzz_file.h"
#include "readers/mediadata.h"
#include "readers/mp3info.h"

// The whole MP3 reading: ID3v2, an APE tag, ID3v1 and Lyrics3, and the stream.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TMediaReaders readers;
    TShellObjectData d;
    ReadMediaData(readers, FuzzFile(data, size, ".mp3"), 0, d);
    const Tmp3Info& info = readers.Mp3Info;
    (void)info.GetNumberOfFrames();
    (void)info.GetLength();
    (void)info.GetVer();
    (void)info.GetEncoder();
    return 0;
}
