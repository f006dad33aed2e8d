/*
 * Tests the two halves of reading files ahead of the importer: the stamps that tell which
 * catalogued files are unchanged, and the threads that stat and parse files before they are asked
 * for. TStampHints is filled with Add, closed with Seal and then asked by path. TReadAhead gets
 * the whole path list and hands out results by index through Take, called in rising order; they
 * are compared with StatPath and ReadMediaData run directly on the test's thread. The last test
 * destroys it with most of the list untaken.
 */
#include "cataloguing/readahead.h"
#include "readers/mediadata.h"
#include "store/schema.h"
#include "store/values.h"
#include "testenv.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {
QString dayText(qint64 secs) {
    return FormatDayNumber(DateTimeToDayNumber(QDateTime::fromSecsSinceEpoch(secs)));
}
} // namespace

TEST(StampHintsTest, OnlyAFileCataloguedWithItsSizeTimeAndACurrentRecordIsUnchanged) {
    // Folders are added relative to this root: /Music/ plus a.mp3 answers for
    // /media/disk/Music/a.mp3.
    TStampHints hints(QStringLiteral("/media/disk/"), 3);
    hints.Add(u"/Music/", u"a.mp3", 7, 100, dayText(1700000000), CurrentRecordVersion);
    hints.Add(u"/Music/", u"old.mp3", 8, 100, dayText(1700000000), CurrentRecordVersion - 1);
    hints.Add(u"/Music/", u"nodate.mp3", 9, 100, u"", CurrentRecordVersion);
    // The stored text with the other decimal separator, as catalogues from elsewhere hold it.
    QString swapped = dayText(1700000000);
    swapped.replace(QLatin1Char('.'), QLatin1Char(','));
    hints.Add(u"/", u"b.mp3", 10, 100, swapped, CurrentRecordVersion);
    hints.Seal();

    TPathStat st;
    st.Exists = st.IsRegular = true;
    st.Size = 100;
    st.ModifiedSecs = 1700000000;
    // Known depends on the path alone, while unchangedCode is the row's code when size, time and
    // record version agree too, and 0 otherwise. Musica.mp3 shares its first letters with the
    // Music folder and must still be unknown.
    const struct {
        const char* path;
        qint64 size, secs;
        bool known;
        int unchangedCode;
    } cases[] = {
        {"/media/disk/Music/a.mp3", 100, 1700000000, true, 7},
        {"/media/disk/Music/a.mp3", 101, 1700000000, true, 0},
        {"/media/disk/Music/a.mp3", 100, 1700000001, true, 0},
        {"/media/disk/Music/old.mp3", 100, 1700000000, true, 0},
        {"/media/disk/Music/nodate.mp3", 100, 1700000000, true, 0},
        {"/media/disk/b.mp3", 100, 1700000000, true, 10},
        {"/media/disk/Music/A.mp3", 100, 1700000000, false, 0},
        {"/media/other/Music/a.mp3", 100, 1700000000, false, 0},
        {"/media/disk/Musica.mp3", 100, 1700000000, false, 0},
    };
    for (const auto& c : cases) {
        st.Size = c.size;
        st.ModifiedSecs = c.secs;
        const QString path = QString::fromUtf8(c.path);
        EXPECT_EQ(hints.Known(path), c.known) << c.path;
        EXPECT_EQ(hints.UnchangedCode(path, st), c.unchangedCode) << c.path << " " << c.size;
    }
    st.IsRegular = false;
    st.Size = 100;
    st.ModifiedSecs = 1700000000;
    EXPECT_EQ(hints.UnchangedCode(QStringLiteral("/media/disk/Music/a.mp3"), st), 0);
}

