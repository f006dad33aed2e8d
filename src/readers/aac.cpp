/*
 * Reads the header of a raw AAC stream, ADIF or ADTS, and saves its tags. readStream tells the
 * format by its first bytes, and the parser it picks fills stream_ and frequency_ through a bit
 * reader, as the fields do not keep to byte boundaries. The bitrate found there then gives the
 * duration. Saving updates an APE tag at the end of the file first and writes the ID3v1 tag after
 * it.
 */
#include "readers/aac.h"

#include "readers/bytes.h"
#include "readers/id3v1.h"
#include "readers/rewrite.h"

namespace {

// The position in this table is the 4-bit rate code of both header kinds: 4 gives 44100. Codes 12
// to 15 have no entry and give 0.
const int kSampleRates[] = {96000, 88200, 64000, 48000, 44100, 32000,
                            24000, 22050, 16000, 12000, 11025, 8000};
constexpr int kMaxFrames = 1000;

int SampleRate(int index) {
    return index >= 0 && index < int(std::size(kSampleRates)) ? kSampleRates[index] : 0;
}

// Most significant bit first; reads past the end give zeros and set the failed flag.
class TBitReader {
public:
    explicit TBitReader(QByteArrayView data) : data_(data) {}
    uint32_t Read(int bits) {
        uint32_t v = 0;
        for (int i = 0; i < bits; ++i, ++pos_) {
            // pos_ counts bits: its low three pick the bit, highest first, the rest the byte.
            // Position 10 is bit 5 of byte 1.
            const qint64 byte = pos_ >> 3;
            int bit = 0;
            if (byte < data_.size())
                bit = (uint8_t(data_[byte]) >> (7 - (pos_ & 7))) & 1;
            else
                failed_ = true;
            v = v << 1 | uint32_t(bit);
        }
        return v;
    }
    // A skip may end exactly at the end of the data; one bit further sets the failed flag.
    void Skip(qint64 bits) {
        pos_ += bits;
        failed_ = failed_ || (pos_ + 7) / 8 > data_.size();
    }
    void Seek(qint64 bit) { pos_ = bit; }
    qint64 Pos() const { return pos_; }
    bool Ok() const { return !failed_; }

private:
    QByteArrayView data_;
    qint64 pos_ = 0;
    bool failed_ = false;
};

} // namespace

void TAAC::clearStream() {
    stream_ = {};
}

void TAAC::readStream(const TMediaFile& file, qint64 start) {
    const QByteArray header = file.ReadAt(start, 64);
    valid_ = true; // whatever the header: the file could be read
    if (header.startsWith("ADIF"))
        readADIF(header);
    else if (header.size() >= 2 && uint8_t(header[0]) == 0xFF &&
             (uint8_t(header[1]) & 0xF0) == 0xF0)
        readADTS(file, start);
    // Bits of the stream over bits per second: 4,000,000 bytes at 128000 bit/s last 250 seconds.
    // Without a bitrate the duration stays 0.
    if (stream_.bitrate > 0)
        duration_ = double(file.Size() - start) * 8 / stream_.bitrate;
}

void TAAC::readADIF(const QByteArray& header) {
    stream_.headerType = THeaderType::ADIF;
    stream_.mpegVersion = 4;
    TBitReader r(header);
    r.Seek(32);
    if (r.Read(1))
        r.Skip(72); // copyright id
    r.Skip(2);      // original/copy, home
    stream_.variable = r.Read(1) == 1;
    stream_.bitrate = r.Read(23);
    r.Skip(4);                         // program config elements - 1
    // The field exists only at a constant bitrate; skipping it in a variable stream would shift
    // every field after it.
    r.Skip(stream_.variable ? 0 : 20); // buffer fullness of constant streams
    r.Skip(4);                         // element instance tag
    stream_.profile = int(r.Read(2)) + 1;
    frequency_ = SampleRate(int(r.Read(4)));
    const int front = int(r.Read(4)), side = int(r.Read(4)), back = int(r.Read(4));
    const int lfe = int(r.Read(2));
    const int assoc = int(r.Read(3));
    const int cc = int(r.Read(4));
    (void)assoc;
    (void)cc;
    if (r.Read(1))
        r.Skip(4); // mono mixdown
    if (r.Read(1))
        r.Skip(4); // stereo mixdown
    if (r.Read(1))
        r.Skip(3); // matrix mixdown
    // Each element is one channel, or two when it is a channel pair.
    int channels = lfe;
    for (int i = 0; i < front + side + back; ++i) {
        channels += r.Read(1) ? 2 : 1;
        r.Skip(4);
    }
    // After an overrun the channel pair bits mean nothing, so each element counts as one channel,
    // and the zero bitrate keeps readStream from deriving a duration.
    stream_.channels = r.Ok() ? channels : front + side + back + lfe;
    if (!r.Ok())
        stream_.bitrate = 0;
}

