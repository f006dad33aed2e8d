#include "readers/id3v2.h"

#include "platform/filenames.h"
#include "platform/safefile.h"

#include "readers/bytes.h"
#include "readers/pictures.h"
#include "readers/rewrite.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace {

const char kNoTag[] = "MP3 does not contain a tagwell2 or wrong file format!";

// Decompressed frames larger than this are not believed.
constexpr qsizetype kMaxInflated = 64 * 1024 * 1024;

// Flags of the tag header (the byte after the version).
struct Id3TagFlags {
    static constexpr uint8_t Unsynchronised = 0x80;
    static constexpr uint8_t ExtendedHeader = 0x40; // ID3v2.3 and later
    static constexpr uint8_t V22Compressed = 0x40;  // a scheme that was never defined
    static constexpr uint8_t Footer = 0x10;         // ID3v2.4
};

// ID3v2.3 frame flags, the form kept frames carry: status byte, then format byte.
struct Id3v23FrameFlags {
    static constexpr uint8_t DiscardOnTagChange = 0x80;
    static constexpr uint8_t DiscardOnFileChange = 0x40;
    static constexpr uint8_t ReadOnly = 0x20;

    static constexpr uint8_t Compressed = 0x80; // decompressed size (4 bytes) before the body
    static constexpr uint8_t Encrypted = 0x40;  // method byte before the body
    static constexpr uint8_t Grouped = 0x20;    // group byte before the body
};

// ID3v2.4 moved every frame flag and added per-frame unsynchronisation and a data length.
struct Id3v24FrameFlags {
    static constexpr uint8_t DiscardOnTagChange = 0x40;
    static constexpr uint8_t DiscardOnFileChange = 0x20;
    static constexpr uint8_t ReadOnly = 0x10;

    static constexpr uint8_t Grouped = 0x40; // group byte first
    static constexpr uint8_t Compressed = 0x08;
    static constexpr uint8_t Encrypted = 0x04; // method byte after the group
    static constexpr uint8_t Unsynchronised = 0x02;
    static constexpr uint8_t DataLengthIndicator = 0x01; // syncsafe size after the method
};

bool IsFrameIdChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool IsFrameId(QByteArrayView id) {
    for (char c : id) {
        if (!IsFrameIdChar(c))
            return false;
    }
    return !id.isEmpty();
}

// ID3v2.2 frame names and their ID3v2.3 successors; frames missing here cannot be written back.
const struct {
    const char* v22;
    const char* v23;
} kV22Names[] = {
    {"BUF", "RBUF"}, {"CNT", "PCNT"}, {"COM", "COMM"}, {"CRA", "AENC"}, {"ETC", "ETCO"},
    {"EQU", "EQUA"}, {"GEO", "GEOB"}, {"IPL", "IPLS"}, {"MCI", "MCDI"}, {"MLL", "MLLT"},
    {"PIC", "APIC"}, {"POP", "POPM"}, {"REV", "RVRB"}, {"RVA", "RVAD"}, {"SLT", "SYLT"},
    {"STC", "SYTC"}, {"TAL", "TALB"}, {"TBP", "TBPM"}, {"TCM", "TCOM"}, {"TCO", "TCON"},
    {"TCR", "TCOP"}, {"TDA", "TDAT"}, {"TDY", "TDLY"}, {"TEN", "TENC"}, {"TFT", "TFLT"},
    {"TIM", "TIME"}, {"TKE", "TKEY"}, {"TLA", "TLAN"}, {"TLE", "TLEN"}, {"TMT", "TMED"},
    {"TOA", "TOPE"}, {"TOF", "TOFN"}, {"TOL", "TOLY"}, {"TOR", "TORY"}, {"TOT", "TOAL"},
    {"TP1", "TPE1"}, {"TP2", "TPE2"}, {"TP3", "TPE3"}, {"TP4", "TPE4"}, {"TPA", "TPOS"},
    {"TPB", "TPUB"}, {"TRC", "TSRC"}, {"TRD", "TRDA"}, {"TRK", "TRCK"}, {"TSI", "TSIZ"},
    {"TSS", "TSSE"}, {"TT1", "TIT1"}, {"TT2", "TIT2"}, {"TT3", "TIT3"}, {"TXT", "TEXT"},
    {"TXX", "TXXX"}, {"TYE", "TYER"}, {"UFI", "UFID"}, {"ULT", "USLT"}, {"WAF", "WOAF"},
    {"WAR", "WOAR"}, {"WAS", "WOAS"}, {"WCM", "WCOM"}, {"WCP", "WCOP"}, {"WPB", "WPUB"},
    {"WXX", "WXXX"},
};

QByteArray V23Name(QByteArrayView v22) {
    for (const auto& n : kV22Names) {
        if (v22 == n.v22)
            return n.v23;
    }
    return {};
}

// zlib data of a compressed frame, bounded by the declared size (when given) and kMaxInflated.
bool Inflate(QByteArrayView in, qsizetype declared, QByteArray* out) {
    const qsizetype cap = declared > 0 ? std::min(declared, kMaxInflated) : kMaxInflated;
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        return false;
    out->clear();
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    zs.avail_in = uInt(in.size());
    char buf[16384];
    int rc = Z_OK;
    while (rc == Z_OK) {
        zs.next_out = reinterpret_cast<Bytef*>(buf);
        zs.avail_out = sizeof buf;
        rc = inflate(&zs, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END)
            break;
        const qsizetype got = qsizetype(sizeof buf - zs.avail_out);
        if (out->size() + got > cap) {
            rc = Z_MEM_ERROR;
            break;
        }
        out->append(buf, got);
        if (got == 0 && zs.avail_in == 0 && rc == Z_OK)
            break;
    }
    inflateEnd(&zs);
    return rc == Z_STREAM_END;
}

qsizetype TerminatorWidth(uint8_t enc) {
    return enc == 1 || enc == 2 ? 2 : 1;
}

// Position of the terminator of a string starting at from, or -1.
qsizetype FindTerminator(QByteArrayView b, qsizetype from, uint8_t enc) {
    if (TerminatorWidth(enc) == 1)
        return b.indexOf('\0', from);
    for (qsizetype i = from; i + 1 < b.size(); i += 2) {
        if (b[i] == 0 && b[i + 1] == 0)
            return i;
    }
    return -1;
}

