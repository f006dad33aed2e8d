/*
 * Drives the disks window through its buttons, combo box, header and type list, then checks the
 * rows it shows and what reached the database. Each test calls create() first, because the row
 * helpers read the window's model through fm. From there a disk goes from the machine's mount
 * table into a model row, a tick on that row selects it for scanning, and the scan writes files
 * and drives that sql() reads back from outside the program. The options and the messenger's
 * queued answers are shared fixture state, and tests change them between steps to steer the next
 * show or click.
 */
#include "cataloguing/disks_window.h"
#include "cataloguing/scan.h"
#include "cataloguing/session.h"
#include "cataloguing/wait_window.h"
#include "config/language.h"
#include "config/relabel.h"
#include "mainwindow/window_fixture.h"
#include "store/catalogue.h"
#include "testmachine.h"
#include "widgets/relabel_window.h"

#include <QComboBox>
#include <QHeaderView>
#include <QListWidget>
#include <QMainWindow>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTreeView>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Answers the folder dialog and remembers its captions, besides what the recording messenger does.
class TFolderMessenger : public TRecordingMessenger {
public:
    QString ChooseFile(QWidget* parent, TFileDialogKind kind, const QString& caption,
                       const QString& filter, const QString& start) override {
        // Recorded before the base class answers, so a dialog that ends up cancelled still leaves
        // its caption and kind behind.
        Captions << caption;
        Kinds << kind;
        return TRecordingMessenger::ChooseFile(parent, kind, caption, filter, start);
    }
    TMsgResult Show(QWidget* parent, TMsgKind kind, const QString& caption, const QString& text,
                    TMsgButtons buttons) override {
        MessageKinds << kind;
        return TRecordingMessenger::Show(parent, kind, caption, text, buttons);
    }
    QStringList Captions;
    QList<TFileDialogKind> Kinds;
    // Runs parallel to the base class's Messages as long as a test does not remove entries from
    // that list; removing one there leaves this list unchanged.
    QList<TMsgKind> MessageKinds;
};

// The disks window over a catalogue, a machine (a fixture folder, or this one) and the real
// progress dialog, as the main window puts them together.
class DisksWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        PrepareProgramFolder();
        // The tests compare against literal English texts, so they depend on the wording in this
        // language file.
        Language().LoadFile(QStringLiteral(CORVALIS_BUILD_PROGRAM_DIR "/English.lng"));
        dir = NewTempDir();
        // A fatal failure here makes the test framework skip the test body, so no test runs on a
        // catalogue that did not open.
        ASSERT_EQ(cat.OpenCatalogue(dir + QStringLiteral("/catalogue.qvr")), TCatalogueResult::Ok);
        main.resize(500, 400);
        main.show();
        wait = std::make_unique<TfmWait>(&main);
    }

    // Builds the pieces; systemRoot "" is this machine.
    void create(const QString& systemRoot) {
        // The window was built on references into the session, so it has to go before the session
        // is replaced. This matters when a test calls create() a second time.
        fm.reset();
        TSessionSetup setup;
        setup.SystemRoot = systemRoot;
        session = std::make_unique<TCatalogueSession>(cat, *wait, setup);
        fm = std::make_unique<TfmDisks>(session->Disks, session->Scanner(), *wait, wait.get(),
                                        &main);
        // The window asks for the options through this function and gets a copy of their current
        // state. Tests can therefore change a field after create() and see it take effect without
        // building a new window.
        fm->CurrentOptions = [this] { return options; };
    }

    // The match is exact, and listed roots end in a slash: "/home/" is found where "/home" gives
    // -1.
    int rowOf(const QString& root) const {
        const QList<TDiskRow>& rows = Part<TDiskListModel>(*fm, "model")->Rows();
        for (int i = 0; i < rows.size(); ++i)
            if (rows[i].Root == root)
                return i;
        return -1;
    }
    // The root must be listed, since a result of -1 from rowOf() is out of range for at(). The
    // reference points into the model's own list, so take it afresh after anything that reads the
    // disks again.
    const TDiskRow& row(const QString& root) const {
        return Part<TDiskListModel>(*fm, "model")->Rows().at(rowOf(root));
    }
    QStringList checkedRoots() const {
        QStringList roots;
        for (const TDiskRow& r : Part<TDiskListModel>(*fm, "model")->Rows())
            if (r.Checked)
                roots << r.Root;
        return roots;
    }
    QString cell(const QString& root, int column) const {
        return Part<TDiskListModel>(*fm, "model")->index(rowOf(root), column).data().toString();
    }

    // What the sqlite3 shell reads from the catalogue.
    QString sql(const QString& statement) const {
        // A separate process sees what has been committed to the database file, not what the
        // program still holds in memory. Rows come back separated by line breaks and columns by
        // '|', with the final line break trimmed. If the shell cannot start or reports an error,
        // the result is just whatever it wrote to standard output, often an empty string.
        QProcess p;
        p.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), cat.DatabasePath, statement});
        p.waitForFinished(30000);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }

    QString copyMp3(const QString& fixture, const QString& target) {
        QDir().mkpath(QFileInfo(target).path());
        // QFile::copy does not overwrite, so each target must be a new path or this expectation
        // fails.
        EXPECT_TRUE(QFile::copy(TestDataPath(QStringLiteral("readers/mp3/") + fixture), target));
        // The copy takes over the fixture's permissions, which may be read-only; owner read and
        // write are set explicitly.
        QFile(target).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        return target;
    }

    QString dir;
    TCatalogue cat;
    QMainWindow main;
    // Members are destroyed in reverse order: the window goes first, then the session it refers
    // to, then this dialog, and last the main window that is its parent. Moving these declarations
    // would break that chain.
    std::unique_ptr<TfmWait> wait;
    TDiskOptions options;
    std::unique_ptr<TCatalogueSession> session;
    std::unique_ptr<TfmDisks> fm;
    TFolderMessenger messenger;
};

