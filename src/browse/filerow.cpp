/*
 * Holds the rules for a single file row: its icon, its state on disk, its cell text and its order
 * against another row. The state from FileStateOf goes into FormatStateIcon, which turns it into
 * the icon number a grid draws. Text and order both go through the column table, so a column
 * number outside it gives empty text or equality.
 */
#include "browse/filerow.h"

#include "browse/filecolumns.h"
#include "platform/filenames.h"
#include "store/values.h"

#include <QHash>
#include <algorithm>

namespace {
int parseInt(const QString& text) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : 0;
}
} // namespace

// "VBR 192" gives 192; a variable bitrate of four characters or fewer leaves nothing to read and
// gives 0.
int BitrateNumber(const QString& stored, bool vbr) {
    return parseInt(vbr ? stored.mid(4) : stored);
}

int FormatStateIcon(const QString& ext, int fileType, TFileState state) {
    struct TIcons {
        int present, changed, absent;
    };
    // The lookup is exact, so ext must come in capitals with its dot. A known extension wins over
    // the file type.
    static const QHash<QString, TIcons> byExt = {
        {".MP3", {0, 10, 19}},  {".OGG", {1, 11, 21}},  {".WAV", {2, 12, 23}},
        {".WMA", {3, 13, 20}},  {".APE", {8, 14, 22}},  {".CDA", {17, 18, 24}},
        {".PLS", {30, 31, 32}}, {".M3U", {33, 34, 35}}, {".M3U8", {33, 34, 35}}};
    static const QHash<int, TIcons> byType = {
        {7, {25, 26, 27}},  {11, {36, 37, 38}}, {8, {39, 40, 41}},  {12, {42, 43, 44}},
        {13, {45, 46, 47}}, {14, {48, 49, 50}}, {15, {51, 52, 53}}, {16, {55, 56, 57}}};
    TIcons icons{-1, -1, -1};
    if (auto it = byExt.constFind(ext); it != byExt.cend())
        icons = *it;
    else if (auto t = byType.constFind(fileType); t != byType.cend())
        icons = *t;
    switch (state) {
    case TFileState::Present:
        return icons.present;
    case TFileState::Changed:
        return icons.changed;
    case TFileState::Absent:
        return icons.absent;
    }
    return -1;
}

TFileState FileStateOf(const TShellObjectData& row, bool volumeMounted) {
    if (!volumeMounted)
        return TFileState::Absent;
    const TPathStat st = StatPath(row.FilePath);
    if (!st.Exists || st.IsDir)
        return TFileState::Absent;
    // The size is compared first, which spares the date work when it already differs.
    if (st.Size != row.FileSize)
        return TFileState::Changed;
    const QDateTime t = QDateTime::fromSecsSinceEpoch(st.ModifiedSecs);
    const QString catalogued = FormatLocalDateTime(row.FileDate);
    // Dates are compared as formatted text, so only to that text's precision. A file catalogued at
    // 14:00 and now stamped 15:00 matches at -3600.
    for (int shift : {0, 3600, -3600})
        if (catalogued == FormatLocalDateTime(t.addSecs(shift)))
            return TFileState::Present;
    return TFileState::Changed;
}

QString FileCellText(const TShellObjectData& r, int column) {
    const TFileColumnInfo* c = FileColumn(column);
    if (!c)
        return QString();
    // Names written in a legacy code page are shown in it; the row keeps the exact bytes.
    if (column == fcFileName || column == fcPath)
        return ReadableFileName(c->Cell(r));
    return c->Cell(r);
}

int CompareTextAscii(const QString& a, const QString& b) {
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        char16_t ca = a[i].unicode(), cb = b[i].unicode();
        if (ca >= u'A' && ca <= u'Z')
            ca += u'a' - u'A';
        if (cb >= u'A' && cb <= u'Z')
            cb += u'a' - u'A';
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    // With one text the beginning of the other, the shorter sorts first: "Abc" before "abcd".
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

int CompareFileRows(const TShellObjectData& a, const TShellObjectData& b, int column) {
    const TFileColumnInfo* c = FileColumn(column);
    if (!c)
        return 0;
    const TFileSortKey& key = c->Sort;
    if (key.Text)
        return CompareTextAscii(a.*key.Text, b.*key.Text);
    // Both kinds of number widen to 64 bits and are compared, not subtracted, so the result cannot
    // overflow.
    const qint64 x = key.Number ? a.*key.Number : a.*key.Wide;
    const qint64 y = key.Number ? b.*key.Number : b.*key.Wide;
    return x == y ? 0 : (x < y ? -1 : 1);
}
