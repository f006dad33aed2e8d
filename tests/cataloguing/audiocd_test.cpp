/*
 * Tests the audio CD code from the table of contents to the catalogue: disc ids and query
 * arguments, parsing of database answers, the CD player ini file, track records and disc images.
 * The CdTrack fixture replaces the track reader with an in-memory map, so those tests need no
 * drive. Tests that look up names save the ini file first and then open a track, whose disc id
 * selects the section. Image tests write a cue sheet into a temporary folder and read it as a
 * disc.
 */
#include "cataloguing/audiocd.h"
#include "cueimage.h"
#include "platform/cddisc.h"
#include "platform/inifile.h"
#include "readers/cdtrack.h"
#include "readers/mediadata.h"
#include "testenv.h"

#include <QFile>
#include <QMap>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Ten tracks of 200 s each, track 1 at the usual 2 s.
TCdToc tenTracks() {
    // A CD has 75 frames per second, so 150 frames are 2 s and 15000 are 200 s.
    QList<int> starts;
    for (int i = 0; i < 10; ++i)
        starts << 150 + i * 15000;
    return CdTocFromFrames(starts, 150 + 10 * 15000);
}

class CdTrack : public ::testing::Test {
protected:
    // The ini file is shared between tests, so a leftover one is removed first. The reader answers
    // an unknown path with an empty array, which Open reports as a failure.
    void SetUp() override {
        QFile::remove(CdPlayerIniPath());
        TCDTrack::SetTrackReader([this](const QString& path) {
            return records.contains(path) ? records.value(path) : QByteArray();
        });
    }
    // The reader is static and captures this fixture, so it must be reset before the object is
    // destroyed.
    void TearDown() override { TCDTrack::SetTrackReader(nullptr); }
    QMap<QString, QByteArray> records;
};

} // namespace

TEST(AudioCd, DiscIdsAndQueryOffsetsComeFromTheFrames) {
    const TCdToc ten = tenTracks();
    // The starts are 2, 202, 402 and so on to 1802 s; their digits add up to 65, hex 41. The
    // middle part, 07d0, is 2000 s of playing time, and 0a is ten tracks.
    EXPECT_EQ(CddbDiscIdText(ten), QStringLiteral("4107d00a"));
    EXPECT_EQ(ten.Entries[0].Minutes * 60 + ten.Entries[0].Seconds, 2);
    // Track 2 starts at frame 15150, which is 202 s or 3:22.
    EXPECT_EQ(ten.Entries[1].Minutes, 3);
    EXPECT_EQ(ten.Entries[1].Seconds, 22);
    // The lead-out frame 150150 lies at 2002 s; the value expected here leaves out the 2 s before
    // track 1.
    EXPECT_EQ(ten.LeadOut.Minutes * 60 + ten.LeadOut.Seconds, 2000);
    const QStringList args = CddbQueryArguments(ten);
    EXPECT_EQ(args.mid(0, 4), (QStringList{"4107d00a", "10", "150", "15150"}));
    EXPECT_EQ(args.last(), QStringLiteral("2000"));
    // Id and track count, one offset in frames per track, then the length in seconds.
    EXPECT_EQ(args.size(), 2 + 10 + 1);

    // Track lengths that are not whole seconds: summing truncated lengths would put track 3 at
    // 412 s; the TOC says 413 s, and so does the id.
    const TCdToc odd = CdTocFromFrames({150, 18137, 31000}, 45321);
    // The starts fall in seconds 2, 241 and 413, with digit sums 2 + 7 + 8 = 17, hex 11. The
    // lead-out falls in second 604, and 604 - 2 = 602 is hex 25a.
    EXPECT_EQ(CddbDiscIdText(odd), QStringLiteral("11025a03"));
    EXPECT_EQ(CddbQueryArguments(odd),
              (QStringList{"11025a03", "3", "150", "18137", "31000", "602"}));
    // An empty disc has no first track to measure from and gives id 0.
    EXPECT_EQ(CddbDiscId(CdTocFromFrames({}, 0)), 0u);

    // Discs whose ids were published with their offsets and lengths in seconds.
    const struct {
        QList<int> starts;
        // The lead-out position, not the playing time. The third disc shows the difference: its
        // first track starts in second 200, so the id holds 3053 - 200 = 2853, hex 0b25.
        int seconds;
        const char* id;
    } published[] = {
        {{150, 15095, 28530, 40556, 60479, 81952, 100762, 112675, 128656, 145954},
         2260,
         "6808d20a"},
        {{150, 20972, 36331, 50117, 69524, 86255, 101371, 112896, 131608, 138844, 157390, 174137,
          193697, 208667, 224774, 238280},
         3342,
         "f00d0c10"},
        {{15037, 33615, 47637, 64202, 80665, 99150, 112272, 129287, 150072, 167990, 187560, 199785,
          218482},
         3053,
         "a20b250d"},
    };
    for (const auto& disc : published)
        EXPECT_EQ(CddbDiscIdText(CdTocFromFrames(disc.starts, disc.seconds * 75)),
                  QLatin1String(disc.id));
}

