#include "testenv.h"

#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {
struct CliRun {
    int status;
    QString out;
    QString err;
};

CliRun runCli(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(CORVALIS_BUILD_PROGRAM_DIR "/corvalis-cli"), args);
    p.waitForFinished(60000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}
} // namespace

TEST(Cli, CatalogCreatesTheCatalogueAndListsItsTables) {
    const QString path = NewTempDir() + QStringLiteral("/cli.qvr");
    const CliRun r = runCli({QStringLiteral("catalog"), QStringLiteral("--catalog"), path});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("Schema version: 48")));
    EXPECT_TRUE(r.out.contains(QRegularExpression(QStringLiteral("types\\s+16 rows"))));
    EXPECT_TRUE(r.out.contains(QRegularExpression(QStringLiteral("files\\s+0 rows"))));
}

TEST(Cli, WithoutCatalogItUsesTheDefaultCatalogue) {
    const CliRun r = runCli({QStringLiteral("catalog")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("/Corvalis/media.qvr")));
}

TEST(Cli, ErrorsGoToStderrWithAStatus) {
    CliRun r = runCli({QStringLiteral("catalog"), QStringLiteral("--catalog"),
                       QStringLiteral("/nonexistent/folder/x.qvr")});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("/nonexistent/folder/x.qvr")));
    r = runCli({QStringLiteral("nosuchcommand")});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.err.contains(QStringLiteral("usage:")));
}
