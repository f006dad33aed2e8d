#pragma once

#include "platform/volumes.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QStringList>

// A machine in a scratch folder that a test can remount at will: its mount table, udev's links,
// the sysfs flags of its block devices and the folders of its mount points.
class TTestMachine {
public:
    TTestMachine() : Root(NewTempDir()) {}
    // At a folder of the caller's choosing (one that other users may enter).
    explicit TTestMachine(const QString& root) : Root(root) { QDir().mkpath(root); }

    const QString Root;

    // A whole disk with one partition; optical drives are named sr*.
    void AddDevice(const QString& partition, const QString& majorMinor, const QString& uuid,
                   const QString& label, bool removable = false) {
        const QString disk =
            partition.startsWith(QLatin1String("sr")) ? partition : partition.chopped(1);
        const QString dir = QStringLiteral("/sys/devices/pci0000:00/host/block/") + disk;
        const QString part = partition == disk ? dir : dir + QLatin1Char('/') + partition;
        QDir().mkpath(Root + part);
        write(dir + QStringLiteral("/removable"), removable ? "1\n" : "0\n");
        if (part != dir)
            write(part + QStringLiteral("/partition"), "1\n");
        link(QStringLiteral("/sys/dev/block/") + majorMinor,
             QStringLiteral("../../devices/pci0000:00/host/block/") +
                 part.mid(dir.size() - disk.size()));
        if (!uuid.isEmpty())
            link(QStringLiteral("/dev/disk/by-uuid/") + uuid, QStringLiteral("../../") + partition);
        if (!label.isEmpty())
            link(QStringLiteral("/dev/disk/by-label/") + udevEscape(label),
                 QStringLiteral("../../") + partition);
    }

    // Replaces the mount table; the mount points of the lines are created as folders.
    void SetMounts(const QStringList& lines) {
        QDir().mkpath(Root + QStringLiteral("/proc/self"));
        write(QStringLiteral("/proc/self/mountinfo"),
              lines.join(QLatin1Char('\n')).toUtf8() + '\n');
        for (const QString& line : lines) {
            TMountEntry e;
            if (ParseMountInfoLine(line.toUtf8(), e))
                QDir().mkpath(Root + e.MountPoint);
        }
    }

    // A file on the machine (folders created as needed).
    QString AddFile(const QString& path) {
        QDir().mkpath(Root + path.left(path.lastIndexOf(QLatin1Char('/'))));
        write(path, "x");
        return path;
    }

    void RemoveFolder(const QString& path) { QDir(Root + path).removeRecursively(); }

private:
    void write(const QString& path, const QByteArray& bytes) {
        QFile f(Root + path);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(bytes);
    }
    void link(const QString& at, const QString& target) {
        QDir().mkpath(Root + at.left(at.lastIndexOf(QLatin1Char('/'))));
        QFile::remove(Root + at);
        QFile::link(target, Root + at);
    }
    static QString udevEscape(const QString& label) {
        QString out;
        for (const char c : label.toUtf8()) {
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                QByteArray("#+-.:=@_").contains(c))
                out += QLatin1Char(c);
            else
                out += QStringLiteral("\\x%1").arg(uint(quint8(c)), 2, 16, QLatin1Char('0'));
        }
        return out;
    }
};
