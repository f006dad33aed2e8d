/*
 * Gives each browse test its own catalogue in a new temporary directory, filled with a small set
 * of rows whose codes and names the tests can rely on. SetUp opens the catalogue, then adds drives
 * and reference values, then files, tags and playlist rows that refer to them by code. The helpers
 * expand and list turn a tree node into a statement, run it and convert the result into nodes or
 * rows. They all work on the one cat.Query, so a result has to be read before the next statement
 * is run.
 */
#pragma once

#include "browse/collection.h"
#include "browse/filelist.h"
#include "store/catalogue.h"
#include "store/values.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <gtest/gtest.h>
#include <ostream>

// GoogleTest finds this overload by argument lookup and uses it to show strings in failed
// comparisons as quoted text.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

// A small catalogue written in SQL: disks, folders, artists, albums, years and the user's
// reference values, for the tree levels and the listings.
class BrowseFixture : public ::testing::Test {
protected:
    void SetUp() override {
        dir = NewTempDir();
        ASSERT_EQ(cat.OpenCatalogue(dir + QStringLiteral("/browse.qvr")), TCatalogueResult::Ok);
        // Drives 1 and 2 share the label MUSIC but differ in type and path, drive 3 has an empty
        // label, and drive 4 alone has 0 as the first of its last three values.
        exec("insert into drives values (1, 3, 1001, 'MUSIC', '/media/ann/MUSIC/', 0, 'Fixed', "
             "'/media/ann/MUSIC/ (MUSIC)', '46000.5', '46001.5', 1, 1, 0)");
        exec(
            "insert into drives values (2, 2, 1002, 'MUSIC', '/media/ann/MUSIC1/', 0, 'Removable', "
            "'/media/ann/MUSIC1/ (MUSIC)', '46000.5', '46001.5', 1, 1, 0)");
        exec("insert into drives values (3, 10, 1003, '', '/media/cdrom/', 0, 'Nina / Blue', "
             "'/media/cdrom/', '46000.5', '46001.5', 1, 1, 0)");
        exec("insert into drives values (4, 3, 1004, 'HIDDEN', '/media/hidden/', 0, 'Fixed', "
             "'/media/hidden/ (HIDDEN)', '46000.5', '46001.5', 0, 1, 0)");
        // arg replaces every %1 at once: h = 2 gives (2, 1, '02.01.2024 10:00:00', 'Shelf 2', 1).
        // The fixed 0 before the day holds for one digit only.
        for (int h = 1; h <= 3; ++h)
            exec(QStringLiteral(
                     "insert into history values (%1, 1, '0%1.01.2024 10:00:00', 'Shelf %1', 1)")
                     .arg(h));
        exec("insert into locations values (1, 'Shelf')");
        exec("insert into artists values (1, 'Nina')");
        // The doubled quote is SQL escaping; the stored name is O'Neil.
        exec("insert into artists values (2, 'O''Neil')");
        exec("insert into artists values (3, 'Zed')");
        exec("insert into albums values (1, 1, 'Blue')");
        exec("insert into albums values (2, 2, 'Green')");
        // The second album called Blue, so a title alone does not identify an album here.
        exec("insert into albums values (3, 3, 'Blue')");
        exec("insert into genres values (1, 'Pop')");
        exec("insert into genres values (2, 'Rock')");
        // A new catalogue comes with reference values; these files use only one of them.
        exec("insert into mood values (101, 'Calm')");
        // code, name, type, ext, dir, drive, size, mood, PlayCounter
        file(1, "a.mp3", 1, ".MP3", "/Music/Pop/Old/", 1, 1000, -1, 0);
        file(2, "b.mp3", 1, ".MP3", "/Music/Pop/Old/", 1, 2000, 101, 5);
        file(3, "c.mp3", 1, ".MP3", "/Music/Rock/", 1, 3000, -1, 2);
        file(4, "d.ogg", 4, ".OGG", "/Music/Rock/", 1, 4000, -1, 0);
        // This folder differs from /Music/ only in case, and the next one only shares its
        // beginning. The underscore there also matches any single character in an SQL LIKE
        // pattern.
        file(5, "e.mp3", 1, ".MP3", "/music/", 1, 5000, -1, 0);
        file(6, "f.mp3", 1, ".MP3", "/Music_x/", 1, 6000, -1, 0);
        file(7, "g.mp3", 1, ".MP3", "/", 2, 7000, -1, 0);
        file(8, "h.mp3", 1, ".MP3", "/Secret/", 4, 8000, -1, 0);
        file(9, "list.m3u", 10, ".M3U", "/Music/", 1, 100, -1, 0);
        // code, artist, album, year, genre, title, track
        tag(1, 1, 1, "1999", 1, "Alpha", "1/10");
        // Track numbers are text in several forms: 1/10, 10, 9 and empty. Compared as text, 10
        // would come before 9. Files 6 and 9 get no tag row at all.
        tag(2, 1, 1, "1999", 1, "beta", "10");
        tag(3, 2, 2, "", 2, "Gamma", "9");
        tag(4, 2, 2, "2001", 2, "delta", "");
        tag(5, 1, 3, "", 1, "Echo", "2");
        tag(7, 3, 3, "2001", 2, "Golf", "3");
        tag(8, 3, 3, "2001", 2, "Hotel", "4");
        exec("insert into info values (1, 'VBR 192', 1, 44100, 'Joint stereo', '03:45', 225, "
             "'MPEG 1 Layer III', 'LAME', 0, 0, 0, 0)");
        // The playlist, file 9, has file 3 in place 1 and file 1 in place 2, so its order differs
        // from the order of the codes.
        exec("insert into playlists values (9, 3, 'Gamma', 1)");
        exec("insert into playlists values (9, 1, 'Alpha', 2)");
    }

