/*
 * Writes the catalogue's own properties of the named files and reports what changed. The options
 * become a list of TChange whose names are not yet resolved; then the files are looked up, the
 * names are turned into codes, new list entries are added if asked for, and only then are the
 * files updated one by one. Each file is read again after its update, and the report compares the
 * two records. Bad arguments return 2; a failure in the catalogue, a lookup or a write returns 1.
 */
#include "cli/cli.h"
#include "cli/file_record.h"

#include "browse/filelist.h"
#include "cataloguing/session.h"
#include "editing/properties.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

// One requested change, applied to each named file. For a list property Value stays NoReference
// until the name has been found or added; a rating has its number from the start.
struct TChange {
    TFileProperty Property;
    qint32 Value = 0;    // rating or entry code
    QString Name;        // the entry's name, or the rating as typed
    bool Create = false; // the name is not in its list yet
};

QString propertyName(TFileProperty p) {
    return FilePropertyColumn(p);
}

// The value a record shows for a property: the rating as a number, the others by name.
QJsonValue shown(const TShellObjectData& r, TFileProperty p) {
    switch (p) {
    case TFileProperty::Rating:
        return r.Rating;
    case TFileProperty::Mood:
        return r.MoodName;
    case TFileProperty::Tempo:
        return r.TempoName;
    case TFileProperty::Category:
        return r.CategoryName;
    }
    return QJsonValue();
}

// Names are quoted and numbers are not, so an entry really called (none) can be told from no
// entry: 4, "Calm" and (none). isDouble is also true for a QJsonValue made from an int.
QString shownText(const QJsonValue& v) {
    if (v.isDouble())
        return QString::number(v.toInt());
    const QString s = v.toString();
    return s.isEmpty() ? QStringLiteral("(none)") : QLatin1Char('"') + s + QLatin1Char('"');
}

} // namespace