// Strings of a text body (encoding byte removed), split at terminators; a trailing empty one
// (a terminated last string) is dropped.
QList<QByteArrayView> SplitStrings(QByteArrayView b, uint8_t enc) {
    QList<QByteArrayView> parts;
    qsizetype from = 0;
    while (from <= b.size()) {
        const qsizetype t = FindTerminator(b, from, enc);
        if (t < 0) {
            parts.append(b.sliced(from));
            break;
        }
        parts.append(b.sliced(from, t - from));
        from = t + TerminatorWidth(enc);
    }
    while (!parts.isEmpty() && parts.last().isEmpty())
        parts.removeLast();
    return parts;
}

QString RemoveControls(QString s) {
    s.removeIf([](QChar c) { return c.unicode() < 32; });
    return s;
}

QString RemoveZeros(QString s) {
    s.removeIf([](QChar c) { return c.unicode() == 0 || c.unicode() == 1; });
    return s;
}

// Text in ID3v2.3 form: plain bytes when ASCII, else UTF-16 with a byte-order mark.
struct TEncoded {
    uint8_t enc;
    QByteArray bytes;
};

bool IsAscii(const QString& s) {
    for (QChar c : s) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

QByteArray Utf16(const QString& s) {
    QByteArray b("\xFF\xFE", 2);
    for (QChar c : s) {
        b.append(char(c.unicode() & 0xFF));
        b.append(char(c.unicode() >> 8));
    }
    return b;
}

QByteArray EncodeAs(uint8_t enc, const QString& s) {
    return enc == 0 ? s.toLatin1() : Utf16(s);
}

QByteArray Terminator(uint8_t enc) {
    return QByteArray(TerminatorWidth(enc), '\0');
}

uint8_t EncodingFor(std::initializer_list<QString> texts) {
    for (const QString& t : texts) {
        if (!IsAscii(t))
            return 1;
    }
    return 0;
}

QByteArray FrameBytes(QByteArrayView id, QByteArrayView body, uint8_t status = 0,
                      uint8_t format = 0) {
    QByteArray f(10, '\0');
    std::memcpy(f.data(), id.data(), 4);
    bytes::PutBE32(reinterpret_cast<uint8_t*>(f.data()) + 4, uint32_t(body.size()));
    f[8] = char(status);
    f[9] = char(format);
    f.append(body);
    return f;
}

} // namespace

TTagwell2::TTagwell2(const TCodePage& codePage) : codePage_(codePage) {}

void TTagwell2::clear() {
    tag_ = TTag2();
    images_.clear();
    kept_.clear();
    repeated_.clear();
    genreList_ = false;
    urlDescription_.clear();
    hasTag_ = false;
    footer_ = false;
}

void TTagwell2::SetFileName(const QString& fileName) {
    fileName_ = fileName;
    read();
    FireFileNameChange();
}

void TTagwell2::SetGenreID(int id) {
    if (id < 0 || id >= genres::kCount)
        id = tag_.Genre.isEmpty() ? genres::kNone : genres::kOther;
    tag_.GenreID = uint8_t(id);
    FireChange();
}

bool TTagwell2::locateWavTag(TMediaFile& file) {
    const qint64 size = file.Size();
    qint64 pos = 12;
    int headers = 0;
    while (pos <= size - 8 && headers < 51) {
        const QByteArray h = file.ReadAt(pos, 8);
        if (h.size() != 8)
            break;
        ++headers;
        const qint64 len = bytes::LE32(bytes::U8(h) + 4);
        // RIFF pads chunks of odd length to an even size.
        const qint64 next = pos + 8 + len + (len & 1);
        if (h.first(4).compare("id3 ", Qt::CaseInsensitive) == 0) {
            tagPos_ = pos + 8;
            wavChunkEnd_ = std::min(next, size);
            return true;
        }
        pos = next;
    }
    tagPos_ = size + 8 + (size & 1);
    wavChunkEnd_ = -1;
    return false;
}

void TTagwell2::read() {
    clear();
    valid_ = false;
    error_.clear();
    isWav_ = QFileInfo(fileName_).suffix().toUpper() == QLatin1String("WAV");
    tagPos_ = 0;
    wavChunkEnd_ = -1;
    if (!TMediaFile::Exists(fileName_)) {
        error_ = QStringLiteral("File does not exist!");
        FireError();
        return;
    }
    TMediaFile file;
    if (!file.Open(fileName_)) {
        error_ = QString::fromLatin1(kNoTag);
        FireError();
        return;
    }
    if (isWav_ && !locateWavTag(file))
        return; // a WAV file without a tag is no failure; a save appends one

    const QByteArray head = file.ReadAt(tagPos_, 10);
    const uint8_t* h = bytes::U8(head);
    if (head.size() != 10 || !head.startsWith("ID3") || h[3] == 255 || h[4] == 255 ||
        !bytes::IsSyncsafe(h + 6)) {
        error_ = QString::fromLatin1(kNoTag);
        clear();
        FireError();
        return;
    }
    tag_.VersionHigh = h[3];
    tag_.VersionLow = h[4];
    tag_.flags = h[5];
    tag_.TagSize = qint32(bytes::Syncsafe32(h + 6));
    hasTag_ = true;
    footer_ = tag_.VersionHigh >= 4 && (tag_.flags & Id3TagFlags::Footer);
    valid_ = true;

    QByteArray data = file.ReadAt(tagPos_ + 10, tag_.TagSize);
    if (data.size() < tag_.TagSize) {
        error_ = QString::fromLatin1(kNoTag);
        return;
    }
    const int version = tag_.VersionHigh;
    if (version < 2 || (version == 2 && (tag_.flags & Id3TagFlags::V22Compressed)))
        return; // no frame layout we know
    // ID3v2.4 unsynchronises frame by frame (their sizes count the stored bytes).
    if (version <= 3 && (tag_.flags & Id3TagFlags::Unsynchronised))
        data = bytes::RemoveUnsync(data);
    parseFrames(data, version);
    applyGenreRules();
    for (auto it = repeated_.begin(); it != repeated_.end(); ++it) {
        if (const QString* field = textField(it.key()))
            it->Joined = *field;
    }
}

