/*
 * Runs disc lookups from the table of contents of a CUE image to stored titles, with a fake server
 * playing the remote side. A query turns the table of contents into match lines, a match line is
 * read as an entry, and the entry ends up in the player's ini file and in the track rows. Failures
 * are checked for their kind, their text and for leaving stored titles alone. The last test
 * follows an image through the disk list, registration and the scan into the catalogue.
 */
#include "cataloguing/cddb.h"
#include "cataloguing/disks.h"
#include "cataloguing/progress.h"
#include "cataloguing/scan.h"
#include "cueimage.h"
#include "fakecddb.h"
#include "importfixture.h"
#include "platform/cddisc.h"
#include "platform/inifile.h"
#include "readers/cdtrack.h"

#include <QTcpServer>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Five match lines, three of them usable: "rock;rm" is no plain category word, and 0d0006 has six
// digits instead of eight. With these two dropped, jazz moves to index 2. Its id ends in 04, so a
// match need not carry the id that was asked for.
const QByteArray ThreeMatches =
    "211 Found inexact matches, list follows (until terminating `.')\r\n"
    "rock 0d000603 Band / Album\r\n"
    "misc 0d000603 Band / Album (live)\r\n"
    "rock;rm 0d000603 Pasted into the next request\r\n"
    "blues 0d0006 A short disc id\r\n"
    "jazz 0d000604 Other / Disc\r\n"
    ".\r\n";

// TTITLE1 names its own artist, which has to be split from the title, while a track that names
// none gets the artist from DTITLE. The two odd lines must be skipped without losing TTITLE2
// behind them.
QByteArray readAnswer(const QByteArray& title) {
    return "210 rock 0d000603 CD database entry follows (until terminating `.')\r\n"
           "# xmcd\r\nDISCID=0d000603\r\nDTITLE=" +
           title +
           "\r\nDYEAR=1999\r\nDGENRE=Rock\r\nTTITLE0=One\r\nTTITLE1=Guest / Two\r\n"
           "a line without an equals sign\r\nUNKNOWN=x\r\nTTITLE2=Three\r\n.\r\n";
}

// The usual server: three usable matches, and each disc's entry.
FakeCddbServer::Reply usual(const QUrlQuery& q) {
    const QString cmd = q.queryItemValue(QStringLiteral("cmd"), QUrl::FullyDecoded);
    if (cmd.startsWith(QLatin1String("cddb query")))
        return {ThreeMatches};
    if (cmd == QLatin1String("cddb read misc 0d000603"))
        return {readAnswer("Band / Album (live)")};
    if (cmd == QLatin1String("cddb read rock 0d000603"))
        return {readAnswer("Band / Album")};
    return {"500 Unrecognized command.\r\n"};
}

class Cddb : public CddbDiscTest {
protected:
    static TCddbSettings settingsFor(const FakeCddbServer& server) {
        return CddbDiscTest::settingsFor(server, 2);
    }
    // Loads the ini file anew on each call, so it sees what is on disk and not what a test still
    // holds in memory. The section is the disc id in upper case without its leading zero: 0d000603
    // becomes D000603.
    static QString stored(const QString& key) {
        TIniFile ini(CdPlayerIniPath());
        ini.Load();
        return ini.ReadString(QStringLiteral("D000603"), key);
    }
};

} // namespace

