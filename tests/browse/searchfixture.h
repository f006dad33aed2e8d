/*
 * Gives search and duplicate tests a fresh catalogue in a temporary folder, with short helpers to
 * fill and query it. SetUp opens the catalogue and inserts two drives; add then writes a file with
 * its tags and info rows, and mountDisk maps disk 1 to real files when a test needs them on disk.
 * search and dupes run the code under test on the same query object and root map, and searchNames
 * and dupeNames reduce the resulting rows to file names. The helpers share cat.Query, so read the
 * result of one statement before running the next.
 */
#pragma once

#include "browse/filelist.h"
#include "browse/search.h"
#include "countingprogress.h"
#include "store/catalogue.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <gtest/gtest.h>
#include <ostream>

// Found by GoogleTest through argument-dependent lookup, so it must stay in the global namespace
// with QString; failed comparisons then print the text.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

// One catalogued file; names of artists, albums and genres are looked up or added.
struct TFileSpec {
    QString name;
    int drive = 1;
    int type = 1;
    qint64 size = 1000;
    QString title = {}, artist = {}, album = {}, year = {}, genre = {}, comment = {}, composer = {},
            lyrics = {};
    QString bitrate = QStringLiteral("128");
    int vbr = 0;
    int freq = 44100;
    // False leaves the file without a tags row, and the text fields above are then ignored; info
    // does the same for the info row and bitrate, vbr and freq.
    bool tags = true;
    bool info = true;
    QString dir = QStringLiteral("/Music/");
};

// An empty catalogue with a visible disk (1) and a hidden one (2); tests add the files they need.
class SearchFixture : public ::testing::Test {
protected:
    void SetUp() override {
        dir = NewTempDir();
        ASSERT_EQ(cat.OpenCatalogue(dir + QStringLiteral("/search.qvr")), TCatalogueResult::Ok);
        exec("insert into drives values (1, 3, 1001, 'MUSIC', '/media/ann/MUSIC/', 0, 'Fixed', "
             "'/media/ann/MUSIC/ (MUSIC)', '46000.5', '46001.5', 1, 1, 0)");
        exec("insert into drives values (2, 3, 1002, 'HIDDEN', '/media/ann/HIDDEN/', 0, 'Fixed', "
             "'/media/ann/HIDDEN/ (HIDDEN)', '46000.5', '46001.5', 0, 1, 0)");
    }

    // A negative result counts as failure. ASSERT_GE returns only from this helper, so the test is
    // marked failed but its body goes on.
    void exec(const QString& sql) {
        ASSERT_GE(cat.Query.ExecSQL(sql), 0)
            << qPrintable(sql) << ' ' << qPrintable(cat.Query.LastError());
    }
    void exec(const char* sql) { exec(QString::fromUtf8(sql)); }
    void exec(const TSqlStatement& sql) {
        ASSERT_GE(cat.Query.ExecSQL(sql), 0)
            << qPrintable(sql.Lines.join('\n')) << ' ' << qPrintable(cat.Query.LastError());
    }

    // Returns the code of a name, adding the name on first use, so two files by the same artist
    // share one row. An empty name gives 0 and adds nothing. The table name is put into the text
    // because a placeholder can only stand for a value.
    int codeOf(const char* table, const QString& name) {
        if (name.isEmpty())
            return 0;
        TMySQLite& q = cat.Query;
        if (q.ExecSQL(TSqlStatement{
                {QStringLiteral("select code from %1 where name=?").arg(QLatin1String(table))},
                {name}}) > 0)
            return q.FieldAsInteger(u"code");
        exec(TSqlStatement{
            {QStringLiteral("insert into %1 (name) values (?)").arg(QLatin1String(table))},
            {name}});
        return int(q.LastInsertRowId());
    }

    // Codes count up from 1 in the order of the calls. The extension is stored in upper case with
    // its dot: "song.mp3" gives ".MP3", and a name without a dot gives the whole name.
    void add(const TFileSpec& f) {
        const int code = ++lastCode;
        const qsizetype dot = f.name.lastIndexOf(QLatin1Char('.'));
        exec(TSqlStatement{
            {QStringLiteral("insert into files values (1090, ?, ?, ?, ?, '/media/ann/MUSIC/', ?, "
                            "?, ?, 0, '46000.5', '46001.5', '0', 50, 1, -1, -1, -1, 0, "
                            "'46000.25')")},
            {code, f.name, f.type, f.name.mid(dot).toUpper(), f.dir, f.drive, f.size}});
        if (f.tags) {
            // Resolved first, since codeOf may run inserts of its own and the tags row needs the
            // resulting codes.
            const int artist = codeOf("artists", f.artist), album = codeOf("albums", f.album),
                      genre = codeOf("genres", f.genre);
            exec(TSqlStatement{
                {QStringLiteral("insert into tags values (null, ?, 2, '', '', ?, "
                                "?, ?, '', ?, ?, 0, ?, ?, '', '', '', '', ?, 0)")},
                {code, f.title, artist, album, f.year, genre, f.comment, f.composer, f.lyrics}});
        }
        if (f.info)
            exec(TSqlStatement{{QStringLiteral("insert into info values (?, ?, ?, ?, 'Stereo', "
                                               "'03:00', 180, '', '', 0, 0, 0, 0)")},
                               {code, f.bitrate, f.vbr, f.freq}});
    }

    // Makes the files of disk 1 reachable under a folder of the test's own; files named in
    // present exist there.
    void mountDisk(const QStringList& present) {
        root = NewTempDir() + QStringLiteral("/");
        // Matches the default dir of TFileSpec, "/Music/"; files added with another dir are not
        // created here.
        QDir().mkpath(root + QStringLiteral("Music"));
        for (const QString& name : present) {
            QFile f(root + QStringLiteral("Music/") + name);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("x");
        }
        roots.Set(1, root, true);
    }

    // Keeps the row order, so tests can check sorting as well as content.
    static QStringList names(const TFileRows& rows) {
        QStringList list;
        for (std::size_t i = 0; i < rows.Count(); ++i)
            list << rows.Row(i).FileName;
        return list;
    }

    TSearchResult search(const TSearchCriteria& c, TFileRows& rows,
                         const TFormatFilter& filter = TFormatFilter::AllDown(),
                         TProgress* progress = nullptr) {
        TSearchOptions o;
        o.Filter = filter;
        return RunSearch(cat.Query, roots, c, o, progress, rows);
    }
    QStringList searchNames(const TSearchCriteria& c,
                            const TFormatFilter& filter = TFormatFilter::AllDown()) {
        TFileRows rows;
        const TSearchResult r = search(c, rows, filter);
        // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function
        // returning void.
        EXPECT_FALSE(r.Failed) << qPrintable(r.Error);
        return names(rows);
    }
    TSearchResult dupes(const TDuplicateCriteria& c, TFileRows& rows,
                        const TFormatFilter& filter = TFormatFilter::AllDown(),
                        TProgress* progress = nullptr) {
        TSearchOptions o;
        o.Filter = filter;
        return RunDuplicateSearch(cat.Query, roots, c, o, progress, rows);
    }
    QStringList dupeNames(const TDuplicateCriteria& c,
                          const TFormatFilter& filter = TFormatFilter::AllDown()) {
        TFileRows rows;
        const TSearchResult r = dupes(c, rows, filter);
        EXPECT_FALSE(r.Failed) << qPrintable(r.Error);
        return names(rows);
    }

    QString dir;
    QString root;
    TCatalogue cat;
    TRootMap roots;
    // Starts at 0 for each test, as GoogleTest builds a new fixture object every time.
    int lastCode = 0;
};