namespace {

// --- Frame headers -------------------------------------------------------------------------

constexpr qsizetype kV22FrameHeader = 6; // three-character id, 24-bit size
constexpr qsizetype kFrameHeader = 10;   // four-character id, 32-bit size, status, format

struct TFrameHeader {
    QByteArray id;
    qsizetype size = 0;
    uint8_t status = 0;
    uint8_t format = 0;
};

TFrameHeader ReadV22Header(const uint8_t* h) {
    return {QByteArray(reinterpret_cast<const char*>(h), 3), qsizetype(bytes::BE24(h + 3))};
}

TFrameHeader ReadV23Header(const uint8_t* h) {
    return {QByteArray(reinterpret_cast<const char*>(h), 4), qsizetype(bytes::BE32(h + 4)), h[8],
            h[9]};
}

// Whether a frame, the padding or the end of the tag may follow at q.
bool FrameMayStart(QByteArrayView data, qsizetype q) {
    if (q == data.size())
        return true;
    if (q > data.size())
        return false;
    if (data[q] == 0)
        return true;
    return q + 4 <= data.size() && IsFrameId(data.sliced(q, 4));
}

// ID3v2.4 sizes are syncsafe, but some writers put plain sizes there; take the one that lands
// on a frame.
TFrameHeader ReadV24Header(QByteArrayView data, qsizetype p) {
    const uint8_t* h = bytes::U8(data) + p;
    TFrameHeader f = ReadV23Header(h);
    if (bytes::IsSyncsafe(h + 4)) {
        const qsizetype plain = f.size;
        f.size = qsizetype(bytes::Syncsafe32(h + 4));
        if (f.size != plain && !FrameMayStart(data, p + kFrameHeader + f.size) &&
            FrameMayStart(data, p + kFrameHeader + plain))
            f.size = plain;
    }
    return f;
}

TFrameHeader ReadHeader(QByteArrayView data, qsizetype p, int version) {
    switch (version) {
    case 2:
        return ReadV22Header(bytes::U8(data) + p);
    case 3:
        return ReadV23Header(bytes::U8(data) + p);
    default:
        return ReadV24Header(data, p);
    }
}

// Where the first frame starts: after the extended header, when it has a believable size.
qsizetype FirstFrame(QByteArrayView data, int version, uint8_t tagFlags) {
    if (version < 3 || !(tagFlags & Id3TagFlags::ExtendedHeader) || data.size() < 4)
        return 0;
    // ID3v2.3 gives the size without the size field, ID3v2.4 with it.
    const uint8_t* d = bytes::U8(data);
    const qsizetype ext =
        version == 3 ? qsizetype(bytes::BE32(d)) + 4 : qsizetype(bytes::Syncsafe32(d));
    return ext > 0 && ext <= data.size() ? ext : 0;
}

// --- Frame bodies --------------------------------------------------------------------------

// A frame in ID3v2.3 form: v2.3 name and status flags, the body decoded. Encrypted frames keep
// their body as stored, with the v2.3 format flags and extra bytes it needs.
struct TFrame {
    QByteArray id;
    uint8_t status = 0;
    uint8_t format = 0; // encrypted frames only
    bool encrypted = false;
    QByteArray body;
};

// Each gives nothing when the frame cannot be read, and the frame is dropped.
std::optional<TFrame> NormaliseV22(const TFrameHeader& h, const QByteArray& body) {
    TFrame f{V23Name(h.id), 0, 0, false, body};
    if (f.id.isEmpty())
        return {};
    return f;
}

std::optional<TFrame> NormaliseV23(const TFrameHeader& h, const QByteArray& body) {
    using F = Id3v23FrameFlags;
    TFrame f{h.id, h.status, 0, false, body};
    if (h.format & F::Encrypted) {
        f.encrypted = true;
        f.format = h.format & (F::Compressed | F::Encrypted | F::Grouped);
        return f;
    }
    bytes::TByteCursor c(body);
    qsizetype declared = 0;
    if (h.format & F::Compressed)
        declared = qsizetype(c.BE32());
    if (h.format & F::Grouped)
        c.U8();
    if (!c.Ok())
        return {};
    const QByteArrayView payload = c.Rest();
    if (!(h.format & F::Compressed))
        f.body = payload.toByteArray();
    else if (!Inflate(payload, declared, &f.body))
        return {};
    return f;
}

uint8_t V23Status(uint8_t v24) {
    using F3 = Id3v23FrameFlags;
    using F4 = Id3v24FrameFlags;
    return uint8_t((v24 & F4::DiscardOnTagChange ? F3::DiscardOnTagChange : 0) |
                   (v24 & F4::DiscardOnFileChange ? F3::DiscardOnFileChange : 0) |
                   (v24 & F4::ReadOnly ? F3::ReadOnly : 0));
}

std::optional<TFrame> NormaliseV24(const TFrameHeader& h, const QByteArray& body,
                                   bool tagUnsynchronised) {
    using F = Id3v24FrameFlags;
    using F3 = Id3v23FrameFlags;
    TFrame f{h.id, V23Status(h.status), 0, false, {}};
    bytes::TByteCursor c(body);
    uint8_t group = 0, method = 0;
    qsizetype declared = 0;
    if (h.format & F::Grouped)
        group = c.U8();
    if (h.format & F::Encrypted)
        method = c.U8();
    if (h.format & F::DataLengthIndicator) {
        // A frame too short for its data length indicator leaves the cursor failed.
        const QByteArrayView length = c.Take(4);
        if (length.size() == 4)
            declared = qsizetype(bytes::Syncsafe32(bytes::U8(length)));
    }
    if (!c.Ok())
        return {};
    QByteArray payload = c.Rest().toByteArray();
    if ((h.format & F::Unsynchronised) || tagUnsynchronised)
        payload = bytes::RemoveUnsync(payload);
    if (h.format & F::Encrypted) {
        // Kept as stored, with the v2.3 extra bytes in front; v2.3 has nowhere else to put the
        // decompressed size, so a compressed frame without one cannot be kept.
        if ((h.format & F::Compressed) && !(h.format & F::DataLengthIndicator))
            return {};
        QByteArray extra;
        if (h.format & F::Compressed) {
            extra.resize(4);
            bytes::PutBE32(reinterpret_cast<uint8_t*>(extra.data()), uint32_t(declared));
        }
        extra.append(char(method));
        if (h.format & F::Grouped)
            extra.append(char(group));
        f.encrypted = true;
        f.format = uint8_t((h.format & F::Compressed ? F3::Compressed : 0) | F3::Encrypted |
                           (h.format & F::Grouped ? F3::Grouped : 0));
        f.body = extra + payload;
        return f;
    }
    if (h.format & F::Compressed) {
        if (!Inflate(payload, declared, &f.body))
            return {};
    } else {
        f.body = payload;
    }
    return f;
}

std::optional<TFrame> Normalise(const TFrameHeader& h, const QByteArray& body, int version,
                                bool tagUnsynchronised) {
    switch (version) {
    case 2:
        return NormaliseV22(h, body);
    case 3:
        return NormaliseV23(h, body);
    default:
        return NormaliseV24(h, body, tagUnsynchronised);
    }
}

// --- Frame kinds ---------------------------------------------------------------------------

// The strings of a frame body in the encoding its first byte names.
struct TFrameText {
    uint8_t enc;
    const TCodePage& codePage;

