/*
 * Talks MPRIS over D-Bus in both directions: it drives another player found on the bus, and it
 * offers this program's own playback to desktop controls. On the driving side a file list goes
 * either through Start, as program arguments, or through Running, Clear, Add for each file and
 * then Play. Clear must come before Add and Play, because it finds out whether the player's track
 * list can be edited and resets the state they depend on. On the offering side TMprisService
 * exports two adaptors that read state and run commands through one shared set of callbacks, and
 * Changed tells listeners when that state moves.
 */
#include "mainwindow/mpris.h"

#include "platform/desktopentry.h"
#include "platform/filenames.h"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>
#include <algorithm>

namespace {

const QString kRoot = QStringLiteral("org.mpris.MediaPlayer2");
const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kTrackList = QStringLiteral("org.mpris.MediaPlayer2.TrackList");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kNoTrack = QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");
// A player that hangs must not freeze the window for long.
constexpr int kCallTimeoutMs = 3000;

// Without a connection, or when the bus answers with an error, the list comes back empty, so
// callers see "no players" and need no error path of their own.
QStringList busNames(const QDBusConnection& bus) {
    if (!bus.isConnected() || !bus.interface())
        return {};
    return bus.interface()->registeredServiceNames().value();
}

} // namespace

// Returns names without the MPRIS prefix, so "org.mpris.MediaPlayer2.vlc" becomes "vlc". Leaving
// out ownService keeps the program from picking itself as the player to drive. Sorting makes the
// first match in service() independent of the order in which the bus lists names.
QStringList MprisPlayers(const QDBusConnection& bus, const QString& ownService) {
    QStringList players;
    const QString prefix = QLatin1String(MprisPrefix);
    for (const QString& name : busNames(bus))
        if (name.startsWith(prefix) && name != ownService)
            players << name.mid(prefix.size());
    players.sort();
    return players;
}

TMprisPlayer::TMprisPlayer(const QDBusConnection& bus, const QString& player,
                           const QString& command, const QString& ownService)
    : bus_(bus), player_(player), command_(command), own_(ownService) {
    StartProgram = [](const QString& program, const QStringList& args) {
        return QProcess::startDetached(program, args);
    };
}

// An empty player_ accepts the first name in sorted order. Otherwise the name must be equal or
// continue with a dot: "vlc" matches "vlc" and "vlc.instance1234" but not "vlcfoo". The result is
// the full bus name, or empty when nothing matches.
QString TMprisPlayer::service() const {
    const QString prefix = QLatin1String(MprisPrefix);
    for (const QString& name : MprisPlayers(bus_, own_)) {
        // A player may add an instance part to its name ("vlc.instance1234").
        if (player_.isEmpty() || name == player_ || name.startsWith(player_ + QLatin1Char('.')))
            return prefix + name;
    }
    return QString();
}

// Returns false so that callers can store the message and leave in one statement.
bool TMprisPlayer::fail(const QString& what) {
    error_ = what;
    return false;
}

// The stored name stays in use until Running is called again. While it is empty, call() and
// property() look the player up anew each time.
bool TMprisPlayer::Running() {
    // The name found here serves the calls that follow, so a play lists the bus once.
    resolved_ = service();
    return !resolved_.isEmpty();
}

// Used to launch a player with the files as arguments. A blank command falls back to the desktop's
// default application for MP3 files.
bool TMprisPlayer::Start(const QStringList& files) {
    QString command = command_;
    if (command.trimmed().isEmpty())
        command = DefaultApplicationExec(QStringLiteral("audio/mpeg"));
    QStringList args = DesktopExecArguments(command, files);
    // The argument list also holds the program itself, so an empty one means that no command was
    // found at all.
    if (args.isEmpty())
        return fail(QStringLiteral("No player is set to start: choose one in the options."));
    // A command for one file (%f, %u) gets only the first; any other takes them all.
    const qsizetype added = args.size() - DesktopExecArguments(command, {}).size();
    // The count of files handed over is the difference between the arguments with files and
    // without them. If three files give 4 arguments and no files give 1, then 3 were added; a
    // one-file command gives 2 - 1 = 1. It is taken before takeFirst() shortens the list.
    const QString program = args.takeFirst();
    // Cleared before the start, so a failed start reports no files as handed over.
    handed_ = 0;
    if (!StartProgram(program, args))
        return fail(QStringLiteral("The player \"%1\" could not be started.").arg(program));
    handed_ = added > 0 ? int(added) : int(std::min<qsizetype>(files.size(), 1));
    return true;
}

