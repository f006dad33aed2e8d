/*
 * Fills tag fields from the INFO list of a RIFF file. ReadInfo steps from chunk to chunk to the
 * first LIST chunk of type INFO, then walks the entries inside it, matching each id against kIds
 * and decoding its value with DecodeText. Later INFO lists are not looked at.
 */
#include "readers/riffinfo.h"

#include "readers/bytes.h"

#include <QStringDecoder>
#include <algorithm>

namespace {

// Chunks looked at before giving up on a file of endless tiny chunks.
constexpr int kMaxChunks = 4096;
// An INFO list holds a few short texts; more is not read.
constexpr qint64 kMaxListSize = 1 << 20;

struct InfoId {
    const char* Id;
    QString TTagFields::*Field;
};

const InfoId kIds[] = {
    {"INAM", &TTagFields::Title}, {"IART", &TTagFields::Artist}, {"IPRD", &TTagFields::Album},
    {"ICRD", &TTagFields::Year},  {"IGNR", &TTagFields::Genre},  {"ICMT", &TTagFields::Comment},
    {"ITRK", &TTagFields::Track}, {"IPRT", &TTagFields::Track}, // both seen for the track
};

// Values may be padded with zeros, so the text ends at the first one; UTF-8 is tried before the
// code page.
QString DecodeText(QByteArrayView raw, const TCodePage& codePage) {
    const qsizetype zero = raw.indexOf('\0');
    if (zero >= 0)
        raw = raw.first(zero);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(raw);
    if (utf8.hasError())
        text = codePage.Decode(raw);
    return text.trimmed();
}

} // namespace

namespace riff {

// When the file cannot be opened, *out keeps its old contents; the other overload resets it first.
bool ReadInfo(const QString& path, const TCodePage& codePage, TTagFields* out) {
    TMediaFile file;
    return file.Open(path) && ReadInfo(file, codePage, out);
}

bool ReadInfo(const TMediaFile& file, const TCodePage& codePage, TTagFields* out) {
    *out = TTagFields();
    if (!file.HasAt(0, "RIFF"))
        return false;
    // The first chunk follows the 12 bytes of "RIFF", the size and the form type.
    qint64 pos = 12;
    for (int n = 0; n < kMaxChunks && pos + 12 <= file.Size(); ++n) {
        const QByteArray h = file.ReadAt(pos, 12);
        const uint32_t size = bytes::LE32(bytes::U8(h) + 4);
        // The size counts the four bytes of "INFO", so a smaller one would make the length below
        // negative.
        if (h.startsWith("LIST") && h.sliced(8) == "INFO" && size >= 4) {
            const QByteArray list =
                file.ReadAt(pos + 12, std::min<qint64>(qint64(size) - 4, kMaxListSize));
            bytes::TByteCursor c(list);
            bool found = false;
            while (!c.AtEnd()) {
                const QByteArrayView id = c.Take(4);
                const uint32_t length = c.LE32();
                // A truncated entry ends the walk, but the fields already read are kept.
                if (!c.Ok() || !c.Has(length))
                    break;
                const QByteArrayView value = c.Take(length);
                if (length & 1)
                    c.Skip(1);
                for (const InfoId& i : kIds) {
                    // The first non-empty value wins, so with both ITRK and IPRT present the
                    // earlier one in the file gives the track.
                    if (id == i.Id && (out->*(i.Field)).isEmpty()) {
                        out->*(i.Field) = DecodeText(value, codePage);
                        found = true;
                    }
                }
            }
            out->GenreID = genres::IndexOf(out->Genre);
            return found;
        }
        // Chunks are padded to an even length that the size leaves out: a size of 5 moves on by 8
        // + 5 + 1 = 14. The 64-bit sum keeps a huge size from wrapping backwards.
        pos += 8 + qint64(size) + (size & 1);
    }
    return false;
}

} // namespace riff
