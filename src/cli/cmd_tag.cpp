/*
 * Writes tag fields, lyrics and pictures into files, and into the catalogue when there is one. The
 * options are read and checked first; then each argument becomes a row, taken from the catalogue
 * or read from the file itself. The tag save handles all rows in one call, and pictures follow
 * file by file, passing over rows whose save failed. The failed set, keyed by path, links these
 * two stages. A file that cannot be handled is reported and the others still go on, with exit code
 * 1 at the end.
 */
#include "cli/cli.h"

#include "browse/filelist.h"
#include "cataloguing/session.h"
#include "editing/properties.h"
#include "editing/tagsave.h"
#include "platform/filenames.h"
#include "readers/mediadata.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <optional>

namespace {

// "--name VALUE" or "--name=VALUE" taken from args; nothing when absent (an empty value is a
// value: it clears the field). *missing is set when the option ends the line.
std::optional<QString> takeField(QStringList& args, const QString& name, bool* missing) {
    const qsizetype at = args.indexOf(name);
    // The flag is set here and not cleared by any path, so several calls can share one flag and be
    // checked together.
    if (at >= 0 && at + 1 == args.size()) {
        *missing = true;
        return std::nullopt;
    }
    // The = is part of the match: without it, --album would be found in --album-artist=X.
    const bool present =
        at >= 0 || std::any_of(args.cbegin(), args.cend(), [&name](const QString& a) {
            return a.startsWith(name + QLatin1Char('='));
        });
    if (!present)
        return std::nullopt;
    return TakeOption(args, name);
}

void fail(const QString& path, const QString& why) {
    cliErr() << "corvalis-cli tag: " << path << ": " << why << Qt::endl;
}

} // namespace