    QString Decode(QByteArrayView b) const {
        switch (enc) {
        case 1:
            return text::DecodeUtf16(b, true);
        case 2:
            return text::DecodeUtf16BE(b);
        case 3:
            return QString::fromUtf8(b);
        default:
            return codePage.Decode(b);
        }
    }
    // The values of a text frame (ID3v2.4 may hold several).
    QStringList Values(QByteArrayView body) const {
        QStringList values;
        for (QByteArrayView part :
             SplitStrings(body.sliced(std::min<qsizetype>(1, body.size())), enc))
            values.append(Decode(part));
        return values;
    }
    QString Joined(QByteArrayView body) const {
        return RemoveControls(Values(body).join(QLatin1Char('/')));
    }
};

const struct {
    const char* id;
    QString TTag2::*field;
} kTextFields[] = {
    {"TRCK", &TTag2::track},     {"TIT2", &TTag2::title},       {"TPE1", &TTag2::artist},
    {"TALB", &TTag2::album},     {"TPE2", &TTag2::AlbumArtist}, {"TYER", &TTag2::year},
    {"TCOM", &TTag2::composer},  {"TOPE", &TTag2::OrigArtist},  {"TCOP", &TTag2::copyright},
    {"TENC", &TTag2::EncodedBy}, {"TBPM", &TTag2::bpm},
};

// Reads frames in ID3v2.3 form into the fields, the pictures and the frames kept for a save.
class TFrameReader {
public:
    TFrameReader(int version, const TCodePage& codePage, TTag2& tag, QList<AList>& images,
                 QList<TID3Frame>& kept, QString& urlDescription)
        : version_(version), codePage_(codePage), tag_(tag), images_(images), kept_(kept),
          urlDescription_(urlDescription) {}

    void Read(TFrame f) {
        // The standard asks that unknown frames marked so be dropped once the tag changes.
        const bool discardOnChange = f.status & Id3v23FrameFlags::DiscardOnTagChange;
        f.status &= Id3v23FrameFlags::DiscardOnFileChange | Id3v23FrameFlags::ReadOnly;
        if (f.encrypted) {
            if (!discardOnChange)
                kept_.append({f.id, f.status, f.format, f.body});
            return;
        }
        const TFrameText text{f.body.isEmpty() ? uint8_t(0) : uint8_t(f.body[0]), codePage_};
        for (const auto& t : kTextFields) {
            if (f.id == t.id) {
                // A repeated frame adds its values, as several values in one frame do.
                QString& field = tag_.*t.field;
                const QString value = text.Joined(f.body);
                field =
                    noteRepeat(f) && !field.isEmpty() ? field + QLatin1Char('/') + value : value;
                return;
            }
        }
        if (f.id == "TCON") {
            noteRepeat(f);
            for (const QString& v : text.Values(f.body))
                genreValues_.append(v);
        } else if (f.id == "TDRC")
            readRecordingTime(f, text);
        else if (f.id == "COMM")
            readLanguageText(f, text, comment_, tag_.comment);
        else if (f.id == "USLT")
            readLanguageText(f, text, lyrics_, tag_.text);
        else if (f.id == "WXXX")
            readUserUrl(f, text);
        else if (f.id == "APIC")
            readPicture(f, text);
        else if (!discardOnChange)
            kept_.append({f.id, f.status, 0, f.body});
    }

    // Takes the frames chosen for a field out of the kept ones; gives the genre text.
    void Finish() {
        if (!genreValues_.isEmpty())
            readGenre();
        for (auto it = repeated_.begin(); it != repeated_.end();) {
            if (it->Frames.size() < 2)
                it = repeated_.erase(it);
            else
                ++it;
        }
        QList<qsizetype> chosen;
        for (const TChoice* c : {&comment_, &lyrics_, &url_}) {
            if (c->keptIndex >= 0)
                chosen.append(c->keptIndex);
        }
        std::sort(chosen.begin(), chosen.end(), std::greater<>());
        for (qsizetype i : chosen)
            kept_.removeAt(i);
    }

private:
    // Comments, lyrics and URLs may occur several times: the field takes the last one with an
    // empty description (else the last one); the others are kept.
    struct TChoice {
        qsizetype keptIndex = -1; // the chosen frame, in the kept list until Finish
        bool emptyDesc = false;
    };

    // Keeps the frame and tells whether the field takes it.
    bool keepAndChoose(const TFrame& f, TChoice& cur, bool emptyDesc) {
        kept_.append({f.id, f.status, 0, f.body});
        if (cur.keptIndex >= 0 && cur.emptyDesc && !emptyDesc)
            return false;
        cur.keptIndex = kept_.size() - 1;
        cur.emptyDesc = emptyDesc;
        return true;
    }

public:
    // Text frames met more than once (after Finish), for a save that keeps them apart.
    QHash<QByteArray, TRepeatedFrames> repeated_;
    bool genreList_ = false;

private:
    // Records a text frame; tells whether one of its kind came before.
    bool noteRepeat(const TFrame& f) {
        TRepeatedFrames& r = repeated_[f.id];
        r.Frames.append({f.id, f.status, 0, f.body});
        return r.Frames.size() > 1;
    }

