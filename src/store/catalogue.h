#pragma once

#include "store/mysqlite.h"

#include <QString>

// Result of the catalogue file operations. Messages are the program's own texts; the window shows
// them in an error dialog.
enum class TCatalogueResult {
    Ok,
    Cancelled,       // nothing chosen
    MissingTemplate, // "Can't find blank.dat or data.par!"
    CopyFailed,      // "Error of copying media database"
    EngineError,     // LastError of Query holds the engine's text
    Unusable,        // the file is no catalogue this program can use; LastError says why
};

QString CatalogueResultText(TCatalogueResult result);

// The open catalogue: its path and the two query components that always point at it.
class TCatalogue {
public:
    TCatalogue() = default;
    TCatalogue(const TCatalogue&) = delete;
    TCatalogue& operator=(const TCatalogue&) = delete;

    TMySQLite Query;
    TMySQLite Query2;

    QString DatabasePath; // full path of the catalogue file
    QString database;     // its file name
    // Engine text of the last failed script or copy; empty when the last operation succeeded.
    QString LastError;
    // The file or its folder cannot be written: browsing and searching only.
    bool ReadOnly = false;
    // False after an open that gave Unusable: the queries point at no file.
    bool Usable = false;
    // Why nothing may be written now (read-only, or no usable catalogue); empty when writes may
    // go ahead. Commands that write say this once instead of failing file by file.
    QString WriteRefusal() const;

    // Opens the catalogue at path, creating it from blank.dat and data.par when absent and
    // upgrading it with the update scripts when older. A file that cannot be used (another
    // format, damaged, truncated, an upgrade that failed) gives Unusable with the reason in
    // LastError, and the queries point at no file then.
    TCatalogueResult OpenCatalogue(const QString& path);

    // "New database...": creates a catalogue at path (".qvr" added when it has no extension) from
    // the template and makes it the DatabasePath; never overwrites an existing file.
    TCatalogueResult NewCatalogue(const QString& path);

    // "Save database as...": a consistent copy of the open catalogue at path (".qvr" added when
    // it has no extension); an existing file is never overwritten. The copy is not opened.
    TCatalogueResult SaveCatalogueAs(const QString& path);

    // "Compact database".
    TCatalogueResult CompactCatalogue();

    // Schema version stored in data.version, -1 when it cannot be read.
    int SchemaVersion();

    // Window caption of the main window for the open catalogue.
    QString Caption() const;

private:
    void pointAt(const QString& path);
};

// The text shown when a write is refused because the catalogue is read-only.
QString ReadOnlyCatalogueText(const QString& path);

// Adds ".qvr" to a file name without an extension.
QString WithCatalogueExtension(const QString& path);
