#pragma once

#include <QString>

// Read-only data shipped with the program: language files, catalogue template and scripts,
// report layouts, help. Installed: <prefix>/share/corvalis/; in a build tree: beside the
// executables. CORVALIS_PROGRAM_DIR overrides both (tests, relocated installs).
QString ProgramFolder();

// Writable data the program keeps for the user ($XDG_DATA_HOME/Corvalis/), created on demand.
QString DataFolder();

// The catalogue opened when the settings name none.
QString DefaultCataloguePath();

// A catalogue name from the command line or the settings: absolute paths stay as they are,
// bare or relative names live in the data folder.
QString ResolveCataloguePath(const QString& name);

// Path of a file in the program folder.
QString ProgramFile(const QString& fileName);