    // The genres a value names: "(n)" groups and bare numbers by the list, then any text that
    // is not just the name of the group before it.
    static QStringList GenreNames(QString v) {
        auto numbered = [](const QString& n) -> QString {
            bool ok = false;
            const int id = n.toInt(&ok);
            if (ok)
                return id >= 0 && id < genres::kCount ? genres::Name(id) : QStringLiteral("Other");
            if (n == QLatin1String("RX"))
                return QStringLiteral("Remix");
            if (n == QLatin1String("CR"))
                return QStringLiteral("Cover");
            return {};
        };
        QStringList names;
        if (!numbered(v).isEmpty())
            return {numbered(v)};
        while (v.startsWith(QLatin1Char('(')) && !v.startsWith(QLatin1String("(("))) {
            const qsizetype close = v.indexOf(QLatin1Char(')'));
            const QString name = close > 0 ? numbered(v.mid(1, close - 1)) : QString();
            if (name.isEmpty())
                break;
            names.append(name);
            v = v.mid(close + 1);
        }
        if (v.startsWith(QLatin1String("((")))
            v = v.mid(1);
        if (!v.isEmpty() && (names.isEmpty() || names.last() != v))
            names.append(v);
        return names;
    }

    void readGenre() {
        // Several genres (values of one frame, frames, or "(n)" groups) read as one text.
        QStringList names;
        for (const QString& v : genreValues_)
            names += GenreNames(RemoveControls(v));
        names.removeDuplicates();
        if (names.size() > 1) {
            tag_.Genre = names.join(QLatin1Char('/'));
            genreList_ = true;
            return;
        }
        // ID3v2.4 lists genres as separate values, numbers bare.
        QString genre;
        for (const QString& v : genreValues_) {
            bool isNumber = false;
            v.toInt(&isNumber);
            if (isNumber || v == QLatin1String("RX") || v == QLatin1String("CR"))
                genre += QLatin1Char('(') + v + QLatin1Char(')');
            else
                genre +=
                    (genre.isEmpty() || genre.endsWith(QLatin1Char(')')) ? QString()
                                                                         : QStringLiteral("/")) +
                    v;
        }
        tag_.Genre = RemoveControls(genre);
    }

    QStringList genreValues_;

    void readRecordingTime(const TFrame& f, const TFrameText& text) {
        // The v2.4 recording time (also found in some v2.3 tags) carries the year, and perhaps
        // the date and time of day, which v2.3 keeps in frames of their own.
        const QString when = text.Joined(f.body);
        tag_.year = when.left(4);
        if (when.size() >= 10 && when[4] == QLatin1Char('-') && when[7] == QLatin1Char('-'))
            kept_.append(
                {"TDAT", 0, 0, QByteArray(1, '\0') + (when.mid(8, 2) + when.mid(5, 2)).toLatin1()});
        if (when.size() >= 16 && when[10] == QLatin1Char('T') && when[13] == QLatin1Char(':'))
            kept_.append({"TIME", 0, 0,
                          QByteArray(1, '\0') + (when.mid(11, 2) + when.mid(14, 2)).toLatin1()});
    }

    // Comment or lyrics: encoding, language, description, text.
    void readLanguageText(const TFrame& f, const TFrameText& text, TChoice& choice,
                          QString& field) {
        const QByteArrayView b(f.body);
        if (b.size() < 4)
            return;
        const qsizetype t = FindTerminator(b, 4, text.enc);
        // ID3v2.2 frames without the terminator are taken, empty; later versions' dropped.
        if (t < 0 && version_ > 2)
            return;
        const QString desc = t < 0 ? QString() : text.Decode(b.sliced(4, t - 4));
        const QString value =
            t < 0 ? QString() : RemoveZeros(text.Decode(b.sliced(t + TerminatorWidth(text.enc))));
        if (keepAndChoose(f, choice, desc.isEmpty()))
            field = value;
    }

    // User URL: encoding, description, Latin-1 address.
    void readUserUrl(const TFrame& f, const TFrameText& text) {
        const QByteArrayView b(f.body);
        if (b.isEmpty())
            return;
        const qsizetype t = FindTerminator(b, 1, text.enc);
        const QString desc = t < 0 ? QString() : text.Decode(b.sliced(1, t - 1));
        const QByteArrayView url =
            t < 0 ? QByteArrayView() : b.sliced(t + TerminatorWidth(text.enc));
        if (keepAndChoose(f, url_, desc.isEmpty())) {
            tag_.URL = RemoveControls(QString::fromLatin1(url));
            urlDescription_ = RemoveControls(desc);
        }
    }

    // Picture: encoding, image format (v2.2: three letters; later: MIME type), picture type,
    // description, data.
    void readPicture(const TFrame& f, const TFrameText& text) {
        const QByteArray& b = f.body;
        AList pic;
        bytes::TByteCursor c(b);
        c.U8();
        if (version_ == 2) {
            const QByteArrayView format3 = c.Take(3);
            pic.MIME = format3 == "PNG" ? QStringLiteral("image/png") : QStringLiteral("image/jpg");
        } else {
            const qsizetype z = b.indexOf('\0', 1);
            if (z < 0)
                return;
            pic.MIME = QString::fromLatin1(b.mid(1, z - 1));
            c.Seek(z + 1);
        }
        pic.PictureType = c.U8();
        const qsizetype t = FindTerminator(b, c.Pos(), text.enc);
        if (!c.Ok() || t < 0)
            return;
        pic.Description = RemoveZeros(text.Decode(QByteArrayView(b).sliced(c.Pos(), t - c.Pos())));
        pic.Data = b.mid(t + TerminatorWidth(text.enc));
        images_.append(pic);
    }

    int version_;
    const TCodePage& codePage_;
    TTag2& tag_;
    QList<AList>& images_;
    QList<TID3Frame>& kept_;
    QString& urlDescription_;
    TChoice comment_, lyrics_, url_;
};

} // namespace