QString workstation() {
    return TestDataPath(QStringLiteral("platform/machines/workstation"));
}

} // namespace

TEST_F(DisksWindowTest, ShowsTheComputerOrTheCatalogueAndAutoChecksOnShow) {
    create(workstation());
    // The disk is added without a closing slash but is listed as "/home/", the form the later
    // lookups use.
    ASSERT_EQ(session->Disks.AddDisk(QStringLiteral("/home"), true), 1);
    options.AutoCheck = true;
    options.CheckCDDrives = false;
    options.GetDataFromRemove = false;

    EXPECT_EQ(fm->windowTitle(), "Disks");
    EXPECT_EQ(Part<QComboBox>(*fm, "cbMode")->itemText(0), "Disks of Computer");
    EXPECT_EQ(Part<QComboBox>(*fm, "cbMode")->itemText(1), "Disks of Media Database");
    EXPECT_EQ(fm->Mode(), TDisksMode::Computer);
    EXPECT_EQ(Part<TDiskListModel>(*fm, "model")
                  ->headerData(dcLastUpdate, Qt::Horizontal, Qt::DisplayRole)
                  .toString(),
              "Last Update");
    // Nothing is checked before the window is shown.
    EXPECT_TRUE(checkedRoots().isEmpty());

    fm->show();
    // Absent disks that are neither removable nor CDs: the catalogued /home, the stick that was
    // not probed and the CD stay unchecked.
    const QStringList checked = checkedRoots();
    // The system's own disk is never ticked by itself.
    EXPECT_FALSE(checked.contains("/")) << checked.join(' ').toStdString();
    // The network mount is the positive case: without it, a window that ticks nothing at all would
    // pass the checks around it.
    EXPECT_TRUE(checked.contains("/mnt/nas/"));
    EXPECT_FALSE(checked.contains("/home/"));
    EXPECT_FALSE(checked.contains("/media/ann/Ann's Music/"));
    EXPECT_FALSE(checked.contains("/media/ann/CDROM_2009/"));
    // Being listed does not require being readable: the stick has a row and a type although its
    // volume could not be read. With no label or size to show, its cell is the bare root.
    const TDiskRow& stick = row("/media/ann/Ann's Music/");
    EXPECT_EQ(stick.Type, dkRemovable);
    EXPECT_FALSE(stick.Readable);
    EXPECT_EQ(cell("/media/ann/Ann's Music/", dcDisk), "/media/ann/Ann's Music/");
    // Label and the volume's size beside the root.
    EXPECT_TRUE(
        cell("/media/ann/CDROM_2009/", dcDisk).startsWith("CDROM_2009 (/media/ann/CDROM_2009/), "))
        << cell("/media/ann/CDROM_2009/", dcDisk).toStdString();
    // A catalogued disk shows its counters and date; others leave them empty.
    EXPECT_EQ(cell("/home/", dcFiles), "0");
    EXPECT_EQ(cell("/home/", dcDuration), "00:00:00.00");
    EXPECT_FALSE(cell("/home/", dcLastUpdate).isEmpty());
    EXPECT_TRUE(cell("/", dcFiles).isEmpty());
    EXPECT_TRUE(cell("/", dcLastUpdate).isEmpty());
    // Drive pictures for the types that have one.
    auto icon = [this](const QString& root) {
        // A row without a picture yields an empty variant, which converts to a null icon; that is
        // what the "/tmp/" check relies on.
        return Part<TDiskListModel>(*fm, "model")
            ->index(rowOf(root), dcDisk)
            .data(Qt::DecorationRole)
            .value<QIcon>();
    };
    EXPECT_FALSE(icon("/").isNull());
    EXPECT_FALSE(icon("/mnt/nas/").isNull());
    EXPECT_FALSE(icon("/media/ann/CDROM_2009/").isNull());
    EXPECT_TRUE(icon("/tmp/").isNull());
    Screenshot(fm.get(), "disks-computer");

    Part<QPushButton>(*fm, "btnUnCheckAll")->click();
    EXPECT_TRUE(checkedRoots().isEmpty());
    Part<QPushButton>(*fm, "btnCheckAll")->click();
    // Unlike the automatic ticking, this button takes every row, including "/" and the disks that
    // cannot be read.
    EXPECT_EQ(checkedRoots().size(), Part<TDiskListModel>(*fm, "model")->Rows().size());

    // The next show checks CD drives too when asked; with auto-check off nothing.
    fm->hide();
    // The window was hidden first because showing a visible window again sends no show event, and
    // the ticks are worked out on that event.
    options.CheckCDDrives = true;
    fm->show();
    EXPECT_TRUE(checkedRoots().contains("/media/ann/CDROM_2009/"));
    fm->hide();
    options.AutoCheck = false;
    fm->show();
    // The CD ticked by the previous show is clear again, so a show with auto-check off also drops
    // old ticks.
    EXPECT_TRUE(checkedRoots().isEmpty());

    // The catalogue's disks: only /home, with the stored label and visibility.
    Part<QComboBox>(*fm, "cbMode")->setCurrentIndex(1);
    EXPECT_EQ(fm->Mode(), TDisksMode::Catalogue);
    ASSERT_EQ(Part<TDiskListModel>(*fm, "model")->Rows().size(), 1);
    EXPECT_EQ(Part<TDiskListModel>(*fm, "model")->Rows()[0].Root, "/home/");
    // A code above 0 marks a catalogued disk; a disk that is only mounted has code 0.
    EXPECT_GT(Part<TDiskListModel>(*fm, "model")->Rows()[0].Code, 0);
    Screenshot(fm.get(), "disks-catalogue");
    Part<QComboBox>(*fm, "cbMode")->setCurrentIndex(0);
    EXPECT_GT(Part<TDiskListModel>(*fm, "model")->Rows().size(), 10);
}