TEST(AudioCd, QueryAnswersGiveOnlyUsableMatches) {
    struct Case {
        const char* what;
        const char* answer;
        int status;
        // The matches that should survive, in answer order. In the bad category case the first
        // four lines fail in turn on a capital letter, an id that is a path, a plus sign and an id
        // of seven digits; only the last line is kept. An answer without a leading number gives
        // status -1.
        QStringList lines;
    } const cases[] = {
        {"exact", "200 rock 4107d00a Band / Album\r\n", 200, {"rock 4107d00a Band / Album"}},
        {"several",
         "211 close matches found\r\nrock 4107d00a Band / Album\r\nmisc 4107d00b Other / "
         "Disc\r\njazz 4107d00c Third / One\r\n.\r\n",
         211,
         {"rock 4107d00a Band / Album", "misc 4107d00b Other / Disc", "jazz 4107d00c Third / One"}},
        {"none", "202 No match found\r\n", 202, {}},
        {"bad category and id",
         "210 found\r\nRock 4107d00a A\r\nrock ../../x A\r\nro+ck 4107d00a A\r\nrock 4107d00 "
         "A\r\nblues 0123abcd Fine\r\n.\r\n",
         210,
         {"blues 0123abcd Fine"}},
        {"no status", "<html>oops</html>", -1, {}},
        {"server error", "500 Internal error\r\n", 500, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TCddbQueryAnswer a = ParseCddbQuery(QString::fromUtf8(c.answer));
        EXPECT_EQ(a.Status, c.status);
        QStringList lines;
        // Line joins category, id and title again, so one comparison covers the whole match.
        for (const TCddbMatch& m : a.Matches)
            lines << m.Line();
        EXPECT_EQ(lines, c.lines);
    }
}

TEST(AudioCd, ReadAnswersFillTheDiscAndItsTracks) {
    // The caller passes the number of tracks, so there are four entries although the answer names
    // three. Comments, unknown keys and lines without an equals sign, even a very long one, must
    // not disturb the fields around them.
    const TCddbEntry e = ParseCddbRead(
        "210 rock 4107d00a CD database entry follows\r\n# comment\r\nDTITLE=Band / Album\r\n"
        "DYEAR=1999\r\nDGENRE=Rock\r\nTTITLE0=Opening\r\nTTITLE1=Guest / Duet\r\nno equals "
        "sign\r\nXKEY=whatever\r\nTTITLE2=Band / Closing\r\n" +
            QString(200000, QLatin1Char('x')) + QStringLiteral("\r\n.\r\n"),
        4);
    EXPECT_EQ(e.Artist, QStringLiteral("Band"));
    EXPECT_EQ(e.Title, QStringLiteral("Album"));
    EXPECT_EQ(e.Year, QStringLiteral("1999"));
    EXPECT_EQ(e.Genre, QStringLiteral("Rock"));
    ASSERT_EQ(e.Tracks.size(), 4);
    // A track title without " / " takes the disc artist; "Guest / Duet" below brings its own.
    EXPECT_EQ(e.Tracks[0].Artist, QStringLiteral("Band"));
    EXPECT_EQ(e.Tracks[0].Title, QStringLiteral("Opening"));
    EXPECT_EQ(e.Tracks[1].Artist, QStringLiteral("Guest"));
    EXPECT_EQ(e.Tracks[1].Title, QStringLiteral("Duet"));
    EXPECT_TRUE(e.Tracks[3].Title.isEmpty());

    // A title without " / " is both, whatever later lines hold; no DTITLE leaves both empty.
    const TCddbEntry whole = ParseCddbRead("DTITLE=Just One Name\nTTITLE0=A / B\n", 1);
    EXPECT_EQ(whole.Artist, QStringLiteral("Just One Name"));
    EXPECT_EQ(whole.Title, QStringLiteral("Just One Name"));
    const TCddbEntry none = ParseCddbRead("TTITLE0=Alone\n", 1);
    EXPECT_TRUE(none.Artist.isEmpty());
    EXPECT_TRUE(none.Title.isEmpty());
    EXPECT_EQ(none.Tracks[0].Title, QStringLiteral("Alone"));

    // Level 6 is UTF-8; a level-5 answer is read with the legacy code page.
    EXPECT_EQ(DecodeCddbAnswer("\xc3\xa9t\xc3\xa9", true, QStringLiteral("Windows-1251")),
              QStringLiteral("été"));
    EXPECT_EQ(DecodeCddbAnswer("\xcf\xf0\xe8", false, QStringLiteral("Windows-1251")),
              QStringLiteral("При"));
}

TEST(AudioCd, CdPlayerSectionsRoundTripWithTheTrackRule) {
    TCddbEntry e;
    e.Artist = QStringLiteral("Band");
    e.Title = QStringLiteral("Album");
    e.Genre = QStringLiteral("Rock");
    e.Year = QStringLiteral("1999");
    // The first track has the disc's artist and is written as its title alone; the second differs
    // and becomes "Guest - Duet". The keys in the file count from 0.
    e.Tracks = {{0, 0, QStringLiteral("Band"), QStringLiteral("Opening")},
                {0, 0, QStringLiteral("Guest"), QStringLiteral("Duet")}};
    {
        // The whole file is compared below, so it must hold no sections before this block. The
        // other section shows that writing a disc leaves its neighbours alone.
        TIniFile ini(CdPlayerIniPath());
        ASSERT_TRUE(ini.Load());
        ini.WriteString(QStringLiteral("OTHER"), QStringLiteral("title"), QStringLiteral("Kept"));
        WriteCdPlayerSection(ini, QStringLiteral("4107D00A"), e, true);
        ASSERT_TRUE(ini.Save());
    }
    QFile f(CdPlayerIniPath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("[OTHER]\ntitle=Kept\n[4107D00A]\nEntryType=1\nartist=Band\n"
                                      "title=Album\ngenre=Rock\nyear=1999\nnumtracks=2\n"
                                      "0=Opening\n1=Guest - Duet\n"));
    // Names match in any case, as the CD player's own file is read.
    TIniFile again(CdPlayerIniPath());
    ASSERT_TRUE(again.Load());
    EXPECT_EQ(again.ReadString(QStringLiteral("4107d00a"), QStringLiteral("ARTIST")),
              QStringLiteral("Band"));
    EXPECT_EQ(again.ReadString(QStringLiteral("other"), QStringLiteral("Title")),
              QStringLiteral("Kept"));
    EXPECT_EQ(again.ReadString(QStringLiteral("none"), QStringLiteral("x"), QStringLiteral("d")),
              QStringLiteral("d"));
}

TEST_F(CdTrack, RecordsAndTheCdPlayerDatabase) {
    const quint32 id = 0x4107d00a;
    // The arguments are track number, disc id, start and length in frames. Starts here count from
    // the beginning of track 1, without the 150 frames before it.
    records["/dev/sr0/Track01.cda"] = TrackDataRecord(1, id, 0, 15000);
    records["/dev/sr0/Track02.cda"] = TrackDataRecord(2, id, 15000, 18375);
    records["/dev/sr0/Track03.cda"] = TrackDataRecord(3, 0x0a, 33375, 10);
    // Padded to 44 bytes, it is long enough for a track record but is not one; the next entry ends
    // after its first four bytes.
    records["/x/notcd.cda"] = QByteArray("RIFF....WAVEfmt ").leftJustified(44, '\0');
    records["/x/short.cda"] = QByteArray("RIFF");
    TIniFile ini(CdPlayerIniPath());
    ini.WriteString("4107D00A", "artist", "Band");
    ini.WriteString("4107D00A", "title", "Album");
    // Keys count from 0, so "1" names track 2.
    ini.WriteString("4107D00A", "1", "Second");
    ASSERT_TRUE(ini.Save());

    // One object is used for every Open, so the checks below also show that nothing is left over
    // from the track before, such as the artist "Band" once Track03 is open.
    TCDTrack t;
    ASSERT_TRUE(t.Open("/dev/sr0/Track02.cda"));
    EXPECT_TRUE(t.Valid);
    // 18375 / 75 = 245 s long, starting 15000 / 75 = 200 s in.
    EXPECT_DOUBLE_EQ(t.Length, 245.0);
    EXPECT_DOUBLE_EQ(t.Start, 200.0);
    EXPECT_EQ(t.TrackNumber, 2);
    EXPECT_EQ(t.DiscKey, "4107D00A");
    EXPECT_EQ(t.TrackTitle, "Second");
    EXPECT_EQ(t.Artist, "Band");

    // The disc root reads its first track: disc texts, no track title.
    ASSERT_TRUE(t.Open("/dev/sr0/"));
    EXPECT_EQ(t.TrackNumber, 1);
    EXPECT_EQ(t.DiscTitle, "Album");
    EXPECT_TRUE(t.TrackTitle.isEmpty());

    // A disc the database does not know; short keys get two digits.
    ASSERT_TRUE(t.Open("/dev/sr0/Track03.cda"));
    EXPECT_TRUE(t.Valid);
    EXPECT_EQ(t.DiscKey, "0A");
    EXPECT_TRUE(t.Artist.isEmpty());

    // Readable data that is no CD track still opens, but Valid is false and the other fields
    // return to their defaults. Callers must therefore check Valid as well as the result of Open.
    for (const char* readable : {"/x/notcd.cda", "/x/short.cda"}) {
        EXPECT_TRUE(t.Open(readable)) << readable;
        EXPECT_FALSE(t.Valid);
        EXPECT_EQ(t.DiscKey, "000000");
        EXPECT_EQ(t.Length, 0);
    }
    EXPECT_FALSE(t.Open("/x/missing.cda"));

    // The record's Red Book form: 0:02.00 start of track 1 and 3:20.00 length.
    const QByteArray r = records["/dev/sr0/Track01.cda"];
    // The bytes are frame, second, minute and an unused zero. The record was made with start 0, so
    // the 2 s come from the added 150 frames; in the length, hex 14 is 20 s. The explicit size 4
    // is needed because the data contains zero bytes.
    EXPECT_EQ(r.mid(36, 4), QByteArray("\x00\x02\x00\x00", 4));
    EXPECT_EQ(r.mid(40, 4), QByteArray("\x00\x14\x03\x00", 4));
}

TEST(AudioCd, ACueImageGivesTheTocTheDiscIdAndTheCdText) {
    const QString dir = NewTempDir();
    const QString cue = WriteCueImage(dir, true);
    ASSERT_FALSE(cue.isEmpty());
    const TCdDisc disc = ReadCdDisc(cue);
    ASSERT_TRUE(disc.Ok) << disc.Error.toStdString();
    EXPECT_EQ(disc.StartFrames, (QList<int>{150, 300, 563}));
    EXPECT_EQ(disc.LeadOutFrames, 638);
    EXPECT_EQ(disc.Audio, (QList<bool>{true, true, true}));
    // Entry 0 belongs to the disc and the tracks follow from 1, so three tracks give four titles
    // and Performers[2] is the artist of track 2.
    ASSERT_EQ(disc.Titles.size(), 4);
    EXPECT_EQ(disc.Titles, (QList<QString>{"Album", "One", "Two", "Three"}));
    EXPECT_EQ(disc.Performers[0], QStringLiteral("Band"));
    EXPECT_EQ(disc.Performers[2], QStringLiteral("Guest"));
    // 2 + 4 + 7 = 13 in the digit sums, 8 - 2 = 6 s long, 3 tracks.
    EXPECT_EQ(CddbDiscIdText(CdTocFromFrames(disc.StartFrames, disc.LeadOutFrames)),
              QStringLiteral("0d000603"));

    EXPECT_FALSE(ReadCdDisc(dir + QStringLiteral("/none.cue")).Ok);
}

// libcdio opens what it is given blocking: a pipe as the device, a sheet or the BIN a sheet
// names would wait for a writer for ever. Each case runs in a child an alarm ends.
TEST(AudioCd, PipesAreNeverOpenedAsDiscsOrImages) {
    const QString dir = NewTempDir();
    const QString cue = WriteCueImage(dir, false);
    ASSERT_FALSE(cue.isEmpty());
    // The sheet stays and still names disc.bin; the file has to go because mkfifo fails on an
    // existing name.
    ASSERT_TRUE(QFile::remove(dir + "/disc.bin"));
    for (const char* pipe : {"/disc.bin", "/pipe", "/pipe.cue"})
        ASSERT_EQ(::mkfifo(QFile::encodeName(dir + pipe).constData(), 0644), 0);
    const struct {
        QString device;
        QString says;
    } cases[] = {
        {dir + "/pipe", dir + "/pipe is neither a drive nor an image file"},
        {dir + "/pipe.cue", dir + "/pipe.cue is neither a drive nor an image file"},
        {cue, cue + " names " + dir + "/disc.bin, which is not a regular file"},
    };
    for (const auto& c : cases) {
        // A blocked open cannot be stopped from within the test, so the child does the reading and
        // reports through its exit code: 0 only if the disc was refused with exactly the expected
        // text.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::alarm(10);
            const TCdDisc disc = ReadCdDisc(c.device);
            // _exit leaves at once, so the child does not run the parent's exit handlers or go on
            // with the remaining tests.
            _exit(!disc.Ok && disc.Error == c.says ? 0 : 1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        // The default action of SIGALRM ends the child, so a read that hangs shows up as a signal
        // and not as an exit code.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << c.device.toStdString() << (WIFSIGNALED(status) ? ": still waiting" : "");
    }
    // The scan asks for the disc root of the sheet through the same reading.
    EXPECT_TRUE(CdTrackFiles(CdDiscOf(cue, true)).isEmpty());
}

TEST_F(CdTrack, TheCatalogueReadsATrackWithItsDatabaseNames) {
    records["/dev/sr0/Track02.cda"] = TrackDataRecord(2, 0x4107d00a, 15000, 18375);
    TIniFile ini(CdPlayerIniPath());
    ini.WriteString("4107D00A", "artist", "Band");
    ini.WriteString("4107D00A", "title", "Album");
    ini.WriteString("4107D00A", "year", "1999");
    // The part before " - " becomes the track's artist and the rest its title, the reverse of how
    // such a line is written.
    ini.WriteString("4107D00A", "1", "Guest - Duet");
    ASSERT_TRUE(ini.Save());
    TMediaReaders readers;
    TShellObjectData d;
    ReadMediaData(readers, "/dev/sr0/Track02.cda", 0, d);
    EXPECT_TRUE(d.Valid);
    EXPECT_EQ(d.Track, "2");
    EXPECT_EQ(d.Artist, "Guest");
    EXPECT_EQ(d.Title, "Duet");
    EXPECT_EQ(d.Album, "Album");
    EXPECT_EQ(d.Year, "1999");
    // 18375 frames / 75 = 245 s.
    EXPECT_EQ(d.Duration, 245);
    EXPECT_EQ(d.Freq, 44100);

    // Without a " - " the track's title stands alone under the disc artist.
    ini.WriteString("4107D00A", "1", "Solo");
    ASSERT_TRUE(ini.Save());
    // The same readers object is used again and must pick up the ini file as just saved, so names
    // may not be kept from the first read.
    ReadMediaData(readers, "/dev/sr0/Track02.cda", 0, d);
    EXPECT_EQ(d.Artist, "Band");
    EXPECT_EQ(d.Title, "Solo");
}