void TTagwell2::parseFrames(const QByteArray& data, int version) {
    const qsizetype n = data.size();
    const qsizetype hdr = version == 2 ? kV22FrameHeader : kFrameHeader;
    const bool tagUnsynchronised = tag_.flags & Id3TagFlags::Unsynchronised;
    TFrameReader reader(version, codePage_, tag_, images_, kept_, urlDescription_);
    qsizetype p = FirstFrame(data, version, tag_.flags);
    while (p + hdr <= n) {
        const TFrameHeader header = ReadHeader(data, p, version);
        if (header.size < 0 || header.size > n - p - hdr) {
            ++p; // no frame fits here: step over a byte and look again
            continue;
        }
        const QByteArray body = data.mid(p + hdr, header.size);
        p += hdr + header.size;
        TFrameHeader h = header;
        // Some taggers put ID3v2.2 names, padded with a zero byte, into later tags.
        if (version > 2 && h.id.endsWith('\0') && IsFrameId(QByteArrayView(h.id).first(3))) {
            const QByteArray v23 = V23Name(QByteArrayView(h.id).first(3));
            if (!v23.isEmpty())
                h.id = v23;
        }
        if (!IsFrameId(h.id))
            continue;
        const std::optional<TFrame> frame = Normalise(h, body, version, tagUnsynchronised);
        if (frame)
            reader.Read(*frame);
    }
    reader.Finish();
    repeated_ = reader.repeated_;
    genreList_ = reader.genreList_;
    tag_.ImagesCount = qint32(images_.size());
}

void TTagwell2::applyGenreRules() {
    QString& g = tag_.Genre;
    if (genreList_) {
        tag_.GenreID = genres::kOther;
        return;
    }
    const qsizetype close = g.indexOf(QLatin1Char(')'));
    int id = genres::kOther;
    if (g.startsWith(QLatin1Char('(')) && close > 0) {
        bool ok = false;
        const int n = g.mid(1, close - 1).toInt(&ok);
        if (ok && n >= 0)
            id = n;
    }
    if (id >= genres::kCount) {
        tag_.GenreID = genres::kOther;
        g = QStringLiteral("Other");
        return;
    }
    tag_.GenreID = uint8_t(id);
    if (id == genres::kOther && g.startsWith(QLatin1Char('(')) && close > 0) {
        g = g.mid(close + 1);
        // "(12)" alone names the genre, like "(17)" does.
        if (g.isEmpty())
            g = genres::Name(genres::kOther);
    }
}

namespace {

// A kept frame whose text is UTF-8 or UTF-16BE (ID3v2.4 only) re-encoded for ID3v2.3; false
// when the frame holds such text in a layout not handled here, so it cannot be written.
bool ConvertForV23(TID3Frame& f, const TCodePage& cp) {
    if (f.Format != 0 || f.Body.isEmpty())
        return true;
    const QByteArray& id = f.ID;
    const bool textual = (id.startsWith('T') && id != "TXXX") || id == "TXXX" || id == "IPLS" ||
                         id == "TIPL" || id == "TMCL" || id == "COMM" || id == "USLT" ||
                         id == "WXXX" || id == "APIC" || id == "GEOB" || id == "USER" ||
                         id == "SYLT" || id == "OWNE" || id == "COMR";
    if (!textual)
        return true;
    const uint8_t enc = uint8_t(f.Body[0]);
    if (enc <= 1)
        return true;
    if (enc > 3)
        return false;
    auto decode = [&](QByteArrayView b) {
        return enc == 2 ? text::DecodeUtf16BE(b) : QString::fromUtf8(b);
    };
    const QByteArrayView b(f.Body);
    QByteArray out(1, '\1');
    auto term = [&](qsizetype from) { return FindTerminator(b, from, enc); };
    if (id.startsWith('T') || id == "IPLS") {
        QStringList values;
        for (QByteArrayView part : SplitStrings(b.sliced(1), enc))
            values.append(decode(part));
        if (id == "TXXX" || id == "IPLS" || id == "TIPL" || id == "TMCL") {
            // Description (or role/name pairs) stay separate strings.
            for (qsizetype i = 0; i < values.size(); ++i) {
                if (i)
                    out += Terminator(1);
                out += Utf16(values[i]);
            }
        } else {
            out += Utf16(values.join(QLatin1Char('/')));
        }
        if (id == "TIPL" || id == "TMCL")
            f.ID = "IPLS";
        f.Body = out;
        return true;
    }
    if (id == "COMM" || id == "USLT" || id == "USER") {
        if (b.size() < 4)
            return false;
        out += b.sliced(1, 3);
        if (id == "USER") {
            out += Utf16(decode(b.sliced(4)));
        } else {
            const qsizetype t = term(4);
            if (t < 0)
                return false;
            out += Utf16(decode(b.sliced(4, t - 4))) + Terminator(1) +
                   Utf16(decode(b.sliced(t + TerminatorWidth(enc))));
        }
        f.Body = out;
        return true;
    }
    if (id == "WXXX") {
        const qsizetype t = term(1);
        if (t < 0)
            return false;
        f.Body = out + Utf16(decode(b.sliced(1, t - 1))) + Terminator(1) +
                 b.sliced(t + TerminatorWidth(enc)).toByteArray();
        return true;
    }
    if (id == "GEOB") {
        const qsizetype mimeEnd = b.indexOf('\0', 1);
        if (mimeEnd < 0)
            return false;
        const qsizetype nameEnd = term(mimeEnd + 1);
        const qsizetype descEnd = nameEnd < 0 ? -1 : term(nameEnd + TerminatorWidth(enc));
        if (descEnd < 0)
            return false;
        const qsizetype descStart = nameEnd + TerminatorWidth(enc);
        f.Body = out + b.sliced(1, mimeEnd).toByteArray() +
                 Utf16(decode(b.sliced(mimeEnd + 1, nameEnd - mimeEnd - 1))) + Terminator(1) +
                 Utf16(decode(b.sliced(descStart, descEnd - descStart))) + Terminator(1) +
                 b.sliced(descEnd + TerminatorWidth(enc)).toByteArray();
        return true;
    }
    Q_UNUSED(cp);
    return false;
}

} // namespace

