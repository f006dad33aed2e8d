// A stand-in desktop player for the MPRIS tests: it takes the name
// org.mpris.MediaPlayer2.<argv[2]>, keeps a track list that starts with one track (none when
// argv[3] is "notracklist"), and writes every call it gets to the file argv[1].
#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QFile>

namespace {

// Shared by main and the adaptors; main sets the log path and hasTrackList before the bus can
// deliver a call.
QString logFile;
QList<QDBusObjectPath> tracks{QDBusObjectPath(QStringLiteral("/t/old"))};
// Numbers the added tracks /t/0, /t/1 and so on; a removed track's number is not used again.
int nextTrack = 0;
bool hasTrackList = true;

// Opens and closes the file for each line, so a test in another process can read a call without
// waiting for this program to end. If the file cannot be opened, the line is dropped.
void say(const QString& line) {
    QFile f(logFile);
    if (f.open(QIODevice::Append))
        f.write(line.toUtf8() + '\n');
}

class Root : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool HasTrackList READ HasTrackList)
    Q_PROPERTY(QString Identity READ Identity)
public:
    explicit Root(QObject* parent) : QDBusAbstractAdaptor(parent) {}
    bool HasTrackList() const { return hasTrackList; }
    QString Identity() const { return QStringLiteral("Fake"); }
};

class Player : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
public:
    explicit Player(QObject* parent) : QDBusAbstractAdaptor(parent) {}
public Q_SLOTS:
    void Play() { say(QStringLiteral("Play")); }
    void Stop() { say(QStringLiteral("Stop")); }
    void OpenUri(const QString& uri) { say(QStringLiteral("OpenUri ") + uri); }
};

class TrackList : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.TrackList")
    Q_PROPERTY(QList<QDBusObjectPath> Tracks READ Tracks)
    Q_PROPERTY(bool CanEditTracks READ CanEditTracks)
public:
    explicit TrackList(QObject* parent) : QDBusAbstractAdaptor(parent) {}
    QList<QDBusObjectPath> Tracks() const { return tracks; }
    bool CanEditTracks() const { return true; }
public Q_SLOTS:
    void AddTrack(const QString& uri, const QDBusObjectPath& after, bool current) {
        say(QStringLiteral("AddTrack %1 after %2%3")
                .arg(uri, after.path(), current ? QStringLiteral(" current") : QString()));
        const QDBusObjectPath id(QStringLiteral("/t/%1").arg(nextTrack++));
        // A track goes right behind the one named: after /t/old in a list of that one track, index
        // 0 gives place 1. A path that is not in the list gives -1 and so place 0, the front.
        const qsizetype at = tracks.indexOf(after);
        tracks.insert(at < 0 ? 0 : at + 1, id);
    }
    void RemoveTrack(const QDBusObjectPath& id) {
        say(QStringLiteral("RemoveTrack ") + id.path());
        tracks.removeAll(id);
    }
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Exit code 2 means missing arguments, 3 a failed registration on the bus.
    if (argc < 3)
        return 2;
    logFile = QString::fromLocal8Bit(argv[1]);
    hasTrackList = !(argc > 3 && qstrcmp(argv[3], "notracklist") == 0);
    QObject object;
    // Adaptors have to be children of the registered object, whose interfaces they become on the
    // bus; object also deletes them.
    new Root(&object);
    new Player(&object);
    if (hasTrackList)
        new TrackList(&object);
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The object goes first: once the name appears on the bus, calls to it already find their
    // interfaces.
    if (!bus.registerObject(QStringLiteral("/org/mpris/MediaPlayer2"), &object) ||
        !bus.registerService(QStringLiteral("org.mpris.MediaPlayer2.") +
                             QString::fromLocal8Bit(argv[2])))
        return 3;
    return app.exec();
}

#include "fake_mpris_player.moc"
