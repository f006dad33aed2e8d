/*
 * Lists the catalogue's playlists, and shows or edits a single one. Both commands take their
 * options out of the arguments, open the catalogue and put a TPlaylistManager on a session over
 * it. For a single playlist the next two words are the action and the playlist; apart from new, an
 * action is looked at only once namedPlaylist has found the playlist and its entries have been
 * read. Positions typed by the user are turned into entry ids through that one list before the
 * manager changes anything. Results go to stdout and messages to stderr.
 */
#include "cli/cli.h"

#include "cataloguing/session.h"
#include "playlists/playlists.h"
#include "readers/tagmodel.h"
#include "store/schema.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Every type but ftPLS is called m3u, so a further playlist type needs its own branch here to be
// told apart.
QString formatName(int type) {
    return type == ftPLS ? QStringLiteral("pls") : QStringLiteral("m3u");
}

// toJson gives UTF-8 bytes; they are decoded to text here and the stream does its own encoding on
// output.
bool writeJson(const QJsonArray& array) {
    cliOut() << QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Indented));
    cliOut().flush();
    return true;
}

// The playlist a command names: a path of a catalogued playlist, or its file code.
int namedPlaylist(TPlaylistManager& manager, const QString& name) {
    // The path is tried before the number: if a file named "12" in the current folder is a
    // catalogued playlist, it wins over the playlist whose code is 12.
    const QString path = QDir::current().absoluteFilePath(name);
    if (const int code = manager.PlaylistAt(path))
        return code;
    bool number = false;
    const int code = name.toInt(&number);
    // The code counts only when the manager hands back a playlist carrying that same code. Codes
    // start at 1, which leaves 0 free to mean that nothing matched.
    if (number && code > 0 && manager.Playlist(code).Code == code)
        return code;
    return 0;
}

// 1-based positions of entries to their ids; false (said on stderr) for one out of range.
bool positionsToIds(const char* command, const QStringList& words,
                    const QList<TPlaylistItem>& entries, QList<qint64>& ids) {
    // Ids come out in the order of the words. After false, ids may already hold those of earlier
    // words, so the caller must not use it.
    for (const QString& w : words) {
        bool ok = false;
        const int n = w.toInt(&ok);
        // Position n is list index n - 1: with 5 entries, 1 to 5 pass while 0 and 6 are refused.
        // An empty playlist refuses every position.
        if (!ok || n < 1 || n > entries.size()) {
            cliErr() << "corvalis-cli playlist " << command << ": no entry " << w << " (1 to "
                     << entries.size() << ")" << Qt::endl;
            return false;
        }
        // A position typed twice gives its id once, so "2 2" stands for one entry.
        if (!ids.contains(entries[n - 1].Id))
            ids << entries[n - 1].Id;
    }
    return true;
}

} // namespace

// The catalogue's playlists with their entry counts and lengths.
int CmdPlaylists(const QStringList& arguments) {
    QStringList args = arguments;
    const bool json = TakeFlag(args, QStringLiteral("--json"));
    TCatalogue cat;
    if (!OpenCliCatalogue(args, cat))
        return 1;
    if (!args.isEmpty()) {
        cliErr() << "corvalis-cli playlists: unknown argument " << args.first() << Qt::endl;
        return 2;
    }
    TCatalogueSession session(cat);
    TPlaylistManager manager(session);
    const QList<TPlaylistFileInfo> lists = manager.Playlists();
    // A catalogue without playlists also gives an empty list, so failure is told by LastError and
    // not by the size.
    if (!manager.LastError.isEmpty()) {
        cliErr() << "corvalis-cli playlists: " << manager.LastError << Qt::endl;
        return 1;
    }
    if (json) {
        QJsonArray array;
        for (const TPlaylistFileInfo& p : lists)
            array.append(QJsonObject{{"code", p.Code},
                                     {"path", p.Path},
                                     {"format", formatName(p.Type)},
                                     {"entries", p.Entries},
                                     {"seconds", double(p.Seconds)},
                                     {"mounted", p.Mounted}});
        writeJson(array);
        return 0;
    }
    // Fields are separated by tabs, and "(absent)" is a fourth field that appears only for a
    // playlist that is not mounted.
    for (const TPlaylistFileInfo& p : lists)
        cliOut() << p.Entries << '\t' << DurationShortText(p.Seconds) << '\t' << Shown(p.Path)
                 << (p.Mounted ? "" : "\t(absent)") << '\n';
    cliOut().flush();
    return 0;
}

