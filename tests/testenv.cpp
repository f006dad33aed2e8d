/*
 * Sets up the private surroundings the tests run in and offers small file helpers.
 * PrepareTestEnvironment must run first: it creates the scratch folder that TestScratchDir and
 * NewTempDir build on.
 */
#include "testenv.h"

#include "platform/localtime.h"
#include "store/sqlite.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>
#include <cstdlib>
#include <grp.h>
#include <memory>
#include <unistd.h>

namespace {
// Null until PrepareTestEnvironment fills it; destroying it at exit deletes the folder.
std::unique_ptr<QTemporaryDir>& scratch() {
    static std::unique_ptr<QTemporaryDir> dir;
    return dir;
}
} // namespace

void PrepareTestEnvironment() {
    PinLocalTimeZone();
    // Lock tests wait for another connection; a short wait keeps them quick.
    TSQLite::BusyTimeoutMs = 300;
    scratch() =
        std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/corvalis-test-XXXXXX"));
    const QByteArray root = scratch()->path().toLocal8Bit();
    setenv("XDG_CONFIG_HOME", (root + "/config").constData(), 1);
    setenv("XDG_DATA_HOME", (root + "/data").constData(), 1);
    // The final 0 keeps a program folder already set in the environment; the XDG paths are always
    // overwritten.
    setenv("CORVALIS_PROGRAM_DIR", CORVALIS_BUILD_PROGRAM_DIR, 0);
    QDir().mkpath(QString::fromLocal8Bit(root + "/config"));
    QDir().mkpath(QString::fromLocal8Bit(root + "/data"));
}

QString TestScratchDir() {
    return scratch()->path();
}

QString NewTempDir() {
    const QString path = TestScratchDir() + QStringLiteral("/tmp-") +
                         QUuid::createUuid().toString(QUuid::WithoutBraces);
    QDir().mkpath(path);
    return path;
}

QString TestDataPath(const QString& relative) {
    return QStringLiteral(CORVALIS_TEST_DATA_DIR "/") + relative;
}

QByteArray ReadFileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool WriteFileBytes(const QString& path, const QByteArray& data) {
    // The flush brings out write errors that buffering would hide.
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size() &&
           f.flush();
}

void DropRootInChild() {
    if (geteuid() != 0)
        return;
    // The uid goes last, since without root the groups can't be changed. _exit skips the exit
    // handlers, which in a forked child would delete the parent's scratch folder.
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
        _exit(97);
}