// Sets the catalogue's own properties (rating, mood, tempo, category) of catalogued files.
int CmdSet(const QStringList& arguments) {
    QStringList args = arguments;
    const bool json = TakeFlag(args, QStringLiteral("--json"));
    const bool create = TakeFlag(args, QStringLiteral("--create"));
    QList<TChange> changes;
    const QString rating = TakeOption(args, QStringLiteral("--rating"));
    // An empty rating counts as not named, while the names taken below may be empty.
    if (!rating.isEmpty()) {
        bool ok = false;
        const int value = rating.trimmed().toInt(&ok);
        // ok is tested besides the range, since a failed toInt gives 0, which is a valid rating.
        if (!ok || value < 0 || value > MaxRating) {
            cliErr() << "corvalis-cli set: --rating takes a whole number from 0 to " << MaxRating
                     << ", not " << rating << Qt::endl;
            return 2;
        }
        changes.append({TFileProperty::Rating, value, rating.trimmed()});
    }
    for (TReferenceList list :
         {TReferenceList::Mood, TReferenceList::Tempo, TReferenceList::Category}) {
        // The option is spelled from the table name, so renaming a table would rename its option
        // too.
        const QString option = QStringLiteral("--") + ReferenceTable(list);
        // An empty name is a name too; a missing value is not.
        const qsizetype at = args.indexOf(option);
        if (at >= 0 && at + 1 == args.size()) {
            cliErr() << "corvalis-cli set: " << option << " takes a name" << Qt::endl;
            return 2;
        }
        // indexOf finds only the bare option, so the form with = is looked for separately.
        // Presence is settled before TakeOption is called, as its plain QString cannot tell an
        // absent option from an empty name.
        if (at < 0 &&
            args.filter(QRegularExpression(QStringLiteral("^") + option + QStringLiteral("=")))
                .isEmpty())
            continue;
        changes.append({PropertyOfList(list), NoReference, TakeOption(args, option)});
    }
    if (changes.isEmpty()) {
        cliErr() << "corvalis-cli set: name at least one of --rating, --mood, --tempo, --category"
                 << Qt::endl;
        return 2;
    }

    TCatalogue cat;
    if (!OpenCliCatalogue(args, cat))
        return 1;
    if (const QString refusal = cat.WriteRefusal(); !refusal.isEmpty()) {
        cliErr() << "corvalis-cli set: " << refusal << Qt::endl;
        return 1;
    }
    // The options have been taken out by now, so a leftover that starts with -- is treated as an
    // unknown option and not as a file name.
    for (const QString& a : args)
        if (a.startsWith(QLatin1String("--"))) {
            cliErr() << "corvalis-cli set: unknown argument " << a << Qt::endl;
            return 2;
        }
    if (args.isEmpty()) {
        cliErr() << "corvalis-cli set: no files named" << Qt::endl;
        return 2;
    }

    // Everything is checked before anything is written: the files, then the names.
    TCatalogueSession session(cat);
    session.Disks.BuildDriveLetterMap(true);
    TRootMap roots;
    roots.Load(cat, session.Disks);
    QList<TShellObjectData> rows;
    QStringList missing;
    // Each path is tried before giving up, so one run names all the files that are not catalogued.
    for (const QString& path : args) {
        TShellObjectData row;
        if (FindCatalogueFileByPath(cat.Query, roots, path, row))
            rows << row;
        else
            missing << path;
    }
    if (!missing.isEmpty()) {
        for (const QString& path : missing)
            cliErr() << "corvalis-cli set: " << path << ": not in the catalogue" << Qt::endl;
        return 1;
    }
    // Looks up the names before adding any: without --create, an unknown tempo ends the command
    // before a list has gained an entry.
    for (TChange& c : changes) {
        // A rating has its value already and belongs to no list; the dereference below relies on
        // the property having one.
        if (c.Property == TFileProperty::Rating)
            continue;
        const TReferenceList list = *ReferenceListNamed(FilePropertyColumn(c.Property));
        if (const auto entry = FindReferenceByName(cat.Query, list, c.Name)) {
            c.Value = entry->Code;
        } else if (create) {
            c.Create = true;
        } else {
            cliErr() << "corvalis-cli set: no " << ReferenceTable(list) << " named \"" << c.Name
                     << "\" (--create adds it)" << Qt::endl;
            return 1;
        }
    }
    for (TChange& c : changes) {
        if (!c.Create)
            continue;
        const TReferenceList list = *ReferenceListNamed(FilePropertyColumn(c.Property));
        const TReferenceResult added = AddReference(cat.Query, list, c.Name);
        if (!added.Ok) {
            cliErr() << "corvalis-cli set: " << added.Error << Qt::endl;
            return 1;
        }
        // The update loop reads only Value, so a new entry's code must be in place before it
        // starts. The note that follows goes to stderr under --json, which keeps stdout pure JSON.
        c.Value = added.Code;
        (json ? cliErr() : cliOut())
            << ReferenceTable(list) << " \"" << c.Name << "\" added to its list" << Qt::endl;
    }

    QJsonArray records;
    for (TShellObjectData& before : rows) {
        for (const TChange& c : changes) {
            QString error;
            if (!UpdateFileProperty(cat.Query, before.Code, c.Property, c.Value, &error)) {
                cliErr() << "corvalis-cli set: " << before.FilePath << ": " << error << Qt::endl;
                return 1;
            }
        }
        // Read back by code, so the report shows what the catalogue now holds and not merely what
        // was asked for.
        TShellObjectData after;
        if (!ReadCatalogueFile(cat.Query, roots, before.Code, after)) {
            cliErr() << "corvalis-cli set: " << before.FilePath << ": " << cat.Query.LastError()
                     << Qt::endl;
            return 1;
        }
        QJsonObject changed;
        QStringList lines;
        for (const TChange& c : changes) {
            const QJsonValue from = shown(before, c.Property), to = shown(after, c.Property);
            // A value that was already there is written again but not reported: a rating of 4 set
            // to 4 leaves lines empty, and the file is shown as unchanged.
            if (from == to)
                continue;
            changed.insert(propertyName(c.Property), QJsonObject{{"from", from}, {"to", to}});
            lines << propertyName(c.Property) + QLatin1Char(' ') + shownText(from) +
                         QStringLiteral(" -> ") + shownText(to);
        }
        if (json) {
            QJsonObject o = FileRecordJson(after);
            o.insert(QStringLiteral("changed"), changed);
            records.append(o);
        } else {
            cliOut() << Shown(after.FilePath) << ": "
                     << (lines.isEmpty() ? QStringLiteral("unchanged")
                                         : lines.join(QStringLiteral(", ")))
                     << '\n';
        }
    }
    // The array is printed in one piece after the last file, so an error return above leaves
    // stdout without any JSON.
    if (json)
        cliOut() << QString::fromUtf8(QJsonDocument(records).toJson(QJsonDocument::Indented));
    cliOut().flush();
    return 0;
}