TEST(ReadAheadTest, ResultsComeInOrderAndMatchWhatTheReadersSayOnThisThread) {
    const QString dir = NewTempDir();
    const QStringList fixtures = {QStringLiteral("readers/mp3/id3v23_with_v1.mp3"),
                                  QStringLiteral("readers/mp3/id3v1_only.mp3"),
                                  QStringLiteral("readers/avi/xvid_pcm.avi"),
                                  QStringLiteral("readers/mp3/cbr128_info.mp3")};
    QStringList paths;
    for (int i = 0; i < 24; ++i) {
        const QString from = TestDataPath(fixtures[i % fixtures.size()]);
        const QString to =
            dir + QStringLiteral("/%1%2").arg(i).arg(from.mid(from.lastIndexOf('.')));
        ASSERT_TRUE(QFile::copy(from, to));
        paths << to;
    }
    // The positions rise, so no later insert shifts an earlier one: the missing file ends at 5,
    // the .cda at 9 and the pipe at 12 of 27 paths.
    paths.insert(5, dir + QStringLiteral("/gone.mp3"));
    paths.insert(9, dir + QStringLiteral("/Track01.cda"));
    // Opening a pipe for reading blocks until a writer appears, so a thread that tried to read
    // this one would hang the test.
    ASSERT_EQ(::mkfifo((dir + QStringLiteral("/pipe.mp3")).toUtf8().constData(), 0600), 0);
    paths.insert(12, dir + QStringLiteral("/pipe.mp3"));

    TMediaReaders mine;
    // A window of two with three threads: the threads wait for the importer all the time.
    TReadAhead ahead(paths, mine, TStampHints(), 3, 2, false);
    for (int i = 0; i < paths.size(); ++i) {
        TPrefetchedFile* f = ahead.Take(i);
        const QString& path = paths[i];
        if (path.endsWith(QLatin1String(".cda"))) {
            EXPECT_EQ(f, nullptr);
            continue;
        }
        ASSERT_NE(f, nullptr) << i;
        const TPathStat st = StatPath(path);
        EXPECT_EQ(f->Stat.Exists, st.Exists) << path.toStdString();
        EXPECT_EQ(f->Stat.IsRegular, st.IsRegular) << path.toStdString();
        EXPECT_EQ(f->Stat.Size, st.Size) << path.toStdString();
        EXPECT_EQ(f->Stat.ModifiedSecs, st.ModifiedSecs) << path.toStdString();
        if (!st.Exists || !st.IsRegular) {
            // The missing file and the pipe still come with their stat, but nothing has been read
            // from them.
            EXPECT_FALSE(f->Read) << path.toStdString();
            continue;
        }
        ASSERT_TRUE(f->Read);
        int type = FileTypeOfExt(path.mid(path.lastIndexOf('.')));
        // The same steps by hand: the type from the extension, refined for this path, then the
        // read with that type.
        type = RefinedFileType(mine, path, type);
        TShellObjectData data;
        ReadMediaData(mine, path, type, data);
        EXPECT_EQ(f->Type, type);
        EXPECT_TRUE(f->Data.Valid);
        EXPECT_EQ(f->Data.Title, data.Title);
        EXPECT_EQ(f->Data.Artist, data.Artist);
        EXPECT_EQ(f->Data.Duration, data.Duration);
        EXPECT_EQ(f->Data.Bitrate, data.Bitrate);
        EXPECT_EQ(f->Data.Width, data.Width);
    }
}

TEST(ReadAheadTest, StoppingEarlyEndsTheThreads) {
    const QString dir = NewTempDir();
    QStringList paths;
    for (int i = 0; i < 200; ++i) {
        paths << dir + QStringLiteral("/%1.mp3").arg(i);
        ASSERT_TRUE(
            QFile::copy(TestDataPath(QStringLiteral("readers/mp3/id3v1_only.mp3")), paths.last()));
    }
    TMediaReaders mine;
    auto ahead = std::make_unique<TReadAhead>(paths, mine, TStampHints(), 2, 8, false);
    ASSERT_NE(ahead->Take(0), nullptr);
    EXPECT_TRUE(ahead->Take(1)->Data.Valid);
    // Two of 200 files have been taken and the window is 8, so the threads still have work or are
    // waiting for room. The destructor has to end them in either state; a thread left waiting
    // would keep the test from finishing.
    ahead.reset();
}
