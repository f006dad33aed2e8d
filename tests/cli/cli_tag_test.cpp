#include "cli_run.h"
#include "testenv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <ostream>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

inline void PrintTo(const QJsonObject& o, std::ostream* os) {
    *os << QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
}

namespace {

using TRun = TCliRun;

const QString kCli = QStringLiteral(CORVALIS_BUILD_PROGRAM_DIR "/corvalis-cli");

TRun run(const QStringList& args, bool asNobody = false) {
    return RunCli(args, asNobody ? std::function<void()>(DropRootInChild) : nullptr);
}

// One file's record as corvalis-cli read --json gives it.
QJsonObject readJson(const QString& path) {
    const TRun r = run({"read", "--json", path});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    return QJsonDocument::fromJson(r.out.toUtf8()).array().at(0).toObject();
}

QString sqlite(const QString& catalogue, const QString& sql) {
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {catalogue, sql});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

class CliTag : public ::testing::Test {
protected:
    void SetUp() override {
        tree = NewTempDir();
        catalogue = NewTempDir() + "/tag.qvr";
    }
    QString copy(const QString& fixture, const QString& as = QString()) {
        const QString target = tree + '/' + (as.isEmpty() ? QFileInfo(fixture).fileName() : as);
        EXPECT_TRUE(QFile::copy(TestDataPath(fixture), target));
        QFile(target).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                     QFile::ReadOther);
        return target;
    }
    void scan() {
        const TRun r = run({"scan", "--catalog", catalogue, tree});
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
    }
    TRun tag(const QStringList& args, bool asNobody = false) {
        return run(QStringList{"tag", "--catalog", catalogue} + args, asNobody);
    }
    QString stored(const QString& column, const QString& name) {
        return sqlite(catalogue, QStringLiteral("select t.%1 from files f join tags t on "
                                                "t.code=f.code where f.name='%2'")
                                     .arg(column, name));
    }
    QString tree, catalogue;
};

TEST_F(CliTag, WritesEveryFormatAndTheCatalogue) {
    const QStringList files = {
        copy("readers/mp3/id3v23_with_v1.mp3"),
        copy("readers/asf/tagged.wma"),
        copy("readers/ogg/stereo.ogg"),
        copy("readers/flac/padding.flac"),
        copy("readers/mp4/tagged.m4a"),
        copy("readers/ape/v399_normal.ape"),
        copy("readers/mpc/sv7.mpc"),
        copy("readers/aac/adts_ape_id3v1.aac"),
        copy("readers/wavpack/apev1_id3v1.wv"),
        copy("readers/wav/id3.wav"),
    };
    scan();
    const QString lyrics = NewTempDir() + "/lyrics.txt";
    ASSERT_TRUE(WriteFileBytes(lyrics, "Erste Zeile\nSecond line"));
    const QJsonObject before = readJson(files[0]);
    const TRun r =
        tag(QStringList{"--title", "AC/DC live", "--artist", "Nina & Co", "--year", "2021",
                        "--genre", "Jazz", "--track", "9", "--lyrics-file", lyrics} +
            files);
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.count(": saved"), files.size()) << r.out.toStdString();
    for (const QString& f : files) {
        SCOPED_TRACE(f.toStdString());
        const QJsonObject o = readJson(f);
        EXPECT_EQ(o["title"].toString(), "AC/DC live");
        EXPECT_EQ(o["artist"].toString(), "Nina & Co");
        EXPECT_EQ(o["year"].toString(), "2021");
        EXPECT_EQ(o["genre"].toString(), "Jazz");
        EXPECT_EQ(o["track"].toString(), "9");
        EXPECT_EQ(o["lyrics"].toString(), "Erste Zeile\nSecond line");
        const QString name = QFileInfo(f).fileName();
        EXPECT_EQ(stored("title", name), "AC/DC live");
    }
    // Fields not named stay.
    EXPECT_EQ(readJson(files[0])["album"], before["album"]);
    EXPECT_EQ(readJson(files[0])["composer"], before["composer"]);
}

