/*
 * Drives the launcher window with simulated clicks and checks which program path, web address or
 * message comes out. The fixture replaces the window's two outgoing calls, StartProgram and
 * OpenUrl, with lambdas that append to lists, and a recording messenger collects the messages.
 * Program paths come from settings that the tests write after SetUp has cleared earlier ones. One
 * test builds a second window, leaves its start call alone and lets it run a small shell script.
 */
#include "launcher/launcher_window.h"

#include "platform/settings.h"
#include "testenv.h"
#include "widgets/messages.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTest>
#include <QThread>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace {

// Registers itself for its own lifetime, so the destructor has to withdraw the pointer before the
// object is gone. Show adds to both lists at once, so one index in Messages and Kinds describes
// the same message.
class TRecordingMessenger : public TMessenger {
public:
    TRecordingMessenger() { SetMessenger(this); }
    ~TRecordingMessenger() override { SetMessenger(nullptr); }
    TMsgResult Show(QWidget*, TMsgKind kind, const QString&, const QString& text,
                    TMsgButtons) override {
        Messages << text;
        Kinds << kind;
        return TMsgResult::Ok;
    }
    QString ChooseFile(QWidget*, TFileDialogKind, const QString&, const QString&,
                       const QString&) override {
        return QString();
    }
    QStringList Messages;
    QList<TMsgKind> Kinds;
};

// The script writes to a .tmp file and renames it, so whoever sees the .ran file finds it
// complete. Without arguments it holds just the count, "0" and a line end.
QString makeProgram(const QString& path) {
    QDir().mkpath(QFileInfo(path).path());
    // Writes its arguments (none are expected) and a mark that it ran.
    EXPECT_TRUE(WriteFileBytes(
        path, "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"$0.tmp\"\nmv \"$0.tmp\" \"$0.ran\"\n"));
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
    return path;
}

class LauncherTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The common folder lives in the system settings; a private copy for each test.
        system = NewTempDir();
        qputenv("XDG_CONFIG_DIRS", system.toLocal8Bit());
        // A path of its own stored by an earlier test would otherwise still win over the common
        // folder.
        for (const TProduct& p : Products)
            QFile::remove(TSettingsKey::SettingsFilePath(QLatin1String(p.Key)));
        fm.StartProgram = [this](const QString& program) {
            Started << program;
            return true;
        };
        fm.OpenUrl = [this](const QUrl& url) {
            Opened << url;
            return true;
        };
    }

    // User scope gives a product its own path; the tests use System scope with "Tresset" to set
    // the common folder. Flush is checked because the code under test reads the value through
    // another key. A failed ASSERT here leaves only this helper, not the calling test.
    void setExecPath(const QString& product, const QString& path,
                     TSettingsKey::Scope scope = TSettingsKey::Scope::User) {
        TSettingsKey key(product, QString(), scope);
        key.WriteString("ExecPath", path);
        ASSERT_TRUE(key.Flush());
    }

    // The event goes straight to the widget, so a test may click labels of a window it has not
    // shown.
    void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(3, 3)); }

    QString system;
    TRecordingMessenger messenger;
    // Built together with the fixture, before SetUp and before a test writes settings, so the
    // window has to look up paths at the click.
    TfmLauncher fm;
    QStringList Started;
    QList<QUrl> Opened;
};

} // namespace

