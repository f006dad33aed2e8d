#include "../cataloguing/importfixture.h"

#include "browse/browsing.h"
#include "browse/filelist.h"
#include "editing/playback.h"
#include "store/values.h"

#include <QDateTime>

namespace {

// Records what it is told, in order; `running` and `fail` set how it answers.
class FakeExternal : public TExternalPlayer {
public:
    bool running = true;
    bool fail = false;
    int takes = 1000; // how many files it plays of those it is given
    // What Handed() reports, at most `takes`. PlayRows has to go by this number and not by how
    // many files it offered.
    int handed = 0;
    QStringList log;
    bool Running() override { return running; }
    // All files go into one log entry, separated by "|", which tells a start with a list from
    // files added singly.
    bool Start(const QStringList& files) override {
        log << QStringLiteral("start ") + files.join(QLatin1Char('|'));
        handed = std::min(int(files.size()), takes);
        return !fail;
    }
    // Starts the count again, as the player's list is empty now.
    bool Clear() override {
        handed = 0;
        return say(QStringLiteral("clear"));
    }
    bool Add(const QString& file) override {
        // Adding beyond the limit still reports success. With `takes` at 1, three additions leave
        // the count at 1, and nothing but Handed() shows that two files were not taken.
        handed = std::min(handed + 1, takes);
        return say(QStringLiteral("add ") + file);
    }
    bool Play() override { return say(QStringLiteral("play")); }
    bool Stop() override { return say(QStringLiteral("stop")); }
    int Handed() const override { return handed; }
    QString LastError() const override { return QStringLiteral("Fake player failed."); }

private:
    // The call is logged even when it fails, so a test can see that it was tried.
    bool say(const QString& what) {
        log << what;
        return !fail;
    }
};

// A missing file and one that cannot be decoded give different results, and neither is logged, so
// the log lists just the files that play.
class FakeInternal : public TInternalPlayer {
public:
    QStringList log;
    // Full paths that are to fail as if no decoder took them.
    QStringList undecodable;
    TStreamResult PlayFile(const QString& path) override {
        if (!QFileInfo::exists(path))
            return TStreamResult::Missing;
        if (undecodable.contains(path))
            return TStreamResult::CannotCreate;
        log << QStringLiteral("play ") + path;
        return TStreamResult::Playing;
    }
    void Stop() override { log << QStringLiteral("stop"); }
};

// Connects the fakes to a TPlayers and offers helpers that make rows and read play counts.
class Playback : public ImportFixture {
protected:
    void SetUp() override {
        ImportFixture::SetUp();
        session->Disks.BuildDriveLetterMap(true);
        // TPlayers gets bare addresses. The fakes are members of the same fixture and so stay in
        // place during a test.
        players.External = &external;
        players.Internal = &internal;
        // Notes the path and reports success. A test that needs a failing desktop puts another
        // function here.
        players.OpenWithShell = [this](const QString& path) {
            shell << path;
            return true;
        };
    }

    // A catalogued MP3 row of media/<as>.
    TShellObjectData mp3(const QString& as) {
        // The row is filled in by hand and not read back, so its PlayCounter is independent of the
        // one in the database.
        const QString file = copyMp3(QStringLiteral("cbr128_bare.mp3"), as);
        const int code = catalogued(file);
        TShellObjectData row;
        row.Code = code;
        row.FilePath = file;
        row.FileType = 1;
        return row;
    }
    // Nothing is created on disk or in the catalogue. For rows that go to the desktop the tests
    // use paths of files they have not made.
    static TShellObjectData live(const QString& path, int type, int code = -1) {
        TShellObjectData row;
        row.Code = code;
        row.FilePath = path;
        row.FileType = type;
        return row;
    }
    // The stored count as text. It can differ from PlayCounter in a row, which is a copy in
    // memory.
    QString counter(int code) {
        return sql(QStringLiteral("select PlayCounter from files where code=%1").arg(code));
    }

    FakeExternal external;
    FakeInternal internal;
    QStringList shell;
    TPlayers players;
};

} // namespace

