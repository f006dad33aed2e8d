#include "cli/cli.h"

#include "config/language.h"
#include "platform/localtime.h"
#include "platform/settings.h"
#include "store/sqlite.h"

#include <QCoreApplication>
#include <iterator>

namespace {
const TCliCommand Commands[] = {
    {"catalog", "show the catalogue in use and the rows of its tables  [--catalog FILE]",
     CmdCatalogue},
    {"disks",
     "the disks of this computer or of the catalogue  [--catalog FILE] [--computer|--catalogue] "
     "[--removable] [--json]; --removable reads removable disks too, as the option "
     "\"Get data from removable disks\" does; disks delete CODE | purge-missing CODE "
     "[--dry-run] [--force] | hide CODE | show CODE [--catalog FILE] look after one disk",
     CmdDisks},
    {"locations",
     "the disks with their numbers and location history, and the locations  [--catalog FILE] "
     "[--json]",
     CmdLocations},
    {"scan", "catalogue folders  [--catalog FILE] [--types mp3,flac,...] [--json] FOLDER...",
     CmdScan},
    {"read", "what the readers make of files, without cataloguing them  [--json] FILE...", CmdRead},
    {"cd",
     "an audio disc's id, table of contents and names (CD-Text, else the CD player's database)  "
     "[--device DEV|IMAGE.cue] [--json]",
     CmdCd},
    {"search",
     "find catalogued files  [--catalog FILE] [--title T] [--artist A] [--album A] "
     "[--genre G] [--comment C] [--composer C] [--lyrics L] [--name N] "
     "[--year-from Y] [--year-to Y] [--bitrate-from B] [--bitrate-to B] [--freq-from F] "
     "[--freq-to F] [--size-from S] [--size-to S] [--types mp3,flac,...] "
     "[--present-only] [--json|--paths]",
     CmdSearch},
    {"dupes",
     "find files that agree on every criterion named  --by title,artist,album,name,"
     "comment,bitrate,freq,size [--catalog FILE] [--types mp3,flac,...] [--present-only] "
     "[--json|--paths]",
     CmdDupes},
    {"export",
     "export the files a search selects  --format csv|tsv|xlsx|m3u|pls [--output FILE] "
     "[--columns N,N,...] [--catalog FILE] [search options]; the columns of the active column "
     "layout unless --columns names them (0 file name ... 27 encoder); text goes to stdout "
     "without --output, xlsx needs --output",
     CmdExport},
    {"playlists",
     "the catalogue's playlists with their entry counts and lengths  [--catalog FILE] [--json]",
     CmdPlaylists},
    {"playlist",
     "work on one playlist as the playlist manager does  [--catalog FILE] show [--json] "
     "PLAYLIST | add [--at N] PLAYLIST FILE... | remove PLAYLIST N... | move PLAYLIST N up|down "
     "| save PLAYLIST | new FILE; PLAYLIST is its path or file code, N an entry's place from "
     "show; save writes the file from the catalogue's entries",
     CmdPlaylist},
    {"set",
     "set the catalogue's own properties of catalogued files  [--catalog FILE] [--rating N] "
     "[--mood NAME] [--tempo NAME] [--category NAME] [--create] [--json] FILE...",
     CmdSet},
    {"tag",
     "write tags into files and the catalogue, as the tag editor saves  [--catalog FILE] "
     "[--title T] [--artist A] [--album A] [--album-artist A] [--year Y] [--track N] "
     "[--genre G] [--comment C] [--composer C] [--lyrics-file F] [--add-picture IMG] "
     "[--delete-picture N] [--no-file] FILE...; fields not named stay as they are",
     CmdTag},
    {"check",
     "check the catalogue file and its references  [--catalog FILE] [--repair]; --repair "
     "removes rows that point at nothing, in one transaction",
     CmdCheck},
};

int usage(QTextStream& out) {
    out << "usage: corvalis-cli <command> [options]\n\ncommands:\n";
    for (const TCliCommand& c : Commands)
        out << "  " << qSetFieldWidth(10) << Qt::left << c.name << qSetFieldWidth(0) << c.summary
            << '\n';
    out.flush();
    return 2;
}
} // namespace

int main(int argc, char* argv[]) {
    PinLocalTimeZone();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("corvalis-cli"));
    BindSQLiteLibrary();
    // English first, so that a language file lacking a text still shows one.
    Language().LoadFile(LanguageFilePath(QString()));
    const QString language = TSettingsKey().ReadString(QStringLiteral("Language"));
    if (!language.isEmpty())
        Language().LoadFile(LanguageFilePath(language));

    QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return usage(cliErr());
    const QString name = args.takeFirst();
    if (name == QLatin1String("help") || name == QLatin1String("--help") ||
        name == QLatin1String("-h")) {
        usage(cliOut());
        return 0;
    }
    for (const TCliCommand& c : Commands)
        if (name == QLatin1String(c.name))
            return c.run(args);
    cliErr() << "corvalis-cli: unknown command " << name << '\n';
    return usage(cliErr());
}