TEST_F(DisksWindowTest, HeaderClicksSortAndReverse) {
    create(workstation());
    QHeaderView* header = Part<QTreeView>(*fm, "tree")->header();
    auto roots = [this] {
        QStringList r;
        for (const TDiskRow& row : Part<TDiskListModel>(*fm, "model")->Rows())
            r << row.Root;
        return r;
    };
    const QStringList listed = roots();
    // Emitting the signal directly replaces a mouse click, so the window need not be visible or
    // laid out.
    Q_EMIT header->sectionClicked(dcDisk);
    QStringList ascending = listed;
    // The expected order compares roots, not the displayed text. A cell reading "CDROM_2009
    // (/media/ann/CDROM_2009/), ..." starts with a 'C', which sorts after '/', yet its row belongs
    // among the other "/media" roots.
    std::sort(ascending.begin(), ascending.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    EXPECT_EQ(roots(), ascending);
    EXPECT_EQ(header->sortIndicatorSection(), dcDisk);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
    // The sorted column is lightly shaded, the others are not.
    EXPECT_EQ(Part<TDiskListModel>(*fm, "model")
                  ->index(0, dcDisk)
                  .data(Qt::BackgroundRole)
                  .value<QColor>(),
              QColor(0xF7, 0xF7, 0xF7));
    EXPECT_FALSE(
        Part<TDiskListModel>(*fm, "model")->index(0, dcFiles).data(Qt::BackgroundRole).isValid());

    Q_EMIT header->sectionClicked(dcDisk);
    QStringList descending = ascending;
    // A plain reversal is a valid expectation because the roots are distinct, so there are no ties
    // whose order could differ.
    std::reverse(descending.begin(), descending.end());
    EXPECT_EQ(roots(), descending);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);

    // The order holds when the list is read again.
    fm->RefreshDisks();
    // Reading the disks again starts from the machine's own order, so the window has to reapply
    // the column and direction itself.
    EXPECT_EQ(roots(), descending);
}

