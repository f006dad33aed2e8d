#include "browse/filelist_model.h"
#include "browse/searchfixture.h"
#include "cataloguing/wait_window.h"
#include "config/language.h"
#include "mainwindow/main_window.h"
#include "platform/settings.h"
#include "window_fixture.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>
#include <QTreeView>
#include <memory>

namespace {

class SearchWindowTest : public SearchFixture {
protected:
    void SetUp() override {
        SearchFixture::SetUp();
        add({.name = "a.mp3",
             .title = "Alpha",
             .artist = "Nina",
             .year = "1990",
             .bitrate = "VBR 160",
             .vbr = 1});
        add({.name = "b.mp3", .title = "Beta", .artist = "Nina", .year = "1995", .bitrate = "160"});
        add({.name = "c.ogg", .type = 4, .title = "Alpha", .artist = "Zed", .year = "1990"});
        add({.name = "d.mp3", .drive = 2, .title = "Alpha", .artist = "Nina"});
        programDir = PrepareProgramFolder();
        QFile::remove(TSettingsKey::SettingsFilePath("Corvalis"));
        Language().Clear();
        TCommandLine cmd;
        cmd.CataloguePath = cat.DatabasePath;
        cmd.Database = cat.database;
        fm = std::make_unique<Tfm>(cmd);
        fm->show();
        // The first activation puts up the start page.
        QCoreApplication::processEvents();
        ASSERT_TRUE(fm->FirstActivated);
    }
    void TearDown() override { fm.reset(); }

