#pragma once

#include <QString>
#include <QStringList>
#include <array>

class TSettingsKey;

inline constexpr int FileColumnCount = 28;
inline constexpr int MaxRememberedFolders = 10;

// What the program's command line asks for.
struct TCommandLine {
    QString CataloguePath;  // a ".qvr" argument, resolved; empty when none
    QString Database;       // its file name
    QString AddFolder;      // first folder after "/ADD" or "-f"; empty when none
    QStringList AddFolders; // every folder after "/ADD" or "-f", in order
    bool Add = false;       // "/ADD" or "-f" was given
};

// Arguments without the program name. The first decides: one ending in ".qvr" (any case) names
// a catalogue, "/ADD" or "-f" (exact, case-sensitive) asks for every folder after it to be
// catalogued (the file manager hands over all selected folders). Anything else is ignored.
TCommandLine ParseCommandLine(const QStringList& args);
// The arguments with the folders after "/ADD" or "-f" made absolute from the current folder, so
// that a running instance that receives them finds the same folders.
// What the main program prints for --help or --version (-h, -v too) as its first argument, as
// every desktop program answers them: on standard output, without opening a window. Empty for
// any other command line.
QString StandardOptionAnswer(const QStringList& args);

QStringList WithAbsoluteAddFolder(const QStringList& args);

// Geometry the window was designed with, the defaults of the stored position and size.
struct TWindowGeometry {
    int Left = 0, Top = 0, Width = 0, Height = 0;
};

// The main window's values in the settings file (read at start, written at close).
struct TMainSettings {
    QString database = QStringLiteral("media.qvr");
    QString DatabasePath;
    bool Maximize = false;
    TWindowGeometry Geometry;
    int SplitterTreeLeft = 230;
    bool SplitterTree = false; // left pane collapsed
    bool SplitterOut = true;   // lower panel shown
    int SplitterTempLeft = 185;
    bool SplitterTemp = false; // comment pane collapsed
    bool debug = false;
    QString Language = QStringLiteral("English");
    QString ActiveColumn = QStringLiteral("Default");
    std::array<int, FileColumnCount> Column{}; // 0: not stored
    QStringList CopyTo;
    QStringList MoveTo;

    // Missing values and values of the wrong kind read as the defaults; design gives the
    // defaults of the window's position and size.
    void Read(const TSettingsKey& key, const TWindowGeometry& design);

    // What the window knows at close besides the fields above.
    struct TCloseState {
        bool WindowMaximized = false;
        QString ExecPath;
        QString ExplorerMenuCaption;
        QString ExplorerMenuHint;
    };
    void Write(TSettingsKey& key, const TCloseState& state) const;
};

// Operating system and processor, written at close for support questions.
struct TSystemInfo {
    QString Windows; // "Linux <release> <machine>"
    QString ProcessorName;
    QString ProcessorVendor;
    int ProcessorFrequency = 0; // MHz
};
// cpuinfo: the text of /proc/cpuinfo (empty: read it).
TSystemInfo ReadSystemInfo(const QString& cpuinfo = QString());

inline constexpr auto ProductName = "Corvalis";
inline constexpr auto ProductEdition = "Pro";
inline constexpr auto ProductVersion = "5.9";
inline constexpr auto ProductBuild = "1090";
inline constexpr auto ProductBuildText = "Build 142 from 03/24/08";
// The maker's web site unless the settings name another (value "URL").
inline constexpr auto DefaultMakerUrl = "https://www.tolvane.example/";
QString MakerUrl();