TEST(PlaybackChoice, StoredValuesAndShellOpenTypes) {
    // The stored values 0 and 1 both mean the external player.
    EXPECT_EQ(PlayChoiceOf(0), TPlayChoice::External);
    EXPECT_EQ(PlayChoiceOf(1), TPlayChoice::External);
    EXPECT_EQ(PlayChoiceOf(2), TPlayChoice::Installed);
    EXPECT_EQ(PlayChoiceOf(3), TPlayChoice::Internal);
    QList<int> shellTypes;
    // Every type from 0 to 16 is tried, so the list also shows which ones are not opened by the
    // desktop.
    for (int type = 0; type <= 16; ++type)
        if (IsShellOpenType(type))
            shellTypes << type;
    EXPECT_EQ(shellTypes, (QList<int>{6, 7, 8, 11, 14}));
}

TEST_F(Playback, InternalPlayerPlaysEachRowInTurnAndCountsEveryOneInTheCatalogue) {
    QList<TShellObjectData> rows{mp3(QStringLiteral("a.mp3")), mp3(QStringLiteral("b.mp3")),
                                 mp3(QStringLiteral("c.mp3"))};
    // The row says 4 while the database says 6. The play must add one to each: 7 in the database
    // and 5 in the row. Writing the row's own number back would store 5 and lose two plays.
    rows[1].PlayCounter = 4; // a grid row read before plays elsewhere
    ASSERT_TRUE(
        cat.Query.ExecSQL(
            QStringLiteral("update files set PlayCounter=6 where code=%1").arg(rows[1].Code)) >= 0);
    // A fixed time lets the test work out the stored date itself.
    const QDateTime now(QDate(2026, 3, 4), QTime(12, 0));
    const TPlayResult r = PlayRows(cat.Query, rows, TPlayChoice::Internal, players, now);
    EXPECT_TRUE(r.Errors.isEmpty()) << r.Errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(r.CountError.isEmpty());
    // Holds the indexes of the rows that went to the built-in player.
    EXPECT_EQ(r.Internal, (QList<int>{0, 1, 2}));
    EXPECT_EQ(internal.log, (QStringList{QStringLiteral("play ") + rows[0].FilePath,
                                         QStringLiteral("play ") + rows[1].FilePath,
                                         QStringLiteral("play ") + rows[2].FilePath}));
    EXPECT_EQ(counter(rows[0].Code), QStringLiteral("1"));
    EXPECT_EQ(counter(rows[1].Code), QStringLiteral("7"));
    EXPECT_EQ(rows[0].PlayCounter, 1);
    EXPECT_EQ(rows[1].PlayCounter, 5);
    // The date of last play is the day number the other date columns use.
    EXPECT_EQ(sql(QStringLiteral("select count(*) from files where DatePlay='%1'")
                      .arg(FormatDayNumber(DateTimeToDayNumber(now)))),
              QStringLiteral("3"));
    EXPECT_TRUE(external.log.isEmpty());
    EXPECT_TRUE(shell.isEmpty());
}

TEST_F(Playback, AMissingFileEndsTheCommandAndAnUndecodableOneIsSkipped) {
    // The order matters: a plays, bad gives an error and is passed over, and gone ends the
    // command, so d is not played although its file is there.
    QList<TShellObjectData> rows{mp3(QStringLiteral("a.mp3")), mp3(QStringLiteral("bad.mp3")),
                                 mp3(QStringLiteral("gone.mp3")), mp3(QStringLiteral("d.mp3"))};
    internal.undecodable << rows[1].FilePath;
    // Removed after mp3() has catalogued it, so the row exists and the file does not.
    QFile::remove(rows[2].FilePath);
    const TPlayResult r = PlayRows(cat.Query, rows, TPlayChoice::Internal, players);
    // The missing file is reported in a field of its own; the one entry in Errors belongs to
    // bad.mp3.
    EXPECT_EQ(r.MissingFile, rows[2].FilePath);
    EXPECT_EQ(r.Errors, QStringList{QStringLiteral("Error creating stream!")});
    EXPECT_EQ(r.Played, QList<int>{0});
    EXPECT_EQ(internal.log, QStringList{QStringLiteral("play ") + rows[0].FilePath});
    EXPECT_EQ(counter(rows[0].Code), QStringLiteral("1"));
    for (int i : {1, 2, 3})
        EXPECT_EQ(counter(rows[i].Code), QStringLiteral("0")) << i;
}

