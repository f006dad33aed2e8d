/*
 * Covers what the program settles at its start and close: reading the command line, keeping the
 * main window's settings, describing the system and answering --help and --version. The command
 * line tests work on plain argument lists, with relative paths resolved against the data folder or
 * the current folder. The settings tests write raw values or a whole TMainSettings to a scratch
 * key and read them back into a new object, with Design as the geometry to fall back on.
 */
#include "config/startup.h"
#include "platform/folders.h"
#include "platform/settings.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// A settings key of its own for each test.
struct ScratchKey {
    // Members are initialised in the order they are declared, so product has to stay above key,
    // which is built from it. The counter gives each object a new name and thereby an empty key.
    ScratchKey() : product(QStringLiteral("StartupTest-%1").arg(++counter)), key(product) {}
    static inline int counter = 0;
    QString product;
    TSettingsKey key;
};

// Left, top, width and height, in that order.
constexpr TWindowGeometry Design{10, 20, 1000, 700};

} // namespace

TEST(CommandLine, RecognisesCatalogueAndFolderArguments) {
    struct Case {
        QStringList args;
        QString path;
        QString database;
        bool add;
        QString folder;
    };
    const QString data = DataFolder();
    // The .qvr ending is matched in either case, but the switches are exact: /ADD and -f count,
    // /add and -F don't. /ADD without a folder still sets Add and leaves the folder empty. The
    // data folder's path ends in a slash, so a file name can be appended directly.
    const Case cases[] = {
        {{}, "", "", false, ""},
        {{"/home/ann/music.qvr"}, "/home/ann/music.qvr", "music.qvr", false, ""},
        {{"Music.QVR"}, data + "Music.QVR", "Music.QVR", false, ""},
        // a relative path keeps only its file name, in the data folder
        {{"sub/dir/x.qvr"}, data + "x.qvr", "x.qvr", false, ""},
        {{"/ADD", "/media/ann/MUSIC/Pop"}, "", "", true, "/media/ann/MUSIC/Pop"},
        {{"-f", "/srv/music"}, "", "", true, "/srv/music"},
        {{"/add", "/srv/music"}, "", "", false, ""},
        {{"-F", "/srv/music"}, "", "", false, ""},
        {{"/ADD"}, "", "", true, ""},
        {{"notes.txt"}, "", "", false, ""},
    };
    for (const Case& c : cases) {
        const TCommandLine cmd = ParseCommandLine(c.args);
        EXPECT_EQ(cmd.CataloguePath, c.path) << qPrintable(c.args.join(' '));
        EXPECT_EQ(cmd.Database, c.database) << qPrintable(c.args.join(' '));
        EXPECT_EQ(cmd.Add, c.add) << qPrintable(c.args.join(' '));
        EXPECT_EQ(cmd.AddFolder, c.folder) << qPrintable(c.args.join(' '));
    }
}

TEST(CommandLine, EveryFolderAfterAddIsCatalogued) {
    // Once /ADD comes first, everything after it is a folder, even x.qvr, and the empty argument
    // is skipped. AddFolder repeats the first item of the list.
    const TCommandLine cmd = ParseCommandLine({"/ADD", "/srv/a", "", "/srv/b c", "x.qvr"});
    EXPECT_TRUE(cmd.Add);
    EXPECT_EQ(cmd.AddFolder, "/srv/a");
    EXPECT_EQ(cmd.AddFolders, (QStringList{"/srv/a", "/srv/b c", "x.qvr"}));
    EXPECT_TRUE(cmd.CataloguePath.isEmpty());
    EXPECT_TRUE(ParseCommandLine({"/ADD"}).AddFolders.isEmpty());
    // The switch counts only in first place; here the catalogue name comes first and no folders
    // are taken.
    EXPECT_TRUE(ParseCommandLine({"x.qvr", "/ADD", "/srv/a"}).AddFolders.isEmpty());

    const QString here = QDir::currentPath();
    // Relative folders are joined to the current folder one by one, and absolute ones pass
    // unchanged.
    EXPECT_EQ(WithAbsoluteAddFolder({"-f", "Pop", "/srv/b", "Rock"}),
              (QStringList{"-f", here + "/Pop", "/srv/b", here + "/Rock"}));
}

TEST(CommandLine, AddFolderHandedOverIsAbsolute) {
    const QString here = QDir::currentPath();
    // The receiver of the arguments may have another current folder, so a relative path has to be
    // resolved before it is handed over.
    EXPECT_EQ(WithAbsoluteAddFolder({"/ADD", "Music/Pop"}),
              (QStringList{"/ADD", here + "/Music/Pop"}));
    EXPECT_EQ(WithAbsoluteAddFolder({"-f", "/srv/music"}), (QStringList{"-f", "/srv/music"}));
    // Anything else goes over as it came: a bare catalogue name means the data folder.
    EXPECT_EQ(WithAbsoluteAddFolder({"/add", "Music"}), (QStringList{"/add", "Music"}));
    EXPECT_EQ(WithAbsoluteAddFolder({"music.qvr"}), QStringList{"music.qvr"});
    EXPECT_EQ(WithAbsoluteAddFolder({"/ADD"}), QStringList{"/ADD"});
}

