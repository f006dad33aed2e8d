/*
 * Gives the reader tests mutagen's opinion of MP3 and WAV files in two ways. MutagenView looks a
 * fixture up in the recorded JSON, while MutagenReadNow runs a Python script on a file as it is at
 * that moment, typically a copy from CopyMp3Fixture that a test has changed.
 */
#include "mutagenview.h"

#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

QJsonObject Load() {
    QFile f(TestDataPath(QStringLiteral("readers/mp3/mutagen.json")));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

// Prints one JSON object. Several texts in a frame are joined with "/", and a frame with neither
// text nor URL appears only under "keys". ID3v1 sits in the last 128 bytes, so shorter files are
// not searched for it.
const char kReadScript[] = R"(
import json, sys
import mutagen.mp3, mutagen.wave, mutagen.id3
path = sys.argv[1]
f = mutagen.wave.WAVE(path) if path.lower().endswith(".wav") else mutagen.mp3.MP3(path)
def text_of(frame):
    if hasattr(frame, "url") and not hasattr(frame, "text"):
        return frame.url
    if hasattr(frame, "text"):
        t = frame.text
        return "/".join(str(x) for x in t) if isinstance(t, list) else str(t)
    return None
out = {"mpeg": {"sample_rate": f.info.sample_rate, "length": f.info.length}}
if f.tags is not None:
    frames = {}
    for k, fr in f.tags.items():
        t = text_of(fr)
        if t is not None:
            frames[k] = t
    out["id3"] = {"version": list(f.tags.version), "frames": frames, "keys": sorted(f.tags.keys()),
                  "pictures": [{"mime": p.mime, "type": int(p.type), "desc": p.desc, "size": len(p.data)}
                               for p in f.tags.getall("APIC")]}
with open(path, "rb") as fh:
    fh.seek(0, 2)
    if fh.tell() >= 128 and not path.lower().endswith(".wav"):
        fh.seek(-128, 2)
        v1 = mutagen.id3.ParseID3v1(fh.read(128))
        if v1:
            out["id3v1"] = {k: text_of(fr) for k, fr in v1.items()}
print(json.dumps(out))
)";

} // namespace

QJsonObject MutagenView(const QString& fixture) {
    // Loaded once, at the first call. If the JSON cannot be read, each lookup gives an empty
    // object.
    static const QJsonObject all = Load();
    return all.value(fixture).toObject();
}

QStringList Mp3Fixtures() {
    return QDir(TestDataPath(QStringLiteral("readers/mp3")))
        .entryList({QStringLiteral("*.mp3"), QStringLiteral("*.mp2"), QStringLiteral("*.wav"),
                    QStringLiteral("*.bin")},
                   QDir::Files, QDir::Name);
}

QString Mp3Fixture(const QString& name) {
    return TestDataPath(QStringLiteral("readers/mp3/") + name);
}

QString CopyMp3Fixture(const QString& name) {
    const QString path = NewTempDir() + QLatin1Char('/') + name;
    EXPECT_TRUE(QFile::copy(Mp3Fixture(name), path)) << name.toStdString();
    // QFile::copy takes the permissions along, so a copy of a read-only fixture could not be
    // changed without this.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return path;
}

QJsonObject MutagenReadNow(const QString& path, bool* skipped) {
    *skipped = false;
    // Trying the import first keeps a missing mutagen (skipped) apart from a script that fails,
    // which returns its error output under "error".
    QProcess check;
    check.start(QStringLiteral("/usr/bin/python3"),
                {QStringLiteral("-c"), QStringLiteral("import mutagen")});
    if (!check.waitForFinished(30000) || check.exitStatus() != QProcess::NormalExit ||
        check.exitCode() != 0) {
        *skipped = true;
        return {};
    }
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"), QString::fromUtf8(kReadScript), path});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {{QStringLiteral("error"), QString::fromUtf8(p.readAllStandardError())}};
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}
