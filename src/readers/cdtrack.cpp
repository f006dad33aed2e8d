#include "readers/cdtrack.h"

#include "platform/filenames.h"
#include "platform/inifile.h"
#include "readers/bytes.h"

#include <QFile>
#include <QFileInfo>

namespace {

std::function<QByteArray(const QString&)>& trackReader() {
    static std::function<QByteArray(const QString&)> reader = [](const QString& path) {
        QFile f(path);
        QString why;
        if (!OpenRegularQFile(f, path, false, &why))
            return QByteArray();
        QByteArray head = f.read(44);
        return head.isNull() ? QByteArray("") : head;
    };
    return reader;
}

void putLE32(QByteArray& out, qsizetype at, quint32 v) {
    bytes::PutLE32(reinterpret_cast<uint8_t*>(out.data()) + at, v);
}

// Red Book form: frame, second and minute in the low three bytes.
quint32 redBook(quint32 frames) {
    return (frames % 75) | ((frames / 75 % 60) << 8) | ((frames / 4500) << 16);
}

} // namespace

QByteArray TrackDataRecord(int track, quint32 discId, quint32 startFrames, quint32 lengthFrames) {
    QByteArray r(44, '\0');
    r.replace(0, 4, "RIFF");
    putLE32(r, 4, 36);
    r.replace(8, 8, "CDDAfmt ");
    putLE32(r, 16, 24);
    r[20] = 1; // format version
    r[22] = char(track & 0xFF);
    r[23] = char((track >> 8) & 0xFF);
    putLE32(r, 24, discId);
    putLE32(r, 28, startFrames);
    putLE32(r, 32, lengthFrames);
    putLE32(r, 36, redBook(startFrames + 150));
    putLE32(r, 40, redBook(lengthFrames));
    return r;
}

QString DiscKeyOf(quint32 discId) {
    return QStringLiteral("%1").arg(discId, 2, 16, QLatin1Char('0')).toUpper();
}

void TCDTrack::SetTrackReader(std::function<QByteArray(const QString&)> reader) {
    trackReader() = std::move(reader);
}

void TCDTrack::clear() {
    Valid = false;
    TrackTitle.clear();
    Artist.clear();
    DiscTitle.clear();
    Length = 0;
    TrackNumber = 0;
    Start = 0;
    DiscID = 0;
    DiscKey = QStringLiteral("000000");
    Genre.clear();
    Year.clear();
}

bool TCDTrack::Open(const QString& fileName) {
    clear();
    const bool root = fileName.endsWith(QLatin1Char('/'));
    const QByteArray record =
        trackReader()(root ? fileName + QStringLiteral("Track01.cda") : fileName);
    if (record.isNull())
        return false;
    if (record.size() < 44)
        return true; // read, but no track record
    const auto* p = reinterpret_cast<const uint8_t*>(record.constData());
    if (record.left(4) != "RIFF" || record.mid(8, 8) != "CDDAfmt ")
        return true;
    const quint32 id = bytes::LE32(p + 24);
    DiscKey = DiscKeyOf(id);
    TIniFile ini(CdPlayerIniPath());
    ini.Load();
    Artist = ini.ReadString(DiscKey, QStringLiteral("artist"));
    DiscTitle = ini.ReadString(DiscKey, QStringLiteral("title"));
    Genre = ini.ReadString(DiscKey, QStringLiteral("genre"));
    Year = ini.ReadString(DiscKey, QStringLiteral("year"));
    TrackNumber = bytes::LE16(p + 22);
    if (!root)
        TrackTitle = ini.ReadString(DiscKey, QString::number(TrackNumber - 1));
    DiscID = id;
    Start = bytes::LE32(p + 28) / 75.0;
    Length = bytes::LE32(p + 32) / 75.0;
    Valid = true;
    return true;
}
