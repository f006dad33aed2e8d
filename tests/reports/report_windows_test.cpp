/*
 * Drives the statistic window and the report window through their own widgets, over the small
 * catalogue that ReportFixture fills, and checks both what the windows hold and the files they
 * save. SetUp adds a language file, a session over the same catalogue and a wait window. The tests
 * answer file dialogs by queueing paths in the recording messenger before a button is clicked,
 * then look in the same messenger for error messages. Saved PDFs are turned back into text, so
 * that captions and rows can be searched for.
 */
#include "../mainwindow/window_fixture.h"
#include "reportfixture.h"

#include "cataloguing/session.h"
#include "cataloguing/wait_window.h"
#include "config/language.h"
#include "reports/report_window.h"
#include "reports/statistic_window.h"

#include <QBarCategoryAxis>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

namespace {

// Runs pdftotext, which must be installed, with - as the output so that the text arrives on
// standard output. A nonzero exit code fails the test, but the function still returns what it
// read.
QString pdfText(const QString& path) {
    QProcess p;
    p.start("pdftotext", {"-layout", path, "-"});
    p.waitForFinished(30000);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

class ReportWindows : public ReportFixture {
protected:
    void SetUp() override {
        ReportFixture::SetUp();
        ASSERT_TRUE(Language().LoadFile(LanguageFilePath(QString())));
        session = std::make_unique<TCatalogueSession>(cat);
        wait = std::make_unique<TfmWait>();
    }
    QStringList labels(const TfmStatistic& fm) {
        QStringList out;
        for (const TStatisticRow& r : fm.Rows())
            out << QStringLiteral("%1=%2").arg(r.Name).arg(r.Amount);
        return out;
    }

    TRecordingMessenger messenger;
    // Members of this class go before those of its base, so the session is destroyed while the
    // catalogue it was given still lives.
    std::unique_ptr<TCatalogueSession> session;
    std::unique_ptr<TfmWait> wait;
};

} // namespace

TEST_F(ReportWindows, StatisticShowsEveryModeAndSavesTheChart) {
    TfmStatistic fm(cat.Query, [] { return QStringLiteral("Corvalis - test.qvr"); });
    fm.show();
    EXPECT_EQ(labels(fm), (QStringList{"Nina=3", "Zed=2"}));
    Part<QCheckBox>(fm, "cbShowEmpty")->setChecked(true);
    EXPECT_EQ(labels(fm), (QStringList{"Nina=3", "Zed=2", "=1", "=0"}));
    Part<QCheckBox>(fm, "cbShowEmpty")->setChecked(false);
    // The box's entries count from 0 and the modes from 1, so index 4 is mode 5, the bitrates.
    Part<QComboBox>(fm, "cbMode")->setCurrentIndex(4);
    EXPECT_EQ(labels(fm), (QStringList{"128=4", "1411=1", "VBR 192=1"}));

    // The page carries the main window's caption above the chart and its bars' labels.
    const QString dir = NewTempDir();
    // The paths are listed in the order of the two clicks below. The first has no suffix and is
    // read back as chart.pdf, so saving has to add it.
    messenger.Files << dir + "/chart" << dir + "/chart.png";
    Part<QToolButton>(fm, "btnSavePdf")->click();
    Part<QToolButton>(fm, "btnSavePng")->click();
    EXPECT_TRUE(messenger.Messages.isEmpty()) << qPrintable(messenger.Messages.join('\n'));
    const QString text = pdfText(dir + "/chart.pdf");
    for (const char* words : {"Corvalis - test.qvr", "VBR 192", "1411", "Statistic"})
        EXPECT_TRUE(text.contains(words)) << words << "\n" << text.toStdString();
    QImage png(dir + "/chart.png");
    EXPECT_FALSE(png.isNull());
    EXPECT_GT(png.width(), 100);
}

// More than 30 groups: 30 bars a page, panned by the scroll bar, zoomed to fewer.
TEST_F(ReportWindows, StatisticPagesThroughManyBars) {
    // Each round adds one genre with a single file on the available disk 1, which with Pop and
    // Rock makes 42 groups.
    for (int i = 0; i < 40; ++i) {
        exec(QStringLiteral("insert into genres values (%1, 'G%1')").arg(100 + i));
        exec(QStringLiteral("insert into files values (1090, %1, 'x%1.mp3', 1, '.MP3', '/', "
                            "'/', 1, 1, 0, '0', '0', '0', 0, 1, -1, -1, -1, 0, '0')")
                 .arg(1000 + i));
        exec(QStringLiteral("insert into tags (code, genre) values (%1, %2)")
                 .arg(1000 + i)
                 .arg(100 + i));
    }
    TfmStatistic fm(cat.Query, nullptr);
    Part<QComboBox>(fm, "cbMode")->setCurrentIndex(3);
    fm.show();
    ASSERT_EQ(fm.Rows().size(), 42);
    EXPECT_EQ(fm.FirstShown(), 0);
    EXPECT_EQ(fm.BarsShown(), TfmStatistic::BarsPerPage);
    EXPECT_TRUE(Part<QScrollBar>(fm, "sbPages")->isVisible());
    // The scroll bar holds the number of the first bar shown, so its maximum is 42 bars less the
    // 30 on a page, and 32 once only 10 are shown.
    EXPECT_EQ(Part<QScrollBar>(fm, "sbPages")->maximum(), 12);
    Part<QScrollBar>(fm, "sbPages")->setValue(12);
    EXPECT_EQ(fm.FirstShown(), 12);
    fm.SetBarsShown(10);
    EXPECT_EQ(Part<QScrollBar>(fm, "sbPages")->maximum(), 32);
}

TEST_F(ReportWindows, ReportPreviewsPrintsToPdfAndKeepsTheLastReportOnErrors) {
    TfmReport fm(*session, *wait);
    fm.show();
    fm.Open();
    ASSERT_NE(fm.Document(), nullptr) << qPrintable(fm.LastError());
    // The CD cover is the kind selected at start; the available disks are the range.
    EXPECT_EQ(Part<QComboBox>(fm, "cbReport")->currentData().toInt(), 2);
    EXPECT_EQ(Part<QComboBox>(fm, "cbRange")->currentData().toInt(), 0);
    EXPECT_EQ(Part<QComboBox>(fm, "cbRange")->count(), 5);
    EXPECT_EQ(Part<QComboBox>(fm, "cbRange")->itemText(4), "Nina / Blue (/media/cdrom/)");
    // Files 1, 2, 3, 4 and 8: file 5 has no tags, file 6 is a video and file 7 lies on the
    // unavailable disk.
    EXPECT_EQ(fm.Data().Rows.size(), 5u);
    EXPECT_EQ(fm.Document()->PageCount(), 1);

    // Choosing another entry builds the report at once, with no call of Open.
    Part<QComboBox>(fm, "cbReport")->setCurrentIndex(0);
    ASSERT_EQ(fm.Data().Kind, 1);
    const QString dir = NewTempDir();
    Part<QComboBox>(fm, "cbExport")->setCurrentIndex(4);
    messenger.Files << dir + "/list";
    Part<QPushButton>(fm, "btnExport")->click();
    EXPECT_TRUE(messenger.Messages.isEmpty()) << qPrintable(messenger.Messages.join('\n'));
    const QString text = pdfText(dir + "/list.pdf");
    // 00:03:00.00 is Nina's group total, 60 + 90 + 30 seconds, and c.mp3 stands in for the title
    // that file 3 lacks.
    for (const char* words : {"Simple list", "Page 1 of 1", "Nina", "00:03:00.00", "c.mp3", "Alpha",
                              "Hotel", "5 songs"})
        EXPECT_TRUE(text.contains(words)) << words << "\n" << text.toStdString();

    // Enter in the folder field builds the report and neither prints nor exports.
    Part<QLineEdit>(fm, "edFolder")->setFocus();
    QTest::keyClick(Part<QLineEdit>(fm, "edFolder"), Qt::Key_Return);
    EXPECT_EQ(messenger.Filters.size(), 1) << "only the export's file dialog so far";
    EXPECT_TRUE(messenger.Messages.isEmpty()) << qPrintable(messenger.Messages.join('\n'));

    // One disk; then the video type.
    Part<QComboBox>(fm, "cbRange")->setCurrentIndex(4);
    EXPECT_EQ(fm.Data().Rows.size(), 1u);
    Part<QComboBox>(fm, "cbRange")->setCurrentIndex(1);
    Part<QComboBox>(fm, "cbType")->setCurrentIndex(2);
    ASSERT_EQ(fm.Data().Rows.size(), 1u);
    EXPECT_EQ(fm.Data().Rows[0].Title, "Film");

    // A broken layout is named and the preview keeps what it showed.
    const QString program = NewTempDir();
    QFile layout(program + "/report6");
    ASSERT_TRUE(layout.open(QIODevice::WriteOnly));
    layout.write("@row\n<p>[disk] [size]</p>\n");
    layout.close();
    const TReportDocument* shown = fm.Document();
    qputenv("CORVALIS_PROGRAM_DIR", program.toUtf8());
    Part<QComboBox>(fm, "cbReport")->setCurrentIndex(5);
    Part<QComboBox>(fm, "cbReport")->setCurrentIndex(6);
    // Has to be unset before kind 6 is chosen again below, or the broken layout would be loaded
    // once more.
    qunsetenv("CORVALIS_PROGRAM_DIR");
    ASSERT_EQ(messenger.Messages.size(), 2);
    EXPECT_TRUE(messenger.Messages[0].contains(program + "/report6: line 2: unknown value [size]"))
        << qPrintable(messenger.Messages[0]);
    EXPECT_TRUE(messenger.Messages[1].contains(program + "/report7: the layout file cannot be"))
        << qPrintable(messenger.Messages[1]);
    // The same pointer shows that the failed builds did not even replace the document by an equal
    // one.
    EXPECT_EQ(fm.Document(), shown);
    EXPECT_EQ(fm.Data().Kind, 1);

    // The disk list with its totals.
    Part<QComboBox>(fm, "cbReport")->setCurrentIndex(5);
    Part<QComboBox>(fm, "cbType")->setCurrentIndex(0);
    ASSERT_EQ(fm.Data().Kind, 6);
    EXPECT_EQ(fm.Data().TotalFiles, 7);

    // Closing lets the rows go; the next opening builds the report again.
    fm.hide();
    EXPECT_EQ(fm.Document(), nullptr);
    EXPECT_TRUE(fm.Data().Rows.empty());
    fm.show();
    fm.Open();
    ASSERT_NE(fm.Document(), nullptr);
    // The box keeps its choice while the window is hidden, so the new report is again of kind 6.
    EXPECT_EQ(fm.Data().Kind, 6);
}
