/*
 * Carries file names between the system's bytes and QString without loss, and opens, lists and
 * stats files through that conversion. PathFromNative turns a byte outside well-formed UTF-8 into
 * one code unit of RawFirst..RawLast; NativePath turns such units back, so a listed name can be
 * handed to the system again unchanged. ReadableName decodes the same units for display instead,
 * and its result no longer leads back to the file. The decoder behind ReadableFileName is
 * process-wide state, replaced by SetFileNameDecoder without a lock.
 */
#include "platform/filenames.h"

#include <QDir>
#include <QFile>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr char16_t RawFirst = 0xF780; // byte 0x80
constexpr char16_t RawLast = 0xF7FF;  // byte 0xFF

bool isRaw(char16_t c) {
    return c >= RawFirst && c <= RawLast;
}

// Length of the well-formed UTF-8 sequence at p (1-4), or 0 when it is not one. A sequence that
// encodes a code point of the raw range is refused too, so it is kept byte by byte and the
// decoding stays reversible.
int sequenceAt(const unsigned char* p, qsizetype left, char32_t& cp) {
    const unsigned char b = p[0];
    if (b < 0x80) {
        cp = b;
        return 1;
    }
    int len;
    char32_t min;
    if ((b & 0xE0) == 0xC0) {
        len = 2;
        cp = b & 0x1F;
        min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        len = 3;
        cp = b & 0x0F;
        min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        len = 4;
        cp = b & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    // Tested before the continuation bytes are read, so a sequence cut off by the end of the input
    // is not read past it.
    if (left < len)
        return 0;
    for (int i = 1; i < len; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    // min catches overlong forms: C0 AF gives cp 0x2F, below 0x80, and is refused. Accepting it
    // would turn the two bytes into "/" and lose them. Surrogates are refused because UTF-16
    // cannot hold them as characters.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    // A name that really contains U+F7E9 (EF 9F A9) becomes the three units U+F7EF, U+F79F,
    // U+F7A9, so NativePath restores three bytes and not the single byte E9.
    if (cp >= RawFirst && cp <= RawLast)
        return 0;
    return len;
}
} // namespace

QString PathFromNative(QByteArrayView bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    // The common case: plain UTF-8 with nothing to keep.
    bool plain = true;
    for (qsizetype i = 0; i < n;) {
        char32_t cp;
        const int len = sequenceAt(p + i, n - i, cp);
        if (len == 0) {
            plain = false;
            break;
        }
        i += len;
    }
    if (plain)
        return QString::fromUtf8(bytes);
    QString out;
    // Enough for the worst case: a byte yields at most one unit, and four-byte sequences yield
    // two.
    out.reserve(n);
    for (qsizetype i = 0; i < n;) {
        char32_t cp;
        const int len = sequenceAt(p + i, n - i, cp);
        if (len == 0) {
            // ASCII always decodes, so p[i] is at least 0x80 here and the offset cannot go
            // negative: byte E9 becomes U+F7E9.
            out.append(QChar(char16_t(RawFirst + (p[i] - 0x80))));
            // Only the one byte is skipped, so a valid character right after it is still
            // recognised.
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            // Split into a surrogate pair: U+1F600 leaves v = 0xF600, which gives D83D and DE00.
            const char32_t v = cp - 0x10000;
            out.append(QChar(char16_t(0xD800 + (v >> 10))));
            out.append(QChar(char16_t(0xDC00 + (v & 0x3FF))));
        } else {
            out.append(QChar(char16_t(cp)));
        }
        i += len;
    }
    return out;
}

bool HasRawNameBytes(const QString& text) {
    for (QChar c : text)
        if (isRaw(c.unicode()))
            return true;
    return false;
}

QByteArray NativePath(const QString& path) {
    if (!HasRawNameBytes(path))
        return path.toUtf8();
    QByteArray out;
    out.reserve(path.size() * 2);
    qsizetype start = 0;
    // Runs one step past the end so that the text after the last kept byte is written too; the
    // body checks i before it touches path[i].
    for (qsizetype i = 0; i <= path.size(); ++i) {
        if (i < path.size() && !isRaw(path[i].unicode()))
            continue;
        // Ordinary text is encoded as a whole run, which keeps surrogate pairs together. Between
        // two neighbouring kept bytes the run is empty and adds nothing.
        out.append(QStringView(path).mid(start, i - start).toUtf8());
        if (i < path.size())
            out.append(char(0x80 + (path[i].unicode() - RawFirst)));
        start = i + 1;
    }
    return out;
}

QString ReadableName(const QString& text, const std::function<QString(QByteArrayView)>& decode) {
    if (!HasRawNameBytes(text))
        return text;
    QString out;
    // Neighbouring kept bytes are gathered and decoded together, since a multi-byte code page
    // needs more than one byte to form a character.
    QByteArray run;
    for (QChar c : text) {
        if (isRaw(c.unicode())) {
            run.append(char(0x80 + (c.unicode() - RawFirst)));
            continue;
        }
        if (!run.isEmpty()) {
            out += decode(run);
            run.clear();
        }
        out += c;
    }
    if (!run.isEmpty())
        out += decode(run);
    return out;
}

namespace {
// The static inside a function is built on first use, so the decoder exists whenever a name is
// shown or a new one is set.
std::function<QString(QByteArrayView)>& nameDecoder() {
    static std::function<QString(QByteArrayView)> decode = [](QByteArrayView bytes) {
        return QString::fromLatin1(bytes);
    };
    return decode;
}
} // namespace

void SetFileNameDecoder(std::function<QString(QByteArrayView)> decode) {
    nameDecoder() = std::move(decode);
}

QString ReadableFileName(const QString& text) {
    return ReadableName(text, nameDecoder());
}

TPathStat StatPath(const QString& path) {
    TPathStat s;
    struct stat st {};
    // A dangling link or a folder that may not be searched also ends here; Error tells them apart
    // (ENOENT, EACCES).
    if (::stat(NativePath(path).constData(), &st) != 0) {
        s.Error = errno;
        return s;
    }
    s.Exists = true;
    s.IsDir = S_ISDIR(st.st_mode);
    s.IsRegular = S_ISREG(st.st_mode);
    s.Size = st.st_size;
    s.ModifiedSecs = st.st_mtim.tv_sec;
    s.Device = st.st_dev;
    s.Inode = st.st_ino;
    return s;
}

bool ListFolder(const QString& folder, QList<TFolderEntry>& entries, int* error) {
    entries.clear();
    const QByteArray native = NativePath(folder);
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Once fdopendir succeeds the stream owns fd, and closedir closes it; fd stays usable for
    // fstatat in between.
    DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!dir) {
        // errno is copied before close, which may change it.
        if (error)
            *error = errno;
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    while (const dirent* e = ::readdir(dir)) {
        const char* name = e->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        TEntryKind kind;
        switch (e->d_type) {
        case DT_DIR:
            kind = TEntryKind::Folder;
            break;
        case DT_REG:
            kind = TEntryKind::File;
            break;
        case DT_LNK:
        case DT_UNKNOWN: {
            // Links are followed as the walk always did; some file systems give no type.
            struct stat st {};
            // Looked up relative to the open folder, so no path has to be built from the name.
            // Flags of 0 follow links, and a dangling one fails and is listed as Broken.
            if (::fstatat(fd, name, &st, 0) != 0)
                kind = TEntryKind::Broken;
            else if (S_ISDIR(st.st_mode))
                kind = TEntryKind::Folder;
            else if (S_ISREG(st.st_mode))
                kind = TEntryKind::File;
            else
                kind = TEntryKind::Special;
            break;
        }
        default:
            kind = TEntryKind::Special;
        }
        entries.append({PathFromNative(name), kind});
    }
    ::closedir(dir);
    return true;
}

int OpenRegularFile(const QString& path, bool writable) {
    // Without O_NONBLOCK, opening a pipe for reading would wait until a writer appears.
    const int fd = ::open(NativePath(path).constData(),
                          (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return -1;
    struct stat st {};
    // The type is checked on the open descriptor, so it holds for the very file that is returned
    // even if the path is renamed meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        // Set after close so that close cannot overwrite it; OpenRegularQFile picks its message by
        // this value.
        errno = EINVAL;
        return -1;
    }
    // Regular files ignore the flag, but reads stay as the rest of the program expects.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

bool OpenRegularQFile(QFile& file, const QString& path, bool writable, QString* error) {
    const int fd = OpenRegularFile(path, writable);
    if (fd < 0) {
        if (error)
            *error = errno == EINVAL ? QStringLiteral("Not a regular file")
                                     : QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    if (!file.open(fd, writable ? QIODevice::ReadWrite : QIODevice::ReadOnly,
                   QFileDevice::AutoCloseHandle)) {
        if (error)
            *error = file.errorString();
        ::close(fd);
        return false;
    }
    return true;
}

QUrl FileUrl(const QString& path) {
    const QString absolute =
        QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path);
    // The native bytes are escaped, not the text: a kept byte E9 becomes %E9, and "#" becomes %23
    // instead of starting a fragment. Slashes stay as separators.
    return QUrl::fromEncoded("file://" + NativePath(absolute).toPercentEncoding("/"),
                             QUrl::StrictMode);
}
