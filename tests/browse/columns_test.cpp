/*
 * Checks the files that store a column layout: their text form, how a damaged one is read, where
 * they are kept and how they reorder the grid. Each test works in new temporary folders.
 * WriteColumnLayout and ReadColumnLayout must agree on one "column=flag" line per column, and the
 * order of the lines is the order of the columns.
 */
#include "browse/columns.h"
#include "platform/folders.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {
// Creates missing folders and replaces an old file. The file is closed when the function returns,
// so the path can go straight into a reading call.
QString writeFile(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
    return path;
}
} // namespace

TEST(ColumnLayouts, WrittenAndReadBack) {
    const QString path = NewTempDir() + "/mine.clm";
    const QList<TColumnLayoutEntry> entries = {{3, true}, {0, true}, {27, false}};
    ASSERT_TRUE(WriteColumnLayout(path, entries));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "3=1\n0=1\n27=0\n");
    // The second argument is the number of columns, so 27 is the highest one accepted.
    const TColumnLayout read = ReadColumnLayout(path, 28);
    EXPECT_TRUE(read.Exists);
    EXPECT_TRUE(read.Complete);
    EXPECT_EQ(read.Entries, entries);
    EXPECT_EQ(ReadLayoutForDialog(path), entries);
}

TEST(ColumnLayouts, BadLinesStopTheReading) {
    const QString dir = NewTempDir();
    // Entries counts what was read before the bad line. In the first case two lines are good, and
    // 4=1 is not reached any more.
    struct Case {
        QByteArray text;
        bool complete;
        int entries;
    } cases[] = {
        {"1=1\n2=0\nrubbish\n4=1\n", false, 2},
        {"1=1\n=1\n", false, 1},
        {"1=1\n99=1\n", false, 1}, // no such column
        {"1=1\n2=", false, 1},     // no flag
        {"5=7\n", true, 1},        // any flag but 1 hides
        {"", true, 0},
    };
    for (const Case& c : cases) {
        const QString path = writeFile(dir + "/bad.clm", c.text);
        const TColumnLayout read = ReadColumnLayout(path, 28);
        EXPECT_EQ(read.Complete, c.complete) << c.text.constData();
        EXPECT_EQ(read.Entries.size(), c.entries) << c.text.constData();
    }
    // The entry is kept even with an odd flag, as a hidden column.
    EXPECT_FALSE(ReadColumnLayout(writeFile(dir + "/x.clm", "5=7\n"), 28).Entries[0].Shown);
    EXPECT_FALSE(ReadColumnLayout(dir + "/missing.clm", 28).Exists);
    // No more lines than the grid has columns.
    EXPECT_EQ(ReadColumnLayout(writeFile(dir + "/long.clm", "0=1\n1=1\n2=1\n"), 2).Entries.size(),
              2);
    // The dialog reads until a line without "=".
    EXPECT_EQ(ReadLayoutForDialog(writeFile(dir + "/d.clm", "0=1\n1=0\nend\n2=1\n")).size(), 2);
}

TEST(ColumnLayouts, NamesFoldersAndOrder) {
    // The variable belongs to the whole process, so its value is saved here and put back at the
    // end.
    const QByteArray savedProgramDir = qgetenv("CORVALIS_PROGRAM_DIR");
    qputenv("CORVALIS_PROGRAM_DIR", NewTempDir().toLocal8Bit());
    EXPECT_EQ(ColumnLayoutFileName("Mine"), "Mine.clm");
    // The extension is recognised in any case and not added twice.
    EXPECT_EQ(ColumnLayoutFileName("mine.CLM"), "mine.CLM");
    writeFile(ProgramFolder() + "/Shipped.clm", "0=1\n");
    writeFile(ProgramFolder() + "/.clm", "0=1\n");
    writeFile(DataFolder() + "/Mine.clm", "1=1\n");
    writeFile(DataFolder() + "/shipped.clm", "2=1\n");
    QDir().mkpath(DataFolder() + "/folder.clm");
    // The nameless .clm and the folder are left out. Shipped and shipped count as one name, and
    // the one in the data folder wins.
    EXPECT_EQ(ListColumnLayouts(), (QStringList{"Mine", "shipped"}));
    EXPECT_EQ(ColumnLayoutPath("Mine"), ColumnLayoutSavePath("Mine"));
    EXPECT_TRUE(ColumnLayoutPath("Shipped").startsWith(ProgramFolder()));

    const QList<int> order = ApplyLayoutOrder({0, 1, 2, 3, 4}, {{3, true}, {1, false}});
    // The columns of the layout come first, 3 and then the hidden 1. The others follow in their
    // old order.
    EXPECT_EQ(order, (QList<int>{3, 1, 0, 2, 4}));
    qputenv("CORVALIS_PROGRAM_DIR", savedProgramDir);
}
