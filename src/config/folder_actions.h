#pragma once

#include <QString>
#include <optional>

// The folder command for file managers that take their actions from files: a service menu for
// Dolphin and a custom action in Thunar's list. The GNOME file manager loads libplinket.so,
// which reads the settings on its own.
struct TFolderCommand {
    QString ExecPath; // started with "/ADD" and the selected folders
    QString Caption;  // "&" marks the accelerator; empty means the program's default
    QString Hint;     // empty means the program's default
};

// Writes both files when enabled and removes them when not (from Thunar's list only our entry).
// Thunar's list is touched only when Thunar keeps its settings here. False when a file could not
// be written or Thunar's list could not be read; the file then stays as it was.
bool UpdateFolderActions(bool enabled, const TFolderCommand& command);

// $XDG_DATA_HOME/kio/servicemenus/corvalis-add.desktop
QString DolphinServiceMenuPath();
// $XDG_CONFIG_HOME/Thunar/uca.xml
QString ThunarActionsPath();

QString DolphinServiceMenu(const TFolderCommand& command);
// Thunar's list with our entry put in (command given) or taken out (nullptr), everything else
// kept as it was; nothing when the text is not such a list.
std::optional<QString> WithThunarAction(const QString& xml, const TFolderCommand* command);

// One argument of a desktop entry's Exec key, quoted where it must be.
QString DesktopExecArgument(const QString& arg);
// One argument of a shell-like command line, always single-quoted.
QString ShellQuoted(const QString& arg);
