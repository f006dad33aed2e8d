#include "readers/ogg.h"

#include "readers/rewrite.h"

#include <QSet>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace {

const char kNotOgg[] = "File does not contain a Ogg or wrong file format!";
const char kFileError[] = "File error!";
const char kNoFile[] = "File does not exist!";

constexpr qint64 kPageHeader = 27;
constexpr int kMaxSegments = 255;
constexpr uint64_t kNoGranule = ~uint64_t(0);
// Header packets above this (a comment with a large cover) are not assembled: the memory a
// read takes stays bounded whatever the pages claim.
constexpr qsizetype kMaxHeaderPacket = 16 << 20;

// Ogg's CRC-32: polynomial 04C11DB7, initial value 0, not reflected, no final inversion.
const std::array<uint32_t, 256> kCrcTable = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t r = i << 24;
        for (int k = 0; k < 8; ++k)
            r = r & 0x80000000u ? (r << 1) ^ 0x04C11DB7u : r << 1;
        t[i] = r;
    }
    return t;
}();

uint32_t OggCrc(QByteArrayView data, uint32_t crc = 0) {
    for (char c : data)
        crc = (crc << 8) ^ kCrcTable[((crc >> 24) ^ uint8_t(c)) & 0xFF];
    return crc;
}

struct Page {
    qint64 Offset = 0;
    uint8_t Flags = 0;
    uint64_t Granule = 0;
    uint32_t Serial = 0;
    uint32_t Sequence = 0;
    QByteArray Lacing;
    qint64 BodySize = 0;

    qint64 BodyOffset() const { return Offset + kPageHeader + Lacing.size(); }
    qint64 End() const { return BodyOffset() + BodySize; }
};

// The page header and segment table at offset; false unless they are there whole.
bool ReadPageHeader(const TMediaFile& f, qint64 offset, Page* page) {
    const QByteArray h = f.ReadAt(offset, kPageHeader);
    if (h.size() != kPageHeader || !h.startsWith("OggS") || h[4] != 0)
        return false;
    const uint8_t* p = bytes::U8(h);
    page->Offset = offset;
    page->Flags = p[5];
    page->Granule = bytes::LE64(p + 6);
    page->Serial = bytes::LE32(p + 14);
    page->Sequence = bytes::LE32(p + 18);
    page->Lacing = f.ReadAt(offset + kPageHeader, p[26]);
    if (page->Lacing.size() != p[26])
        return false;
    page->BodySize = 0;
    for (char v : page->Lacing)
        page->BodySize += uint8_t(v);
    return true;
}

// A page built from scratch: header with its CRC, segment table and body.
QByteArray MakePage(uint8_t flags, uint64_t granule, uint32_t serial, uint32_t sequence,
                    const QByteArray& lacing, QByteArrayView body) {
    QByteArray page(kPageHeader, '\0');
    auto* p = reinterpret_cast<uint8_t*>(page.data());
    std::memcpy(p, "OggS", 4);
    p[5] = flags;
    bytes::PutLE32(p + 6, uint32_t(granule));
    bytes::PutLE32(p + 10, uint32_t(granule >> 32));
    bytes::PutLE32(p + 14, serial);
    bytes::PutLE32(p + 18, sequence);
    p[26] = uint8_t(lacing.size());
    page.append(lacing).append(body);
    bytes::PutLE32(reinterpret_cast<uint8_t*>(page.data()) + 22, OggCrc(page));
    return page;
}

// The same page with another sequence number and its CRC made anew.
void Renumber(QByteArray* page, uint32_t sequence) {
    auto* p = reinterpret_cast<uint8_t*>(page->data());
    bytes::PutLE32(p + 18, sequence);
    bytes::PutLE32(p + 22, 0);
    bytes::PutLE32(p + 22, OggCrc(*page));
}

enum class Status { Ok, NotOgg, Truncated, Unsupported };

