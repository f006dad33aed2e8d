/*
 * Gives each test a fresh catalogue in a temporary directory, filled with eight files on three
 * disks whose sums and gaps the statistics and report tests count on. SetUp writes disks, artists,
 * albums and genres as plain SQL, then goes through file() and tag(), which pass their statements
 * to exec(). Tests may add rows of their own with the same helpers after SetUp. A changed number
 * here shifts the totals those tests expect.
 */
#pragma once

#include "store/catalogue.h"
#include "testenv.h"

#include <QString>
#include <gtest/gtest.h>
#include <ostream>

// GoogleTest finds this by argument-dependent lookup, so it has to stand in the global namespace,
// where QString is declared. It makes a failed comparison print readable text.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

// A small catalogue for statistics and reports: a disk that is mounted, one marked unavailable
// and an audio CD; a video; a file with no tags and one whose artist has no name; a song
// without title and one on an untitled album; and Nina's songs of 60, 90 and 30 seconds.
class ReportFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(cat.OpenCatalogue(NewTempDir() + QStringLiteral("/reports.qvr")),
                  TCatalogueResult::Ok);
        exec("insert into drives values (1, 3, 1001, 'MUSIC', '/media/ann/MUSIC/', 0, 'Fixed', "
             "'/media/ann/MUSIC/ (MUSIC)', '46000.5', '46001.5', 1, 1, 0)");
        // The 0 third from the end marks the disk as unavailable; the other two have 1 there.
        exec("insert into drives values (2, 2, 1002, 'OLD', '/media/ann/OLD/', 0, 'Removable', "
             "'/media/ann/OLD/ (OLD)', '46000.5', '46001.5', 0, 1, 0)");
        exec("insert into drives values (3, 10, 1003, '', '/media/cdrom/', 0, 'Nina / Blue', "
             "'/media/cdrom/', '46000.5', '46001.5', 1, 1, 0)");
        exec("insert into artists values (1, 'Nina')");
        exec("insert into artists values (2, '')");
        exec("insert into artists values (3, 'Zed')");
        exec("insert into albums values (1, 1, 'Blue')");
        exec("insert into albums values (2, 1, '')");
        exec("insert into albums values (3, 3, 'Red')");
        exec("insert into genres values (1, 'Pop')");
        exec("insert into genres values (2, 'Rock')");
        // code, name, type, folder, drive, size, seconds, bitrate, freq
        file(1, "a.mp3", 1, "/Music/", 1, 1000, 60, "128", 44100);
        file(2, "b.mp3", 1, "/Music/", 1, 2000, 90, "VBR 192", 44100);
        file(3, "c.mp3", 1, "/Music/Sub/", 1, 3000, 30, "128", 44100);
        file(4, "d.mp3", 1, "/Music/", 1, 4000, 100, "128", 48000);
        file(5, "e.mp3", 1, "/", 1, 5000, 40, "128", 44100);
        // Gets no tag row below, so the song lists leave it out while the disk list still counts
        // its 5000 bytes and 40 seconds.
        file(6, "f.avi", 7, "/Video/", 1, 60000, 600, "", 0);
        file(7, "g.mp3", 1, "/", 2, 7000, 200, "128", 44100);
        file(8, "h.cda", 6, "/", 3, 8000, 300, "1411", 44100);
        // code, artist, album, year, genre, title (file 5 has no tags at all)
        tag(1, 1, 1, "1999", 1, "Alpha");
        tag(2, 1, 1, "1999-07-12", 1, "Beta");
        tag(3, 1, 2, "", 1, "");
        tag(4, 2, 3, "2001", 2, "Delta");
        tag(6, 3, 3, "2001", 2, "Film");
        tag(7, 3, 3, "2001", 2, "Golf");
        tag(8, 3, 3, "2002", 2, "Hotel");
    }

    // ASSERT_GE leaves only this function, so after a failed insert the caller runs on with the
    // failure recorded.
    void exec(const QString& sql) {
        ASSERT_GE(cat.Query.ExecSQL(sql), 0)
            << qPrintable(sql) << ' ' << qPrintable(cat.Query.LastError());
    }
    void exec(const char* sql) { exec(QString::fromUtf8(sql)); }
    void file(int code, const char* name, int type, const char* folder, int drive, int size,
              int seconds, const char* bitrate, int freq) {
        // Each arg() call fills the lowest-numbered marker left, so the calls follow the numbers,
        // not the places in the text. The values go in unescaped: a quote, or a percent sign with
        // a digit, in a name would spoil the statement.
        exec(QStringLiteral("insert into files values (1090, %1, '%2', %3, '.X', '/', '%4', %5, "
                            "%6, 0, '46000.5', '46001.5', '0', 0, 1, -1, -1, -1, 0, '46000.25')")
                 .arg(code)
                 .arg(QLatin1String(name))
                 .arg(type)
                 .arg(QLatin1String(folder))
                 .arg(drive)
                 .arg(size));
        exec(QStringLiteral("insert into info values (%1, '%2', 0, %3, 'Stereo', '', %4, '', '', "
                            "0, 0, 0, 0)")
                 .arg(code)
                 .arg(QLatin1String(bitrate))
                 .arg(freq)
                 .arg(seconds));
    }
    void tag(int code, int artist, int album, const char* year, int genre, const char* title) {
        exec(QStringLiteral("insert into tags values (null, %1, 2, '', '', '%6', %2, %3, '', "
                            "'%4', %5, 0, 'note %1', '', '', '', '', '', '', 0)")
                 .arg(code)
                 .arg(artist)
                 .arg(album)
                 .arg(QLatin1String(year))
                 .arg(genre)
                 .arg(QLatin1String(title)));
    }

    TCatalogue cat;
};
