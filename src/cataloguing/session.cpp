/*
 * Joins disks, readers, importer and scan engine around one catalogue. The constructor without a
 * progress leaves the session with no scan engine; AttachProgress makes it, and has to run before
 * Scanner() is used.
 */
#include "cataloguing/session.h"

#include "platform/settings.h"
#include "store/catalogue.h"

#include <QtGlobal>

TSessionSetup TSessionSetup::FromSettings() {
    TSessionSetup setup;
    setup.CodePage = LegacyCodePage();
    setup.SupportAddress =
        TSettingsKey().ReadString(QStringLiteral("SupportAddress"), setup.SupportAddress);
    return setup;
}

TCatalogueSession::TCatalogueSession(TCatalogue& catalogue, const TSessionSetup& setup)
    : Catalogue(catalogue), Disks(catalogue, setup.SystemRoot), Readers(setup.CodePage),
      Importer(catalogue, Disks, Readers) {
    Disks.Volumes().Load();
    Importer.SupportAddress = setup.SupportAddress;
}

TCatalogueSession::TCatalogueSession(TCatalogue& catalogue, TProgress& progress,
                                     const TSessionSetup& setup)
    : TCatalogueSession(catalogue, setup) {
    AttachProgress(progress);
}

// scanner_ is declared last and so destroyed first, while the importer and readers it refers to
// still exist.
TCatalogueSession::~TCatalogueSession() = default;

TScanner& TCatalogueSession::AttachProgress(TProgress& progress) {
    // A second call destroys the earlier engine, so references handed out before it no longer
    // hold.
    scanner_ = std::make_unique<TScanner>(Importer, Catalogue.Query, Readers, progress);
    scanner_->WriteRefusal = [this] { return Catalogue.WriteRefusal(); };
    return *scanner_;
}

TScanner& TCatalogueSession::Scanner() {
    Q_ASSERT(scanner_);
    return *scanner_;
}

void TCatalogueSession::SetCodePage(const TCodePage& codePage) {
    Readers.SetCodePage(codePage);
}
