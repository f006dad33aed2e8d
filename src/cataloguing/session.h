#pragma once

#include "cataloguing/disks.h"
#include "cataloguing/import.h"
#include "cataloguing/scan.h"
#include "readers/textcodec.h"

#include <QString>
#include <memory>

class TCatalogue;
class TProgress;

// What a cataloguing session starts from.
struct TSessionSetup {
    // Volumes of this system root ("" for this machine).
    QString SystemRoot;
    // For tags and playlists without an encoding of their own.
    TCodePage CodePage;
    // Where users report lookup errors.
    QString SupportAddress = QStringLiteral("support@corvalis.example");

    // The program's settings: the legacy code page (its default when the setting is blank) and
    // the support address.
    static TSessionSetup FromSettings();
};

// Disks, readers, importer and scan engine over one catalogue, wired once for the window, the
// command line, the tests and the benchmarks alike.
class TCatalogueSession {
public:
    explicit TCatalogueSession(TCatalogue& catalogue, const TSessionSetup& setup = TSessionSetup());
    // With a scan engine that reports to progress.
    TCatalogueSession(TCatalogue& catalogue, TProgress& progress,
                      const TSessionSetup& setup = TSessionSetup());
    ~TCatalogueSession();
    TCatalogueSession(const TCatalogueSession&) = delete;
    TCatalogueSession& operator=(const TCatalogueSession&) = delete;

    TCatalogue& Catalogue;
    TDisks Disks;
    TMediaReaders Readers;
    TImporter Importer;

    // Makes the scan engine, reporting to progress (a window whose progress dialog comes later
    // attaches it then). Scanner() needs a progress attached.
    TScanner& AttachProgress(TProgress& progress);
    TScanner& Scanner();
    bool HasScanner() const { return scanner_ != nullptr; }

    // Every reader decodes with codePage from the next file on.
    void SetCodePage(const TCodePage& codePage);

private:
    std::unique_ptr<TScanner> scanner_;
};