// A statement of the catalogue's part of a save fails after the old tags row was deleted (a
// unique index refuses the new row): the save says so and the catalogue keeps the old row whole.
TEST_F(CliTag, AFailedTagsRowLeavesTheCataloguedTags) {
    const QString f = copy("readers/mp3/id3v23_with_v1.mp3");
    copy("readers/mp3/cbr128_info.mp3");
    scan();
    const QString name = QFileInfo(f).fileName();
    const QString row = "select t.title, a.name, l.name from files f join tags t on t.code=f.code "
                        "join artists a on a.code=t.artist join albums l on l.code=t.album "
                        "where f.name='" +
                        name + "'";
    const QString before = sqlite(catalogue, row);
    ASSERT_FALSE(before.isEmpty());
    sqlite(catalogue, "update tags set title='Changed' where code=(select code from files where "
                      "name='cbr128_info.mp3'); create unique index refuse on tags(title)");
    for (const QStringList& mode : {QStringList{"--no-file"}, QStringList{}}) {
        const TRun r = tag(mode + QStringList{"--title", "Changed", f});
        EXPECT_NE(r.status, 0) << r.out.toStdString();
        EXPECT_TRUE((r.out + r.err).contains("UNIQUE constraint failed")) << r.err.toStdString();
        EXPECT_EQ(sqlite(catalogue, row), before);
    }
    sqlite(catalogue, "drop index refuse");
    EXPECT_EQ(sqlite(catalogue, "pragma integrity_check"), "ok");
    const TRun check = run({"check", "--catalog", catalogue});
    EXPECT_EQ(check.status, 0) << check.out.toStdString() << check.err.toStdString();
}

// An MP3 save whose ID3v2 tag fits its old place while the ID3v1 tag must grow the file, on a
// disk with no room to grow (a file-size limit in the child): the file stays byte for byte the
// old one, and the failure is named.
TEST_F(CliTag, AnMp3SaveOnAFullDiskLeavesTheOldFile) {
    const QString f = copy("readers/mp3/id3v23_with_v1.mp3");
    scan();
    TRun r = tag({"--title", "First", f});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    // Without its ID3v1 tag the next save has to append one.
    QByteArray bytes = ReadFileBytes(f);
    ASSERT_EQ(bytes.right(128).left(3), "TAG");
    bytes.chop(128);
    ASSERT_TRUE(WriteFileBytes(f, bytes));
    const rlim_t limit = rlim_t(bytes.size());
    r = RunCli({"tag", "--catalog", catalogue, "--title", "Second", f}, [limit] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit lim{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &lim);
    });
    EXPECT_NE(r.status, 0);
    EXPECT_TRUE((r.out + r.err).contains("the disk is full")) << r.out.toStdString();
    EXPECT_EQ(ReadFileBytes(f), bytes);
    EXPECT_EQ(QDir(tree).entryList(QDir::Files | QDir::Hidden), QStringList{"id3v23_with_v1.mp3"});
}