QByteArray TTagwell2::buildFrames() const {
    QByteArray out;
    // Kept frames go first: a reader that lets a later frame of a kind win then sees ours.
    for (TID3Frame f : kept_) {
        if (ConvertForV23(f, codePage_))
            out += FrameBytes(f.ID, f.Body, f.Status, f.Format);
    }
    const QString lang = lyricsLanguage_.size() == 3 ? lyricsLanguage_ : QStringLiteral("eng");
    auto langText = [&](const char* id, const QString& value) {
        const uint8_t enc = EncodingFor({value});
        out += FrameBytes(id, QByteArray(1, char(enc)) + lang.toLatin1() + Terminator(enc) +
                                  EncodeAs(enc, value));
    };
    auto textFrame = [&](const char* id, const QString& value) {
        // Frames the file repeated stay apart while their joined text is unchanged; a value is
        // never split on "/" ("AC/DC").
        const auto repeated = repeated_.constFind(QByteArray(id));
        if (repeated != repeated_.cend() && repeated->Joined == value) {
            for (TID3Frame f : repeated->Frames) {
                if (ConvertForV23(f, codePage_))
                    out += FrameBytes(f.ID, f.Body, f.Status, f.Format);
            }
            return;
        }
        const uint8_t enc = EncodingFor({value});
        out += FrameBytes(id, QByteArray(1, char(enc)) + EncodeAs(enc, value));
    };
    if (!tag_.text.isEmpty())
        langText("USLT", tag_.text);
    for (const AList& pic : images_)
        out += pictures::ApicFrameV23(pic);
    textFrame("TRCK", tag_.track);
    textFrame("TIT2", tag_.title);
    textFrame("TPE2", tag_.AlbumArtist);
    textFrame("TPE1", tag_.artist);
    textFrame("TALB", tag_.album);
    textFrame("TYER", tag_.year);
    textFrame("TBPM", tag_.bpm);
    textFrame("TCON", tag_.Genre);
    langText("COMM", tag_.comment);
    textFrame("TCOM", tag_.composer);
    textFrame("TOPE", tag_.OrigArtist);
    textFrame("TCOP", tag_.copyright);
    const uint8_t urlEnc = EncodingFor({urlDescription_});
    out += FrameBytes("WXXX", QByteArray(1, char(urlEnc)) + EncodeAs(urlEnc, urlDescription_) +
                                  Terminator(urlEnc) + tag_.URL.toLatin1());
    textFrame("TENC", tag_.EncodedBy);
    return out;
}

bool TTagwell2::SaveTag() {
    error_.clear();
    const bool ok = save();
    if (!ok) {
        if (error_.isEmpty())
            error_ = QStringLiteral("File error!");
        FireError();
    }
    return ok;
}

