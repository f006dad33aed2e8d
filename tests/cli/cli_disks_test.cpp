/*
 * Runs the disks command of the built program as a child process and checks its JSON rows, its
 * table and its exit status. Computer mode lists the roots of a machine, either the real one or a
 * recorded one given with --system-root; catalogue mode lists the disks stored in a catalogue.
 * Apart from the refused call, each run gets a newly made catalogue, and rows for catalogue mode
 * are inserted with the sqlite3 tool.
 */
#include "store/catalogue.h"
#include "testenv.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

namespace {
// rows is filled only when the output is a JSON array. For a run without --json it stays empty and
// the tests look at out instead.
struct DisksRun {
    int status = -1;
    QJsonArray rows;
    QString out;
    QString err;
};

// Puts "disks" before the arguments and waits up to a minute for the end. Text that is not JSON
// parses to a null document, whose array is empty, so table output needs no special case here.
DisksRun runDisks(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(CORVALIS_BUILD_PROGRAM_DIR "/corvalis-cli"),
            QStringList{QStringLiteral("disks")} + args);
    p.waitForFinished(60000);
    DisksRun r;
    r.status = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    r.rows = QJsonDocument::fromJson(r.out.toUtf8()).array();
    return r;
}

// The first row with this root wins. If there is none, the result is an empty object, whose values
// read as empty text, 0 or false.
QJsonObject rowOf(const QJsonArray& rows, const QString& root) {
    for (const QJsonValue& v : rows)
        if (v.toObject().value(QStringLiteral("root")).toString() == root)
            return v.toObject();
    return QJsonObject();
}

// A new empty catalogue: the commands other than scan want one that exists.
QString newCatalogue() {
    const QString path = NewTempDir() + QStringLiteral("/disks.qvr");
    // The object lives only inside this function, so the test itself holds no open catalogue when
    // the child process or sqlite3 works on the path.
    TCatalogue cat;
    EXPECT_EQ(cat.OpenCatalogue(path), TCatalogueResult::Ok);
    return path;
}

// Returns what the tool wrote to standard error, not its result, so an empty string means that the
// statements ran. Callers compare with QString() for that reason.
QString sqlite3(const QString& path, const QString& sql) {
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), path, sql});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardError());
}
} // namespace