TEST_F(Cddb, TheQueryAndTheReadAskTheServerAndFillTheDatabase) {
    FakeCddbServer server(usual);
    TCddbClient client(settingsFor(server));
    QString id;
    // The id follows from the image. Counting the 150 sectors before the first track, the tracks
    // start at sectors 150, 300 and 563, which is second 2, 4 and 7. These digits add up to 13,
    // hence 0d; the 488 sectors play 6 whole seconds, hence 0006; three tracks give 03.
    const TCdToc toc = BuildCdToc(root, &id);
    ASSERT_EQ(toc.Count, 3);
    EXPECT_EQ(id, QStringLiteral("0d000603"));

    TCddbQueryAnswer answer;
    ASSERT_TRUE(client.Query(toc, &answer)) << client.LastError.toStdString();
    EXPECT_EQ(answer.Status, 211);
    // The hostile category and the short disc id are not usable.
    ASSERT_EQ(answer.Matches.size(), 3);
    EXPECT_EQ(answer.Matches[1].Line(), QStringLiteral("misc 0d000603 Band / Album (live)"));
    EXPECT_EQ(answer.Matches[2].Category, QStringLiteral("jazz"));
    EXPECT_EQ(server.Requests().value(0),
              QStringLiteral("cmd=cddb query 0d000603 3 150 300 563 6"
                             "&hello=corvalis localhost QVR 1.7&proto=6"));

    ASSERT_TRUE(ReadCddbEntry(client, root, answer.Matches[1].Line()));
    EXPECT_TRUE(server.Requests().value(1).startsWith("cmd=cddb read misc 0d000603&"));
    const QList<TCdTrackRow> rows = CdTrackRows(root, 3);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].Title, QStringLiteral("One"));
    EXPECT_EQ(rows[0].Artist, QStringLiteral("Band"));
    EXPECT_EQ(rows[1].Title, QStringLiteral("Two"));
    EXPECT_EQ(rows[1].Artist, QStringLiteral("Guest"));
    EXPECT_EQ(rows[2].Album, QStringLiteral("Album (live)"));
    EXPECT_EQ(rows[2].Year, QStringLiteral("1999"));
    EXPECT_EQ(rows[2].Genre, QStringLiteral("Rock"));
    EXPECT_EQ(stored("1"), QStringLiteral("Guest - Two"));

    // A line that is no usable match asks nothing and writes nothing.
    const qsizetype asked = server.Requests().size();
    // The first line has an unusable category, the second no title after the id, and the third an
    // id with letters that are no hexadecimal digits.
    for (const char* line : {"rock;rm 0d000603 x", "rock 0d000603", "rock 0d0006zz Name"})
        EXPECT_FALSE(ReadCddbEntry(client, root, line)) << line;
    EXPECT_EQ(server.Requests().size(), asked);
}

// Each case stores a title, lets the request fail in its own way and reads the title back from
// disk. Silent appears twice: left alone it runs into the 2 s limit, but with Cancel after 200 ms
// it must report the cancellation instead.
TEST_F(Cddb, AFailedRequestShowsWhyAndKeepsTheDatabase) {
    struct Case {
        FakeCddbServer::Mode how;
        bool cancel;
        TCddbFailure failure;
        const char* error;
    } cases[] = {
        {FakeCddbServer::Mode::NotFound, false, TCddbFailure::ServerError,
         "answered with an error (404 Not Found)"},
        {FakeCddbServer::Mode::Silent, false, TCddbFailure::TimedOut, "did not answer within 2 s"},
        {FakeCddbServer::Mode::Flood, false, TCddbFailure::TooLarge, "larger than 1 MiB"},
        {FakeCddbServer::Mode::Silent, true, TCddbFailure::Cancelled, "Cancelled"},
    };
    for (const Case& c : cases) {
        TIniFile ini(CdPlayerIniPath());
        ini.WriteString(QStringLiteral("D000603"), QStringLiteral("title"), QStringLiteral("Kept"));
        ASSERT_TRUE(ini.Save());
        FakeCddbServer server([&](const QUrlQuery&) { return FakeCddbServer::Reply{"", c.how}; });
        TCddbClient client(settingsFor(server));
        // ReadCddbEntry returns only when the request has ended, so Cancel has to come from a
        // timer that fires while the call is still waiting.
        if (c.cancel)
            QTimer::singleShot(200, [&] { client.Cancel(); });
        EXPECT_FALSE(ReadCddbEntry(client, root, QStringLiteral("rock 0d000603 Band / Album")));
        EXPECT_TRUE(client.LastError.contains(QLatin1String(c.error)))
            << c.error << ": " << client.LastError.toStdString();
        EXPECT_EQ(client.Failure, c.failure) << c.error;
        EXPECT_EQ(stored(QStringLiteral("title")), QStringLiteral("Kept"));
    }
}

