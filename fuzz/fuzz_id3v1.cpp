#include "fuzz_file.h"
#include "readers/id3v1.h"

// Reads the tail tags, then saves them back (in place) and reads the result again.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TTagwellDescript tag{TCodePage(QStringLiteral("Windows-1251"))};
    const QString path = FuzzFile(data, size, ".mp3");
    tag.SetUseLyrics3(size % 2 == 0);
    tag.SetFilename(path);
    if (size > 0 && data[0] & 1) {
        tag.SaveTag();
        tag.SetFilename(path);
    }
    return 0;
}