bool TMprisPlayer::call(const QString& interface, const QString& method, const QVariantList& args) {
    const QString name = resolved_.isEmpty() ? service() : resolved_;
    if (name.isEmpty())
        return fail(QStringLiteral("The player \"%1\" is not running.").arg(player_));
    QDBusMessage message =
        QDBusMessage::createMethodCall(name, QLatin1String(MprisPath), interface, method);
    message.setArguments(args);
    // Blocks without running the event loop, so the window waits until the reply or the timeout.
    // The limit applies to each call, and an operation that makes several calls can wait longer in
    // total.
    const QDBusMessage reply = bus_.call(message, QDBus::Block, kCallTimeoutMs);
    if (reply.type() == QDBusMessage::ErrorMessage)
        return fail(
            QStringLiteral("The player \"%1\" did not take %2: %3")
                .arg(name.mid(qsizetype(strlen(MprisPrefix))), method, reply.errorMessage()));
    return true;
}

// Failures give an invalid QVariant and leave error_ untouched. Callers read that as false or as
// an empty list, so a player lacking an optional property is treated as not supporting it.
QVariant TMprisPlayer::property(const QString& interface, const QString& name) {
    QDBusMessage message = QDBusMessage::createMethodCall(
        resolved_.isEmpty() ? service() : resolved_, QLatin1String(MprisPath), kProperties,
        QStringLiteral("Get"));
    message.setArguments({interface, name});
    const QDBusMessage reply = bus_.call(message, QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return QVariant();
    // The reply to Get wraps the value in a D-Bus variant, which has to be unwrapped before use.
    return reply.arguments().at(0).value<QDBusVariant>().variant();
}

bool TMprisPlayer::Clear() {
    first_.clear();
    handed_ = 0;
    // The track list interface is optional in MPRIS, so its own property is asked for only after
    // the root interface says the list exists.
    trackList_ = property(kRoot, QStringLiteral("HasTrackList")).toBool() &&
                 property(kTrackList, QStringLiteral("CanEditTracks")).toBool();
    if (!trackList_)
        return true;
    const auto tracks =
        qdbus_cast<QList<QDBusObjectPath>>(property(kTrackList, QStringLiteral("Tracks")));
    // Stops at the first track that can't be removed; those before it are already gone.
    for (const QDBusObjectPath& track : tracks)
        if (!call(kTrackList, QStringLiteral("RemoveTrack"), {QVariant::fromValue(track)}))
            return false;
    return true;
}

bool TMprisPlayer::Add(const QString& file) {
    const QString url = FileUrl(file).toString(QUrl::FullyEncoded);
    if (!trackList_) {
        // Without a track list only the first file can be handed over (OpenUri plays it).
        if (first_.isEmpty())
            first_ = url;
        handed_ = 1;
        return true;
    }
    // Each file goes after the last one, so the list keeps the grid's order.
    const auto tracks =
        qdbus_cast<QList<QDBusObjectPath>>(property(kTrackList, QStringLiteral("Tracks")));
    // With an empty list, NoTrack asks for insertion at the start, and the last argument makes
    // that track the current one. For files a, b and c on an empty list, a goes after NoTrack as
    // current, b after a, and c after b.
    const QDBusObjectPath after = tracks.isEmpty() ? QDBusObjectPath(kNoTrack) : tracks.last();
    if (first_.isEmpty())
        first_ = url;
    if (!call(kTrackList, QStringLiteral("AddTrack"),
              {url, QVariant::fromValue(after), QVariant(tracks.isEmpty())}))
        return false;
    ++handed_;
    return true;
}

// OpenUri starts playback by itself, so Play is sent only when the files went into a track list or
// no file was added.
bool TMprisPlayer::Play() {
    if (!trackList_ && !first_.isEmpty())
        return call(kPlayer, QStringLiteral("OpenUri"), {first_});
    return call(kPlayer, QStringLiteral("Play"));
}

bool TMprisPlayer::Stop() {
    return call(kPlayer, QStringLiteral("Stop"));
}

QVariantMap MprisMetadata(const QString& path, const QString& title, const QString& artist,
                          const QString& album, qint64 lengthMicroseconds, int trackId) {
    QVariantMap m;
    // D-Bus wants an object path here, not a string. Negative ids are raised to 0, so -1 gives
    // "/org/corvalis/track/0".
    m.insert(QStringLiteral("mpris:trackid"),
             QVariant::fromValue(
                 QDBusObjectPath(QStringLiteral("/org/corvalis/track/%1").arg(qMax(trackId, 0)))));
    // An unknown length is left out instead of being sent as 0. The cast fixes the D-Bus type to a
    // 64-bit integer, as MPRIS expects.
    if (lengthMicroseconds > 0)
        m.insert(QStringLiteral("mpris:length"), qlonglong(lengthMicroseconds));
    if (!path.isEmpty())
        m.insert(QStringLiteral("xesam:url"), FileUrl(path).toString(QUrl::FullyEncoded));
    m.insert(QStringLiteral("xesam:title"),
             title.isEmpty() ? ReadableFileName(QFileInfo(path).fileName()) : title);
    // MPRIS defines the artist as a list of strings, hence the one-element list.
    if (!artist.isEmpty())
        m.insert(QStringLiteral("xesam:artist"), QStringList{artist});
    if (!album.isEmpty())
        m.insert(QStringLiteral("xesam:album"), album);
    return m;
}

namespace {

// The root interface of the exported object. What it reports follows from the callbacks present:
// without Raise or OpenFile, the matching ability is reported as missing.
class TRootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ CanQuit)
    Q_PROPERTY(bool CanRaise READ CanRaise)
    Q_PROPERTY(bool HasTrackList READ HasTrackList)
    Q_PROPERTY(QString Identity READ Identity)
    Q_PROPERTY(QString DesktopEntry READ DesktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ SupportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ SupportedMimeTypes)
public:
    TRootAdaptor(QObject* parent, const TMprisControl& control)
        : QDBusAbstractAdaptor(parent), control_(control) {}
    bool CanQuit() const { return false; }
    bool CanRaise() const { return bool(control_.Raise); }
    bool HasTrackList() const { return false; }
    QString Identity() const { return QStringLiteral("Corvalis"); }
    QString DesktopEntry() const { return QStringLiteral("corvalis"); }
    QStringList SupportedUriSchemes() const {
        return control_.OpenFile ? QStringList{QStringLiteral("file")} : QStringList();
    }
    QStringList SupportedMimeTypes() const { return {}; }
public Q_SLOTS:
    void Raise() {
        if (control_.Raise)
            control_.Raise();
    }
    void Quit() {}

private:
    // A reference to the set owned by the parent service, not a copy; it must outlive every call
    // made on the adaptor.
    const TMprisControl& control_;
};

