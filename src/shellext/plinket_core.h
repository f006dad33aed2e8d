#pragma once

#include <string>
#include <vector>

// What the folder command needs from the catalogue program's settings, read afresh at each
// right click so that a change made by the program shows at the next one.
struct TPlinketSettings {
    bool ExplorerMenu = true;
    std::string ExplorerMenuCaption = "&Add to Corvalis";
    std::string ExplorerMenuHint = "Add folder to Corvalis";
    std::string ExecPath = DefaultExecPath();

    // Where the program is installed when it has not yet written its own path.
    static std::string DefaultExecPath();
};

// $XDG_CONFIG_HOME/Tolvane/Corvalis.conf (~/.config when the variable is unset or relative),
// looked up at each call so that a changed environment is seen.
std::string PlinketSettingsPath();

// Missing or malformed values, or an unreadable file, give the defaults.
TPlinketSettings ReadPlinketSettings(const std::string& path);

// The caption as a menu shows it: an "&" before a letter or digit marks the accelerator and is
// dropped, "&&" is one "&", any other "&" stays.
std::string MenuLabel(const std::string& caption);

// A folder that the user may enter: it exists, is a directory (or a link to one) and may be
// searched.
bool CanEnterFolder(const std::string& path);

// The command is offered when it is switched on and every selected item is a folder that can be
// entered; a file handed to the catalogue program as a folder would only fail there.
bool OfferCommand(const TPlinketSettings& settings, const std::vector<std::string>& paths);

// The program's argument list: the program, "/ADD", then every folder as one argument each.
std::vector<std::string> CommandArguments(const std::string& execPath,
                                          const std::vector<std::string>& folders);

// A regular file that may be run.
bool ProgramExists(const std::string& path);

inline constexpr const char* ProgramMissingMessage = "Corvalis not found :(";
