#pragma once

#include <QString>
#include <QStringList>

class TSettingsKey;

// The user's preferences, as the options dialog shows and stores them.
struct TOptions {
    // General
    int rgClick = 0; // open main tree: 0 one click, 1 double click
    bool ShowLocation = true;
    bool ShowPopupHints = true;
    bool RemoveData = false; // get data from removable disks
    bool AutoCheck = true;
    bool CheckCD = false;
    bool UseWinterTime = false;
    bool RecycleBin = false; // true: delete at once, no trash
    int rgFilesClick = 1;    // 0 tag editor, 1 play, 2 temporary list
    QString LegacyCodePage = QStringLiteral("Windows-1252");
    // Lyrics and pictures
    bool ShowLyrics = false;
    bool LyricsOnTop = true;
    bool ShowPictures = true;
    bool PicturesTop = true;
    // CDDB
    bool UseCDText = true;
    bool UseCDDB = true;
    bool CloseCDDB = true;
    bool UseFirstDisk = true;
    bool UseProxy = false;
    QString server = QStringLiteral("server");
    QString port = QStringLiteral("3128");
    // Player and association
    int rgPlay = 3; // 0 external player (1 once, read as 0), 2 installed program, 3 internal
    QString WinAmp;
    // The external player: its MPRIS name ("" for any running one) and the command that starts
    // it ("" for the desktop's default audio player).
    QString ExternalPlayer;
    QString ExternalPlayerCommand;
    bool ExplorerMenu = true;
    // Search: text fields ignore accents as well as case ("cafe" finds "Café").
    bool SearchIgnoresAccents = true;

    // Reads every value; missing or malformed ones give the defaults, item indexes outside
    // their list select the nearest item. The lyrics-on-top switch was once stored as a boolean
    // "LyricsTop", the name the lyrics window uses for its top edge; such a value is taken over
    // once and removed.
    void Read(TSettingsKey& key);
    void Write(TSettingsKey& key) const;

    bool operator==(const TOptions&) const = default;
};

inline constexpr int ClickItems = 2;
inline constexpr int FilesClickItems = 3;
inline constexpr int PlayItems = 4;
inline constexpr int InternalPlayer = 3;
inline constexpr int ExternalPlayerItem = 0;

// Code pages offered for 8-bit tag texts.
QStringList LegacyCodePages();
