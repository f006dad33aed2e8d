/*
 * Decides whether the file manager's menu offers the command, and with what text and arguments.
 * PlinketSettingsPath locates the settings file and ReadPlinketSettings overlays its values on the
 * defaults. OfferCommand then checks the selection against those settings, and CommandArguments
 * builds the argument list for the program. The functions keep no state between calls.
 */
#include "shellext/plinket_core.h"

#include "shellext/ini_reader.h"

#include <cctype>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

std::string TPlinketSettings::DefaultExecPath() {
    return PLINKET_DEFAULT_EXEC_PATH;
}

std::string PlinketSettingsPath() {
    std::string base;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored, as the XDG specification asks.
    if (config && config[0] == '/') {
        base = config;
    } else {
        const char* home = std::getenv("HOME");
        // With HOME unset or empty the user database supplies the folder; a user without an entry
        // there ends up with "/.config".
        if (!home || !*home) {
            const passwd* pw = getpwuid(getuid());
            home = pw ? pw->pw_dir : "";
        }
        base = std::string(home) + "/.config";
    }
    return base + "/Tolvane/Corvalis.conf";
}

TPlinketSettings ReadPlinketSettings(const std::string& path) {
    TPlinketSettings s;
    TIniFile ini;
    if (!ini.Load(path))
        return s;
    // Each setting falls back on its own: a missing or unusable value keeps its default without
    // affecting the others.
    s.ExplorerMenu = ini.Bool("ExplorerMenu").value_or(s.ExplorerMenu);
    s.ExplorerMenuCaption = ini.String("ExplorerMenuCaption").value_or(s.ExplorerMenuCaption);
    s.ExplorerMenuHint = ini.String("ExplorerMenuHint").value_or(s.ExplorerMenuHint);
    s.ExecPath = ini.String("ExecPath").value_or(s.ExecPath);
    return s;
}

std::string MenuLabel(const std::string& caption) {
    std::string out;
    out.reserve(caption.size());
    for (size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] == '&' && i + 1 < caption.size()) {
            const auto next = static_cast<unsigned char>(caption[i + 1]);
            // A doubled mark is one literal "&": "R&&D" becomes "R&D", whereas "&Add" becomes
            // "Add" and "A & B" stays as it is.
            if (next == '&') {
                out += '&', ++i;
                continue;
            }
            // A mark stands before a letter or digit (any character beyond ASCII counts as
            // one); before a space or punctuation the "&" is text.
            if (std::isalnum(next) || next >= 0x80)
                continue;
        }
        out += caption[i];
    }
    return out;
}

bool CanEnterFolder(const std::string& path) {
    // Asked, not tried: changing the current folder would change it for the whole file manager.
    struct stat st {};
    // For a folder, X_OK asks for the right to enter it, not to list it; stat follows links, so a
    // link to a folder qualifies.
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
           access(path.c_str(), X_OK) == 0;
}

bool OfferCommand(const TPlinketSettings& settings, const std::vector<std::string>& paths) {
    if (!settings.ExplorerMenu || paths.empty())
        return false;
    // One path that is a file or cannot be entered withdraws the command for the whole selection.
    for (const std::string& p : paths)
        if (!CanEnterFolder(p))
            return false;
    return true;
}

std::vector<std::string> CommandArguments(const std::string& execPath,
                                          const std::vector<std::string>& folders) {
    std::vector<std::string> args{execPath, "/ADD"};
    args.insert(args.end(), folders.begin(), folders.end());
    return args;
}

bool ProgramExists(const std::string& path) {
    struct stat st {};
    // The regular-file test is needed because X_OK also succeeds for folders that can be entered.
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           access(path.c_str(), X_OK) == 0;
}