TEST_F(DisksWindowTest, FileTypesStartAsTheDefaultsAndDriveTheScanner) {
    create(workstation());
    // Has to hold before the loop, which uses the same index for the list row, the scan type and
    // the scanner's check.
    ASSERT_EQ(Part<QListWidget>(*fm, "lbTypes")->count(), ScanTypes().size());
    for (int i = 0; i < Part<QListWidget>(*fm, "lbTypes")->count(); ++i) {
        EXPECT_EQ(Part<QListWidget>(*fm, "lbTypes")->item(i)->text(), ScanTypes()[i].Entry);
        // Compares two booleans: each type is expected to be ticked except WAV, where both sides
        // are false.
        EXPECT_EQ(Part<QListWidget>(*fm, "lbTypes")->item(i)->checkState() == Qt::Checked,
                  i != ScanTypeWAV)
            << i;
    }
    EXPECT_EQ(fm->TypeChecks(), DefaultScanTypeChecks());
    // The scanner already agrees with the list before any item is touched, so building the window
    // passes the checks on.
    EXPECT_EQ(session->Scanner().Checked, DefaultScanTypeChecks());
    // One type is switched on and another off, to show that both directions reach the scanner at
    // once, without a button press.
    Part<QListWidget>(*fm, "lbTypes")->item(ScanTypeWAV)->setCheckState(Qt::Checked);
    Part<QListWidget>(*fm, "lbTypes")->item(0)->setCheckState(Qt::Unchecked);
    EXPECT_TRUE(session->Scanner().Checked[ScanTypeWAV]);
    EXPECT_FALSE(session->Scanner().Checked[0]);
    // A new window (a new run) starts from the defaults again.
    create(workstation());
    EXPECT_EQ(fm->TypeChecks(), DefaultScanTypeChecks());
}

