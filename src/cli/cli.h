#pragma once

#include "store/catalogue.h"

#include <QString>
#include <QStringList>
#include <QTextStream>

// One sub-command of corvalis-cli: its name and its entry point (its help is in help.txt).
// Arguments are those after the command name; the return value is the exit status.
struct TCliCommand {
    const char* name;
    int (*run)(const QStringList& args);
};

QTextStream& cliOut();
QTextStream& cliErr();
// A name or tag value as printed on standard output: with its control characters escaped when
// that is a terminal (TerminalSafe), as it is otherwise.
QString Shown(const QString& text);
// Prints a path and end on standard output: the name's own bytes, which a script can open (on a
// terminal, with a newline end, as Shown escapes it).
void PrintPath(const QString& path, char end);

// The arguments after the program's name, from their own bytes: Qt's decoding would lose the
// bytes of a file name that is not UTF-8, so they are kept as a scan keeps them and NativePath
// gives the same file back.
QStringList CliArguments(int argc, const char* const* argv);

// Removes "--name VALUE" (or "--name=VALUE") from args; the value, or def when absent.
QString TakeOption(QStringList& args, const QString& name, const QString& def = QString());
// Removes "--name" from args; whether it was there.
bool TakeFlag(QStringList& args, const QString& name);

// Whether args give --catalog an empty name.
bool EmptyCatalogueOption(const QStringList& args);

// Whether a command may create the catalogue it is given. Only a scan does: a mistyped name
// given to any other command must not leave a new empty catalogue behind, nor turn an empty
// file into one.
// A command that can do its work without one (tagging files, listing this computer's disks)
// goes on with the catalogue closed when none was named and the usual one does not exist.
enum class TCatalogueUse { MustExist, CreateWhenMissing, WhenPresent };

// The catalogue to work on: --catalog FILE, else the one the program would open (its settings'
// DatabasePath, else the default catalogue). Prints the reason and returns false on failure.
bool OpenCliCatalogue(QStringList& args, TCatalogue& catalogue,
                      TCatalogueUse use = TCatalogueUse::MustExist);

struct TSearchCriteria;
struct TSearchOptions;
// The search command's options, shared by the commands that select files as it does: --types
// and --present-only; the text and range fields. Print the reason and return false on a bad
// value.
bool TakeSearchFilter(const char* command, QStringList& args, TSearchOptions& options);
bool TakeSearchCriteria(const char* command, QStringList& args, TSearchCriteria& criteria);

// Commands, each in its own file.
int CmdCatalogue(const QStringList& args);
int CmdScan(const QStringList& args);
int CmdRead(const QStringList& args);
int CmdDisks(const QStringList& args);
int CmdLocations(const QStringList& args);
int CmdSearch(const QStringList& args);
int CmdDupes(const QStringList& args);
int CmdSet(const QStringList& args);
int CmdTag(const QStringList& args);
int CmdCheck(const QStringList& args);
int CmdExport(const QStringList& args);
int CmdPlaylists(const QStringList& args);
int CmdPlaylist(const QStringList& args);
int CmdCd(const QStringList& args);
int CmdStats(const QStringList& args);
int CmdReport(const QStringList& args);
