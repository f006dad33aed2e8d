#include "readers/ogg.h"

#include "readers/rewrite.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

const char kNotOgg[] = "File does not contain a Ogg or wrong file format!";
const char kFileError[] = "File error!";
const char kNoFile[] = "File does not exist!";

constexpr qint64 kPageHeader = 27;
constexpr int kMaxSegments = 255;
constexpr uint64_t kNoGranule = ~uint64_t(0);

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
    vendor_.clear();
    shadowed_.clear();
    repeats_.clear();
    extras_.clear();
    valid_ = false;
    error_.clear();
}

int TOgg::frequency() const {
    return sampleRate_ >= 8000 && sampleRate_ <= 48000 ? int(sampleRate_) : 0;
}

int TOgg::BitrateNominal() const {
    const int kbps = nominalBitrate_ / 1000;
    return kbps >= 16 && kbps <= 350 ? kbps : 0;
}

qint64 TOgg::DurationInSeconds() const {
    if (samples_ > 0 && frequency() > 0)
        return qint64(samples_ / uint64_t(frequency()));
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
    Headers h;
    const Status status = ReadHeaders(file, audioStart_, 2, true, &h);
    if (status == Status::Truncated)
        return fail(kFileError);
    if (status != Status::Ok)
        return fail(kNotOgg);

    const QByteArray& ident = h.Packets[0];
    if (ident.size() < 28 || !ident.startsWith("\x01vorbis"))
        return fail(kNotOgg);
    const uint8_t* id = bytes::U8(ident);
    channels_ = id[11] <= 2 ? id[11] : 0;
    sampleRate_ = bytes::LE32(id + 12);
    nominalBitrate_ = int32_t(bytes::LE32(id + 20));
    readLastGranule(file);

    const QByteArray& packet = h.Packets[1];
    if (!packet.startsWith("\x03vorbis"))
        return fail(kNotOgg);
    const QByteArrayView data = QByteArrayView(packet).sliced(7);
    vorbis::TComments comments;
    if (!vorbis::Parse(data, &comments) || comments.End >= data.size() || data[comments.End] != 1)
        return fail(kNotOgg);
    vendor_ = comments.Vendor;

    // A later comment under another name of a field replaces an earlier one, which is kept
    // to be written back; the same name repeated adds its value.
    std::array<QList<qsizetype>, std::size(kReadNames)> filledBy;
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
            }
        }
        QString& field = tag_.*(n->Field);
        field =
            filledBy[self].isEmpty() || field.isEmpty() ? value : field + QLatin1Char('/') + value;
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
    tag_.CommentLength = uint32_t(comments.End + 1);
    tag_.GenreID = uint8_t(genres::IndexOf(tag_.Genre));
    valid_ = true;
}

void TOgg::readLastGranule(const TMediaFile& file) {
    // Windows of 250 bytes stepping back 240 bytes from the end; the last page start in the
    // nearest window that has one gives the stream's length.
    for (int i = 1; i <= 50; ++i) {
        const qint64 at = fileLength_ - 240 * qint64(i) - 10;
        const qint64 from = std::max<qint64>(at, audioStart_);
        const QByteArray window = file.ReadAt(from, at + 250 - from);
        for (qsizetype k = std::min<qsizetype>(window.size() - 4, 240 + (at - from)); k >= 0; --k) {
            if (!QByteArrayView(window).sliced(k).startsWith("OggS"))
                continue;
            const QByteArray g = file.ReadAt(from + k + 6, 8);
            if (g.size() == 8 && bytes::LE64(bytes::U8(g)) != kNoGranule) {
                samples_ = bytes::LE64(bytes::U8(g));
                return;
            }
        }
        if (from > at)
            return;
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

    vendor_ = kSaveVendor;
    if (tag_.GenreID != genres::kOther)
        tag_.Genre = genres::Name(tag_.GenreID);

    TMediaFile file;
    if (!file.Open(fileName_))
        return failed(kFileError);
    qint64 start = bytes::ID3v2TagSize(file.ReadAt(0, 10));
    if (start >= file.Size())
        start = 0;
    Headers h;
    if (ReadHeaders(file, start, 3, false, &h) != Status::Ok ||
        !h.Packets[1].startsWith("\x03vorbis"))
        return failed(kFileError);
    // The identification packet fills the first page and the setup packet ends its own page;
    // anything else is not a Vorbis stream this save can lay out again.
    if (h.First.Lacing.isEmpty() || !h.EndsPage[0] || h.EndPage[0] != -1 || !h.EndsPage[2] ||
        h.Pages.isEmpty())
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
    const QByteArray packet = "\x03vorbis" + vorbis::Build(vendor_, items) + '\x01';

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
