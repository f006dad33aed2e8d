#include "fuzz_file.h"
#include "readers/id3v2.h"

// Reads an ID3v2 tag (of an MP3 or, by the first byte, a WAV file), saves it back as ID3v2.3
// with every kept frame, and reads the result again.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TTagwell2 tag;
    const bool wav = size > 0 && data[0] == 'R';
    const QString path = FuzzFile(data, size, wav ? ".wav" : ".mp3");
    tag.SetFileName(path);
    (void)tag.GetImageMime(0);
    if (tag.Valid() || wav) {
        tag.SaveTag();
        tag.SetFileName(path);
    }
    return 0;
}
