#pragma once

#include "editing/playback.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>

inline constexpr auto MprisPrefix = "org.mpris.MediaPlayer2.";
inline constexpr auto MprisPath = "/org/mpris/MediaPlayer2";

// The MPRIS players on the bus, by the part of their name after the prefix, without ours.
QStringList MprisPlayers(const QDBusConnection& bus, const QString& ownService = QString());

// A desktop media player reached over MPRIS: the chosen one (or, with no choice, the first
// that runs), else started by a command with the files.
class TMprisPlayer : public TExternalPlayer {
public:
    // player: the name after the prefix ("" for any running player); command: how to start it
    // ("" for the desktop's default audio player); ownService: our own name, never chosen.
    TMprisPlayer(const QDBusConnection& bus, const QString& player, const QString& command,
                 const QString& ownService = QString());

    bool Running() override;
    bool Start(const QStringList& files) override;
    bool Clear() override;
    bool Add(const QString& file) override;
    bool Play() override;
    bool Stop() override;
    int Handed() const override { return handed_; }
    QString LastError() const override { return error_; }

    // Starts a program detached; replaced by tests.
    std::function<bool(const QString& program, const QStringList& args)> StartProgram;

private:
    QString service() const;
    bool call(const QString& interface, const QString& method, const QVariantList& args = {});
    QVariant property(const QString& interface, const QString& name);
    bool fail(const QString& what);

    QDBusConnection bus_;
    QString player_, command_, own_;
    QString error_;
    QString resolved_; // the player's bus name, as Running() last found it
    QString first_;    // the first file added, for players without a track list
    bool trackList_ = false;
    int handed_ = 0;
};

// What our own MPRIS service shows and does.
struct TMprisControl {
    std::function<void()> Play, Pause, Stop, Next, Previous, Raise;
    std::function<QString()> Status;       // "Playing", "Paused" or "Stopped"
    std::function<QVariantMap()> Metadata; // of the playing file
    std::function<bool()> CanGoNext, CanGoPrevious;
    // OpenUri of a local file: plays it. Without it no URI scheme is offered.
    std::function<void(const QString& path)> OpenFile;
};

// The program's own MPRIS service, so media keys and panel widgets reach the built-in player.
class TMprisService : public QObject {
    Q_OBJECT
public:
    TMprisService(const QDBusConnection& bus, TMprisControl control, QObject* parent = nullptr);
    ~TMprisService() override;
    // The bus name taken ("" when the bus refused every name).
    QString ServiceName() const { return service_; }
    const TMprisControl& Control() const { return control_; }
    // Tells listeners that the status, metadata or the next/previous abilities changed.
    void Changed();

private:
    QDBusConnection bus_;
    TMprisControl control_;
    QString service_;
};

// Metadata of one file as MPRIS lists it.
QVariantMap MprisMetadata(const QString& path, const QString& title, const QString& artist,
                          const QString& album, qint64 lengthMicroseconds, int trackId);
