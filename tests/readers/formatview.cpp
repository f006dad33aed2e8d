/*
 * Gives the reader tests an outside opinion to compare with. Recorded views come from one JSON
 * file per format, parsed on first use and cached, from which FixtureView and FixtureNames pick;
 * ViewNow gets a view of the same shape by running the Python script on a file as it is now.
 * VorbisComments and ValuesOf turn such a view into plain lists. External programs run
 * synchronously with a two-minute limit, and a failed run shows as false, an empty value or an
 * object with an "error" key.
 */
#include "formatview.h"

#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>

namespace {

QJsonObject LoadViews(const QString& format) {
    // Filled once per format for the life of the process. A file that cannot be opened caches an
    // empty object, so it is not tried again.
    static QHash<QString, QJsonObject> cache;
    auto it = cache.find(format);
    if (it == cache.end()) {
        QFile f(TestDataPath(QStringLiteral("readers/%1/mutagen.json").arg(format)));
        QJsonObject views;
        if (f.open(QIODevice::ReadOnly))
            views = QJsonDocument::fromJson(f.readAll()).object();
        it = cache.insert(format, views);
    }
    return *it;
}

} // namespace

QJsonObject FixtureView(const QString& format, const QString& name) {
    return LoadViews(format).value(name).toObject();
}

QStringList FixtureNames(const QString& format) {
    QStringList names = LoadViews(format).keys();
    names.sort();
    return names;
}

QString FixturePath(const QString& format, const QString& name) {
    return TestDataPath(QStringLiteral("readers/%1/%2").arg(format, name));
}

QString CopyFixture(const QString& format, const QString& name) {
    const QString path = NewTempDir() + QLatin1Char('/') + name;
    QFile::copy(FixturePath(format, name), path);
    // QFile::copy carries over the source's permissions, so a copy of a read-only fixture could
    // not be saved to without this.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    return path;
}

bool RunTool(const QString& program, const QStringList& args, QString* output) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    // Also taken when the program cannot be started. After kill() the process must be waited for,
    // or QProcess would be destroyed while it still runs. *output is left as it was.
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return false;
    }
    if (output)
        *output = QString::fromUtf8(p.readAll());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool HaveMutagen() {
    static const bool have = RunTool(QStringLiteral("/usr/bin/python3"),
                                     {QStringLiteral("-c"), QStringLiteral("import mutagen")});
    return have;
}

QJsonObject ViewNow(const QString& path) {
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral(CORVALIS_SOURCE_DIR "/scripts/mutagen-view.py"), path});
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        return {{QStringLiteral("error"), QString::fromUtf8(p.readAllStandardError())}};
    return QJsonDocument::fromJson(p.readAllStandardOutput())
        .object()
        .value(QFileInfo(path).fileName())
        .toObject();
}

TCommentList VorbisComments(const QJsonObject& view) {
    TCommentList out;
    for (const QJsonValue& v : view.value(QLatin1String("comments")).toArray()) {
        const QJsonArray pair = v.toArray();
        // Upper-casing here lets ValuesOf compare exactly, so its callers pass names in capitals.
        out.append({pair.at(0).toString().toUpper(), pair.at(1).toString()});
    }
    return out;
}

QStringList ValuesOf(const TCommentList& comments, const QString& name) {
    QStringList values;
    for (const auto& [n, v] : comments) {
        if (n == name)
            values.append(v);
    }
    return values;
}

bool HaveFfmpeg() {
    static const bool have = !QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty();
    return have;
}

QString DecodedMd5(const QString& path, QString* log) {
    QProcess p;
    p.start(QStringLiteral("ffmpeg"),
            {QStringLiteral("-hide_banner"), QStringLiteral("-v"), QStringLiteral("error"),
             QStringLiteral("-i"), path, QStringLiteral("-map"), QStringLiteral("0:a"),
             QStringLiteral("-f"), QStringLiteral("md5"), QStringLiteral("-")});
    if (!p.waitForFinished(120000))
        return {};
    const QString err = QString::fromUtf8(p.readAllStandardError()).trimmed();
    if (log)
        *log = err;
    // Any text on stderr counts as failure even with exit code 0, since ffmpeg can report a
    // decoding error and still finish.
    if (p.exitCode() != 0 || !err.isEmpty())
        return {};
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}