// Two saves of one file at once: the second waits for the first and keeps its change. The test
// holds the file's lock until both are seen waiting for it, so they meet every time.
TEST_F(CliTag, TwoSavesOfOneFileKeepBothChanges) {
    const QString f = copy("readers/mp3/id3v23_with_v1.mp3");
    scan();
    const int held = ::open(QFile::encodeName(f).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    struct stat st {};
    ASSERT_EQ(::fstat(held, &st), 0);
    const QString inode = ":" + QString::number(st.st_ino) + " ";
    QProcess a, b;
    a.start(kCli, {"tag", "--catalog", catalogue, "--title", "From A", f});
    b.start(kCli, {"tag", "--catalog", catalogue, "--artist", "From B", f});
    auto waiting = [&] {
        QFile locks("/proc/locks");
        if (!locks.open(QIODevice::ReadOnly))
            return 0;
        int n = 0;
        for (const QByteArray& line : locks.readAll().split('\n'))
            n += line.contains("->") && QString::fromLatin1(line).contains(inode);
        return n;
    };
    QElapsedTimer clock;
    clock.start();
    while (waiting() < 2 && clock.elapsed() < 30000)
        QThread::msleep(5);
    EXPECT_EQ(waiting(), 2) << "both saves wait for the file";
    ::close(held);
    for (QProcess* p : {&a, &b}) {
        ASSERT_TRUE(p->waitForFinished(60000));
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
    }
    const QJsonObject o = readJson(f);
    EXPECT_EQ(o["title"].toString(), "From A");
    EXPECT_EQ(o["artist"].toString(), "From B");
    const QString name = QFileInfo(f).fileName();
    EXPECT_EQ(stored("title", name), "From A");
    EXPECT_EQ(sqlite(catalogue, "select a.name from files f join tags t on t.code=f.code join "
                                "artists a on a.code=t.artist where f.name='" +
                                    name + "'"),
              "From B");
    EXPECT_EQ(QDir(tree).entryList(QDir::Files | QDir::Hidden), QStringList{name});
}

TEST_F(CliTag, NoFileWritesTheCatalogueOnly) {
    const QString f = copy("readers/flac/padding.flac");
    scan();
    const QByteArray bytes = ReadFileBytes(f);
    const TRun r = tag({"--no-file", "--album", "Catalogue only", f});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(ReadFileBytes(f), bytes);
    EXPECT_EQ(sqlite(catalogue, "select l.name from files f join tags t on t.code=f.code join "
                                "albums l on l.code=t.album where f.name='padding.flac'"),
              "Catalogue only");
}

TEST_F(CliTag, AFileNotYetCataloguedIsWrittenAndCatalogued) {
    scan();
    const QString f = copy("readers/ogg/stereo.ogg");
    const TRun r = tag({"--title", "Brought in", f});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(readJson(f)["title"].toString(), "Brought in");
    EXPECT_EQ(stored("title", "stereo.ogg"), "Brought in");
}

TEST_F(CliTag, PicturesAreAddedAndDeleted) {
    const QString f = copy("editing/two_pictures.mp3");
    scan();
    TRun r = tag({"--add-picture", TestDataPath("readers/mp3/cover.jpg"), f});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(readJson(f)["pictures"].toInt(), 3);
    EXPECT_EQ(stored("ImagesCount", "two_pictures.mp3"), "3");
    r = tag({"--delete-picture", "1", f});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(readJson(f)["pictures"].toInt(), 2);
    r = tag({"--delete-picture", "3", f});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains(f)) << r.err.toStdString();
}

TEST_F(CliTag, BadArgumentsAreRefused) {
    const QString f = copy("readers/ogg/stereo.ogg");
    scan();
    for (const QStringList& args :
         {QStringList{f}, QStringList{"--title"}, QStringList{"--delete-picture", "0", f},
          QStringList{"--lyrics-file", tree + "/none.txt", f},
          QStringList{"--no-file", "--add-picture", TestDataPath("readers/mp3/cover.jpg"), f},
          QStringList{"--title", "x", "--bogus", f}}) {
        const TRun r = tag(args);
        EXPECT_EQ(r.status, 2) << args.join(' ').toStdString();
        EXPECT_FALSE(r.err.isEmpty());
    }
}

// Failures: each named on stderr with its reason, the status non-zero, the other files saved.
// Root writes any file, so the save runs as an unprivileged user in a folder all may reach.
TEST_F(CliTag, FailuresAreNamedAndTheStatusIsNonZero) {
    char shared[] = "/tmp/corvalis-tag-XXXXXX";
    ASSERT_NE(mkdtemp(shared), nullptr);
    tree = QString::fromLocal8Bit(shared);
    ::chmod(shared, 0777);
    catalogue = tree + "/tag.qvr";
    const QString locked = copy("readers/mp3/id3v23_with_v1.mp3", "locked.mp3");
    const QString open = copy("readers/ogg/stereo.ogg", "open.ogg");
    const QString gone = copy("readers/flac/padding.flac", "gone.flac");
    scan();
    ::chmod(QFile::encodeName(open).constData(), 0666);
    ::chmod(QFile::encodeName(catalogue).constData(), 0666);
    ASSERT_TRUE(QFile::remove(gone));
    const QByteArray lockedBytes = ReadFileBytes(locked);
    const QString lockedTitle = stored("title", "locked.mp3");

    const TRun r = tag({"--title", "Changed", locked, open, gone}, true);
    const QByteArray lockedAfter = ReadFileBytes(locked);
    const QString openTitle = readJson(open)["title"].toString();
    const QString storedLocked = stored("title", "locked.mp3");
    const QString storedOpen = stored("title", "open.ogg");
    QDir(tree).removeRecursively();
    ASSERT_NE(r.status, 97) << "could not drop root";
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains(locked + ": the file is read-only")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(gone + ": the file is gone")) << r.err.toStdString();
    EXPECT_EQ(lockedAfter, lockedBytes);
    EXPECT_EQ(openTitle, "Changed");
    EXPECT_EQ(storedOpen, "Changed");
    EXPECT_EQ(storedLocked, lockedTitle);
}

