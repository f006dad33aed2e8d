/*
 * Checks where the program looks for its files: the data folder and default catalogue lie under
 * XDG_DATA_HOME, and bare names are completed with the data or the program folder. The expected
 * paths are built from the same variable, so it must be set when the tests run.
 */
#include "platform/folders.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

TEST(Folders, CataloguesLiveInTheXdgDataFolder) {
    const QString data = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME"));
    EXPECT_EQ(DataFolder(), data + QStringLiteral("/Corvalis/"));
    // The folder must exist by the time its name is handed out, so a catalogue can be created in
    // it directly.
    EXPECT_TRUE(QFileInfo(DataFolder()).isDir());
    EXPECT_EQ(DefaultCataloguePath(), data + QStringLiteral("/Corvalis/media.qvr"));
}

TEST(Folders, RelativeCatalogueNamesResolveIntoTheDataFolder) {
    EXPECT_EQ(ResolveCataloguePath(QStringLiteral("/mnt/x/my.qvr")),
              QStringLiteral("/mnt/x/my.qvr"));
    EXPECT_EQ(ResolveCataloguePath(QStringLiteral("my.qvr")),
              DataFolder() + QStringLiteral("my.qvr"));
}

TEST(Folders, ProgramFolderEndsWithSlash) {
    EXPECT_TRUE(ProgramFolder().endsWith(QLatin1Char('/')));
    EXPECT_EQ(ProgramFile(QStringLiteral("data.par")),
              ProgramFolder() + QStringLiteral("data.par"));
}
