#pragma once

#include <QString>

// Points XDG_CONFIG_HOME, XDG_DATA_HOME and the program folder at places private to this test
// run, so tests never touch the user's settings or catalogues.
void PrepareTestEnvironment();

// Private scratch folder of this test run (removed at exit).
QString TestScratchDir();

// A fresh empty folder under the scratch folder.
QString NewTempDir();

// Path of a committed fixture under tests/data/.
QString TestDataPath(const QString& relative);
