#pragma once

// The readers take file names: each input is written to a scratch file of this process.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <unistd.h>

inline QString FuzzFile(const uint8_t* data, size_t size, const char* suffix) {
    const QString path =
        QDir::tempPath() +
        QStringLiteral("/corvalis-fuzz-%1%2").arg(::getpid()).arg(QLatin1String(suffix));
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    return path;
}