// The player interface. Callbacks may be empty: a missing command does nothing, a missing status
// reads "Stopped", and missing metadata is an empty map. Position and seeking are not offered, so
// those methods are empty and CanSeek is false.
class TPlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ PlaybackStatus)
    Q_PROPERTY(double Rate READ Rate)
    Q_PROPERTY(double MinimumRate READ Rate)
    Q_PROPERTY(double MaximumRate READ Rate)
    Q_PROPERTY(double Volume READ Volume)
    Q_PROPERTY(QVariantMap Metadata READ Metadata)
    Q_PROPERTY(qlonglong Position READ Position)
    Q_PROPERTY(bool CanGoNext READ CanGoNext)
    Q_PROPERTY(bool CanGoPrevious READ CanGoPrevious)
    Q_PROPERTY(bool CanPlay READ CanPlay)
    Q_PROPERTY(bool CanPause READ CanPause)
    Q_PROPERTY(bool CanSeek READ CanSeek)
    Q_PROPERTY(bool CanControl READ CanControl)
public:
    TPlayerAdaptor(QObject* parent, const QDBusConnection& bus, const TMprisControl& control)
        : QDBusAbstractAdaptor(parent), bus_(bus), control_(control) {}
    QString PlaybackStatus() const {
        return control_.Status ? control_.Status() : QStringLiteral("Stopped");
    }
    double Rate() const { return 1.0; }
    double Volume() const { return 1.0; }
    QVariantMap Metadata() const { return control_.Metadata ? control_.Metadata() : QVariantMap(); }
    qlonglong Position() const { return 0; }
    bool CanGoNext() const { return control_.CanGoNext && control_.CanGoNext(); }
    bool CanGoPrevious() const { return control_.CanGoPrevious && control_.CanGoPrevious(); }
    bool CanPlay() const { return true; }
    bool CanPause() const { return true; }
    bool CanSeek() const { return false; }
    bool CanControl() const { return true; }