TEST_F(DisksWindowTest, FolderScanCataloguesTheChosenFolderAndRefreshesTheList) {
    // This machine is used because the scan has to walk real files in the temporary folder.
    create(QString());
    const QString media = dir + QStringLiteral("/media/");
    copyMp3(QStringLiteral("id3v23_latin1.mp3"), media + QStringLiteral("Sub/one.mp3"));
    // The apostrophe tests quoting in the database statements, and the upper-case extension tests
    // that types are recognised regardless of case.
    copyMp3(QStringLiteral("lame_vbr.mp3"), media + QStringLiteral("two's.MP3"));
    // Relies on the copies above having created the media folder, since QFile::copy does not
    // create folders.
    QFile::copy(TestDataPath(QStringLiteral("readers/mp3/noid3.wav")),
                media + QStringLiteral("sound.wav"));
    // In catalogue mode the list is empty before the scan, so a row that appears afterwards must
    // come from it.
    Part<QComboBox>(*fm, "cbMode")->setCurrentIndex(1);
    fm->show();
    ASSERT_TRUE(Part<TDiskListModel>(*fm, "model")->Rows().isEmpty());
    QSignalSpy finished(fm.get(), &TfmDisks::SessionFinished);

    // Cancelled: nothing happens.
    Part<QPushButton>(*fm, "btnAddFolder")->click();
    // No path is queued in messenger.Files at this point, which is how the folder dialog comes to
    // be cancelled.
    EXPECT_EQ(messenger.Captions, QStringList{"Scan a folder for media files"});
    EXPECT_EQ(messenger.Kinds.value(0), TFileDialogKind::Folder);
    EXPECT_EQ(finished.count(), 0);
    EXPECT_EQ(sql("select count(*) from files"), "0");

    // A scan left stopped by an earlier cancel does not stop this session.
    session->Scanner().StopRequested = true;
    messenger.Files << media;
    Part<QPushButton>(*fm, "btnAddFolder")->click();
    // Checked straight after the click without running an event loop: the click returns once the
    // whole session is over.
    EXPECT_EQ(finished.count(), 1);
    EXPECT_FALSE(wait->isVisible());
    EXPECT_FALSE(wait->Running);
    EXPECT_FALSE(wait->SessionActive);
    EXPECT_TRUE(Part<QPushButton>(*fm, "btnAddFolder")->isEnabled());
    // Sub-folders first; WAV is not a default type.
    const QString folder = media.mid(session->Disks.GetDriveInfo(media).Root.size() - 1);
    // Ordering by code gives the order in which the files were added. The extension is stored in
    // capitals whatever the file name uses, so "one.mp3" also gives ".MP3".
    EXPECT_EQ(sql("select dir || name || '|' || ext || '|' || type from files order by code"),
              QString("%1Sub/one.mp3|.MP3|1\n%1two's.MP3|.MP3|1").arg(folder));
    // The tags as mutagen reads them from the fixture.
    EXPECT_EQ(sql("select t.title || '|' || a.name from files f join tags t on t.code=f.code "
                  "join artists a on a.code=t.artist where f.name='one.mp3'"),
              "Café Title|Ann Artist");
    // The list was read again: the disk of the folder, with its two files.
    ASSERT_EQ(Part<TDiskListModel>(*fm, "model")->Rows().size(), 1);
    EXPECT_EQ(Part<TDiskListModel>(*fm, "model")->Rows()[0].Files, 2);
    EXPECT_EQ(cell(Part<TDiskListModel>(*fm, "model")->Rows()[0].Root, dcFiles), "2");

    // The same folder again changes nothing.
    const QString before = sql("select code, DateChange from files order by code");
    messenger.Files << media;
    Part<QPushButton>(*fm, "btnAddFolder")->click();
    // The change date is part of the comparison, so rewriting a row with identical contents would
    // show up too.
    EXPECT_EQ(sql("select code, DateChange from files order by code"), before);
    EXPECT_EQ(session->Importer.Counts.Unchanged, 2);
    EXPECT_TRUE(messenger.Messages.isEmpty()) << messenger.Messages.join('\n').toStdString();
    // The counts belong to the latest session alone: the two files added by the first scan now
    // count as unchanged.
    EXPECT_EQ(fm->LastSummary, "Scan finished: 0 files added, 0 changed, 2 unchanged");

    // A folder holding only files of an unticked type: nothing added, and the user is told
    // which type to tick, as information.
    const QString waves = dir + QStringLiteral("/waves/");
    QDir().mkpath(waves);
    ASSERT_TRUE(QFile::copy(TestDataPath(QStringLiteral("readers/mp3/noid3.wav")),
                            waves + QStringLiteral("take.wav")));
    messenger.Files << waves;
    Part<QPushButton>(*fm, "btnAddFolder")->click();
    // The scans above also met sound.wav, and the second one added nothing, yet no message
    // appeared because files of ticked types were there. This folder has none, and that brings up
    // the message.
    ASSERT_EQ(messenger.Messages.size(), 1);
    EXPECT_TRUE(messenger.Messages[0].startsWith("Nothing was added: 1 file found is of a type"))
        << messenger.Messages[0].toStdString();
    EXPECT_EQ(messenger.MessageKinds.value(0), TMsgKind::Information);
}