// The header packets of the Vorbis stream whose first page is at start, as stored.
struct Headers {
    Page First;
    // Pages after the first, up to the one where the last wanted packet ends.
    QList<Page> Pages;
    QList<QByteArray> Packets;
    // Index into Pages of the page where each packet ends (-1: the first page), and whether
    // it ended with the page's last segment.
    QList<int> EndPage;
    QList<bool> EndsPage;
};

// Collects the first `wanted` packets of the stream. Pages of other streams between them are
// skipped; allowOthers false refuses them (a save could not keep their place).
Status ReadHeaders(const TMediaFile& f, qint64 start, int wanted, bool allowOthers, Headers* h) {
    if (!ReadPageHeader(f, start, &h->First))
        return Status::NotOgg;
    QByteArray current;
    qint64 offset = start;
    bool first = true;
    while (h->Packets.size() < wanted) {
        Page page;
        if (first)
            page = h->First;
        else if (!ReadPageHeader(f, offset, &page))
            return offset >= f.Size() ? Status::Truncated : Status::NotOgg;
        if (page.End() > f.Size())
            return Status::Truncated;
        offset = page.End();
        if (page.Serial != h->First.Serial) {
            if (!allowOthers)
                return Status::Unsupported;
            continue;
        }
        const QByteArray body = f.ReadAt(page.BodyOffset(), page.BodySize);
        if (body.size() != page.BodySize)
            return Status::Truncated;
        if (!first)
            h->Pages.append(page);
        qsizetype at = 0;
        for (qsizetype i = 0; i < page.Lacing.size() && h->Packets.size() < wanted; ++i) {
            const int v = uint8_t(page.Lacing[i]);
            if (current.size() + v > kMaxHeaderPacket)
                return Status::Unsupported;
            current.append(body.constData() + at, v);
            at += v;
            if (v < 255) {
                h->Packets.append(current);
                current.clear();
                h->EndPage.append(first ? -1 : int(h->Pages.size() - 1));
                h->EndsPage.append(i == page.Lacing.size() - 1);
            }
        }
        first = false;
    }
    return Status::Ok;
}

// Lacing values of one packet.
QByteArray LacingOf(qsizetype length) {
    QByteArray l(length / 255, char(255));
    l.append(char(length % 255));
    return l;
}

struct NewPage {
    uint8_t Flags = 0;
    uint64_t Granule = 0;
    QByteArray Lacing;
    QByteArray Body;
};

// Lays packets out on as few pages as their segments need (255 segments a page).
QList<NewPage> Paginate(const QList<QByteArray>& packets) {
    QList<NewPage> pages;
    NewPage page;
    bool continued = false;
    auto flush = [&] {
        if (page.Lacing.isEmpty())
            return;
        pages.append(page);
        page = NewPage();
    };
    for (const QByteArray& packet : packets) {
        const QByteArray lacing = LacingOf(packet.size());
        qsizetype at = 0;
        for (qsizetype i = 0; i < lacing.size(); ++i) {
            if (page.Lacing.isEmpty()) {
                page.Flags = continued ? 0x01 : 0x00;
                page.Granule = kNoGranule;
            }
            const int v = uint8_t(lacing[i]);
            page.Lacing.append(char(v));
            page.Body.append(packet.constData() + at, v);
            at += v;
            continued = v == 255;
            if (v < 255)
                page.Granule = 0; // header packets carry granule 0
            if (page.Lacing.size() == kMaxSegments)
                flush();
        }
    }
    flush();
    return pages;
}

struct FieldName {
    const char* Name;
    QString TVorbisTag::*Field;
};

// Reading: names that fill a field.
const FieldName kReadNames[] = {
    {"TRACKNUMBER", &TVorbisTag::track},
    {"BPM", &TVorbisTag::BPM},
    {"TITLE", &TVorbisTag::title},
    {"ARTIST", &TVorbisTag::artist},
    {"ALBUM", &TVorbisTag::album},
    {"ENSEMBLE", &TVorbisTag::AlbumArtist},
    {"DATE", &TVorbisTag::year},
    {"GENRE", &TVorbisTag::Genre},
    {"COMMENT", &TVorbisTag::comment},
    {"DESCRIPTION", &TVorbisTag::comment},
    {"COMPOSER", &TVorbisTag::composer},
    {"LYRICS", &TVorbisTag::lyrics},
    {"ORIGINALARTIST", &TVorbisTag::OrigArtist},
    {"COPYRIGHT", &TVorbisTag::copyright},
    {"CONTACT", &TVorbisTag::URL},
    {"LINK", &TVorbisTag::URL},
    {"ENCODED", &TVorbisTag::EncodedBy},
    {"ENCODEDBY", &TVorbisTag::EncodedBy},
};