TEST_F(LauncherTest, WindowShowsTheThreeProgramsInItsFixedSize) {
    fm.show();
    EXPECT_EQ(fm.windowTitle(), "Tresset 5.9");
    EXPECT_EQ(fm.size(), QSize(600, 400));
    // Equal limits are what keep the user from resizing the window.
    EXPECT_EQ(fm.minimumSize(), fm.maximumSize());
    EXPECT_EQ(Part<QLabel>(fm, "labWhat")->text(), "What do you want?");
    EXPECT_EQ(Part<QLabel>(fm, "labTagwell")->text(), "Tagwell");
    EXPECT_EQ(Part<QLabel>(fm, "labQVR")->toolTip(), "Media Organizer and Collection Manager");
    EXPECT_EQ(Part<QLabel>(fm, "labSNV")->text(), "Sonvera Studio");
    EXPECT_EQ(Part<QLabel>(fm, "labQVRDesc")->text().count('\n'), 4);
    EXPECT_EQ(Part<QLabel>(fm, "labSNVDesc")->text().count('\n'), 5);
    EXPECT_EQ(Part<QLabel>(fm, "labQVRDesc")->font().pixelSize(), 13);
    EXPECT_EQ(Part<QLabel>(fm, "labQVR")->font().pixelSize(), 17);
    EXPECT_EQ(Part<QLabel>(fm, "labSNVDesc")->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_TRUE(fm.rect().contains(Part<QLabel>(fm, "labCopyright")->geometry()));
    // Every description shows whole, inside the window, without running into the next row.
    QRect previous;
    for (QLabel* d : {Part<QLabel>(fm, "labTagwellDesc"), Part<QLabel>(fm, "labQVRDesc"),
                      Part<QLabel>(fm, "labSNVDesc")}) {
        // A label lower than its size hint would cut off lines of its text.
        EXPECT_GE(d->height(), d->sizeHint().height()) << d->objectName().toStdString();
        EXPECT_TRUE(fm.rect().contains(d->geometry())) << d->objectName().toStdString();
        EXPECT_FALSE(d->geometry().intersects(previous)) << d->objectName().toStdString();
        previous = d->geometry();
    }
    EXPECT_FALSE(previous.intersects(Part<QLabel>(fm, "labCopyright")->geometry()));
}

TEST_F(LauncherTest, ProgramsAreFoundByTheirOwnPathFirstThenInTheCommonFolder) {
    const QString common = NewTempDir();
    const QString own = NewTempDir() + "/elsewhere/corvalis";
    // Without any settings, the folder the running program lies in.
    EXPECT_EQ(ProductPath(Products[1]), QCoreApplication::applicationDirPath() + "/corvalis");
    EXPECT_TRUE(CommonFolder().endsWith('/'));

    setExecPath("Tresset", common, TSettingsKey::Scope::System);
    // The path is stored without a trailing slash and comes back with one, so a file name can be
    // appended directly.
    EXPECT_EQ(CommonFolder(), common + "/");
    // No program file exists here yet: ProductPath only works out the path, and a missing file
    // shows up at launch.
    EXPECT_EQ(ProductPath(Products[0]), common + "/tagwell");
    EXPECT_EQ(ProductPath(Products[2]), common + "/converter");

    // A product that stored its own path is started from there even beside a common copy.
    makeProgram(common + "/corvalis");
    makeProgram(own);
    setExecPath("Corvalis", own);
    EXPECT_EQ(ProductPath(Products[1]), own);
    EXPECT_EQ(ProductPath(Products[2]), common + "/converter");
    setExecPath("Converter", common + "/sonvera/converter");
    EXPECT_EQ(ProductPath(Products[2]), common + "/sonvera/converter");

    // The name and the description both start the program, hence two equal entries.
    click(Part<QLabel>(fm, "labQVR"));
    click(Part<QLabel>(fm, "labQVRDesc"));
    EXPECT_EQ(Started, (QStringList{own, own}));
    EXPECT_TRUE(messenger.Messages.isEmpty());
}

TEST_F(LauncherTest, MissingProgramIsReportedAndNothingStarts) {
    const QString common = NewTempDir();
    setExecPath("Tresset", common, TSettingsKey::Scope::System);
    // There, but not a program file: a folder of that name.
    QDir().mkpath(common + "/converter");
    fm.show();
    click(Part<QLabel>(fm, "labTagwell"));
    click(Part<QLabel>(fm, "labQVRDesc"));
    click(Part<QLabel>(fm, "labSNV"));
    EXPECT_TRUE(Started.isEmpty());
    // The messages carry the display name: the program file converter is reported as Sonvera
    // Studio.
    EXPECT_EQ(messenger.Messages, (QStringList{"Tagwell not found. Please reinstall application",
                                               "Corvalis not found. Please reinstall application",
                                               "Sonvera Studio not found. Please reinstall "
                                               "application"}));
    EXPECT_EQ(messenger.Kinds.value(0), TMsgKind::Error);
    EXPECT_TRUE(fm.isVisible());

    // A file that cannot be started counts as missing too.
    fm.StartProgram = [](const QString&) { return false; };
    makeProgram(common + "/tagwell");
    // The file exists this time, so the failure comes from StartProgram alone and adds a fourth
    // message to the three above.
    EXPECT_FALSE(fm.LaunchProduct(0));
    EXPECT_EQ(messenger.Messages.size(), 4);
}

TEST_F(LauncherTest, ProgramIsReallyStartedWithoutArguments) {
    TfmLauncher real;
    // The space in the folder name shows that the path reaches the system as one piece.
    const QString program = makeProgram(NewTempDir() + "/Tolvane Apps/tagwell");
    setExecPath("Tagwell", program);
    ASSERT_TRUE(real.LaunchProduct(0));
    // The program runs as a separate process, so its mark is polled for: 250 rounds of 20 ms, at
    // most about 5 seconds.
    for (int i = 0; i < 250 && !QFile::exists(program + ".ran"); ++i)
        QThread::msleep(20);
    EXPECT_EQ(ReadFileBytes(program + ".ran"), "0\n");
}

TEST_F(LauncherTest, HoverUnderlinesBothLabelsOfTheRow) {
    fm.show();
    QEvent enter(QEvent::Enter);
    // Enter goes to the description and Leave, further down, to the name, so either label must act
    // for the whole row.
    QApplication::sendEvent(Part<QLabel>(fm, "labTagwellDesc"), &enter);
    EXPECT_TRUE(Part<QLabel>(fm, "labTagwell")->font().underline());
    EXPECT_TRUE(Part<QLabel>(fm, "labTagwellDesc")->font().underline());
    EXPECT_FALSE(Part<QLabel>(fm, "labQVR")->font().underline());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(Part<QLabel>(fm, "labTagwell"), &leave);
    EXPECT_FALSE(Part<QLabel>(fm, "labTagwell")->font().underline());
    EXPECT_FALSE(Part<QLabel>(fm, "labTagwellDesc")->font().underline());
}

TEST_F(LauncherTest, CopyrightOpensTheSiteWithProgramAndVersion) {
    fm.show();
    click(Part<QLabel>(fm, "labCopyright"));
    // Has to stop the test on failure, since front() on an empty list is undefined.
    ASSERT_EQ(Opened.size(), 1);
    const QUrlQuery query(Opened.front());
    EXPECT_EQ(Opened.front().scheme(), "https");
    EXPECT_EQ(query.queryItemValue("prog"), "tresset");
    EXPECT_EQ(query.queryItemValue("version"), "5.9");
    EXPECT_EQ(Part<QLabel>(fm, "labCopyright")->toolTip(), "Visit our Web-site");
    EXPECT_TRUE(Started.isEmpty());
}
