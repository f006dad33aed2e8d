#pragma once

#include "cataloguing/session.h"
#include "store/catalogue.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>
#include <memory>

// A fresh catalogue and a cataloguing session on it (this machine's disks, the readers and an
// importer over them), plus a scratch folder for media copied from the committed fixtures.
class ImportFixture : public ::testing::Test {
protected:
    void SetUp() override {
        dir = NewTempDir();
        path = dir + QStringLiteral("/catalogue.qvr");
        ASSERT_EQ(cat.OpenCatalogue(path), TCatalogueResult::Ok);
        session = std::make_unique<TCatalogueSession>(cat);
        media = dir + QStringLiteral("/media/");
        QDir().mkpath(media);
    }

    // Copies a committed MP3 fixture to media/<as> and returns the full path.
    QString copyMp3(const QString& fixture, const QString& as) {
        const QString target = media + as;
        QDir().mkpath(QFileInfo(target).path());
        QFile::remove(target);
        EXPECT_TRUE(QFile::copy(TestDataPath(QStringLiteral("readers/mp3/") + fixture), target));
        QFile(target).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        return target;
    }

    QString writeText(const QString& as, const QByteArray& text) {
        const QString target = media + as;
        QDir().mkpath(QFileInfo(target).path());
        QFile f(target);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
        return target;
    }

    // files.code of an import that is to succeed; 0 (and a failure) after any other result.
    int catalogued(const QString& file, bool force = false) {
        const TImportResult r = session->Importer.ImportFile(file, force, 0);
        EXPECT_EQ(r.Status, TImportStatus::Ok)
            << file.toStdString() << ": " << r.Error.toStdString();
        return r.Ok() ? r.Code : 0;
    }

    // One value from the catalogue, as the sqlite3 shell prints it.
    QString sql(const QString& statement) {
        QProcess p;
        p.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), path, statement});
        p.waitForFinished(30000);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }

    QString dir, path, media;
    TCatalogue cat;
    std::unique_ptr<TCatalogueSession> session;
};