// Saving: every field under one name, in this order, empty values included.
const FieldName kWriteNames[] = {
    {"TITLE", &TVorbisTag::title},
    {"ARTIST", &TVorbisTag::artist},
    {"ALBUM", &TVorbisTag::album},
    {"ENSEMBLE", &TVorbisTag::AlbumArtist},
    {"GENRE", &TVorbisTag::Genre},
    {"DATE", &TVorbisTag::year},
    {"TRACKNUMBER", &TVorbisTag::track},
    {"COMMENT", &TVorbisTag::comment},
    {"COMPOSER", &TVorbisTag::composer},
    {"ORIGINALARTIST", &TVorbisTag::OrigArtist},
    {"COPYRIGHT", &TVorbisTag::copyright},
    {"CONTACT", &TVorbisTag::URL},
    {"ENCODED", &TVorbisTag::EncodedBy},
    {"LYRICS", &TVorbisTag::lyrics},
    {"BPM", &TVorbisTag::BPM},
};

// The first packet of a stream: which codec it begins, if an audio one.
TOgg::TCodec CodecOf(QByteArrayView packet) {
    if (packet.size() >= 28 && packet.startsWith("\x01vorbis"))
        return TOgg::TCodec::Vorbis;
    if (packet.size() >= 19 && packet.startsWith("OpusHead"))
        return TOgg::TCodec::Opus;
    // The FLAC mapping header, then "fLaC" and the STREAMINFO block.
    if (packet.size() >= 51 &&
        packet.startsWith("\x7F"
                          "FLAC") &&
        packet.sliced(9).startsWith("fLaC"))
        return TOgg::TCodec::Flac;
    if (packet.size() >= 80 && packet.startsWith("Speex   "))
        return TOgg::TCodec::Speex;
    return TOgg::TCodec::None;
}

// The first packet of the page at offset (whole on its page, as a stream's first packet is).
QByteArray FirstPacket(const TMediaFile& f, const Page& page) {
    qint64 length = 0;
    for (char v : page.Lacing) {
        length += uint8_t(v);
        if (uint8_t(v) < 255)
            break;
    }
    return f.ReadAt(page.BodyOffset(), length);
}

// The page that begins the first audio stream: the streams of a file all begin before any
// data, each with a page of its own. A first page that does not say it begins a stream is
// still taken when it holds an audio header.
bool FindAudioStream(const TMediaFile& f, qint64 start, qint64* streamStart, TOgg::TCodec* codec,
                     bool* multiplexed) {
    constexpr int kMaxStreams = 16;
    qint64 offset = start;
    for (int i = 0; i < kMaxStreams; ++i) {
        Page page;
        if (!ReadPageHeader(f, offset, &page))
            return false;
        if (i > 0 && !(page.Flags & 0x02))
            return false;
        const TOgg::TCodec c = CodecOf(FirstPacket(f, page));
        if (c != TOgg::TCodec::None) {
            *streamStart = offset;
            *codec = c;
            Page next;
            *multiplexed = i > 0 || (ReadPageHeader(f, page.End(), &next) && (next.Flags & 0x02));
            return true;
        }
        if (!(page.Flags & 0x02))
            return false;
        offset = page.End();
    }
    return false;
}

