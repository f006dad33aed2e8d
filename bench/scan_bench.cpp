// The peers and floors of the scan benchmark (bench/scan_bench.sh runs them beside our scan):
//
//   scan_bench walk TREE          walk the tree, stat every entry
//   scan_bench read TREE RANGES   walk and stat, then open each media file once and read the
//                                 byte ranges listed for it in RANGES (what our scan read)
//   scan_bench taglib TREE        walk and stat, then TagLib reads each media file's tags and
//                                 audio properties (read only)
//
// Media files are those the scanner's masks match (every type, case ignored). Each mode prints
// one line: seconds, media files, files in the tree, then a mode-specific count (bytes read;
// files TagLib opened).
//
// RANGES holds one record per file: the path, a NUL, then "offset:length" pairs separated by
// commas, then a newline.

#include "cataloguing/scan.h"

#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#include <taglib/audioproperties.h>
#include <taglib/fileref.h>
#include <taglib/tag.h>

namespace {

using FileFn = std::function<void(const std::string& path, const struct stat& st)>;

struct Walk {
    long files = 0;
    FileFn onFile;

    // Sub-folders whose names start with a dot are skipped, as the scanner skips hidden ones.
    void folder(int parentFd, const char* name, const std::string& path) {
        const int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return;
        DIR* dir = ::fdopendir(fd);
        if (!dir) {
            ::close(fd);
            return;
        }
        while (const dirent* e = ::readdir(dir)) {
            if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
                continue;
            struct stat st;
            if (::fstatat(fd, e->d_name, &st, 0) != 0)
                continue;
            const std::string child = path + '/' + e->d_name;
            if (S_ISDIR(st.st_mode)) {
                if (e->d_name[0] != '.')
                    folder(fd, e->d_name, child);
            } else if (S_ISREG(st.st_mode)) {
                ++files;
                onFile(child, st);
            }
        }
        ::closedir(dir);
    }
};

// The scanner's masks, matched with fnmatch so that the floors spend next to nothing on names.
class MediaMasks {
public:
    MediaMasks() {
        for (const TScanType& t : ScanTypes())
            for (const QString& m : t.Masks)
                masks_.push_back(m.toStdString());
    }
    bool matches(const std::string& path) const {
        const char* name = path.c_str() + path.rfind('/') + 1;
        for (const std::string& m : masks_)
            if (::fnmatch(m.c_str(), name, FNM_CASEFOLD) == 0)
                return true;
        return false;
    }

private:
    std::vector<std::string> masks_;
};

struct Range {
    off_t offset;
    size_t length;
};

std::unordered_map<std::string, std::vector<Range>> loadRanges(const char* file) {
    std::unordered_map<std::string, std::vector<Range>> ranges;
    std::ifstream in(file, std::ios::binary);
    std::string path, list;
    while (std::getline(in, path, '\0') && std::getline(in, list)) {
        std::vector<Range>& r = ranges[path];
        size_t at = 0;
        while (at < list.size()) {
            long long offset = 0, length = 0;
            if (std::sscanf(list.c_str() + at, "%lld:%lld", &offset, &length) == 2)
                r.push_back({off_t(offset), size_t(length)});
            const size_t comma = list.find(',', at);
            at = comma == std::string::npos ? list.size() : comma + 1;
        }
    }
    return ranges;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const std::string mode = argc > 2 ? argv[1] : "";
    if (argc < 3 || (mode != "walk" && mode != "taglib" && !(mode == "read" && argc > 3))) {
        std::fprintf(stderr, "usage: scan_bench walk|taglib TREE | scan_bench read TREE RANGES\n");
        return 2;
    }
    std::string root = argv[2];
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();

    const MediaMasks masks;
    std::unordered_map<std::string, std::vector<Range>> ranges;
    if (mode == "read")
        ranges = loadRanges(argv[3]);
    std::vector<char> buffer(1 << 20);
    long media = 0;
    long long extra = 0;

    Walk walk;
    if (mode == "walk") {
        walk.onFile = [&](const std::string& path, const struct stat&) {
            media += masks.matches(path);
        };
    } else if (mode == "read") {
        walk.onFile = [&](const std::string& path, const struct stat&) {
            if (!masks.matches(path))
                return;
            ++media;
            const auto found = ranges.find(path);
            if (found == ranges.end())
                return;
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                return;
            for (const Range& r : found->second) {
                for (size_t done = 0; done < r.length;) {
                    const ssize_t n =
                        ::pread(fd, buffer.data(), std::min(buffer.size(), r.length - done),
                                r.offset + off_t(done));
                    if (n <= 0)
                        break;
                    done += size_t(n);
                    extra += n;
                }
            }
            ::close(fd);
        };
    } else {
        walk.onFile = [&](const std::string& path, const struct stat&) {
            if (!masks.matches(path))
                return;
            ++media;
            const TagLib::FileRef f(path.c_str(), true, TagLib::AudioProperties::Average);
            if (f.isNull())
                return;
            ++extra;
            // Touch what a catalogue would store, so that nothing is left unread.
            static volatile long long sink = 0;
            if (const TagLib::Tag* t = f.tag())
                sink = sink + t->title().size() + t->artist().size() + t->album().size() +
                       t->comment().size() + t->genre().size() + t->year() + t->track();
            if (const TagLib::AudioProperties* p = f.audioProperties())
                sink = sink + p->lengthInSeconds() + p->bitrate() + p->sampleRate() + p->channels();
        };
    }

    const auto t0 = std::chrono::steady_clock::now();
    const size_t slash = root.rfind('/');
    const std::string parent = slash == 0                   ? "/"
                               : slash == std::string::npos ? "."
                                                            : root.substr(0, slash);
    const std::string leaf = slash == std::string::npos ? root : root.substr(slash + 1);
    const int parentFd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0 || leaf.empty()) {
        std::fprintf(stderr, "scan_bench: cannot open %s\n", root.c_str());
        return 1;
    }
    walk.folder(parentFd, leaf.c_str(), root);
    ::close(parentFd);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("%.6f %ld %ld %lld\n", seconds, media, walk.files, extra);
    return 0;
}