// The tag editor's save without the window: the named fields go into each file and into the
// catalogue; fields not named stay as each file holds them.
int CmdTag(const QStringList& arguments) {
    QStringList args = arguments;
    const bool noFile = TakeFlag(args, QStringLiteral("--no-file"));
    TTagEdit edit;
    const struct {
        const char* option;
        std::optional<QString> TTagEdit::*field;
    } fields[] = {
        {"--title", &TTagEdit::Title},       {"--artist", &TTagEdit::Artist},
        {"--album", &TTagEdit::Album},       {"--album-artist", &TTagEdit::AlbumArtist},
        {"--year", &TTagEdit::Year},         {"--track", &TTagEdit::Track},
        {"--genre", &TTagEdit::Genre},       {"--comment", &TTagEdit::Comment},
        {"--composer", &TTagEdit::Composer},
    };
    bool missing = false;
    for (const auto& f : fields) {
        edit.*f.field = takeField(args, QLatin1String(f.option), &missing);
        // Tested after each field, so that the message can name the option.
        if (missing) {
            cliErr() << "corvalis-cli tag: " << f.option << " takes a value" << Qt::endl;
            return 2;
        }
    }
    const std::optional<QString> lyricsFile =
        takeField(args, QStringLiteral("--lyrics-file"), &missing);
    const std::optional<QString> addPicture =
        takeField(args, QStringLiteral("--add-picture"), &missing);
    const std::optional<QString> deletePicture =
        takeField(args, QStringLiteral("--delete-picture"), &missing);
    if (missing) {
        cliErr() << "corvalis-cli tag: --lyrics-file, --add-picture and --delete-picture take a "
                    "value"
                 << Qt::endl;
        return 2;
    }
    // Read before any file is written, so a lyrics file that cannot be opened stops the command
    // with nothing changed. The whole content is taken as UTF-8 text.
    if (lyricsFile) {
        QFile f(*lyricsFile);
        if (!f.open(QIODevice::ReadOnly)) {
            fail(*lyricsFile, f.errorString());
            return 2;
        }
        edit.Lyrics = QString::fromUtf8(f.readAll());
    }
    if (addPicture && !QFileInfo(*addPicture).isFile()) {
        fail(*addPicture, QStringLiteral("no such picture file"));
        return 2;
    }
    int deleteIndex = -1;
    if (deletePicture) {
        bool ok = false;
        // The user counts from 1 and the index from 0: 3 becomes 2, while 0 becomes -1 and is
        // refused. Text that is no number is caught by ok.
        deleteIndex = deletePicture->trimmed().toInt(&ok) - 1;
        if (!ok || deleteIndex < 0) {
            cliErr() << "corvalis-cli tag: --delete-picture takes a picture number counted from "
                        "1, not "
                     << *deletePicture << Qt::endl;
            return 2;
        }
    }
    if ((addPicture || deletePicture) && noFile) {
        cliErr() << "corvalis-cli tag: pictures live in the files; --no-file cannot change them"
                 << Qt::endl;
        return 2;
    }
    // Pictures are not part of edit, so they are tested beside it.
    if (!edit.ChangesTags() && !addPicture && !deletePicture) {
        cliErr() << "corvalis-cli tag: name at least one field or picture to change" << Qt::endl;
        return 2;
    }

    TCatalogue cat;
    // With --no-file the catalogue is the only thing to write to, so it must exist.
    if (!OpenCliCatalogue(args, cat,
                          noFile ? TCatalogueUse::MustExist : TCatalogueUse::WhenPresent))
        return 1;
    // No catalogue (none named, the usual one absent): the files alone are written.
    const bool catalogued = cat.Usable;
    // A refusal counts only when a catalogue is in use; without one the files can still be
    // written.
    if (const QString refusal = cat.WriteRefusal(); catalogued && !refusal.isEmpty()) {
        cliErr() << "corvalis-cli tag: " << refusal << Qt::endl;
        return 1;
    }
    // A file whose name starts with -- can be given as ./--name, which passes this test.
    for (const QString& a : args)
        if (a.startsWith(QLatin1String("--"))) {
            cliErr() << "corvalis-cli tag: unknown argument " << a << Qt::endl;
            return 2;
        }
    if (args.isEmpty()) {
        cliErr() << "corvalis-cli tag: no files named" << Qt::endl;
        return 2;
    }

    TCatalogueSession session(cat, TSessionSetup::FromSettings());
    session.Disks.BuildDriveLetterMap(true);
    TRootMap roots;
    roots.Load(cat, session.Disks);
    // Becomes 1 when an argument cannot be turned into a row; the loop still goes on with the
    // rest.
    int status = 0;
    QList<TShellObjectData> rows;
    for (const QString& name : std::as_const(args)) {
        // Made absolute once, here. Both branches that yield a row put this spelling into
        // FilePath, and the failed set is later matched against it.
        const QString path = QFileInfo(name).absoluteFilePath();
        TShellObjectData row;
        if (catalogued && FindCatalogueFileByPath(cat.Query, roots, path, row))
            row.FilePath = path;
        else if (noFile) {
            fail(name, QStringLiteral("not in the catalogue"));
            status = 1;
            continue;
        } else if (!StatPath(path).IsRegular) {
            fail(name, QStringLiteral("no such file"));
            status = 1;
            continue;
        } else {
            // Not catalogued yet: as a file of a live folder listing, which the save brings in.
            ReadMediaData(session.Readers, path, 0, row);
            // Marks the row as not catalogued; the picture step below looks for a Code of 0 or
            // less. The fields after it are filled from the path and the file's own size and time.
            row.Code = -1;
            row.FilePath = path;
            row.FileName = QFileInfo(path).fileName();
            row.Ext = MediaExtension(QFileInfo(path));
            const TPathStat st = StatPath(path);
            row.FileSize = st.Size;
            row.FileDate = QDateTime::fromSecsSinceEpoch(st.ModifiedSecs);
        }
        rows << row;
    }

    TTagSaver saver(session);
    QSet<QString> failed;
    if (edit.ChangesTags()) {
        // Without a catalogue there is no row to update, so the save that writes files only is
        // used.
        const TTagSaveResult result = catalogued
                                          ? saver.Save(rows, edit, !noFile, nullptr, QString())
                                          : saver.SaveFilesOnly(rows, edit);
        for (const TTagSaveFailure& f : result.Failures) {
            fail(f.Path, f.Reason);
            failed.insert(f.Path);
        }
    }
    for (TShellObjectData& row : rows) {
        // A file whose tags could not be saved gets no picture change either, and no success
        // message.
        if (failed.contains(row.FilePath))
            continue;
        // Concerns rows that were new when looked up. If the file is still not found, as when only
        // a picture was named and no tag save has run, Code stays as it was.
        if (catalogued && row.Code <= 0 && (addPicture || deletePicture)) {
            // The save catalogued it: the picture count goes to that row.
            TShellObjectData stored;
            if (FindCatalogueFileByPath(cat.Query, roots, row.FilePath, stored))
                row.Code = stored.Code;
        }
        // Starts as success so that either picture step can be left out. Deleting goes first, so
        // the given number counts the pictures before the new one is added, and a failed deletion
        // skips the addition.
        TResult changed = TResult::Success();
        if (deletePicture)
            changed = saver.DeletePicture(row, deleteIndex);
        // ImagesCount used as an index from 0 is the place after the last picture: with a count of
        // 2, the new one goes to index 2.
        if (changed && addPicture)
            changed = saver.AddPicture(row, row.ImagesCount, *addPicture);
        if (!changed) {
            fail(row.FilePath, changed.Message());
            failed.insert(row.FilePath);
            continue;
        }
        cliOut() << Shown(row.FilePath) << ": " << (noFile ? "catalogue updated" : "saved") << '\n';
    }
    cliOut().flush();
    if (!catalogued)
        cliErr() << "corvalis-cli tag: no catalogue at " << cat.DatabasePath
                 << ": the files were written, no catalogue was updated" << Qt::endl;
    // status stands for arguments that never became rows, failed for trouble in the save or the
    // picture step; either gives 1. The missing catalogue reported above does not count as a
    // failure.
    return failed.isEmpty() ? status : 1;
}