// Goes from frame to frame by the length in each header. The first frame alone sets version,
// profile, rate and channels. A constant stream stops after it; a variable one goes on until the
// sync word is missing, the file ends or kMaxFrames is reached.
void TAAC::readADTS(const TMediaFile& file, qint64 start) {
    stream_.headerType = THeaderType::ADTS;
    qint64 pos = start;
    qint64 bytes = 0;
    int frames = 0;
    int rate = 0;
    while (frames < kMaxFrames) {
        const QByteArray h = file.ReadAt(pos, 7);
        if (h.size() != 7)
            break;
        TBitReader r(h);
        if (r.Read(12) != 0xFFF)
            break;
        const int id = int(r.Read(1));
        r.Skip(3); // layer, protection absent
        const int profile = int(r.Read(2)) + 1;
        const int rateIndex = int(r.Read(4));
        r.Skip(1); // private
        const int channels = int(r.Read(3));
        r.Skip(4); // original/copy, home, copyright id bit and start
        const qint64 length = r.Read(13);
        const uint32_t fullness = r.Read(11);
        if (frames == 0) {
            stream_.mpegVersion = id ? 2 : 4;
            stream_.profile = profile;
            rate = SampleRate(rateIndex);
            stream_.channels = channels;
            stream_.variable = fullness == 0x7FF;
        }
        // The length includes the 7 header bytes, so a smaller one is no frame; 0 would also leave
        // pos on the same header.
        if (length < 7)
            break;
        ++frames;
        bytes += length;
        pos += length;
        if (!stream_.variable || pos >= file.Size())
            break;
    }
    stream_.frames = frames;
    frequency_ = rate;
    // A frame holds 1024 samples. At 44100 Hz and 371 bytes a frame this gives 127821 bit/s, which
    // Bitrate() shows as 128.
    if (frames > 0)
        stream_.bitrate = std::round(rate * (double(bytes) * 8 / 1024 / frames));
}

QString TAAC::ChannelMode() const {
    switch (stream_.channels) {
    case 1:
        return modes::Mono();
    case 2:
        return modes::Stereo();
    default:
        return QStringLiteral("Unknown");
    }
}

QString TAAC::AACVersion() const {
    static const char* const kProfiles[] = {"Unknown", "AAC Main", "AAC LC", "AAC SSR", "AAC LTP"};
    const QString version = stream_.mpegVersion == 2   ? QStringLiteral("MPEG-2")
                            : stream_.mpegVersion == 4 ? QStringLiteral("MPEG-4")
                                                       : QStringLiteral("Unknown");
    return version + QLatin1Char(' ') +
           QLatin1String(stream_.profile >= 1 && stream_.profile <= 4 ? kProfiles[stream_.profile]
                                                                      : kProfiles[0]);
}

bool TAAC::SaveTag() {
    error_.clear();
    auto failed = [this](const QString& e) {
        error_ = e;
        FireError();
        return false;
    };
    if (!TMediaFile::Exists(fileName_))
        return failed(QStringLiteral("File does not exist!"));
    {
        // The inner block ends the life of this object before TTagwellDescript works on the same
        // file.
        TFileUpdate file;
        if (!openForSave(file))
            return false;
        // An APE tag is what the next read shows first: it gets the fields too.
        const qint64 size = file.Size();
        const qint64 id3 = size >= 128 && file.ReadAt(size - 128, 3) == "TAG" ? 128 : 0;
        if (size - id3 >= 32 && file.ReadAt(size - id3 - 32, 8) == "APETAGEX" &&
            !writeApeTag(file)) {
            // writeApeTag only sets error_, so the event has to be fired here.
            FireError();
            return false;
        }
    }
    TTagwellDescript v1(codePage_);
    v1.SetFilename(fileName_);
    v1.SetUseLyrics3(v1.HasLyrics3());
    TTag t;
    t.track = track_;
    t.Title = items_[0];
    t.Artist = items_[1];
    t.Album = items_[2];
    t.Year = items_[4];
    t.Comment = items_[6];
    t.GenreID = genreID_;
    v1.SetTagwell(t);
    if (!v1.SaveTag())
        return failed(v1.Error());
    return true;
}