TEST(MainSettings, MissingAndMalformedValuesReadAsDefaults) {
    ScratchKey s;
    // None of these texts fits its setting: "wide" and "12.5" aren't whole numbers and "maybe" is
    // no boolean. Each value falls back by itself, giving 230, 0 and true, and the width of 50
    // gives way to the 1000 from Design.
    s.key.WriteString("SplitterTreeLeft", "wide");
    s.key.WriteString("SplitterOut", "maybe");
    s.key.WriteString("Column3", "12.5");
    s.key.WriteString("Width", "50"); // not a size a window can have
    TMainSettings m;
    m.Read(s.key, Design);
    EXPECT_EQ(m.database, "media.qvr");
    EXPECT_EQ(m.DatabasePath, DataFolder() + "media.qvr");
    EXPECT_EQ(m.SplitterTreeLeft, 230);
    EXPECT_TRUE(m.SplitterOut);
    EXPECT_EQ(m.SplitterTempLeft, 185);
    EXPECT_EQ(m.Column[3], 0);
    EXPECT_EQ(m.Geometry.Width, Design.Width);
    EXPECT_EQ(m.Geometry.Height, Design.Height);
    EXPECT_EQ(m.Language, "English");
    EXPECT_EQ(m.ActiveColumn, "Default");
}

TEST(MainSettings, RoundTripKeepsEveryValue) {
    ScratchKey s;
    TMainSettings m;
    m.database = "films.qvr";
    m.DatabasePath = "/srv/cat/films.qvr";
    m.Geometry = {5, 6, 900, 650};
    m.SplitterTreeLeft = 310;
    m.SplitterOut = false;
    m.SplitterTempLeft = 240;
    m.SplitterTemp = false;
    m.Language = "Deutsch";
    m.ActiveColumn = "Short";
    // Sets two columns far apart; the comparison of the whole array below also shows that the
    // others stay as they were.
    m.Column[0] = 250;
    m.Column[27] = 33;
    m.CopyTo = QStringList{"/media/a/", "/media/b/"};
    m.MoveTo = QStringList{"/tmp/x/"};
    TMainSettings::TCloseState state;
    state.ExecPath = "/usr/bin/corvalis";
    state.ExplorerMenuCaption = "&Add to Corvalis";
    m.Write(s.key, state);

    TMainSettings r;
    r.Read(s.key, Design);
    EXPECT_EQ(r.database, m.database);
    EXPECT_EQ(r.DatabasePath, m.DatabasePath);
    EXPECT_EQ(r.Geometry.Left, 5);
    EXPECT_EQ(r.Geometry.Height, 650);
    EXPECT_EQ(r.SplitterTreeLeft, 310);
    EXPECT_FALSE(r.SplitterOut);
    EXPECT_EQ(r.SplitterTempLeft, 240);
    EXPECT_EQ(r.Language, "Deutsch");
    EXPECT_EQ(r.ActiveColumn, "Short");
    EXPECT_EQ(r.Column, m.Column);
    EXPECT_EQ(r.CopyTo, m.CopyTo);
    EXPECT_EQ(r.MoveTo, m.MoveTo);
    // These values are checked in the key itself, since they come from the close state or are
    // added by Write and aren't fields of TMainSettings.
    EXPECT_EQ(s.key.ReadString("ExecPath"), "/usr/bin/corvalis");
    EXPECT_EQ(s.key.ReadString("Build"), "1090");
    EXPECT_EQ(s.key.ReadString("Build2"), "Build 142 from 03/24/08");
    EXPECT_EQ(s.key.ReadString("ExplorerMenuCaption"), "&Add to Corvalis");
    EXPECT_TRUE(s.key.ReadString("Windows").startsWith("Linux "));
}

