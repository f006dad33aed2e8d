#pragma once

// The ffprobe part of scripts/mediaview.py's view (ASF, MP4, AVI, MPEG and WAV files).

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

// The first ffprobe stream of a type ("audio", "video") in a view, or an empty object.
inline QJsonObject ProbeStream(const QJsonObject& view, const QString& type) {
    const QJsonArray streams =
        view.value(QLatin1String("ffprobe")).toObject().value(QLatin1String("streams")).toArray();
    for (const QJsonValue& s : streams) {
        if (s.toObject().value(QLatin1String("type")).toString() == type)
            return s.toObject();
    }
    return {};
}