// How many header packets begin a stream of the codec, read from its first packet.
int HeaderPackets(TOgg::TCodec codec, QByteArrayView ident) {
    constexpr int kMaxExtra = 16;
    const uint8_t* id = bytes::U8(ident);
    switch (codec) {
    case TOgg::TCodec::Vorbis:
        return 3;
    case TOgg::TCodec::Speex:
        return 2 + int(std::min<uint32_t>(bytes::LE32(id + 68), kMaxExtra));
    case TOgg::TCodec::Flac: {
        // The mapping header counts the packets after itself; 0 means "unknown".
        const int count = bytes::BE16(id + 7);
        return count > 0 ? 1 + std::min(count, kMaxExtra) : 2;
    }
    default:
        return 2;
    }
}

} // namespace

// Where the audio pages of the stream begin: after the page its last header packet ends on.
qint64 TOgg::dataStart(const TMediaFile& file, qint64 streamStart, TCodec codec,
                       QByteArrayView ident) {
    Headers h;
    if (ReadHeaders(file, streamStart, HeaderPackets(codec, ident), false, &h) != Status::Ok)
        return fileLength_;
    return h.Pages.isEmpty() ? h.First.End() : h.Pages.last().End();
}

namespace {

const FieldName* FindReadName(QByteArrayView upperName) {
    for (const FieldName& n : kReadNames) {
        if (upperName == n.Name)
            return &n;
    }
    return nullptr;
}

} // namespace

void TOgg::SetFileName(const QString& fileName) {
    fileName_ = fileName;
    read();
    FireFileNameChange();
}

void TOgg::clear() {
    tag_ = TVorbisTag();
    fileLength_ = 0;
    audioStart_ = 0;
    channels_ = 0;
    sampleRate_ = 0;
    nominalBitrate_ = 0;
    samples_ = 0;
    audioBytes_ = 0;
    codec_ = TCodec::None;
    commentTail_.clear();
    vendor_.clear();
    shadowed_.clear();
    repeats_.clear();
    extras_.clear();
    valid_ = false;
    error_.clear();
}

QString TOgg::CodecName() const {
    switch (codec_) {
    case TCodec::Vorbis:
        return QStringLiteral("Vorbis");
    case TCodec::Opus:
        return QStringLiteral("Opus");
    case TCodec::Flac:
        return QStringLiteral("FLAC");
    case TCodec::Speex:
        return QStringLiteral("Speex");
    case TCodec::None:
        break;
    }
    return {};
}

int TOgg::frequency() const {
    // FLAC is made at any rate up to 655350 Hz, 88.2 and 96 kHz being common.
    const uint32_t top = codec_ == TCodec::Flac ? 655350 : 48000;
    return sampleRate_ >= 8000 && sampleRate_ <= top ? int(sampleRate_) : 0;
}

int TOgg::BitrateNominal() const {
    const int kbps = nominalBitrate_ / 1000;
    return kbps >= 16 && kbps <= 350 ? kbps : 0;
}

int TOgg::Bitrate() const {
    if (BitrateNominal() > 0)
        return BitrateNominal();
    if (samples_ == 0 || sampleRate_ == 0 || audioBytes_ <= 0)
        return 0;
    const double seconds = double(samples_) / sampleRate_;
    return int(std::min<double>(std::lround(audioBytes_ * 8 / seconds / 1000), 1 << 30));
}

qint64 TOgg::DurationInSeconds() const {
    if (samples_ > 0 && sampleRate_ > 0)
        return qint64(samples_ / uint64_t(sampleRate_));
    if (BitrateNominal() > 0 && channels_ > 0)
        return qRound64(double(fileLength_ - audioStart_) / BitrateNominal() / channels_ / 125.0 *
                        2.0);
    return 0;
}