TEST_F(Cddb, AServerThatCannotBeReachedIsToldApartFromAMissingNetwork) {
    // A port nobody listens on refuses; a name under .invalid never resolves.
    quint16 closedPort = 0;
    {
        // Port 0 lets the system pick a free port. The probe is destroyed at the end of the block,
        // which closes the port again and leaves a number on which a connection is refused.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    const bool up = NetworkConnectionUp();
    struct Case {
        QString server;
        TCddbFailure failure;
        QString said;
    } const cases[] = {
        {QStringLiteral("http://127.0.0.1:%1/~cddb/cddb.cgi").arg(closedPort),
         up ? TCddbFailure::ServerUnreachable : TCddbFailure::NoNetwork,
         up ? QStringLiteral("server 127.0.0.1 could not be reached")
            : QStringLiteral("no network connection")},
        {QStringLiteral("http://cddb.corvalis.invalid/~cddb/cddb.cgi"),
         up ? TCddbFailure::ServerNotFound : TCddbFailure::NoNetwork,
         up ? QStringLiteral("server cddb.corvalis.invalid was not found")
            : QStringLiteral("no network connection")},
        {QStringLiteral("cddb.example.org"), TCddbFailure::BadSettings,
         QStringLiteral("\"cddb.example.org\" is not a CDDB server address")},
    };
    for (const Case& c : cases) {
        TCddbSettings settings;
        settings.Server = c.server;
        settings.TimeoutSeconds = 5;
        TCddbClient client(settings);
        TCddbQueryAnswer answer;
        EXPECT_FALSE(client.Query(BuildCdToc(root), &answer)) << c.server.toStdString();
        EXPECT_EQ(client.Failure, c.failure) << c.server.toStdString();
        EXPECT_TRUE(client.LastError.contains(c.said)) << client.LastError.toStdString();
    }

    // Without a network connection every failure to connect is put down to that.
    using E = QNetworkReply::NetworkError;
    for (E e : {E::HostNotFoundError, E::ConnectionRefusedError, E::ProxyNotFoundError,
                E::TemporaryNetworkFailureError}) {
        EXPECT_EQ(CddbFailureOf(e, false), TCddbFailure::NoNetwork) << e;
        EXPECT_NE(CddbFailureOf(e, true), TCddbFailure::NoNetwork) << e;
    }
    EXPECT_EQ(CddbFailureOf(E::ProxyConnectionRefusedError, true), TCddbFailure::ProxyFailed);
    // A failed handshake means that a server did answer, so it stays a server error even when the
    // network is reported as down.
    EXPECT_EQ(CddbFailureOf(E::SslHandshakeFailedError, false), TCddbFailure::ServerError);
    EXPECT_EQ(CddbFailureOf(E::ContentNotFoundError, true), TCddbFailure::ServerError);
}

// The first server turns down protocol level 6, so the client has to ask again with level 5 and
// read the answer in a single-byte code page, where e9 is é. The second server accepts level 6,
// its answer is read as UTF-8, and one request is enough.
TEST_F(Cddb, ALevelFiveServerIsReadInTheLegacyCodePage) {
    FakeCddbServer server([](const QUrlQuery& q) -> FakeCddbServer::Reply {
        if (q.queryItemValue(QStringLiteral("proto")) == QLatin1String("6"))
            return {"501 Illegal protocol level.\r\n"};
        return {"200 rock 0d000603 Caf\xe9 / Cr\xe8me\r\n"};
    });
    TCddbClient client(settingsFor(server));
    TCddbQueryAnswer answer;
    ASSERT_TRUE(client.Query(BuildCdToc(root), &answer)) << client.LastError.toStdString();
    ASSERT_EQ(answer.Matches.size(), 1);
    EXPECT_EQ(answer.Matches[0].Title, QStringLiteral("Café / Crème"));
    EXPECT_TRUE(server.Requests().value(1).endsWith(QLatin1String("&proto=5")));

    FakeCddbServer modern([](const QUrlQuery&) -> FakeCddbServer::Reply {
        // The letters b, e and l are written as escapes too, because a hexadecimal escape in C++
        // runs on over all hexadecimal digits that follow and would swallow a plain b and e.
        return {"200 rock 0d000603 \xc4\x8e\xc3\xa1\x62\x65\x6c / Disc\r\n"};
    });
    TCddbClient client6(settingsFor(modern));
    ASSERT_TRUE(client6.Query(BuildCdToc(root), &answer));
    // The answer object is the one used before, so Query has to replace the old matches; if it
    // appended, Café would still come first.
    EXPECT_EQ(answer.Matches.value(0).Title, QStringLiteral("Ďábel / Disc"));
    EXPECT_EQ(modern.Requests().size(), 1);
}

TEST_F(Cddb, TitlesComeFromCdTextOrTheChosenMatch) {
    FakeCddbServer server(usual);
    TCddbClient client(settingsFor(server));
    TAudioCdOptions options;
    options.UseFirstDisk = false;
    TAudioCdHooks hooks;
    QStringList offered;
    // With UseFirstDisk off the chooser decides. It makes the query itself with the client it is
    // handed and returns the match line at index 1, whose entry then supplies the title.
    hooks.Choose = [&](TCddbClient& c, const TCdToc& toc, const QString&) {
        TCddbQueryAnswer answer;
        EXPECT_TRUE(c.Query(toc, &answer));
        for (const TCddbMatch& m : answer.Matches)
            offered << m.Line();
        return offered.value(1);
    };
    EXPECT_EQ(FetchAudioCdTitles(root, options, client, hooks),
              QStringLiteral("Band / Album (live)"));
    EXPECT_EQ(offered.size(), 3);

    // Without a chooser the first of several matches is taken.
    hooks.Choose = nullptr;
    EXPECT_EQ(FetchAudioCdTitles(root, options, client, hooks), QStringLiteral("Band / Album"));

    // A disc with CD-Text asks no server.
    const QString withText = WriteCueImage(NewTempDir(), true) + QLatin1Char('/');
    const qsizetype asked = server.Requests().size();
    EXPECT_EQ(FetchAudioCdTitles(withText, options, client, hooks), QStringLiteral("Band / Album"));
    EXPECT_EQ(server.Requests().size(), asked);

    // CDDB not on and the question answered No: nothing is asked, nothing known.
    QFile::remove(CdPlayerIniPath());
    options.UseCDDB = false;
    hooks.ConfirmCddb = [] { return false; };
    EXPECT_EQ(FetchAudioCdTitles(root, options, client, hooks), QString());
    EXPECT_EQ(server.Requests().size(), asked);

    // A request error is shown and the disc stays unnamed.
    QString shown;
    // UseCDDB is still off, so the yes given here is what lets the request go out.
    hooks.ConfirmCddb = [] { return true; };
    hooks.ShowError = [&](const QString& e) { shown = e; };
    TCddbSettings broken = settingsFor(server);
    broken.Server = QStringLiteral("http://127.0.0.1:1/~cddb/cddb.cgi");
    TCddbClient refused(broken);
    EXPECT_EQ(FetchAudioCdTitles(root, options, refused, hooks), QString());
    EXPECT_FALSE(shown.isEmpty());
}

namespace {
class QuietProgress : public TProgress {
public:
    void StartProgress(int) override { Running = true; }
    void StepProgress() override {}
    void FinishProgress(bool) override {}
};
class CdScan : public ImportFixture {};
} // namespace

TEST_F(CdScan, AnImageIsADiskOfItsOwnWhoseTracksAreCatalogued) {
    QFile::remove(CdPlayerIniPath());
    const QString cue = WriteCueImage(NewTempDir(), true);
    AddCdDevice(cue);
    const QString root = cue + QLatin1Char('/');

    // The disks of the computer list the image as an audio CD named by its disc id.
    TDisks& disks = session->Disks;
    QList<TDiskRow> rows = disks.ListDisks(TDisksMode::Computer, TDiskOptions());
    const auto it =
        std::find_if(rows.begin(), rows.end(), [&](const TDiskRow& r) { return r.Root == root; });
    ASSERT_NE(it, rows.end());
    EXPECT_EQ(it->Type, dkAudioCD);
    EXPECT_TRUE(it->Readable);
    EXPECT_EQ(it->Serial, 0x0d000603u);

    // Registering it takes the titles as the description.
    for (TDiskRow& r : rows)
        r.Checked = r.Root == root;
    TDisks::TRegisterHooks hooks;
    TCddbClient client;
    hooks.AudioCDTitles = [&](const QString& at, int) {
        return FetchAudioCdTitles(at, TAudioCdOptions(), client, TAudioCdHooks());
    };
    TDiskOptions options;
    options.ShowLocationDialog = false;
    disks.RegisterCheckedDisks(rows, TDisksMode::Computer, options, hooks);
    EXPECT_EQ(sql("select type || ' ' || id || ' ' || description from drives"),
              QStringLiteral("10 218105347 Band / Album"));

    QuietProgress progress;
    session->AttachProgress(progress).ScanPath(root, 0);
    EXPECT_EQ(session->Importer.Counts.New, 3);
    // The inner joins drop a file without a tag or an artist row, so three entries also prove that
    // each track got both. The size is 44 for tracks of 2, 3.5 and 1 seconds alike, so it does not
    // depend on the length. Track 2 has its own performer; the others take Band from the disc.
    EXPECT_EQ(sql("select group_concat(f.name || ' ' || f.type || ' ' || f.dir || ' ' || "
                  "f.FileSize || ' ' || t.title || ' ' || a.name, '|') from files f "
                  "join tags t on t.code=f.code join artists a on a.code=t.artist"),
              QStringLiteral("Track01.cda 6 / 44 One Band|Track02.cda 6 / 44 Two Guest|"
                             "Track03.cda 6 / 44 Three Band"));
    EXPECT_EQ(sql("select count(*) from files where drive=(select code from drives)"),
              QStringLiteral("3"));
}
