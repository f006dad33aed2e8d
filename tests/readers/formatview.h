#pragma once

// What outside tools make of the Ogg, FLAC and APE-family fixtures and of files our components
// saved: mutagen and ffprobe through scripts/mutagen-view.py (recorded for the fixtures in
// tests/data/readers/<format>/mutagen.json), and ffmpeg decoding.

#include "testenv.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

// The recorded view of one fixture, e.g. FixtureView("ogg", "stereo.ogg").
QJsonObject FixtureView(const QString& format, const QString& name);
// The fixtures of a format folder that have a recorded view.
QStringList FixtureNames(const QString& format);
QString FixturePath(const QString& format, const QString& name);
// A writable copy of a fixture in a fresh temporary folder.
QString CopyFixture(const QString& format, const QString& name);

// True when /usr/bin/python3 has mutagen; tests that need it skip otherwise.
bool HaveMutagen();
// mutagen-view.py run now on one file.
QJsonObject ViewNow(const QString& path);

// The Vorbis comments of a view: names upper-cased, values, in file order.
using TCommentList = QList<std::pair<QString, QString>>;
TCommentList VorbisComments(const QJsonObject& view);
// Every value of one name, in order.
QStringList ValuesOf(const TCommentList& comments, const QString& name);

bool HaveFfmpeg();
// Decodes the file's audio to an MD5 of the samples; empty (and the complaint in *log) when
// ffmpeg reports any error.
QString DecodedMd5(const QString& path, QString* log = nullptr);

// Runs a program and tells whether it exited 0; its output goes to *output.
bool RunTool(const QString& program, const QStringList& args, QString* output = nullptr);