void TOgg::read() {
    clear();
    if (!TMediaFile::Exists(fileName_)) {
        error_ = QString::fromLatin1(kNoFile);
        FireError();
        return;
    }
    TMediaFile file;
    if (!file.Open(fileName_)) {
        error_ = QString::fromLatin1(kFileError);
        FireError();
        return;
    }
    fileLength_ = file.Size();
    audioStart_ = bytes::ID3v2TagSize(file.ReadAt(0, 10));
    if (audioStart_ >= fileLength_)
        audioStart_ = 0;

    auto fail = [this](const char* text) {
        error_ = QString::fromLatin1(text);
        FireError();
    };
    qint64 streamStart = 0;
    bool multiplexed = false;
    if (!FindAudioStream(file, audioStart_, &streamStart, &codec_, &multiplexed)) {
        codec_ = TCodec::None;
        return fail(kNotOgg);
    }
    Headers h;
    const Status status = ReadHeaders(file, streamStart, 2, true, &h);
    if (status == Status::Truncated)
        return fail(kFileError);
    if (status != Status::Ok)
        return fail(kNotOgg);

    const QByteArray& ident = h.Packets[0];
    const uint8_t* id = bytes::U8(ident);
    uint64_t preSkip = 0;
    QByteArrayView data; // the comment without its packet's prefix
    const QByteArray& packet = h.Packets[1];
    switch (codec_) {
    case TCodec::Vorbis:
        channels_ = id[11];
        sampleRate_ = bytes::LE32(id + 12);
        nominalBitrate_ = int32_t(bytes::LE32(id + 20));
        if (packet.startsWith("\x03vorbis"))
            data = QByteArrayView(packet).sliced(7);
        break;
    case TCodec::Opus:
        // Granules count at 48 kHz whatever the input rate was.
        channels_ = id[9];
        sampleRate_ = 48000;
        preSkip = bytes::LE16(id + 10);
        if (packet.startsWith("OpusTags"))
            data = QByteArrayView(packet).sliced(8);
        break;
    case TCodec::Flac: {
        const uint8_t* si = id + 13 + 4; // after "fLaC" and the block header
        sampleRate_ = uint32_t(si[10]) << 12 | uint32_t(si[11]) << 4 | si[12] >> 4;
        channels_ = ((si[12] >> 1) & 7) + 1;
        // The comment block with its 4-byte header.
        if (packet.size() >= 4 && (uint8_t(packet[0]) & 0x7F) == 4)
            data = QByteArrayView(packet).sliced(4);
        break;
    }
    case TCodec::Speex:
        sampleRate_ = bytes::LE32(id + 36);
        channels_ = int(std::min<uint32_t>(bytes::LE32(id + 48), 255));
        nominalBitrate_ = int32_t(bytes::LE32(id + 52));
        data = packet;
        break;
    case TCodec::None:
        break;
    }
    channels_ = channels_ <= 2 ? channels_ : 0;
    readLastGranule(file, h.First.Serial, multiplexed);
    samples_ = samples_ > preSkip ? samples_ - preSkip : 0;
    if (!multiplexed)
        audioBytes_ = fileLength_ - dataStart(file, streamStart, codec_, ident);

    if (data.isNull())
        return fail(kNotOgg);
    vorbis::TComments comments;
    // Only Vorbis ends its comment with a framing bit.
    if (!vorbis::Parse(data, &comments) ||
        (codec_ == TCodec::Vorbis && (comments.End >= data.size() || data[comments.End] != 1)))
        return fail(kNotOgg);
    if (codec_ == TCodec::Opus)
        commentTail_ = data.sliced(comments.End).toByteArray();
    vendor_ = comments.Vendor;

    // A later comment under another name of a field replaces an earlier one, which is kept
    // to be written back; the same name repeated adds its value.
    std::array<QList<qsizetype>, std::size(kReadNames)> filledBy;
    // The values each name has put into its field: one met again is not joined a second time.
    std::array<QSet<QString>, std::size(kReadNames)> shown;
    QList<bool> consumed(comments.Items.size(), false);
    for (qsizetype i = 0; i < comments.Items.size(); ++i) {
        QByteArray name;
        QString value;
        if (!vorbis::Split(comments.Items[i], &name, &value))
            continue;
        const FieldName* n = FindReadName(name);
        if (!n)
            continue;
        const size_t self = size_t(n - kReadNames);
        for (size_t k = 0; k < std::size(kReadNames); ++k) {
            if (k != self && kReadNames[k].Field == n->Field && !filledBy[k].isEmpty()) {
                for (qsizetype j : filledBy[k])
                    consumed[j] = false;
                filledBy[k].clear();
                shown[k].clear();
            }
        }
        QString& field = tag_.*(n->Field);
        if (filledBy[self].isEmpty() || field.isEmpty())
            field = value;
        else if (!value.isEmpty() && !shown[self].contains(value))
            field += QLatin1Char('/') + value;
        shown[self].insert(value);
        filledBy[self].append(i);
        consumed[i] = true;
    }
    for (size_t k = 0; k < std::size(kReadNames); ++k) {
        if (filledBy[k].size() < 2)
            continue;
        TRepeat r{kReadNames[k].Field, tag_.*(kReadNames[k].Field), {}};
        for (qsizetype j : filledBy[k])
            r.Items.append(comments.Items[j]);
        repeats_.append(r);
    }
    for (qsizetype i = 0; i < comments.Items.size(); ++i) {
        if (consumed[i])
            continue;
        QByteArray name;
        QString value;
        if (vorbis::Split(comments.Items[i], &name, &value) && FindReadName(name))
            shadowed_.append(comments.Items[i]);
        else
            extras_.append(comments.Items[i]);
    }
    tag_.CommentLength = uint32_t(comments.End + (codec_ == TCodec::Vorbis ? 1 : 0));
    tag_.GenreID = uint8_t(genres::IndexOf(tag_.Genre));
    valid_ = true;
}