TEST_F(DisksWindowTest, DiskScanRegistersTheCheckedDisksAndScansThemFromTheirRoots) {
    // A machine whose USB disk is mounted at a real folder, so that the scan finds real files.
    TTestMachine machine;
    const QString mount = dir + QStringLiteral("/stick");
    // The device number 8:17 links this entry to the mount line below, which is how the mounted
    // folder gets its label and volume id.
    machine.AddDevice(QStringLiteral("sdb1"), QStringLiteral("8:17"), QStringLiteral("ABCD-1234"),
                      QStringLiteral("MUSIC"));
    machine.SetMounts({QStringLiteral("28 1 8:1 / / rw - ext4 /dev/sda1 rw"),
                       QStringLiteral("40 28 8:17 / %1 rw - vfat /dev/sdb1 rw").arg(mount),
                       QStringLiteral("41 28 8:18 / /mnt/gone rw - ext4 /dev/sdb2 rw")});
    // The mount table still names this disk while its folder is absent, which makes it the
    // unreadable one.
    machine.RemoveFolder(QStringLiteral("/mnt/gone"));
    copyMp3(QStringLiteral("id3v24_utf8.mp3"), mount + QStringLiteral("/Album/a.mp3"));
    copyMp3(QStringLiteral("cbr128_info.mp3"), mount + QStringLiteral("/b.mp3"));
    create(machine.Root);
    // Without automatic ticking, the session covers exactly the rows ticked by hand below.
    options.AutoCheck = false;
    QList<int> historyShown;
    fm->ShowLocationHistory = [&](int code) { historyShown << code; };
    fm->show();
    const QString root = mount + QStringLiteral("/");
    // Fatal on purpose: the lines below index the model's rows with this result, and -1 would be
    // out of range.
    ASSERT_GE(rowOf(root), 0);
    EXPECT_TRUE(cell(root, dcDisk).startsWith("MUSIC (" + root + "), "));
    EXPECT_EQ(row(root).Code, 0);

    // Never the machine's "/": that would walk this computer's root.
    Part<TDiskListModel>(*fm, "model")->Rows()[rowOf(root)].Checked = true;
    Part<TDiskListModel>(*fm, "model")->Rows()[rowOf("/mnt/gone/")].Checked = true;
    // Ticked by hand, the system disk is asked about first; declined, it is left out.
    Part<TDiskListModel>(*fm, "model")->Rows()[rowOf("/")].Checked = true;
    // The messenger gives this reply to the question about the system disk.
    messenger.Answer = TMsgResult::No;
    QSignalSpy finished(fm.get(), &TfmDisks::SessionFinished);
    Part<QPushButton>(*fm, "btnAddDrives")->click();
    EXPECT_EQ(finished.count(), 1);

    // The unreadable disk was reported and skipped; the stick was registered and scanned.
    ASSERT_EQ(messenger.Messages.size(), 2);
    EXPECT_EQ(messenger.Messages[0], SystemDiskQuestion(row("/")));
    EXPECT_TRUE(messenger.Messages[0].contains("system disk"))
        << messenger.Messages[0].toStdString();
    messenger.Messages.removeFirst();
    EXPECT_EQ(messenger.Messages, QStringList{"Can't read the disk /mnt/gone/"});
    EXPECT_EQ(row("/").Code, 0);
    // The volume id "ABCD-1234" is stored as the unsigned number 0xABCD1234, which is 2882343476
    // and too large for a signed 32-bit integer. A single row also shows that neither the declined
    // nor the unreadable disk was registered.
    EXPECT_EQ(sql("select type, id, label, disk from drives"),
              QString("3|%1|MUSIC|%2").arg(0xABCD1234u).arg(root));
    // The join has no condition, so it pairs each file with each drive. That gives one row per
    // file only while a single drive is registered, and the last column then confirms that the
    // file belongs to it.
    EXPECT_EQ(
        sql("select f.dir || f.name || '|' || f.disk || '|' || (f.drive = d.code) from files f "
            "join drives d order by f.code"),
        QString("/Album/a.mp3|%1|1\n/b.mp3|%1|1").arg(root));
    // The ticks of the declined and the unreadable disk are cleared too, not just that of the
    // scanned one.
    EXPECT_TRUE(checkedRoots().isEmpty());
    EXPECT_GT(row(root).Code, 0);
    EXPECT_EQ(row(root).Files, 2);
    // "Show location dialog" is on: the history opened for the disk just registered.
    EXPECT_EQ(historyShown, QList<int>{row(root).Code});
    EXPECT_FALSE(wait->isVisible());
    EXPECT_FALSE(wait->SessionActive);

    // Two disks in one session: each is unchecked once it was scanned.
    copyMp3(QStringLiteral("cbr128_info.mp3"), mount + QStringLiteral("/c.mp3"));
    const QString second = dir + QStringLiteral("/zsecond"); // listed after the stick
    machine.AddDevice(QStringLiteral("sdc1"), QStringLiteral("8:33"), QStringLiteral("1234-ABCD"),
                      QString());
    // The whole mount table is given again: the stick stays, "/mnt/gone" drops out and the second
    // disk comes in.
    machine.SetMounts({QStringLiteral("28 1 8:1 / / rw - ext4 /dev/sda1 rw"),
                       QStringLiteral("40 28 8:17 / %1 rw - vfat /dev/sdb1 rw").arg(mount),
                       QStringLiteral("42 28 8:33 / %1 rw - vfat /dev/sdc1 rw").arg(second)});
    copyMp3(QStringLiteral("cbr128_info.mp3"), second + QStringLiteral("/d.mp3"));
    auto checkBoth = [&] {
        // The refresh must come first, because the new disk gets its row there and rowOf() would
        // otherwise return -1.
        fm->RefreshDisks();
        Part<TDiskListModel>(*fm, "model")->Rows()[rowOf(root)].Checked = true;
        Part<TDiskListModel>(*fm, "model")->Rows()[rowOf(second + "/")].Checked = true;
    };
    checkBoth();
    QStringList checkedDuringSecond;
    // The hook runs inside the scan and keeps the ticks from the moment the second disk's root is
    // first announced. It captures locals by reference, so no scan may use it once they are gone.
    session->Scanner().OnDescription = [&](const QString& text) {
        if (text.endsWith(QLatin1String("zsecond/")) && checkedDuringSecond.isEmpty())
            checkedDuringSecond = checkedRoots();
    };
    Part<QPushButton>(*fm, "btnAddDrives")->click();
    // At that moment the stick has lost its tick while the second disk still has its own, so a
    // tick is cleared after its disk and not when the session starts.
    EXPECT_EQ(checkedDuringSecond.join(QLatin1Char(' ')), second + "/");
    EXPECT_EQ(sql("select count(*) from files where name in ('c.mp3', 'd.mp3')"), "2");
    // Scanning the stick again reuses its entry instead of adding another one.
    EXPECT_EQ(sql("select count(*) from drives"), "2");

    // "&Cancel" while the first disk is searched ends the session: the second is not scanned.
    copyMp3(QStringLiteral("cbr128_info.mp3"), mount + QStringLiteral("/e.mp3"));
    copyMp3(QStringLiteral("cbr128_info.mp3"), second + QStringLiteral("/f.mp3"));
    checkBoth();
    bool cancelled = false;
    session->Scanner().OnDescription = [&](const QString& text) {
        // The root is announced before its files are catalogued, so stopping here keeps even e.mp3
        // on the first disk out. The flag ensures that the button is clicked once.
        if (!cancelled && text.endsWith(QLatin1String("/stick/"))) {
            cancelled = true;
            Part<QPushButton>(*wait, "btnStop")->click();
        }
    };
    Part<QPushButton>(*fm, "btnAddDrives")->click();
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(sql("select count(*) from files where name in ('e.mp3', 'f.mp3')"), "0");
    // Cancelling clears the ticks as well, including that of the second disk, which was not
    // reached.
    EXPECT_TRUE(checkedRoots().isEmpty());
    EXPECT_FALSE(wait->isVisible());
}