// show, add, remove, move, save and new on one playlist, as the playlist manager does them.
int CmdPlaylist(const QStringList& arguments) {
    QStringList args = arguments;
    // Options are taken out before the action and the playlist, which are read by their place.
    // They are accepted with every action, though only show looks at json and only add looks at
    // the position in --at.
    const bool json = TakeFlag(args, QStringLiteral("--json"));
    const QString at = TakeOption(args, QStringLiteral("--at"));
    TCatalogue cat;
    if (!OpenCliCatalogue(args, cat))
        return 1;
    // Both takeFirst calls below need a word to take, so fewer than two must end here.
    if (args.size() < 2) {
        cliErr() << "corvalis-cli playlist: show|add|remove|move|save|new PLAYLIST ..." << Qt::endl;
        return 2;
    }
    const QString action = args.takeFirst();
    const QString name = args.takeFirst();
    TCatalogueSession session(cat);
    TPlaylistManager manager(session);
    // Kept in a variable because positionsToIds gets a bare pointer into these bytes, which must
    // outlive the call.
    const QByteArray command = action.toUtf8();

    // Handled ahead of the lookup, since the playlist need not be catalogued yet. The code printed
    // is one that namedPlaylist accepts in place of a path.
    if (action == QLatin1String("new")) {
        const int code = manager.NewPlaylist(QDir::current().absoluteFilePath(name));
        if (code <= 0) {
            cliErr() << "corvalis-cli playlist new: " << manager.LastError << Qt::endl;
            return 1;
        }
        cliOut() << code << '\n';
        cliOut().flush();
        return 0;
    }

    const int playlist = namedPlaylist(manager, name);
    if (playlist <= 0) {
        cliErr() << "corvalis-cli playlist " << action << ": " << name
                 << " is no catalogued playlist" << Qt::endl;
        return 1;
    }
    // One reading serves the actions below: show prints it, add takes its size for the range of
    // --at, and remove and move look up ids in it.
    const QList<TPlaylistItem> entries = manager.Entries(playlist);
    if (!manager.LastError.isEmpty()) {
        cliErr() << "corvalis-cli playlist " << action << ": " << manager.LastError << Qt::endl;
        return 1;
    }

    if (action == QLatin1String("show")) {
        if (!args.isEmpty()) {
            cliErr() << "corvalis-cli playlist show: unknown argument " << args.first() << Qt::endl;
            return 2;
        }
        if (json) {
            QJsonArray array;
            // Ids are 64-bit but go out as JSON doubles, which hold whole numbers exactly up to
            // 2^53.
            for (const TPlaylistItem& e : entries)
                array.append(QJsonObject{{"position", e.Position},
                                         {"id", double(e.Id)},
                                         {"file", e.File},
                                         {"path", e.Path},
                                         {"description", e.Description},
                                         {"seconds", double(e.Seconds)},
                                         {"absent", e.Absent}});
            writeJson(array);
            return 0;
        }
        for (const TPlaylistItem& e : entries)
            cliOut() << e.Position << '\t' << DurationShortText(e.Seconds) << '\t'
                     << Shown(e.Description) << '\t' << Shown(e.Path)
                     << (e.Absent ? "\t(absent)" : "") << '\n';
        cliOut().flush();
        return 0;
    }

    if (action == QLatin1String("add")) {
        if (args.isEmpty()) {
            cliErr() << "corvalis-cli playlist add: PLAYLIST [--at N] FILE..." << Qt::endl;
            return 2;
        }
        // Without --at, files go behind the last entry. A position N becomes index N - 1, and one
        // place past the end is allowed: with 3 entries --at takes 1 to 4, where 4 is index 3, the
        // same as the default.
        int index = int(entries.size());
        if (!at.isEmpty()) {
            bool ok = false;
            index = at.toInt(&ok) - 1;
            if (!ok || index < 0 || index > entries.size()) {
                cliErr() << "corvalis-cli playlist add: --at takes 1 to " << entries.size() + 1
                         << Qt::endl;
                return 2;
            }
        }
        int failed = 0;
        // The index moves on only after a file went in, which keeps files in the order typed.
        // "--at 2 a b" asks for index 1 for a and 2 for b; if a fails, b is tried at index 1. A
        // failure does not hold up the files after it but makes the status 1.
        for (const QString& file : std::as_const(args)) {
            if (manager.AddFile(playlist, QDir::current().absoluteFilePath(file), index) > 0) {
                ++index;
            } else {
                cliErr() << "corvalis-cli playlist add: " << manager.LastError << Qt::endl;
                ++failed;
            }
        }
        return failed ? 1 : 0;
    }

    if (action == QLatin1String("remove")) {
        QList<qint64> ids;
        // All positions become ids before the first removal, so "1 2" means the first two entries
        // as listed, without positions shifting in between. One bad position removes nothing.
        if (args.isEmpty() || !positionsToIds(command.constData(), args, entries, ids))
            return 2;
        if (!manager.RemoveEntries(playlist, ids)) {
            cliErr() << "corvalis-cli playlist remove: " << manager.LastError << Qt::endl;
            return 1;
        }
        return 0;
    }

    if (action == QLatin1String("move")) {
        QList<qint64> ids;
        // Stays 0 unless exactly two words are left and the second is up or down, so a missing,
        // extra or misspelt word leads to the usage message.
        const int step = args.size() == 2 && args[1] == QLatin1String("up")     ? -1
                         : args.size() == 2 && args[1] == QLatin1String("down") ? 1
                                                                                : 0;
        // mid(0, 1) passes the position without the direction word. Success leaves exactly one id,
        // which is what allows ids[0] below. A bad position prints its own message and then the
        // usage line.
        if (step == 0 || !positionsToIds(command.constData(), args.mid(0, 1), entries, ids)) {
            cliErr() << "corvalis-cli playlist move: PLAYLIST N up|down" << Qt::endl;
            return 2;
        }
        // The manager can return false with no error text; that case gets a wording of its own.
        if (!manager.MoveEntry(playlist, ids[0], step)) {
            cliErr() << "corvalis-cli playlist move: "
                     << (manager.LastError.isEmpty() ? QStringLiteral("the entry cannot move")
                                                     : manager.LastError)
                     << Qt::endl;
            return 1;
        }
        return 0;
    }

    if (action == QLatin1String("save")) {
        // Save reports through its TResult, so the message comes from there and not from
        // LastError.
        if (const TResult saved = manager.Save(playlist); !saved) {
            cliErr() << "corvalis-cli playlist save: " << saved.Message() << Qt::endl;
            return 1;
        }
        return 0;
    }

    // Reached only with a catalogued playlist: an unknown action on an unknown playlist is
    // answered with the message about the playlist and status 1.
    cliErr() << "corvalis-cli playlist: unknown action " << action << Qt::endl;
    return 2;
}