    void exec(const QString& sql) {
        // A failed ASSERT leaves only this function, so SetUp goes on with the next insert;
        // GoogleTest then skips the test body because a fatal failure was recorded.
        ASSERT_GE(cat.Query.ExecSQL(sql), 0)
            << qPrintable(sql) << ' ' << qPrintable(cat.Query.LastError());
    }
    void exec(const char* sql) { exec(QString::fromUtf8(sql)); }

    void file(int code, const char* name, int type, const char* ext, const char* folder, int drive,
              int size, int mood, int plays) {
        // The texts go into the SQL literals as they are, so an apostrophe in a name has to be
        // passed doubled. Every file gets the same '/media/ann/MUSIC/' value, whatever its drive.
        exec(QStringLiteral(
                 "insert into files values (1090, %1, '%2', %3, '%4', '/media/ann/MUSIC/', "
                 "'%5', %6, %7, 0, '46000.5', '46001.5', '0', 50, 1, -1, %8, -1, %9, "
                 "'46000.25')")
                 .arg(code)
                 .arg(QLatin1String(name))
                 .arg(type)
                 .arg(QLatin1String(ext))
                 .arg(QLatin1String(folder))
                 .arg(drive)
                 .arg(size)
                 .arg(mood)
                 .arg(plays));
    }
    void tag(int code, int artist, int album, const char* year, int genre, const char* title,
             const char* track) {
        // The arg calls follow the marker numbers, not the column order: track is %7 but stands
        // before title, %6. A new argument needs the next free number.
        exec(QStringLiteral(
                 "insert into tags values (null, %1, 2, '%7', '', '%6', %2, %3, '', '%4', "
                 "%5, 0, 'c', '', '', '', '', '', '', 0)")
                 .arg(code)
                 .arg(artist)
                 .arg(album)
                 .arg(QLatin1String(year))
                 .arg(genre)
                 .arg(QLatin1String(title))
                 .arg(QLatin1String(track)));
    }

    // Runs a statement on Query; the number of rows.
    int run(const TSqlStatement& sql) {
        const int n = cat.Query.ExecSQL(sql);
        // EXPECT is used because ASSERT cannot return from a function with a result; callers get
        // the negative number and have to deal with it.
        EXPECT_GE(n, 0) << qPrintable(sql.Lines.join('\n')) << ' '
                        << qPrintable(cat.Query.LastError());
        return n;
    }

    QStringList captions(const QList<TTreeNodeData>& nodes) {
        QStringList list;
        for (const TTreeNodeData& n : nodes)
            list << n.FileName;
        return list;
    }

    // The children of a grouping node, built from the catalogue.
    QList<TTreeNodeData> expand(const TTreeNodeData& node) {
        const TSqlStatement sql = GroupLevelQuery(node);
        // An empty statement means there is no level to query below this node, so nothing is run.
        if (sql.IsEmpty())
            return {};
        if (run(sql) < 0)
            return {};
        return GroupChildren(node, cat.Query);
    }

    // Files listed for a node, as rows.
    QList<TShellObjectData> list(const TTreeNodeData& node,
                                 const TFormatFilter& filter = TFormatFilter::AllDown()) {
        QList<TShellObjectData> rows;
        const int n = run(ListingQuery(node, filter));
        // Declared outside the loop so that all rows of one listing share the same map.
        TRootMap roots;
        TShellObjectData row;
        cat.Query.First();
        // The row count drives the loop, so a failed run, with n below zero, gives an empty list.
        // The row object is reused, and a field that ReadFileRow did not set would keep the value
        // of the row before.
        for (int r = 0; r < n; ++r, cat.Query.Next()) {
            ReadFileRow(cat.Query, roots, TRowReadOptions{}, row);
            rows << row;
        }
        return rows;
    }

    QStringList names(const QList<TShellObjectData>& rows) {
        QStringList list;
        for (const TShellObjectData& r : rows)
            list << r.FileName;
        return list;
    }

    QString dir;
    TCatalogue cat;
};