TEST_F(DisksWindowTest, EveryControlTheLanguageTableNamesExistsAndTakesItsText) {
    create(workstation());
    for (const TRelabelEntry& e : RelabelTable()) {
        // Entries for other windows are skipped, and so are those with an empty control name,
        // which leave no child to look up.
        if (std::strcmp(e.window, "TfmDisks") != 0 || !*e.control)
            continue;
        // Searching for QObject rather than QWidget also accepts named objects that are not
        // widgets, such as the model.
        EXPECT_NE(fm->findChild<QObject*>(QLatin1String(e.control)), nullptr) << e.control;
    }
    TLanguageTable other;
    other.SetText(111, QStringLiteral("Rechner"));
    other.SetText(115, QStringLiteral("Sichtbar"));
    other.SetText(413, QStringLiteral("&Ordner durchsuchen"));
    // Relabelling works on the window as it stands, with no need to build it again. The three
    // texts land in different places: a combo box entry, a column heading supplied by the model
    // and a button.
    RelabelWindow(fm.get(), "TfmDisks", other);
    EXPECT_EQ(Part<QComboBox>(*fm, "cbMode")->itemText(0), "Rechner");
    EXPECT_EQ(Part<TDiskListModel>(*fm, "model")
                  ->headerData(dcVisible, Qt::Horizontal, Qt::DisplayRole)
                  .toString(),
              "Sichtbar");
    // The ampersand stays in the button's text, where Qt uses it to mark the keyboard shortcut.
    EXPECT_EQ(Part<QPushButton>(*fm, "btnAddFolder")->text(), "&Ordner durchsuchen");
}
