#pragma once

#include <QObject>
#include <QStringList>
#include <memory>

class QLocalServer;
class QLockFile;

// One running program per user's settings: the catalogue has one writer. A second start hands
// its arguments to the running program over a local socket and ends.
class TSingleInstance : public QObject {
    Q_OBJECT
public:
    // name: the socket name; empty means the one derived from the settings file.
    explicit TSingleInstance(const QString& name = QString(), QObject* parent = nullptr);
    ~TSingleInstance() override;

    // Becomes the running instance. False while another one runs.
    bool Listen();
    // Sends the arguments to the running instance; true when it took them.
    bool SendToRunning(const QStringList& args, int timeoutMs = 3000) const;

    QString ServerName() const { return name_; }
    static QString DefaultServerName();

    // Arguments as they travel over the socket (one UTF-8 line each, after a count).
    static QByteArray Encode(const QStringList& args);
    static bool Decode(const QByteArray& data, QStringList& args);

Q_SIGNALS:
    void ArgumentsReceived(const QStringList& args);

private:
    void onConnection();

    QString name_;
    QLocalServer* server_ = nullptr;
    std::unique_ptr<QLockFile> lock_;
};
