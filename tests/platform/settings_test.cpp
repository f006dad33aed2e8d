/*
 * Checks the typed settings store: values written through one key object are read back through
 * another, unusable or absent values give way to the caller's default, and sections of one
 * settings file stay apart. Each test uses a settings name of its own, so their files do not mix.
 */
#include "platform/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <gtest/gtest.h>

TEST(Settings, RoundTripsEveryKindThroughTheIniFile) {
    {
        TSettingsKey key(QStringLiteral("SettingsRoundTrip"));
        key.WriteString(QStringLiteral("DatabasePath"), QStringLiteral("/home/ann/O'Brien.qvr"));
        key.WriteInteger(QStringLiteral("Width"), -640);
        key.WriteBool(QStringLiteral("Maximized"), true);
        key.WriteFloat(QStringLiteral("Ratio"), 0.25);
        ASSERT_TRUE(key.Flush());
        EXPECT_TRUE(key.FileName().endsWith(QStringLiteral("/Tolvane/SettingsRoundTrip.conf")));
    }
    // The writing key has been flushed and destroyed before this one is made. The defaults below
    // differ from the stored values, 1 against -640 for instance, so a read that fell back would
    // show.
    TSettingsKey key(QStringLiteral("SettingsRoundTrip"));
    EXPECT_EQ(key.ReadString(QStringLiteral("DatabasePath")),
              QStringLiteral("/home/ann/O'Brien.qvr"));
    EXPECT_EQ(key.ReadInteger(QStringLiteral("Width"), 1), -640);
    EXPECT_TRUE(key.ReadBool(QStringLiteral("Maximized"), false));
    EXPECT_DOUBLE_EQ(key.ReadFloat(QStringLiteral("Ratio"), 1.0), 0.25);
}

TEST(Settings, MissingOrWrongKindReadsAsDefault) {
    // This key only supplies the file name. The file is written by hand because the typed writers
    // could not put a word where a number belongs.
    TSettingsKey writer(QStringLiteral("SettingsWrongKind"));
    // Nothing has been stored under this key, so its folder may not exist yet.
    QDir().mkpath(QFileInfo(writer.FileName()).path());
    QFile f(writer.FileName());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QTextStream(&f) << "[General]\nWidth=wide\nMaximized=perhaps\nRatio=x\nHuge=99999999999\n";
    f.close();

    // Made after the file is complete, so that it finds these lines.
    TSettingsKey key(QStringLiteral("SettingsWrongKind"));
    EXPECT_EQ(key.ReadInteger(QStringLiteral("Width"), 800), 800);
    // 99999999999 is a number but exceeds the 32-bit maximum of 2147483647; the default comes
    // back, not a cut-off value.
    EXPECT_EQ(key.ReadInteger(QStringLiteral("Huge"), 7), 7);
    EXPECT_TRUE(key.ReadBool(QStringLiteral("Maximized"), true));
    EXPECT_DOUBLE_EQ(key.ReadFloat(QStringLiteral("Ratio"), 2.5), 2.5);
    EXPECT_EQ(key.ReadString(QStringLiteral("Absent"), QStringLiteral("dflt")),
              QStringLiteral("dflt"));
    EXPECT_FALSE(key.ValueExists(QStringLiteral("Absent")));
}

TEST(Settings, SectionsAreSeparateSubKeys) {
    TSettingsKey main(QStringLiteral("SettingsSections"));
    TSettingsKey columns(QStringLiteral("SettingsSections"), QStringLiteral("Columns"));
    main.WriteInteger(QStringLiteral("Width"), 1);
    columns.WriteInteger(QStringLiteral("Width"), 2);
    EXPECT_EQ(main.ReadInteger(QStringLiteral("Width")), 1);
    EXPECT_EQ(columns.ReadInteger(QStringLiteral("Width")), 2);
    // The names cover this section alone, and the Width outside it is not listed a second time.
    EXPECT_EQ(columns.ValueNames(), QStringList{QStringLiteral("Width")});
}
