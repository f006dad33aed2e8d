#pragma once

#include "readers/shellobject.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>

// The one JSON form of a file record, the same from every command that prints one: its keys in
// a fixed order. The catalogue's own fields (code, rating, mood, tempo, category, play counter)
// are left out for a file that is not catalogued (Code 0 or less).
QList<QPair<QString, QJsonValue>> FileRecordFields(const TShellObjectData& r);
QJsonObject FileRecordJson(const TShellObjectData& r);