void TOgg::readLastGranule(const TMediaFile& file, uint32_t serial, bool multiplexed) {
    // The last page of the stream that has a granule gives its length. A stream of its own
    // ends within two of the largest pages (FLAC muxers fill pages of up to a second or more);
    // beside a video stream, whose pages are large, the search goes further back. The windows
    // are read from the end, so a Vorbis file still reads only its last few kilobytes.
    constexpr qint64 kMaxPage = kPageHeader + kMaxSegments + kMaxSegments * 255;
    const qint64 reach = multiplexed ? 1 << 20 : 2 * kMaxPage;
    const qint64 floor = std::max<qint64>(audioStart_, fileLength_ - reach);
    constexpr qint64 kWindow = 16 * 1024;
    for (qint64 windowEnd = fileLength_; windowEnd > floor;) {
        const qint64 from = std::max(floor, windowEnd - kWindow);
        // 26 bytes more, so that a page header across the window's end is seen whole.
        const QByteArray w = file.ReadAt(from, windowEnd - from + 26);
        for (qsizetype k = std::min<qsizetype>(windowEnd - from, w.size() - 27) - 1; k >= 0; --k) {
            const uint8_t* p = bytes::U8(w) + k;
            if (std::memcmp(p, "OggS", 4) != 0 || p[4] != 0 || bytes::LE32(p + 14) != serial)
                continue;
            const uint64_t granule = bytes::LE64(p + 6);
            if (granule != kNoGranule) {
                samples_ = granule;
                return;
            }
        }
        windowEnd = from;
    }
}

