#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// A CUE/BIN image of three silent tracks (2 s, 3.5 s, 1 s) in dir, with CD-Text (disc "Band" /
// "Album", tracks "One", "Guest" - "Two", "Three") or without; the path of the .cue file.
inline QString WriteCueImage(const QString& dir, bool cdText) {
    QFile bin(dir + QStringLiteral("/disc.bin"));
    if (!bin.open(QIODevice::WriteOnly))
        return QString();
    for (int sectors : {150, 263, 75}) // 2352 bytes each, 75 a second
        bin.write(QByteArray(sectors * 2352, '\0'));
    bin.close();
    QByteArray text = "FILE \"disc.bin\" BINARY\n"
                      "  TRACK 01 AUDIO\n@1    INDEX 01 00:00:00\n"
                      "  TRACK 02 AUDIO\n@2    INDEX 01 00:02:00\n"
                      "  TRACK 03 AUDIO\n@3    INDEX 01 00:05:38\n";
    if (cdText) {
        text.prepend("PERFORMER \"Band\"\nTITLE \"Album\"\n");
        text.replace("@1", "    TITLE \"One\"\n");
        text.replace("@2", "    TITLE \"Two\"\n    PERFORMER \"Guest\"\n");
        text.replace("@3", "    TITLE \"Three\"\n");
    } else {
        for (const char* mark : {"@1", "@2", "@3"})
            text.replace(mark, "");
    }
    QFile cue(dir + QStringLiteral("/disc.cue"));
    if (!cue.open(QIODevice::WriteOnly))
        return QString();
    cue.write(text);
    return cue.fileName();
}