TEST(CliDisks, ComputerModeListsTheRootsOfAMachine) {
    const QString catalogue = newCatalogue();
    const QString machine = TestDataPath(QStringLiteral("platform/machines/workstation"));
    DisksRun r = runDisks({QStringLiteral("--catalog"), catalogue, QStringLiteral("--system-root"),
                           machine, QStringLiteral("--json")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    ASSERT_EQ(r.rows.size(), 14) << r.out.toStdString();
    const QJsonObject share = rowOf(r.rows, QStringLiteral("/mnt/share/"));
    EXPECT_EQ(share.value(QStringLiteral("label")).toString(), QStringLiteral("Public Share"));
    EXPECT_EQ(share.value(QStringLiteral("kind")).toString(), QStringLiteral("network"));
    // This serial is above 0x7FFFFFFF and does not fit a signed 32-bit int, hence toInteger() and
    // the LL constant. serialText is the same number as two groups of four hex digits.
    EXPECT_EQ(share.value(QStringLiteral("serial")).toInteger(), 0x8D69FEA6LL);
    EXPECT_EQ(share.value(QStringLiteral("serialText")).toString(), QStringLiteral("8D69-FEA6"));
    EXPECT_TRUE(
        share.value(QStringLiteral("checked")).toBool()); // not catalogued yet: auto-checked
    // Removable drives are left alone by default ("Get data from remove disks" is off).
    QJsonObject stick = rowOf(r.rows, QStringLiteral("/media/ann/Ann's Music/"));
    EXPECT_FALSE(stick.value(QStringLiteral("readable")).toBool());
    EXPECT_EQ(stick.value(QStringLiteral("serial")).toInteger(), 0);

    // With --removable the stick is read after all, so its label and serial now appear.
    r = runDisks({QStringLiteral("--catalog"), catalogue, QStringLiteral("--system-root"), machine,
                  QStringLiteral("--removable"), QStringLiteral("--json")});
    stick = rowOf(r.rows, QStringLiteral("/media/ann/Ann's Music/"));
    EXPECT_EQ(stick.value(QStringLiteral("label")).toString(), QStringLiteral("Ann's Music"));
    EXPECT_EQ(stick.value(QStringLiteral("serialText")).toString(), QStringLiteral("1C2B-3A4D"));

    // The table shows the same rows.
    r = runDisks(
        {QStringLiteral("--catalog"), catalogue, QStringLiteral("--system-root"), machine});
    ASSERT_EQ(r.status, 0);
    // The 14 rows counted in the JSON and one line more make 15.
    EXPECT_EQ(r.out.count(QLatin1Char('\n')), 15);
    EXPECT_TRUE(r.out.contains(QStringLiteral("/mnt/windows/")));
    EXPECT_TRUE(r.out.contains(QStringLiteral("4F2B-9E10")));
}

TEST(CliDisks, CatalogueModeListsTheCataloguedDisks) {
    const QString catalogue = newCatalogue();
    const QString machine = TestDataPath(QStringLiteral("platform/machines/workstation"));
    // A catalogue without disks is no error in this mode: the status is 0.
    ASSERT_EQ(
        runDisks({QStringLiteral("--catalog"), catalogue, QStringLiteral("--catalogue")}).status,
        0);
    // The serial 0x4F2B9E10 and the path are those of the Windows disk on the recorded machine,
    // shown as 4F2B-9E10 in its table. That lets the stored disk be found there and reported as
    // readable. The single file of 1000 bytes gives the count and size checked below.
    ASSERT_EQ(
        sqlite3(catalogue,
                QStringLiteral("insert into drives (code, type, id, label, disk, description, "
                               "DateChange, available) values (4, 3, %1, 'Windows', "
                               "'/mnt/windows/', 'The disk cannot be removed', '45000.5', 1);"
                               "insert into files (code, drive, FileSize) values (1, 4, 1000);")
                    .arg(0x4F2B9E10u)),
        QString());
    const DisksRun r =
        runDisks({QStringLiteral("--catalog"), catalogue, QStringLiteral("--system-root"), machine,
                  QStringLiteral("--catalogue"), QStringLiteral("--json")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    ASSERT_EQ(r.rows.size(), 1);
    const QJsonObject w = r.rows.at(0).toObject();
    EXPECT_EQ(w.value(QStringLiteral("code")).toInt(), 4);
    EXPECT_TRUE(w.value(QStringLiteral("readable")).toBool());
    EXPECT_EQ(w.value(QStringLiteral("files")).toInt(), 1);
    EXPECT_EQ(w.value(QStringLiteral("size")).toInteger(), 1000);
    // DateChange counts days from 30 December 1899, with the time of day as the fraction: 45000 is
    // the day shown here and .5 is noon.
    EXPECT_EQ(w.value(QStringLiteral("lastUpdate")).toString(),
              QStringLiteral("2023-03-15T12:00:00"));
}

// Without --system-root the machine running the test is listed, so only facts expected of any such
// machine are checked: a readable root with a serial other than zero.
TEST(CliDisks, ThisMachineHasARootDisk) {
    const DisksRun r =
        runDisks({QStringLiteral("--catalog"), newCatalogue(), QStringLiteral("--json")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QJsonObject root = rowOf(r.rows, QStringLiteral("/"));
    EXPECT_TRUE(root.value(QStringLiteral("readable")).toBool());
    EXPECT_NE(root.value(QStringLiteral("serial")).toInteger(), 0);
}

TEST(CliDisks, ContradictoryModesAreRefused) {
    const DisksRun r = runDisks({QStringLiteral("--computer"), QStringLiteral("--catalogue")});
    // Status 2 marks arguments that are refused; no catalogue is given, because the contradiction
    // is enough.
    EXPECT_EQ(r.status, 2);
    EXPECT_FALSE(r.err.isEmpty());
}
