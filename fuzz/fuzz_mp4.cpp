#include "fuzz_file.h"
#include "readers/mp4tag.h"

// Reads the input as MP4 through the tag library; a readable file gets a new title and a
// picture fewer, is saved and read again.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TMp4Tag mp4;
    const QString path = FuzzFile(data, size, ".m4a");
    mp4.SetFileName(path);
    if (!mp4.Valid())
        return 0;
    mp4.Title();
    mp4.Track();
    mp4.ChannelMode();
    mp4.DurationInSeconds();
    if (size > 0 && data[0] & 1) {
        mp4.SetTitle(QStringLiteral("Fuzz"));
        mp4.DeleteImage(0);
        if (mp4.SaveTag())
            mp4.SetFileName(path);
    }
    return 0;
}
