#pragma once

// mutagen's reading of the MP3 fixtures, recorded by scripts/make-reader-fixtures-mp3.sh in
// tests/data/readers/mp3/mutagen.json.

#include <QJsonObject>
#include <QString>
#include <QStringList>

QJsonObject MutagenView(const QString& fixture);
QStringList Mp3Fixtures();
QString Mp3Fixture(const QString& name);
// A writable copy of an MP3 fixture in a fresh folder.
QString CopyMp3Fixture(const QString& name);

// Runs /usr/bin/python3 with mutagen on a file and returns its view in the same form as
// mutagen.json (an empty object, and skipped set, when mutagen is not installed).
QJsonObject MutagenReadNow(const QString& path, bool* skipped);
