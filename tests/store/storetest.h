/*
 * Gives a catalogue test a path in its own fresh folder.
 */
#pragma once

#include "testenv.h"

#include <QString>

inline QString NewCataloguePath(const QString& name = QStringLiteral("test.qvr")) {
    return NewTempDir() + QLatin1Char('/') + name;
}