bool TTagwell2::save() {
    if (!TMediaFile::Exists(fileName_)) {
        error_ = QStringLiteral("File does not exist!");
        return false;
    }
    const QByteArray path = NativePath(fileName_);
    struct stat st {};
    if (::stat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    // A read-only file of ours is made writable for the save and read-only again after it.
    const mode_t mode = st.st_mode & 07777;
    const bool madeWritable = ::access(path.constData(), W_OK) != 0 && st.st_uid == ::geteuid() &&
                              ::chmod(path.constData(), mode | S_IWUSR) == 0;
    struct Restore {
        const QByteArray& path;
        mode_t mode;
        bool active;
        ~Restore() {
            if (active)
                ::chmod(path.constData(), mode);
        }
    } restore{path, mode, madeWritable};
    if (::access(path.constData(), W_OK) != 0)
        return false;

    if (tag_.GenreID != genres::kOther && tag_.GenreID != genres::kNone &&
        tag_.GenreID < genres::kCount)
        tag_.Genre = QStringLiteral("(%1)%2").arg(tag_.GenreID).arg(genres::Name(tag_.GenreID));

    const QByteArray frames = buildFrames();
    const qint64 n = frames.size();
    auto header = [](qint64 size) {
        QByteArray h("ID3\x03\x00\x00", 6);
        h.resize(10);
        bytes::PutSyncsafe32(reinterpret_cast<uint8_t*>(h.data()) + 6, uint32_t(size));
        return h;
    };
    if (n + kPadding > qint64(bytes::kSyncsafeMax)) {
        error_ = QStringLiteral("File error! The tag is too large");
        return false;
    }

    TMediaFile src;
    if (!src.Open(fileName_))
        return false;
    const qint64 fileSize = src.Size();
    qint64 tailStart = fileSize;
    QByteArray newTail;
    bool tailChanges = false;
    if (TailOfFile && !isWav_) {
        if (!TailOfFile([&src](qint64 off, qint64 len) { return src.ReadAt(off, len); }, fileSize,
                        &tailStart, &newTail))
            return false;
        tailChanges = src.ReadAt(tailStart, fileSize - tailStart) != newTail;
    }

    auto commitState = [&](qint64 headerSize, qint64 pos) {
        tag_.VersionHigh = 3;
        tag_.VersionLow = 0;
        tag_.flags = 0;
        tag_.TagSize = qint32(headerSize);
        tag_.ImagesCount = qint32(images_.size());
        tagPos_ = pos;
        hasTag_ = true;
        footer_ = false;
        QList<TID3Frame> written;
        for (TID3Frame f : kept_) {
            if (ConvertForV23(f, codePage_))
                written.append(f);
        }
        kept_ = written;
    };

    if (isWav_) {
        // "id3 " chunk: the tag without padding, padded to an even length as RIFF wants.
        QByteArray chunk = "id3 " + QByteArray(4, '\0') + header(n) + frames;
        bytes::PutLE32(reinterpret_cast<uint8_t*>(chunk.data()) + 4, uint32_t(n + 10));
        if (chunk.size() & 1)
            chunk.append('\0');
        const bool hadChunk = hasTag_ || wavChunkEnd_ >= 0;
        const qint64 chunkStart = hadChunk ? tagPos_ - 8 : fileSize + (fileSize & 1);
        const qint64 chunkEnd =
            hadChunk ? std::max(wavChunkEnd_, tagPos_ + 10 + tag_.TagSize) : chunkStart;
        if (chunkEnd < fileSize) {
            // The tag sits in front of other chunks: rebuild the file around it.
            QByteArray riff = src.ReadAt(0, 12);
            if (riff.size() != 12)
                return false;
            bytes::PutLE32(reinterpret_cast<uint8_t*>(riff.data()) + 4,
                           uint32_t(fileSize - (chunkEnd - chunkStart) + chunk.size() - 8));
            TFileRewrite rw(fileName_);
            rw.onBlock = onSaveBlock;
            if (!rw.Begin() || !rw.Write(riff) || !rw.CopyFrom(src, 12, chunkStart - 12) ||
                !rw.Write(chunk) || !rw.CopyFrom(src, chunkEnd) || !rw.Commit()) {
                error_ = QStringLiteral("File error! ") + rw.ErrorString();
                return false;
            }
            commitState(n, chunkStart + 8);
            wavChunkEnd_ = chunkStart + chunk.size();
            return true;
        }
        src.Close();
        TFileUpdate file;
        if (!file.Open(fileName_))
            return false;
        // An odd-sized file without the chunk gets a pad byte first: nothing of it is overwritten.
        const qint64 oldTailSize = std::max<qint64>(fileSize - chunkStart, 0);
        const QByteArray oldTail = file.ReadAt(chunkStart, oldTailSize);
        const QByteArray oldRiff = file.ReadAt(4, 4);
        const qint64 newSize = chunkStart + chunk.size();
        QByteArray riffSize(4, '\0');
        bytes::PutLE32(reinterpret_cast<uint8_t*>(riffSize.data()), uint32_t(newSize - 8));
        if (oldTail.size() != oldTailSize || oldRiff.size() != 4)
            return false;
        const QByteArray pad = chunkStart > fileSize ? QByteArray(1, '\0') : QByteArray();
        if (!file.WriteAt(chunkStart - pad.size(), pad + chunk) || !file.Truncate(newSize) ||
            !file.WriteAt(4, riffSize) || !file.Sync()) {
            file.WriteAt(chunkStart, oldTail);
            file.WriteAt(4, oldRiff);
            if (!file.Truncate(fileSize))
                error_ = QStringLiteral("File error! The tag area may be damaged");
            return false;
        }
        commitState(n, chunkStart + 8);
        wavChunkEnd_ = newSize;
        return true;
    }

    // A changed tail is written with the rest in one rebuild: two writes in place could be
    // cut between them.
    const bool inPlace = hasTag_ && !footer_ && (tag_.VersionHigh == 3 || tag_.VersionHigh == 4) &&
                         tag_.TagSize >= n && tag_.TagSize - n <= kPadding &&
                         tag_.TagSize + 10 <= fileSize && !tailChanges;
    if (inPlace) {
        src.Close();
        const qint64 size = tag_.TagSize;
        QByteArray block = header(size) + frames;
        block.append(QByteArray(qsizetype(size - n), '\0'));
        TFileUpdate file;
        if (!file.Open(fileName_))
            return false;
        const QByteArray old = file.ReadAt(0, block.size());
        if (old.size() != block.size())
            return false;
        if (!file.WriteAt(0, block) || !file.Sync()) {
            if (!file.WriteAt(0, old))
                error_ = QStringLiteral("File error! The tag area may be damaged");
            return false;
        }
        commitState(size, 0);
        return true;
    }

    const qint64 size = n + kPadding;
    const qint64 audioStart = hasTag_ ? qint64(tag_.TagSize) + 10 + (footer_ ? 10 : 0) : 0;
    TFileRewrite rw(fileName_);
    rw.onBlock = onSaveBlock;
    const qint64 audioFrom = std::min(audioStart, fileSize);
    const qint64 audioTo = std::max(tailStart, audioFrom);
    if (!rw.Begin() || !rw.Write(header(size)) || !rw.Write(frames) ||
        !rw.Write(QByteArray(kPadding, '\0')) ||
        !rw.CopyFrom(src, audioFrom, TailOfFile && !isWav_ ? audioTo - audioFrom : -1) ||
        (TailOfFile && !isWav_ && !rw.Write(newTail)) || !rw.Commit()) {
        error_ = QStringLiteral("File error! ") + rw.ErrorString();
        return false;
    }
    commitState(size, 0);
    return true;
}

QString TTagwell2::GetImageMime(int index) {
    if (index < 0 || index >= images_.size())
        return {};
    AList& pic = images_[index];
    if (pictures::HasJfifMark(pic.Data))
        pic.MIME = QStringLiteral("image/jpg");
    return pic.MIME;
}

int TTagwell2::SaveImage(int index, const QString& fileName) {
    if (index < 0 || index >= images_.size())
        return 0;
    if (const TResult r = WriteFileSafely(fileName, images_[index].Data); !r) {
        error_ = QStringLiteral("Demo picture! ") + r.Message();
        return int(QFileDevice::WriteError);
    }
    return 0;
}

bool TTagwell2::AddImage(int index, const QString& fileName, const QString& description) {
    if (index < 0 || index > images_.size()) {
        error_ = QStringLiteral("Error Addind image");
        return false;
    }
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) {
        error_ = QStringLiteral("Error Addind image");
        return false;
    }
    AList pic;
    pic.Data = f.readAll();
    pic.Description = description;
    pic.PictureType = 3;
    pic.MIME = pictures::MimeForFile(fileName, pic.Data);
    images_.insert(index, pic);
    tag_.ImagesCount = qint32(images_.size());
    if (!SaveTag()) {
        images_.removeAt(index);
        tag_.ImagesCount = qint32(images_.size());
        return false;
    }
    return true;
}

int TTagwell2::DeleteImage(int index) {
    if (index < 0 || index >= images_.size()) {
        error_ = QStringLiteral("Delete image");
        return -1;
    }
    const AList removed = images_.takeAt(index);
    tag_.ImagesCount = qint32(images_.size());
    if (!SaveTag()) {
        images_.insert(index, removed);
        tag_.ImagesCount = qint32(images_.size());
        return -1;
    }
    return 0;
}

const QString* TTagwell2::textField(QByteArrayView id) const {
    if (id == "TCON")
        return &tag_.Genre;
    for (const auto& t : kTextFields) {
        if (id == t.id)
            return &(tag_.*t.field);
    }
    return nullptr;
}

TTagFields TTagwell2::TagFields() {
    return {.Title = tag_.title,
            .Artist = tag_.artist,
            .Album = tag_.album,
            .AlbumArtist = tag_.AlbumArtist,
            .Year = tag_.year,
            .Comment = tag_.comment,
            .Genre = tag_.Genre,
            .Track = tag_.track,
            .Lyrics = tag_.text,
            .Composer = tag_.composer,
            .OrigArtist = tag_.OrigArtist,
            .Copyright = tag_.copyright,
            .URL = tag_.URL,
            .EncodedBy = tag_.EncodedBy,
            .BPM = tag_.bpm,
            .GenreID = tag_.GenreID};
}
