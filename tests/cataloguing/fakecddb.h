/*
 * Answers CDDB queries from a loopback HTTP server so that client tests need no network, and gives
 * them a disc image to look up. The constructor starts the thread and blocks until the port is
 * known; a request is then parsed, logged and handed to the handler, whose reply picks what goes
 * back. The handler runs on the server's thread, so whatever it shares with a test needs its own
 * guard.
 */
#pragma once

#include "cataloguing/cddb.h"
#include "cueimage.h"
#include "platform/inifile.h"
#include "testenv.h"

#include <QMutex>
#include <QSemaphore>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>
#include <QUrlQuery>
#include <functional>
#include <gtest/gtest.h>

// A CDDB-over-HTTP server on 127.0.0.1 in its own thread, so that it answers both this process
// and a child. The handler gets each request's decoded query ("cmd", "hello", "proto") and says
// what to send back.
class FakeCddbServer : public QThread {
public:
    // Silent logs the request and leaves the connection open without a reply, so the client's own
    // timeout has to end it. Flood ignores Body and sends 2 MiB.
    enum class Mode { Answer, Silent, Flood, NotFound };
    struct Reply {
        QByteArray Body;
        Mode How = Mode::Answer;
    };
    using Handler = std::function<Reply(const QUrlQuery& query)>;

    explicit FakeCddbServer(Handler handler) : handler_(std::move(handler)) {
        start();
        // Address() reads port_ without a lock, so run() must have set it before the constructor
        // returns.
        ready_.acquire();
    }
    ~FakeCddbServer() override {
        // quit() ends exec() in run(), and wait() keeps the members alive until the thread has
        // finished with them.
        quit();
        wait();
    }

    QString Address() const {
        return QStringLiteral("http://127.0.0.1:%1/~cddb/cddb.cgi").arg(port_);
    }
    QStringList Requests() const {
        QMutexLocker locked(&lock_);
        return requests_;
    }

protected:
    void run() override {
        QTcpServer server;
        // Port 0 lets the system pick a free port.
        server.listen(QHostAddress::LocalHost, 0);
        port_ = server.serverPort();
        QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
            while (QTcpSocket* socket = server.nextPendingConnection())
                serve(socket);
        });
        ready_.release();
        exec();
    }

private:
    void serve(QTcpSocket* socket) {
        auto* buffer = new QByteArray;
        QObject::connect(socket, &QTcpSocket::disconnected, socket, [socket, buffer] {
            delete buffer;
            socket->deleteLater();
        });
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            // The request head may arrive in pieces; nothing is answered before the blank line
            // that ends it.
            if (!buffer->contains("\r\n\r\n"))
                return;
            // In "GET /path?query HTTP/1.0" the second word is the target; value(1) gives an empty
            // array when there is none.
            const QByteArray target = buffer->split(' ').value(1);
            buffer->clear();
            const QUrl url(QString::fromLatin1(target));
            // '+' separates words; show them as the server's script reads them.
            QUrlQuery query(url.query(QUrl::FullyEncoded).replace(QLatin1Char('+'), "%20"));
            {
                QMutexLocker locked(&lock_);
                requests_ << query.toString(QUrl::FullyDecoded);
            }
            const Reply reply = handler_(query);
            if (reply.How == Mode::Silent)
                return;
            QByteArray body = reply.Body;
            if (reply.How == Mode::Flood)
                body = QByteArray(2 * 1024 * 1024, 'x');
            const QByteArray status = reply.How == Mode::NotFound ? "404 Not Found" : "200 OK";
            socket->write("HTTP/1.0 " + status + "\r\nContent-Type: text/plain\r\n" +
                          "Content-Length: " + QByteArray::number(body.size()) +
                          "\r\nConnection: close\r\n\r\n" + body);
            socket->disconnectFromHost();
        });
    }

    Handler handler_;
    QSemaphore ready_;
    quint16 port_ = 0;
    mutable QMutex lock_;
    QStringList requests_;
};

// A disc image without CD-Text under root, and no CD player's database yet.
class CddbDiscTest : public ::testing::Test {
protected:
    void SetUp() override {
        QFile::remove(CdPlayerIniPath());
        root = WriteCueImage(NewTempDir(), false) + QLatin1Char('/');
    }
    // Client settings that ask server and give up after timeout seconds.
    static TCddbSettings settingsFor(const FakeCddbServer& server, int timeout) {
        TCddbSettings s;
        s.Server = server.Address();
        s.TimeoutSeconds = timeout;
        return s;
    }
    QString root;
};