TEST_F(Playback, EachRowGoesWhereTheChoiceAndItsTypeSay) {
    const TShellObjectData a = mp3(QStringLiteral("a.mp3"));
    const TShellObjectData b = mp3(QStringLiteral("b.mp3"));
    const TShellObjectData avi = live(media + QStringLiteral("clip.avi"), 7);
    const TShellObjectData aac = live(media + QStringLiteral("song.aac"), 14);
    const QString add = QStringLiteral("add ");
    // One row for each route. With the player running, a, avi and b give "clear", two additions
    // and "play", while the video goes to the desktop and the songs keep their order. A player
    // that is not running gets one start with all its files instead.
    struct Case {
        const char* what;
        QList<TShellObjectData> rows;
        TPlayChoice choice;
        bool running;
        QStringList external;
        QStringList shell;
    } const cases[] = {
        {"external player running",
         {a, avi, b},
         TPlayChoice::External,
         true,
         {QStringLiteral("clear"), add + a.FilePath, add + b.FilePath, QStringLiteral("play")},
         {avi.FilePath}},
        {"external player started with the files",
         {a, b},
         TPlayChoice::External,
         false,
         {QStringLiteral("start ") + a.FilePath + QLatin1Char('|') + b.FilePath},
         {}},
        {"a video alone leaves the external player alone",
         {avi},
         TPlayChoice::External,
         true,
         {},
         {avi.FilePath}},
        {"an AAC alone too", {aac}, TPlayChoice::External, false, {}, {aac.FilePath}},
        {"installed program takes every row",
         {a, avi, b},
         TPlayChoice::Installed,
         true,
         {},
         {a.FilePath, avi.FilePath, b.FilePath}},
        {"built-in player leaves shell types to the desktop",
         {avi, a},
         TPlayChoice::Internal,
         true,
         {},
         {avi.FilePath}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The fakes are shared by all cases, so their notes must be emptied before each one.
        external.log.clear();
        internal.log.clear();
        shell.clear();
        external.running = c.running;
        // PlayRows changes the rows it is given, so each case works on a copy.
        QList<TShellObjectData> rows = c.rows;
        const TPlayResult r = PlayRows(cat.Query, rows, c.choice, players);
        EXPECT_TRUE(r.Errors.isEmpty()) << r.Errors.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(external.log, c.external);
        EXPECT_EQ(shell, c.shell);
        // Rows opened by the desktop count as played too, so the sizes match on every route.
        EXPECT_EQ(r.Played.size(), rows.size());
    }
}

// A player that takes a single file (no track list, a command for one file) plays the first:
// only that one counts as played.
TEST_F(Playback, OnlyTheFilesThePlayerTookAreCounted) {
    // A running player gets its files through Add, one that is not running through Start. The
    // limit has to be respected on both ways.
    for (const bool running : {true, false}) {
        SCOPED_TRACE(running ? "running" : "started");
        // New names in each pass give new catalogue rows, whose counters start at 0.
        const QString prefix = running ? QStringLiteral("run-") : QStringLiteral("start-");
        QList<TShellObjectData> rows{mp3(prefix + "a.mp3"), mp3(prefix + "b.mp3"),
                                     mp3(prefix + "c.mp3")};
        external.running = running;
        external.takes = 1;
        const TPlayResult r = PlayRows(cat.Query, rows, TPlayChoice::External, players);
        EXPECT_EQ(r.Played, QList<int>{0});
        EXPECT_EQ(counter(rows[0].Code), QStringLiteral("1"));
        EXPECT_EQ(counter(rows[1].Code), QStringLiteral("0"));
        EXPECT_EQ(counter(rows[2].Code), QStringLiteral("0"));
        // The copies in memory must agree with the database: only the first row goes up.
        EXPECT_EQ((QList<int>{rows[0].PlayCounter, rows[1].PlayCounter, rows[2].PlayCounter}),
                  (QList<int>{1, 0, 0}));
    }
}

TEST_F(Playback, LiveRowsPlayUncountedAndFailuresCountNothing) {
    TShellObjectData a = mp3(QStringLiteral("a.mp3"));
    // The file is copied but not catalogued, so the row has a path and no code.
    const TShellObjectData listed =
        live(copyMp3(QStringLiteral("cbr128_bare.mp3"), QStringLiteral("live.mp3")), 1);
    QList<TShellObjectData> rows{listed};
    PlayRows(cat.Query, rows, TPlayChoice::Internal, players);
    EXPECT_EQ(rows[0].PlayCounter, 0);
    // The sum covers the whole catalogue, so it would also show a play booked on the wrong row.
    EXPECT_EQ(sql(QStringLiteral("select sum(PlayCounter) from files")), QStringLiteral("0"));

    // A player that cannot be started is named, and nothing counts as played.
    external.running = false;
    // Start now fails, and the only error is the text from the player's LastError().
    external.fail = true;
    rows = {a};
    TPlayResult r = PlayRows(cat.Query, rows, TPlayChoice::External, players);
    EXPECT_EQ(r.Errors, QStringList{QStringLiteral("Fake player failed.")});
    EXPECT_EQ(counter(a.Code), QStringLiteral("0"));
    // The desktop refuses the file. This error has to name the path, as there is no player to give
    // a text.
    players.OpenWithShell = [](const QString&) { return false; };
    r = PlayRows(cat.Query, rows, TPlayChoice::Installed, players);
    ASSERT_EQ(r.Errors.size(), 1);
    EXPECT_TRUE(r.Errors[0].contains(a.FilePath));
    EXPECT_EQ(counter(a.Code), QStringLiteral("0"));
}

TEST_F(Playback, PlayCountsOfAListAreStoredTogetherOrNotAtAll) {
    const TShellObjectData a = mp3(QStringLiteral("a.mp3"));
    const TShellObjectData b = mp3(QStringLiteral("b.mp3"));
    // The second update fails: the first must not stay.
    ASSERT_GE(
        cat.Query.ExecSQL(
            QStringLiteral(
                "create trigger refuse before update of PlayCounter on files when new.code=%1 "
                "begin select raise(abort, 'refused'); end")
                .arg(b.Code)),
        0);
    // The abort undoes just the failing statement; the update of a before it would stay within its
    // transaction. That it is gone as well shows that PlayRows rolls back the whole list.
    QList<TShellObjectData> rows{a, b};
    const TPlayResult r = PlayRows(cat.Query, rows, TPlayChoice::Internal, players);
    // A failure to store the counts has its own field, because playing itself went well.
    EXPECT_FALSE(r.CountError.isEmpty());
    EXPECT_EQ(counter(a.Code), QStringLiteral("0"));
    // The copy in memory goes up only once the database has accepted the counts.
    EXPECT_EQ(rows[0].PlayCounter, 0);
    EXPECT_EQ(r.Played.size(), 2); // they were heard all the same
}

// Stop goes to the player that the choice names, and to an external one only while it runs. The
// installed program gets no call, and having nothing to stop is still a success.
TEST_F(Playback, StopReachesOnlyAPlayerThatPlays) {
    struct Case {
        TPlayChoice choice;
        bool running;
        QStringList external, internal;
    } const cases[] = {
        {TPlayChoice::Internal, true, {}, {QStringLiteral("stop")}},
        {TPlayChoice::External, true, {QStringLiteral("stop")}, {}},
        {TPlayChoice::External, false, {}, {}},
        {TPlayChoice::Installed, true, {}, {}},
    };
    for (const Case& c : cases) {
        external.log.clear();
        internal.log.clear();
        external.running = c.running;
        EXPECT_TRUE(StopPlaying(c.choice, players).Ok());
        EXPECT_EQ(external.log, c.external);
        EXPECT_EQ(internal.log, c.internal);
    }
    // The last case above left the external player running, which this check needs: otherwise no
    // stop would be sent and nothing could fail.
    external.fail = true;
    const TResult stopped = StopPlaying(TPlayChoice::External, players);
    EXPECT_TRUE(stopped.Failed());
    EXPECT_EQ(stopped.Message(), QStringLiteral("Fake player failed."));
}

TEST_F(Playback, AFileNamedByPathPlaysAsItsCatalogueRowOrAsItselfUncounted) {
    const TShellObjectData known = mp3(QStringLiteral("known.mp3"));
    const QString loose = copyMp3(QStringLiteral("id3v23_latin1.mp3"), QStringLiteral("loose.mp3"));
    // Taken after known.mp3 was catalogued, so the roots cover its folder.
    const TRootMap roots = CurrentRoots(cat, session->Disks);

    // The path as given may take a detour; the catalogue still knows the file.
    QList<TShellObjectData> rows{
        PlayRowOfFile(cat.Query, roots, media + QStringLiteral("./sub/../known.mp3")),
        PlayRowOfFile(cat.Query, roots, loose)};
    EXPECT_EQ(rows[0].Code, known.Code);
    // A negative code marks a file that the catalogue does not know, and PlayRows counts nothing
    // for it.
    EXPECT_LT(rows[1].Code, 0);
    EXPECT_EQ(rows[1].FilePath, loose);
    EXPECT_EQ(rows[1].FileType, 1);
    // The title comes from the file's own tag, as there is no row to read it from.
    EXPECT_EQ(rows[1].Title, QStringLiteral("Caf\u00e9 Title"));

    const TPlayResult r = PlayRows(cat.Query, rows, TPlayChoice::Internal, players);
    EXPECT_TRUE(r.Errors.isEmpty()) << r.Errors.join(QLatin1Char('\n')).toStdString();
    // The player gets the catalogue's path and not the detour.
    EXPECT_EQ(internal.log, (QStringList{QStringLiteral("play ") + known.FilePath,
                                         QStringLiteral("play ") + loose}));
    EXPECT_EQ(counter(known.Code), QStringLiteral("1"));
    // Playing the loose file has not added it to the catalogue.
    EXPECT_EQ(sql(QStringLiteral("select count(*) from files")), QStringLiteral("1"));
}

TEST(PlayerTexts, TimeAndWhatPlays) {
    // Without a total only the elapsed time is shown. 83 is 1:23 and 296 is 4:56. A total of an
    // hour or more gives both times an hour part: 3725 is 1:02:05, so 62 becomes 0:01:02. Elapsed
    // time beyond the total is shown as it is, and a negative one as 0:00.
    const struct {
        int elapsed, total;
        const char* text;
    } times[] = {
        {0, 0, "0:00"},
        {5, 0, "0:05"},
        {83, 296, "1:23 / 4:56"},
        {600, 599, "10:00 / 9:59"},
        {62, 3725, "0:01:02 / 1:02:05"},
        {-3, 10, "0:00 / 0:10"},
    };
    for (const auto& t : times)
        EXPECT_EQ(PlayTimeText(t.elapsed, t.total), QString::fromUtf8(t.text)) << t.text;

    // The text uses what the row has: the file name while there is no title, then the title, then
    // artist and title. The space after "Band" is trimmed before the dash is put in.
    TShellObjectData r;
    r.FileName = QStringLiteral("01 track.flac");
    EXPECT_EQ(NowPlayingText(r), "01 track.flac");
    r.Title = QStringLiteral("Song");
    EXPECT_EQ(NowPlayingText(r), "Song");
    r.Artist = QStringLiteral("Band ");
    EXPECT_EQ(NowPlayingText(r), QStringLiteral("Band \u2013 Song"));
}
