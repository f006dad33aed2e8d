// Reading MP3 files as the import does (ID3v2 tag, ID3v1/Lyrics3 tail, MPEG stream), side by
// side with TagLib reading the same tags and audio properties, and with a floor that only opens
// each file and reads the byte ranges our readers read. Prints files per second, the ratios,
// and bytes read and read calls per file from /proc/self/io.
//
//     readers_mp3_bench [files=2000] [fixture folder]

#include "readers/id3v1.h"
#include "readers/id3v2.h"
#include "readers/mp3info.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <unistd.h>
#include <vector>

#include <taglib/attachedpictureframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tag.h>

namespace {

// rchar counts the bytes that read calls returned, from the page cache as well as from disk, and
// syscr counts the calls. Both grow for the life of the process, so only differences between two
// readings are used.
struct IoCounters {
    long long rchar = 0, syscr = 0;
};

// When the counters can't be opened they stay 0, and so do the differences taken from them.
IoCounters ReadIo() {
    IoCounters c;
    QFile f(QStringLiteral("/proc/self/io"));
    if (!f.open(QIODevice::ReadOnly))
        return c;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("rchar:"))
            c.rchar = line.mid(6).trimmed().toLongLong();
        else if (line.startsWith("syscr:"))
            c.syscr = line.mid(6).trimmed().toLongLong();
    }
    return c;
}

// An offset may be negative or a length zero for a file without that part; the floor skips such
// entries.
struct Range {
    qint64 offset, length;
};

struct Result {
    double filesPerSecond = 0;
    double bytesPerFile = 0;
    double readsPerFile = 0;
};

// Best of three passes; I/O counters from the last pass (the reading of /proc/self/io itself
// is a few reads, negligible against thousands of files).
Result Measure(const QStringList& files, const std::function<void(const QString&, int)>& readOne) {
    Result r;
    double best = 1e100;
    for (int pass = 0; pass < 3; ++pass) {
        const IoCounters before = ReadIo();
        const auto t0 = std::chrono::steady_clock::now();
        // The index goes along with the path so that a reader can find the file's entry in ranges.
        for (int i = 0; i < files.size(); ++i)
            readOne(files[i], i);
        const double secs =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        // Taken after the clock has stopped, so reading the counters isn't timed.
        const IoCounters after = ReadIo();
        best = std::min(best, secs);
        // Divides by the number of files, so the list mustn't be empty; main makes at least 10.
        r.bytesPerFile = double(after.rchar - before.rchar) / files.size();
        r.readsPerFile = double(after.syscr - before.syscr) / files.size();
    }
    r.filesPerSecond = files.size() / best;
    return r;
}

QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::max(10, atoi(argv[1])) : 2000;
    const QString fixtures = argc > 2
                                 ? QString::fromLocal8Bit(argv[2])
                                 : QStringLiteral(CORVALIS_SOURCE_DIR "/tests/data/readers/mp3");

    // A collection of tagged files of realistic shape: tags with pictures and unknown frames,
    // LAME VBR and CBR streams, ID3v1 and Lyrics3 tails, each with 200 KB of audio frames.
    const QStringList kinds = {
        QStringLiteral("id3v23_latin1.mp3"),  QStringLiteral("id3v24_utf8.mp3"),
        QStringLiteral("id3v23_utf16.mp3"),   QStringLiteral("id3v2_v1_lyrics3.mp3"),
        QStringLiteral("id3v23_with_v1.mp3"), QStringLiteral("id3v22.mp3")};
    const QByteArray frames = ReadFile(fixtures + QStringLiteral("/cbr128_bare.mp3"));
    // Also guards the loop below, which would never end with nothing to append.
    if (frames.isEmpty()) {
        std::fprintf(stderr, "fixtures not found in %s\n", qPrintable(fixtures));
        return 1;
    }
    QByteArray audio;
    while (audio.size() < 200 * 1024)
        audio += frames;
    QTemporaryDir dir;
    QStringList files;
    for (int i = 0; i < count; ++i) {
        const QByteArray src = ReadFile(fixtures + QLatin1Char('/') + kinds[i % kinds.size()]);
        // An ID3v2 size holds seven bits in each of four bytes and leaves out the 10-byte header.
        // Bytes 0, 0, 2, 1 mean 2 * 128 + 1 = 257, so the tag ends at 267. A file without the ID3
        // mark has no tag to copy.
        const qint64 tagEnd = src.startsWith("ID3")
                                  ? ((src[6] << 21) | (src[7] << 14) | (src[8] << 7) | src[9]) + 10
                                  : 0;
        // Lyrics are looked for first, because that tail runs to the end of the file and takes an
        // ID3v1 tag behind it along. Otherwise a TAG mark 128 bytes before the end means a plain
        // ID3v1 tail.
        const qsizetype tail =
            src.indexOf("LYRICSBEGIN") >= 0 ? src.size() - src.indexOf("LYRICSBEGIN")
            : src.endsWith(QByteArray()) && src.mid(src.size() - 128, 3) == "TAG" ? 128
                                                                                  : 0;
        const QString path = dir.path() + QStringLiteral("/%1.mp3").arg(i, 5, 10, QLatin1Char('0'));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        // Keeps the fixture's own tag and tail but puts the long audio in place of its stream.
        f.write(src.left(tagEnd) + audio + src.right(tail));
        files.append(path);
    }

    long long checksum = 0;
    // Filled while our readers run and replayed by the floor, so the floor has to be measured
    // after them. The vector is sized beforehand, one entry for each file.
    std::vector<std::vector<Range>> ranges(size_t(files.size()));
    TTagwell2 id3v2;
    TTagwellDescript id3v1;
    Tmp3Info mpeg;
    const Result ours = Measure(files, [&](const QString& path, int i) {
        id3v2.SetFileName(path);
        id3v1.SetFilename(path);
        mpeg.SetFileName(path);
        checksum +=
            id3v2.title().size() + id3v1.Title().size() + mpeg.BitRate + id3v2.ImagesCount();
        // What the three components read, in their order, for the floor.
        std::vector<Range>& r = ranges[size_t(i)];
        // True only in the first pass, so the later passes don't spend time on this list. Ranges
        // that more than one reader fetches are listed again, which makes the floor repeat those
        // reads too.
        if (r.empty()) {
            const qint64 size = mpeg.FileSize;
            // 143 is the 128-byte ID3v1 tag plus the 15 bytes that close a Lyrics3v2 block, a
            // six-digit size and LYRICS200. A TailSize of 443 means a block of 300 bytes, listed
            // below as 11 bytes at size - 443 and 289 bytes at size - 432.
            const qint64 lyrics = id3v1.HasLyrics3() ? mpeg.TailSize - 143 : 0;
            const bool v1 = mpeg.TailSize > 0;
            r = {{0, 10}, {10, id3v2.TagSize()}, {size - 128, 128}}; // ID3v2, ID3v1
            if (v1)
                r.push_back({size - 143, 15});
            if (lyrics > 0)
                r.insert(r.end(),
                         {{size - 143 - lyrics, 11}, {size - 143 - lyrics + 11, lyrics - 11}});
            r.push_back({size - 128, 3}); // MPEG: tail probes
            if (v1)
                r.push_back({size - 143, 15});
            if (lyrics > 0)
                r.push_back({size - 143 - lyrics, 11});
            r.insert(r.end(), {{0, 10}, {mpeg.AudioStart, Tmp3Info::kScanSize}});
            // Without VBR a second window is read, the last one before the tail. The size test
            // keeps its offset above zero.
            if (!mpeg.VBR && size - mpeg.TailSize > Tmp3Info::kScanSize)
                r.push_back({size - mpeg.TailSize - Tmp3Info::kScanSize, Tmp3Info::kScanSize});
        }
    });

    const Result taglib = Measure(files, [&](const QString& path, int) {
        TagLib::MPEG::File f(QFile::encodeName(path).constData(), true,
                             TagLib::AudioProperties::Average);
        if (!f.isValid())
            return;
        const TagLib::Tag* t = f.tag();
        checksum += t->title().size() + t->artist().size() + t->album().size() +
                    t->comment().size() + t->genre().size() + t->year() + t->track();
        if (f.audioProperties())
            checksum += f.audioProperties()->bitrate() + f.audioProperties()->sampleRate() +
                        f.audioProperties()->lengthInSeconds();
        // ID3v2Tag() gives null for a file without such a tag, as audioProperties() can above, so
        // both are tested before use.
        if (f.ID3v2Tag())
            checksum +=
                f.ID3v2Tag()->frameList("APIC").size() + f.ID3v2Tag()->frameList("TCOM").size();
    });

    // Allocated once, outside the timing. A range longer than this 1 MiB is read only up to the
    // buffer's size.
    std::vector<char> buf(1 << 20);
    const Result floor = Measure(files, [&](const QString& path, int i) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        for (const Range& r : ranges[size_t(i)]) {
            // pread takes the offset itself, so each range costs one system call and no seek. Its
            // byte count goes into the checksum.
            if (r.offset >= 0 && r.length > 0)
                checksum +=
                    ::pread(fd, buf.data(), size_t(std::min<qint64>(r.length, qint64(buf.size()))),
                            r.offset);
        }
        ::close(fd);
    });

    std::printf("%d MP3 files, %lld bytes each on average (checksum %lld)\n", int(files.size()),
                (long long)(audio.size() + 4000), checksum);
    std::printf("%-28s %12s %14s %12s\n", "", "files/s", "bytes read/file", "reads/file");
    auto row = [](const char* name, const Result& r) {
        std::printf("%-28s %12.0f %14.0f %12.1f\n", name, r.filesPerSecond, r.bytesPerFile,
                    r.readsPerFile);
    };
    row("ours (ID3v2 + ID3v1 + MPEG)", ours);
    row("TagLib (MPEG::File)", taglib);
    row("floor (open + same ranges)", floor);
    // These are ratios of files per second, so higher is faster: 12000 against 8000 prints 1.50.
    // Against the floor, a value near 1 means that parsing adds little to the cost of opening and
    // reading.
    std::printf("ratio ours / TagLib: %.2f\n", ours.filesPerSecond / taglib.filesPerSecond);
    std::printf("ratio ours / floor:  %.2f\n", ours.filesPerSecond / floor.filesPerSecond);
    return 0;
}
