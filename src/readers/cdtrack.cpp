/*
 * Turns a 44-byte CD track record into disc number, track number, start and length, then looks up
 * the titles for that disc in the CD player's database. The record comes through a replaceable
 * reader function, so Open itself never touches a device or file for it. Open clears the old state
 * first and sets Valid last, after the markers in the record have matched.
 */
#include "readers/cdtrack.h"

#include "platform/filenames.h"
#include "platform/inifile.h"
#include "readers/bytes.h"

#include <QFile>
#include <QFileInfo>

namespace {

std::function<QByteArray(const QString&)>& trackReader() {
    static std::function<QByteArray(const QString&)> reader = [](const QString& path) {
        if (!CdDeviceOfPath(path).isEmpty())
            return CdTrackRecordOf(path);
        QFile f(path);
        QString why;
        if (!OpenRegularQFile(f, path, false, &why))
            return QByteArray();
        QByteArray head = f.read(44);
        // A null array means the file could not be opened, and Open then returns false. An empty
        // file must stay distinct from that, so it becomes an empty but non-null array.
        return head.isNull() ? QByteArray("") : head;
    };
    return reader;
}

} // namespace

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
    // The database numbers titles from 0: track 1 is stored under key "0".
    if (!root)
        TrackTitle = ini.ReadString(DiscKey, QString::number(TrackNumber - 1));
    DiscID = id;
    // Positions are stored in frames, 75 to the second: 150 frames give 2.0 seconds.
    Start = bytes::LE32(p + 28) / 75.0;
    Length = bytes::LE32(p + 32) / 75.0;
    Valid = true;
    return true;
}