public Q_SLOTS:
    void Next() { run(control_.Next); }
    void Previous() { run(control_.Previous); }
    void Pause() { run(control_.Pause); }
    void PlayPause() {
        // Any status other than "Playing" leads to Play, so the button both resumes from a pause
        // and starts from a stop.
        run(PlaybackStatus() == QLatin1String("Playing") ? control_.Pause : control_.Play);
    }
    void Stop() { run(control_.Stop); }
    void Play() { run(control_.Play); }
    void Seek(qlonglong) {}
    void SetPosition(const QDBusObjectPath&, qlonglong) {}
    // The message comes along so that a URI we cannot open gets an error reply.
    void OpenUri(const QString& uri, const QDBusMessage& message) {
        // Strict parsing makes a malformed URI invalid instead of repairing it, so it ends in the
        // error reply below.
        const QUrl url(uri, QUrl::StrictMode);
        if (!control_.OpenFile || !url.isValid() || !url.isLocalFile() ||
            url.toLocalFile().isEmpty()) {
            // Keeps Qt from sending its automatic empty reply, so the caller gets just the error
            // sent here.
            message.setDelayedReply(true);
            bus_.send(message.createErrorReply(
                QDBusError::NotSupported,
                QStringLiteral("Only local files (file:// URIs) can be opened: ") + uri));
            return;
        }
        control_.OpenFile(url.toLocalFile());
    }
Q_SIGNALS:
    void Seeked(qlonglong position);

private:
    static void run(const std::function<void()>& f) {
        if (f)
            f();
    }
    QDBusConnection bus_;
    const TMprisControl& control_;
};

} // namespace

TMprisService::TMprisService(const QDBusConnection& bus, TMprisControl control, QObject* parent)
    : QObject(parent), bus_(bus), control_(std::move(control)) {
    // The adaptors are children of this object, which is how Qt finds them when the object is
    // exported. They exist before registerObject, and the name is requested last, so a client that
    // sees the name finds the interfaces in place.
    new TRootAdaptor(this, control_);
    new TPlayerAdaptor(this, bus_, control_);
    if (!bus_.isConnected() || !bus_.registerObject(QLatin1String(MprisPath), this))
        return;
    // A second running program takes a name of its own instance.
    const QString base = QLatin1String(MprisPrefix) + QStringLiteral("corvalis");
    // The plain name is tried first and the loop ends at the first success. With process id 4321
    // the second choice ends in "corvalis.instance4321". If both are refused, service_ stays empty
    // and Changed sends nothing.
    for (const QString& name :
         {base, base + QStringLiteral(".instance%1").arg(QCoreApplication::applicationPid())}) {
        if (bus_.registerService(name)) {
            service_ = name;
            break;
        }
    }
}

TMprisService::~TMprisService() {
    if (!service_.isEmpty())
        bus_.unregisterService(service_);
    bus_.unregisterObject(QLatin1String(MprisPath));
}

// To be called after playback state changes, since the adaptors send no change signals themselves.
// The fallbacks match the adaptor's getters, so a client that listens and one that reads get the
// same values.
void TMprisService::Changed() {
    if (service_.isEmpty())
        return;
    QVariantMap changed;
    changed.insert(QStringLiteral("PlaybackStatus"),
                   control_.Status ? control_.Status() : QStringLiteral("Stopped"));
    changed.insert(QStringLiteral("Metadata"),
                   control_.Metadata ? control_.Metadata() : QVariantMap());
    changed.insert(QStringLiteral("CanGoNext"), control_.CanGoNext && control_.CanGoNext());
    changed.insert(QStringLiteral("CanGoPrevious"),
                   control_.CanGoPrevious && control_.CanGoPrevious());
    QDBusMessage signal = QDBusMessage::createSignal(QLatin1String(MprisPath), kProperties,
                                                     QStringLiteral("PropertiesChanged"));
    // The arguments are the interface concerned, the new values, and the names of properties
    // changed without a value, of which there are none.
    signal.setArguments({kPlayer, changed, QStringList()});
    bus_.send(signal);
}

#include "mpris.moc"
