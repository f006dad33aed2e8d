#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class TMySQLite;

// One kind of row that points at nothing, and how many there are.
struct TOrphanCount {
    QString What; // "tags rows whose file is gone"
    qint64 Count = 0;
};

// The engine's integrity check and the catalogue's own references.
struct TCatalogueCheck {
    QStringList IntegrityErrors; // empty when the engine found the file sound
    QList<TOrphanCount> Orphans; // only kinds with rows
    QString Error;               // a statement failed; nothing is known then

    bool Sound() const { return Error.isEmpty() && IntegrityErrors.isEmpty() && Orphans.isEmpty(); }
};

TCatalogueCheck CheckCatalogue(TMySQLite& q);

// Removes every orphan in one transaction (all or nothing). Returns what was removed; Error set
// and nothing removed when a statement failed. A file the engine finds damaged is left alone.
TCatalogueCheck RepairCatalogue(TMySQLite& q);
