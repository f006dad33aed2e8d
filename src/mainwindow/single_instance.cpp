#include "mainwindow/single_instance.h"

#include "platform/settings.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <unistd.h>

namespace {
constexpr quint32 Magic = 0x43525631; // "CRV1"
// Room for every folder a file manager may hand over at once.
constexpr int MaxArgs = 4096;
constexpr qsizetype MaxMessage = 4 * 1024 * 1024;
} // namespace

TSingleInstance::TSingleInstance(const QString& name, QObject* parent)
    : QObject(parent), name_(name.isEmpty() ? DefaultServerName() : name) {}

TSingleInstance::~TSingleInstance() = default;

QString TSingleInstance::DefaultServerName() {
    // The settings file stands for the user's installation: two users, or two test runs with
    // their own settings, never meet.
    const QByteArray file = TSettingsKey::SettingsFilePath(QStringLiteral("Corvalis")).toUtf8();
    const QByteArray hash =
        QCryptographicHash::hash(file, QCryptographicHash::Sha1).toHex().left(12);
    return QStringLiteral("corvalis-%1-%2").arg(getuid()).arg(QString::fromLatin1(hash));
}

QByteArray TSingleInstance::Encode(const QStringList& args) {
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out << Magic << static_cast<quint32>(qMin<qsizetype>(args.size(), MaxArgs));
    for (qsizetype i = 0; i < args.size() && i < MaxArgs; ++i)
        out << args.at(i);
    return data;
}

bool TSingleInstance::Decode(const QByteArray& data, QStringList& args) {
    QDataStream in(data);
    quint32 magic = 0, count = 0;
    in >> magic >> count;
    if (in.status() != QDataStream::Ok || magic != Magic || count > MaxArgs)
        return false;
    QStringList list;
    for (quint32 i = 0; i < count; ++i) {
        QString arg;
        in >> arg;
        if (in.status() != QDataStream::Ok)
            return false;
        list << arg;
    }
    args = list;
    return true;
}

bool TSingleInstance::Listen() {
    // The lock decides who runs; it dies with its process, so a crash leaves nothing in the way.
    // Qt's listen() would take the socket name over from a running program, so it comes second.
    lock_ = std::make_unique<QLockFile>(QDir::tempPath() + QLatin1Char('/') + name_ +
                                        QStringLiteral(".lock"));
    lock_->setStaleLockTime(0);
    if (!lock_->tryLock(0)) {
        lock_.reset();
        return false;
    }
    QLocalServer::removeServer(name_);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &TSingleInstance::onConnection);
    return server_->listen(name_);
}

bool TSingleInstance::SendToRunning(const QStringList& args, int timeoutMs) const {
    QLocalSocket socket;
    socket.connectToServer(name_);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    const QByteArray payload = Encode(args);
    QByteArray frame;
    QDataStream out(&frame, QIODevice::WriteOnly);
    out << payload;
    socket.write(frame);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    // The running program answers one byte once it has the arguments.
    if (!socket.waitForReadyRead(timeoutMs))
        return false;
    return socket.read(1) == "1";
}

void TSingleInstance::onConnection() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QPointer<QLocalSocket> guard(socket);
        connect(socket, &QLocalSocket::readyRead, this, [this, guard] {
            if (!guard)
                return;
            const QByteArray data = guard->peek(MaxMessage + 8);
            if (data.size() > MaxMessage + 4) {
                guard->abort();
                return;
            }
            QDataStream in(data);
            QByteArray payload;
            in >> payload;
            if (in.status() != QDataStream::Ok)
                return; // wait for the rest
            guard->readAll();
            QStringList args;
            const bool ok = Decode(payload, args);
            guard->write(ok ? "1" : "0");
            guard->flush();
            // Handed on from the event loop, not from inside the socket's signal: a scan runs
            // pending events for a long time, and the socket is gone once the sender hangs up.
            if (ok)
                QMetaObject::invokeMethod(
                    this, [this, args] { Q_EMIT ArgumentsReceived(args); }, Qt::QueuedConnection);
        });
    }
}