TEST(MainSettings, MaximizedWindowAndCollapsedPanesKeepTheirLastNormalValues) {
    ScratchKey s;
    TMainSettings m;
    m.Geometry = {1, 2, 800, 600};
    m.SplitterTreeLeft = 280;
    m.SplitterTempLeft = 200;
    // An empty close state means the window isn't maximised, so this first write stores the normal
    // size and pane widths that the second one must preserve.
    m.Write(s.key, {});

    // The second write comes from a maximised window with both panes collapsed to width 0. Storing
    // these numbers would lose the 800 by 600 window and the widths 280 and 200 that the user
    // expects when restoring them.
    m.Geometry = {0, 0, 1920, 1080};
    m.SplitterTree = true;
    m.SplitterTreeLeft = 0;
    m.SplitterTemp = true;
    m.SplitterTempLeft = 0;
    TMainSettings::TCloseState maximized;
    maximized.WindowMaximized = true;
    m.Write(s.key, maximized);

    TMainSettings r;
    r.Read(s.key, Design);
    EXPECT_EQ(r.Geometry.Width, 800);
    EXPECT_EQ(r.Geometry.Height, 600);
    // The collapsed state itself is stored; only the zero width is held back.
    EXPECT_TRUE(r.SplitterTree);
    EXPECT_EQ(r.SplitterTreeLeft, 280);
    EXPECT_TRUE(r.SplitterTemp);
    EXPECT_EQ(r.SplitterTempLeft, 200);
}

TEST(MainSettings, RememberedFoldersAreCappedAndSkipEmptyEntries) {
    ScratchKey s;
    // The key claims 14 folders but at most ten are read. Number 2 is empty and dropped, which
    // leaves nine, from /f1/ to /f10/.
    s.key.WriteInteger("KolCopy", 14);
    for (int i = 1; i <= 14; ++i)
        s.key.WriteString(QStringLiteral("CopyTo%1").arg(i),
                          i == 2 ? QString() : QStringLiteral("/f%1/").arg(i));
    // Two folders are announced and one is stored; the missing one is skipped like an empty entry.
    s.key.WriteInteger("KolMove", 2);
    s.key.WriteString("MoveTo1", "/m1/");
    TMainSettings m;
    m.Read(s.key, Design);
    EXPECT_EQ(m.CopyTo.size(), 9); // ten read, one empty
    EXPECT_EQ(m.CopyTo.first(), "/f1/");
    EXPECT_EQ(m.CopyTo.last(), "/f10/");
    EXPECT_EQ(m.MoveTo, QStringList{"/m1/"});
}

TEST(SystemInfo, ReadsProcessorFromCpuinfo) {
    const QString cpuinfo = QStringLiteral(
        "processor\t: 0\nvendor_id\t: GenuineIntel\ncpu family\t: 6\n"
        "model name\t: Intel(R) Xeon(R) CPU @ 2.20GHz\ncpu MHz\t\t: 2199.998\n\n"
        "processor\t: 1\nvendor_id\t: Other\nmodel name\t: Second\ncpu MHz\t\t: 1000.0\n");
    // The first processor's block decides, so the second one's vendor, name and 1000 MHz are
    // ignored. The frequency is rounded to whole MHz: 2199.998 gives 2200.
    const TSystemInfo info = ReadSystemInfo(cpuinfo);
    EXPECT_EQ(info.ProcessorVendor, "GenuineIntel");
    EXPECT_EQ(info.ProcessorName, "Intel(R) Xeon(R) CPU @ 2.20GHz");
    EXPECT_EQ(info.ProcessorFrequency, 2200);
    EXPECT_TRUE(info.Windows.startsWith("Linux "));

    // Lines without a colon are passed over, which leaves the placeholder names and a frequency of
    // 0.
    const TSystemInfo none = ReadSystemInfo(QStringLiteral("garbage without colons\n"));
    EXPECT_EQ(none.ProcessorName, "Unidentified CPU");
    EXPECT_EQ(none.ProcessorVendor, "Unidentified");
    EXPECT_EQ(none.ProcessorFrequency, 0);
}

// The main program answers --help and --version itself, before it looks for a window system or
// a running instance; anything else goes on to the window.
TEST(Startup, HelpAndVersionAreAnsweredWithoutAWindow) {
    // Only the first argument is examined. In "-f --help" the second word is a folder name, so the
    // answer is an empty string, which tells the caller to go on and open the window.
    EXPECT_EQ(StandardOptionAnswer({"--version"}), QStringLiteral("corvalis 5.9\n"));
    EXPECT_EQ(StandardOptionAnswer({"-v"}), StandardOptionAnswer({"--version"}));
    const QString help = StandardOptionAnswer({"--help"});
    EXPECT_TRUE(help.startsWith(QStringLiteral("usage: corvalis [CATALOGUE.qvr]\n")));
    for (const char* option : {"-f", "--version", "CATALOGUE.qvr"})
        EXPECT_TRUE(help.contains(QLatin1String(option))) << option;
    EXPECT_EQ(StandardOptionAnswer({"-h"}), help);
    for (const QStringList& other : {QStringList{}, QStringList{"x.qvr"},
                                     QStringList{"-f", "--help"}, QStringList{"/ADD", "-v"}})
        EXPECT_EQ(StandardOptionAnswer(other), QString()) << other.join(' ').toStdString();
}