// ---- Kill safety ----------------------------------------------------------------------------

// Hidden temporary files a rebuild leaves beside path.
QStringList temporaries(const QString& path) {
    const QFileInfo fi(path);
    return QDir(fi.absolutePath())
        .entryList({"." + fi.fileName() + ".corvalis-*"}, QDir::Files | QDir::Hidden);
}

qint64 largestTemporary(const QString& path) {
    qint64 size = -1;
    for (const QString& t : temporaries(path))
        size = std::max(size, QFileInfo(QFileInfo(path).absolutePath() + '/' + t).size());
    return size;
}

timespec modifiedAt(const QString& path) {
    struct stat st {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    return st.st_mtim;
}

bool setModifiedAt(const QString& path, timespec at) {
    const timespec times[2] = {{0, UTIME_OMIT}, at};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

// A big file's tags as mutagen reads them: title, composer and whether the one picture is the
// blob the test put there.
const char* kMutagenTags = R"(
import base64, json, sys, mutagen
path = sys.argv[1]
blob = bytes((i * 7919) & 255 for i in range(1 << 16)) * 192
f = mutagen.File(path)
if path.endswith('.mp3'):
    title, composer = f.tags['TIT2'].text[0], f.tags['TCOM'].text[0]
    pictures = [p.data for p in f.tags.getall('APIC')]
elif path.endswith('.flac'):
    title, composer = f['title'][0], f['composer'][0]
    pictures = [p.data for p in f.pictures]
elif path.endswith('.ogg'):
    title, composer = f['title'][0], f['composer'][0]
    pictures = [base64.b64decode(v) for v in f.get('coverart', [])]
    blob = blob[: len(blob) * 3 // 4]
else:
    title, composer = f['\xa9nam'][0], f['\xa9wrt'][0]
    pictures = [bytes(p) for p in f['covr']]
print(json.dumps({'title': title, 'composer': composer, 'picture': pictures == [blob]}))
)";

QJsonObject mutagenTags(const QString& path) {
    QProcess py;
    py.start("/usr/bin/python3", {"-c", kMutagenTags, path});
    py.waitForFinished(120000);
    EXPECT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(py.readAllStandardOutput()).object();
}

// What our reader gives of a file, less what names or sizes the file itself.
QJsonObject readTags(const QString& path) {
    QJsonObject o = readJson(path);
    for (const char* key : {"name", "path", "fileSize"})
        o.remove(key);
    return o;
}

// A save that rebuilds a large file, killed with SIGKILL at several points of the rebuild:
// the file is always the old one or the new one, and the next save removes what the killed
// one left.
TEST_F(CliTag, KilledSavesLeaveTheOldOrTheNewFile) {
    // Large files whose tags mutagen fills: a big picture or comment makes each rebuild copy
    // some 12 MiB (FLAC blocks hold at most 16 MiB).
    const struct {
        const char* fixture;
        const char* name;
    } formats[] = {{"readers/mp3/cbr128_bare.mp3", "big.mp3"},
                   {"readers/flac/padding.flac", "big.flac"},
                   {"readers/ogg/stereo.ogg", "big.ogg"},
                   {"readers/mp4/plain.m4a", "big.m4a"}};
    const char* enlarge = R"(
import base64, os, sys
path = sys.argv[1]
blob = bytes((i * 7919) & 255 for i in range(1 << 16)) * 192
if path.endswith('.mp3'):
    from mutagen.id3 import ID3, APIC, TIT2
    t = ID3()
    t.add(TIT2(encoding=3, text='Big'))
    t.add(APIC(encoding=0, mime='image/jpeg', type=3, desc='big', data=blob))
    t.save(path, v2_version=3)
elif path.endswith('.flac'):
    from mutagen.flac import FLAC, Picture
    f = FLAC(path); p = Picture(); p.type = 3; p.mime = 'image/jpeg'; p.data = blob
    f.add_picture(p); f.save()
elif path.endswith('.ogg'):
    from mutagen.oggvorbis import OggVorbis
    f = OggVorbis(path); f['COVERART'] = [base64.b64encode(blob[: len(blob) * 3 // 4]).decode()]
    f.save()
else:
    from mutagen.mp4 import MP4, MP4Cover
    f = MP4(path); f['covr'] = [MP4Cover(blob, imageformat=MP4Cover.FORMAT_JPEG)]; f.save()
)";
    // Far more than any padding holds.
    const QString composer(6000, QLatin1Char('c'));
    const QStringList change = {"--composer", composer};
    const QJsonObject values{{"title", "Big one"}, {"composer", composer}, {"picture", true}};
    for (const auto& fmt : formats) {
        SCOPED_TRACE(fmt.name);
        const QString path = copy(fmt.fixture, fmt.name);
        QProcess py;
        py.start("/usr/bin/python3", {"-c", enlarge, path});
        py.waitForFinished(120000);
        ASSERT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
        scan();
        // One save of our own first, so the old file already has the shape our saves give.
        TRun r = tag({"--title", "Big one", path});
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        const QByteArray oldBytes = ReadFileBytes(path);
        ASSERT_GT(oldBytes.size(), 10 << 20);
        // A save takes the fields it leaves alone from the catalogue row while the file's size
        // and time (to the second, an hour either way allowed) are the catalogued ones, else from
        // the file. The old bytes are put back with one of two times to know which it does.
        const timespec catalogued = modifiedAt(path);
        const timespec elsewhen = {catalogued.tv_sec - 2 * 86400, 0};
        auto state = [&] {
            const TRun s = run({"search", "--catalog", catalogue, "--json", "--name", fmt.name});
            for (const QJsonValue& v : s.json())
                if (v.toObject()["path"].toString() == path)
                    return v.toObject()["state"].toString();
            return QString();
        };

        // A file the catalogue does not hold gets its row from the file read just then: this save
        // takes its fields from the file, as the killed saves below do.
        const QString reference = tree + "/ref-" + fmt.name;
        ASSERT_TRUE(WriteFileBytes(reference, oldBytes));
        r = tag(QStringList(change) << reference);
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        const QByteArray newBytes = ReadFileBytes(reference);
        ASSERT_NE(newBytes, oldBytes);
        const QJsonObject newTags = readTags(reference);
        EXPECT_EQ(newTags["title"].toString(), "Big one");
        EXPECT_EQ(newTags["composer"].toString(), composer);
        EXPECT_EQ(mutagenTags(reference), values);
        QFile::remove(reference);

        // Any save of the same values reads back as them, by us and by mutagen, however it lays
        // out the tag.
        auto expectTheValues = [&] {
            EXPECT_EQ(readTags(path), newTags);
            EXPECT_EQ(mutagenTags(path), values);
        };
        // With the catalogued time the save takes the catalogue row's fields.
        ASSERT_TRUE(WriteFileBytes(path, oldBytes));
        ASSERT_TRUE(setModifiedAt(path, catalogued));
        ASSERT_EQ(state(), "present");
        r = tag(QStringList(change) << path);
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        expectTheValues();

        int sawOld = 0;
        // Kill when the temporary file appears, when it is half written, a moment after it is
        // whole (while it is flushed), and as soon as it was renamed.
        for (const double share : {0.0, 0.5, 2.0, 3.0}) {
            SCOPED_TRACE(share);
            // Another time than the catalogued one: the save reads the file, as the reference did.
            ASSERT_TRUE(WriteFileBytes(path, oldBytes));
            ASSERT_TRUE(setModifiedAt(path, elsewhen));
            ASSERT_EQ(state(), "changed");
            QProcess p;
            p.start(kCli, QStringList{"tag", "--catalog", catalogue} + change << path);
            ASSERT_TRUE(p.waitForStarted());
            QElapsedTimer clock;
            clock.start();
            qint64 grewAt = -1;
            bool seen = false;
            while (p.state() == QProcess::Running && clock.elapsed() < 60000) {
                const qint64 size = largestTemporary(path);
                if (share < 2.0 && size >= 0 && size >= qint64(share * oldBytes.size()))
                    break;
                if (share == 3.0 && seen && size < 0)
                    break;
                seen = seen || size >= 0;
                if (share == 2.0 && size >= oldBytes.size() && grewAt < 0)
                    grewAt = clock.elapsed();
                if (grewAt >= 0 && clock.elapsed() - grewAt >= 5)
                    break;
                QThread::usleep(200);
            }
            ::kill(pid_t(p.processId()), SIGKILL);
            p.waitForFinished(10000);
            const QByteArray now = ReadFileBytes(path);
            EXPECT_TRUE(now == oldBytes || now == newBytes)
                << "size " << now.size() << " old " << oldBytes.size() << " new "
                << newBytes.size();
            sawOld += now == oldBytes;
            if (share == 3.0) {
                EXPECT_EQ(now, newBytes) << "killed after the rename";
            }
            // The next save completes the change and clears what the killed one left.
            const TRun again = tag(QStringList(change) << path);
            ASSERT_EQ(again.status, 0) << again.err.toStdString();
            // The old file still has its other time, so that save read it as the reference did.
            // After a rename the new file's time may or may not be the one the killed save
            // catalogued, so only its values are compared.
            if (now == oldBytes) {
                EXPECT_EQ(ReadFileBytes(path), newBytes);
            } else {
                expectTheValues();
            }
            EXPECT_EQ(temporaries(path), QStringList());
        }
        EXPECT_GT(sawOld, 0) << "no kill landed before the rename";
        QFile::remove(path);
    }
}

// A tag at the end changed in place (APE): however the save is cut short, the audio before it
// stays as it was.
TEST_F(CliTag, KilledTailSavesKeepTheAudio) {
    const QString path = copy("readers/ape/v399_normal.ape");
    scan();
    const QByteArray oldBytes = ReadFileBytes(path);
    // The tag and the ID3v1 tag take less than the last 1 KiB of the file.
    const qsizetype audio = oldBytes.size() - 1024;
    for (int delayMs : {0, 5, 10, 20, 40}) {
        ASSERT_TRUE(WriteFileBytes(path, oldBytes));
        QProcess p;
        p.start(kCli, QStringList{"tag", "--catalog", catalogue, "--lyrics-file",
                                  TestDataPath("readers/mp3/cover.jpg"), path});
        ASSERT_TRUE(p.waitForStarted());
        QThread::msleep(delayMs);
        ::kill(pid_t(p.processId()), SIGKILL);
        p.waitForFinished(10000);
        EXPECT_EQ(ReadFileBytes(path).left(audio), oldBytes.left(audio)) << delayMs;
    }
}

} // namespace

// On a machine without a catalogue: tagging files and listing this computer's disks need none;
// a catalogue named and missing is still refused, and none is made.
TEST(CliNoCatalogue, FilesAreTaggedAndDisksListedWithoutOne) {
    const QString home = NewTempDir();
    const QStringList env{"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/config",
                          "XDG_DATA_HOME=" + home + "/data"};
    const QString file = NewTempDir() + "/song.mp3";
    ASSERT_TRUE(QFile::copy(TestDataPath("readers/mp3/id3v1_only.mp3"), file));
    QFile(file).setPermissions(QFile::ReadOwner | QFile::WriteOwner);

    const TRun tagged = RunCli({"tag", "--title", "Outside", file}, nullptr, QString(), env);
    EXPECT_EQ(tagged.status, 0) << tagged.err.toStdString();
    EXPECT_EQ(tagged.out, file + ": saved\n");
    EXPECT_TRUE(tagged.err.contains("no catalogue was updated")) << tagged.err.toStdString();
    EXPECT_EQ(readJson(file)["title"].toString(), QStringLiteral("Outside"));

    const TRun disks = RunCli({"disks", "--computer", "--json"}, nullptr, QString(), env);
    EXPECT_EQ(disks.status, 0) << disks.err.toStdString();
    EXPECT_FALSE(disks.json().isEmpty());

    // Commands that need the catalogue, and a catalogue named on the line, are refused.
    for (const QStringList& args :
         {QStringList{"tag", "--title", "X", "--catalog", home + "/missing.qvr", file},
          QStringList{"tag", "--no-file", "--title", "X", file},
          QStringList{"disks", "--catalogue"}, QStringList{"search"}}) {
        const TRun r = RunCli(args, nullptr, QString(), env);
        EXPECT_EQ(r.status, 1) << args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains("no such catalogue")) << r.err.toStdString();
    }
    EXPECT_EQ(readJson(file)["title"].toString(), QStringLiteral("Outside"));
    EXPECT_TRUE(QDir(home + "/data").entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty() &&
                !QFileInfo::exists(home + "/missing.qvr"));
}