    template <typename T> T* control(const char* name) {
        T* c = fm->findChild<T*>(QLatin1String(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    void type(const char* field, const QString& text) { control<QLineEdit>(field)->setText(text); }
    void find() { control<QPushButton>("btnFind")->click(); }
    void findDuplicates() { control<QPushButton>("btnFindDublicate")->click(); }

    QStringList listed(int column = 0) {
        QStringList list;
        for (int r = 0; r < Part<TFileListModel>(*fm, "filesModel")->rowCount(); ++r)
            list << Part<TFileListModel>(*fm, "filesModel")->index(r, column).data().toString();
        return list;
    }
    void expectIdle() {
        EXPECT_FALSE(fm->Busy);
        EXPECT_TRUE(Part<QLabel>(*fm, "StatusPanel1")->text().isEmpty());
        EXPECT_FALSE(Part<TfmWait>(*fm, "fmWait")->Running);
    }

    QString programDir;
    std::unique_ptr<Tfm> fm;
    TRecordingMessenger messenger;
};

} // namespace

TEST_F(SearchWindowTest, FieldsFillTheGridInPlaceOfTheStartPage) {
    EXPECT_EQ(Part<QStackedWidget>(*fm, "Notebook")->currentWidget(),
              Part<QTextBrowser>(*fm, "html"));
    Part<QTabWidget>(*fm, "pc")->setCurrentIndex(1);
    type("edTitle", "alpha");
    find();
    EXPECT_EQ(Part<QStackedWidget>(*fm, "Notebook")->currentWidget(),
              Part<QTreeView>(*fm, "treeFiles"));
    EXPECT_EQ(listed(), (QStringList{"a.mp3", "c.ogg"}));
    EXPECT_EQ(listed(4), (QStringList{"Nina", "Zed"}));
    expectIdle();

    // Enter in a range field starts the search; the bitrate of a VBR file is its number.
    type("edTitle", "");
    type("edBitrateFrom", "150");
    type("edBitrateTo", "x");
    QTest::keyClick(control<QLineEdit>("edBitrateTo"), Qt::Key_Return);
    EXPECT_EQ(listed(), (QStringList{"a.mp3", "b.mp3"}));
    EXPECT_EQ(listed(9), (QStringList{"160", "160"}));
    Screenshot(fm.get(), "search");

    // The format tool bar decides the types; with every button up nothing is found.
    type("edBitrateFrom", "");
    control<QAction>("btnMP3")->setChecked(false);
    find();
    EXPECT_EQ(listed(), QStringList{"c.ogg"});
    for (const QString& n : FormatButtonNames())
        if (n != QLatin1String("btnAbsent"))
            control<QAction>(qPrintable(n))->setChecked(false);
    find();
    EXPECT_EQ(listed(), QStringList{});
    expectIdle();
    EXPECT_TRUE(messenger.Messages.isEmpty());
}

TEST_F(SearchWindowTest, CancelKeepsTheRowsListedSoFar) {
    for (int i = 0; i < 30; ++i)
        add({.name = QStringLiteral("z%1.mp3").arg(i, 2, 10, QLatin1Char('0'))});
    // 33 files: the dialog steps at rows 0, 10, 20 and 30; Cancel at the second step.
    QObject::connect(Part<QProgressBar>(*Part<TfmWait>(*fm, "fmWait"), "agProgress"),
                     &QProgressBar::valueChanged, fm.get(), [this](int v) {
                         if (v == 2)
                             Part<QPushButton>(*Part<TfmWait>(*fm, "fmWait"), "btnStop")->click();
                     });
    find();
    EXPECT_EQ(Part<TFileListModel>(*fm, "filesModel")->rowCount(), 11);
    EXPECT_EQ(listed().first(), "a.mp3");
    expectIdle();
    EXPECT_FALSE(Part<TfmWait>(*fm, "fmWait")->isVisible());
}

TEST_F(SearchWindowTest, DuplicatesByTheTickedCriteria) {
    Part<QTabWidget>(*fm, "pc")->setCurrentIndex(2);
    control<QCheckBox>("cbTitle")->setChecked(true);
    findDuplicates();
    EXPECT_EQ(Part<QStackedWidget>(*fm, "Notebook")->currentWidget(),
              Part<QTreeView>(*fm, "treeFiles"));
    EXPECT_EQ(listed(), (QStringList{"a.mp3", "c.ogg"}));
    control<QCheckBox>("cbArtist")->setChecked(true);
    findDuplicates();
    EXPECT_EQ(listed(), QStringList{});
    control<QCheckBox>("cbTitle")->setChecked(false);
    control<QCheckBox>("cbBitrate")->setChecked(true);
    findDuplicates();
    EXPECT_EQ(listed(), (QStringList{"a.mp3", "b.mp3"}));
    Screenshot(fm.get(), "duplicates");

    // Nothing ticked: the grid is emptied and the busy text does not stay.
    control<QCheckBox>("cbArtist")->setChecked(false);
    control<QCheckBox>("cbBitrate")->setChecked(false);
    findDuplicates();
    EXPECT_EQ(Part<TFileListModel>(*fm, "filesModel")->rowCount(), 0);
    expectIdle();
}

TEST_F(SearchWindowTest, PagesCarryTheLanguageTexts) {
    EXPECT_EQ(control<QPushButton>("btnFind")->text(), "&Find!");
    EXPECT_TRUE(control<QPushButton>("btnFind")->isDefault());
    EXPECT_EQ(Part<QTabWidget>(*fm, "pc")->tabText(1), "Search");
    EXPECT_EQ(Part<QTabWidget>(*fm, "pc")->tabText(2), "Duplicates");
    EXPECT_EQ(control<QPushButton>("btnFindDublicate")->text(), "&Find Duplicates");
    EXPECT_EQ(control<QLabel>("labYearFrom")->text(), "From");
    EXPECT_EQ(control<QLabel>("labFileSizeTo")->text(), "To");
    EXPECT_EQ(control<QCheckBox>("cbFileName")->text(), "FileName");

    QFile lng(programDir + "Deutsch.lng");
    ASSERT_TRUE(lng.open(QIODevice::WriteOnly));
    lng.write("76=&Suchen!\n5=Doppelte\n34=Frequenz\n74=Von\n");
    lng.close();
    ASSERT_TRUE(fm->LoadLanguage("Deutsch"));
    EXPECT_EQ(control<QPushButton>("btnFind")->text(), "&Suchen!");
    EXPECT_EQ(Part<QTabWidget>(*fm, "pc")->tabText(2), "Doppelte");
    EXPECT_EQ(control<QCheckBox>("cbFreq")->text(), "Frequenz");
    EXPECT_EQ(control<QLabel>("labBitrateFrom")->text(), "Von");
}
