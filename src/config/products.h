#pragma once

#include <QString>
#include <array>

// One of the maker's programs that the launcher offers.
struct TProduct {
    const char* Name;        // caption of the name label
    const char* Hint;        // hint of the name label
    const char* Description; // the description label, one line each
    const char* Key;         // its settings: Tolvane/<Key>.conf of the user
    const char* Executable;  // its name in the common install folder
    const char* Missing;     // the message when it cannot be found
};

inline constexpr std::array<TProduct, 3> Products{{
    {"Tagwell", "Tag Editor and Music Organizer",
     "Edit tags of MP3, WMA, OGG, FLAC, MPC and APE files,\nrename files by their tags,\n"
     "generate tags from file names,\nimport tags from online databases\nand more...",
     "Tagwell", "tagwell", "Tagwell not found. Please reinstall application"},
    {"Corvalis", "Media Organizer and Collection Manager",
     "Organize music and video collection,\nfind file by artist/title/lyrics,\n"
     "find duplicates, show statistics,\ncreate playlist\nand more...",
     "Corvalis", "corvalis", "Corvalis not found. Please reinstall application"},
    {"Sonvera Studio", "Audio Formats Converter and CD Ripper",
     "Convert (MP3, WMA, OGG, FLAC, MPC, WAV) to \n(MP3, WMA, OGG, FLAC, MPC, WAV),\n"
     "change bitrate in MP3 files,\nget info from CDDB,\nRip Audio CD\nand more...",
     "Converter", "converter", "Sonvera Studio not found. Please reinstall application"},
}};

inline constexpr auto LauncherVersion = "5.9";

// The folder the suite is installed in: ExecPath of Tolvane/Tresset in the system settings,
// else the folder of the running program (the suite's programs lie side by side); always with
// a trailing "/".
QString CommonFolder();

// Where a product is started from: its own ExecPath when it stored one, else its name in the
// common folder.
QString ProductPath(const TProduct& product);

// Has the tag editor open at this file when it starts (StartDir with its trailing "/" and
// StartFile in its settings); false when the settings cannot be written.
bool SetTagwellStartFile(const QString& filePath);
