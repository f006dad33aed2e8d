/*
 * Reads a folder once, sorts its entries by name, then passes over them once per pressed format
 * button. Rows therefore come out grouped in button order and sorted by name within a group. A
 * match goes through the media readers before this code sets its own fields and appends the row.
 */
#include "browse/folderlisting.h"

#include "browse/filerow.h"
#include "browse/filerows.h"
#include "browse/formatfilter.h"
#include "platform/filenames.h"
#include "readers/mediadata.h"

#include <QRegularExpression>
#include <algorithm>

int ListComputerFolder(const QString& folder, const TFormatFilter& filter, TMediaReaders& readers,
                       TFileRows& rows) {
    QString base = folder;
    // Gives base + name a separator; an empty folder becomes "/".
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    // Listed in the names' own bytes: a name that is not UTF-8 is shown and opened too.
    QList<TFolderEntry> entries;
    ListFolder(base, entries);
    std::sort(entries.begin(), entries.end(), [](const TFolderEntry& a, const TFolderEntry& b) {
        return a.Name.compare(b.Name, Qt::CaseInsensitive) < 0;
    });
    int code = 0;
    // No two buttons share a mask, so a file is not added again by a later pass.
    for (int b = 0; b < FormatButtonCount; ++b) {
        if (!filter.Down[size_t(b)])
            continue;
        QList<QRegularExpression> masks;
        for (const QString& m : FormatButtonInfo(b).Masks)
            masks.append(QRegularExpression(QRegularExpression::wildcardToRegularExpression(m),
                                            QRegularExpression::CaseInsensitiveOption));
        for (const TFolderEntry& e : std::as_const(entries)) {
            // Pipes and devices are never opened.
            if (e.Kind != TEntryKind::File)
                continue;
            const QString& name = e.Name;
            // The converted wildcard is anchored to the whole name: "*.mp3" takes "A.MP3" but not
            // "a.mp3.bak".
            if (std::none_of(masks.cbegin(), masks.cend(), [&](const QRegularExpression& re) {
                    return re.match(name).hasMatch();
                }))
                continue;
            const QString path = base + name;
            TShellObjectData row;
            ReadMediaData(readers, path, 0, row);
            // Set after the read, so these values win over the readers'. Codes count down from 0,
            // which makes -code the number of rows.
            row.Code = --code;
            row.FileName = name;
            row.FilePath = path;
            row.Rating = 50;
            row.PlayCounter = 0;
            // The last dot counts: "a.b.mp3" gives ".MP3".
            const int dot = name.lastIndexOf(QLatin1Char('.'));
            row.Ext = dot >= 0 ? name.mid(dot).toUpper() : QString();
            row.FileSize = StatPath(path).Size;
            if (row.StateIcon < 0)
                row.StateIcon = FormatStateIcon(row.Ext, row.FileType, TFileState::Present);
            rows.Append(row, true);
        }
    }
    return -code;
}