bool TOgg::SaveTag() {
    error_.clear();
    auto failed = [this](const char* text) {
        error_ = QString::fromLatin1(text);
        return false;
    };
    if (!TMediaFile::Exists(fileName_))
        return failed(kNoFile);

    if (codec_ == TCodec::Vorbis)
        vendor_ = kSaveVendor; // Opus keeps its encoder's text
    if (tag_.GenreID != genres::kOther)
        tag_.Genre = genres::Name(tag_.GenreID);

    TMediaFile file;
    if (!file.Open(fileName_))
        return failed(kFileError);
    qint64 start = bytes::ID3v2TagSize(file.ReadAt(0, 10));
    if (start >= file.Size())
        start = 0;
    // Only a Vorbis or Opus stream that begins the file, alone in it.
    Headers h;
    if (ReadHeaders(file, start, 1, false, &h) != Status::Ok)
        return failed(kFileError);
    const TCodec codec = CodecOf(h.Packets[0]);
    const bool opus = codec == TCodec::Opus;
    if (codec != TCodec::Vorbis && !opus)
        return failed(kFileError);
    h = Headers();
    const int headerPackets = opus ? 2 : 3;
    if (ReadHeaders(file, start, headerPackets, false, &h) != Status::Ok ||
        !h.Packets[1].startsWith(opus ? QByteArrayView("OpusTags") : QByteArrayView("\x03vorbis")))
        return failed(kFileError);
    // The identification packet fills the first page and the last header packet ends its own
    // page; anything else is not a stream this save can lay out again.
    if (h.First.Lacing.isEmpty() || !h.EndsPage[0] || h.EndPage[0] != -1 ||
        !h.EndsPage[headerPackets - 1] || h.Pages.isEmpty())
        return failed(kFileError);

    QList<QByteArray> items = shadowed_;
    for (const FieldName& n : kWriteNames) {
        // Comments the file repeated stay apart while their joined text is unchanged.
        const auto r = std::find_if(repeats_.cbegin(), repeats_.cend(), [&](const TRepeat& r) {
            return r.Field == n.Field && r.Joined == tag_.*(n.Field);
        });
        if (r != repeats_.cend())
            items.append(r->Items);
        else
            items.append(vorbis::Entry(n.Name, tag_.*(n.Field)));
    }
    items.append(extras_);
    // Opus: data after the comments are kept when the first bit of their first byte says so.
    const bool keepTail =
        opus && codec_ == TCodec::Opus && !commentTail_.isEmpty() && (uint8_t(commentTail_[0]) & 1);
    const QByteArray packet =
        opus ? "OpusTags" + vorbis::Build(vendor_, items) + (keepTail ? commentTail_ : QByteArray())
             : "\x03vorbis" + vorbis::Build(vendor_, items) + '\x01';

    // When the setup packet began on a page of its own, only the comment's pages are laid out
    // again; otherwise the comment and the setup packet share their pages and both are.
    const bool alone = h.EndsPage[1];
    const int replacedPages = alone ? h.EndPage[1] + 1 : int(h.Pages.size());
    const QList<NewPage> pages =
        Paginate(alone ? QList<QByteArray>{packet} : QList<QByteArray>{packet, h.Packets[2]});
    const qint64 restStart = h.Pages[replacedPages - 1].End();
    const qint64 delta = qint64(pages.size()) - replacedPages;

    TFileRewrite rw(fileName_);
    if (!rw.Begin() || !rw.CopyFrom(file, 0, h.First.End()))
        return failed(kFileError);
    const Page& second = h.Pages[0];
    // A stream of headers only ends on its last header page; that mark moves to the new last page.
    const uint8_t endMark = h.Pages[replacedPages - 1].Flags & 0x04;
    for (qsizetype i = 0; i < pages.size(); ++i) {
        const NewPage& p = pages[i];
        const uint8_t flags = uint8_t(p.Flags | (i == pages.size() - 1 ? endMark : 0));
        if (!rw.Write(MakePage(flags, p.Granule, second.Serial, uint32_t(second.Sequence + i),
                               p.Lacing, p.Body)))
            return failed(kFileError);
    }
    if (delta == 0) {
        if (!rw.CopyFrom(file, restStart))
            return failed(kFileError);
    } else {
        // Later pages of the stream move by delta in the sequence; other streams' pages, and
        // anything after the stream's last page or that is not a page, stay as they are.
        qint64 offset = restStart;
        while (offset < file.Size()) {
            Page page;
            if (!ReadPageHeader(file, offset, &page) || page.End() > file.Size())
                break;
            QByteArray bytes = file.ReadAt(offset, page.End() - offset);
            if (bytes.size() != page.End() - offset)
                return failed(kFileError);
            if (page.Serial == second.Serial)
                Renumber(&bytes, uint32_t(qint64(page.Sequence) + delta));
            if (!rw.Write(bytes))
                return failed(kFileError);
            offset = page.End();
            if (page.Serial == second.Serial && (page.Flags & 0x04))
                break;
        }
        if (offset < file.Size() && !rw.CopyFrom(file, offset))
            return failed(kFileError);
    }
    file.Close();
    if (!rw.Commit())
        return failed(kFileError);
    return true;
}
