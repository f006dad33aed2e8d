/*
 * Takes a TfmWait progress window through its phases and checks its flags, labels, bar and
 * visibility. A phase runs from StartProgress through StepProgress to FinishProgress, or until the
 * user ends it, and Running covers just that phase. SessionActive and Background can outlast a
 * phase: tests set them directly or change them through the buttons. The fixture shows a main
 * window first, because the progress window, the dialogs and the minimising all refer to it.
 */
#include "cataloguing/wait_window.h"
#include "config/language.h"
#include "mainwindow/window_fixture.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

class WaitWindowTest : public ::testing::Test {
protected:
    // The English texts are loaded because the tests compare whole label strings, such as "Elapsed
    // time: 00:00:30".
    void SetUp() override {
        PrepareProgramFolder();
        Language().LoadFile(QStringLiteral(CORVALIS_BUILD_PROGRAM_DIR "/English.lng"));
        main.resize(400, 300);
        main.show();
    }
    // Windows created in a test body are destroyed when that body ends, before this member. The
    // parent therefore never tries to delete a child that lives on the stack.
    QMainWindow main;
};

} // namespace

TEST_F(WaitWindowTest, StartsStepsAndFinishesAPhase) {
    TfmWait w(&main);
    EXPECT_FALSE(w.Running);
    EXPECT_FALSE(w.SessionActive);
    EXPECT_FALSE(w.Background);
    w.PhaseText = "Adding files from /music";
    w.StartProgress(4);
    EXPECT_TRUE(w.Running);
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(w.isModal());
    EXPECT_EQ(Part<QLabel>(w, "labDescription")->text(), "Adding files from /music");
    w.StepProgress();
    EXPECT_EQ(Part<QProgressBar>(w, "agProgress")->value(), 1);
    EXPECT_EQ(Part<QProgressBar>(w, "agProgress")->text(), "25%");
    Screenshot(&w, "progress");
    // Finishing fills the bar: the value becomes 4, the maximum, although only one step was made.
    w.FinishProgress(false);
    EXPECT_FALSE(w.Running);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(Part<QProgressBar>(w, "agProgress")->value(), 4);
}

// A question opened during the work is the active, visible window: the always-on-top progress
// window steps back while it is open and comes back on top once it is answered.
TEST_F(WaitWindowTest, AQuestionDuringTheWorkOpensAboveIt) {
    TfmWait w(&main);
    w.PhaseText = "Copying files";
    w.StartProgress(3);
    ASSERT_TRUE(w.windowFlags() & Qt::WindowStaysOnTopHint);
    // Both passes use the same progress window, so the second one also shows that the on-top hint
    // restored after the first can be dropped again.
    for (QWidget* parent : {static_cast<QWidget*>(&main), static_cast<QWidget*>(nullptr)}) {
        SCOPED_TRACE(parent ? "over the main window" : "without a parent");
        QMessageBox box(QMessageBox::Question, "Corvalis",
                        "/m/a.mp3\nis already there. Replace it?",
                        QMessageBox::Yes | QMessageBox::No, parent);
        bool checked = false;
        // exec() blocks in its own event loop, so the checks are queued beforehand and run once
        // that loop turns. Giving the box as context drops the call if the box is destroyed first.
        QTimer::singleShot(0, &box, [&] {
            EXPECT_TRUE(box.isVisible());
            // The window system activates a window asynchronously, so this waits up to 100 times
            // 10 ms, about a second.
            for (int i = 0; i < 100 && !box.isActiveWindow(); ++i)
                QTest::qWait(10);
            EXPECT_TRUE(box.isActiveWindow());
            EXPECT_EQ(QApplication::activeWindow(), &box);
            EXPECT_FALSE(w.windowFlags() & Qt::WindowStaysOnTopHint);
            EXPECT_TRUE(w.SteppedBack());
            EXPECT_TRUE(w.isVisible());
            // Proves that the queued checks ran; a box closed early would otherwise skip them
            // unnoticed. The reject() after it is what lets exec() return.
            checked = true;
            box.reject();
        });
        box.exec();
        EXPECT_TRUE(checked);
        EXPECT_TRUE(w.windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_FALSE(w.SteppedBack());
        EXPECT_TRUE(w.isVisible());
    }
    EXPECT_TRUE(w.Running);
    w.FinishProgress(false);
    // Without work going on, a dialog changes nothing.
    QMessageBox later(QMessageBox::Information, "Corvalis", "Done", QMessageBox::Ok, &main);
    later.show();
    EXPECT_FALSE(w.SteppedBack());
    EXPECT_FALSE(w.isVisible());
}

TEST_F(WaitWindowTest, EmptyPhaseShowsZeroAndNeverATimeLeft) {
    TfmWait w(&main);
    w.StartProgress(0);
    EXPECT_EQ(Part<QProgressBar>(w, "agProgress")->text(), "0%");
    // Moving the start back 30 seconds and calling TimerTick directly tests the clock without
    // waiting for real time to pass.
    w.SetStartTime(QDateTime::currentDateTime().addSecs(-30));
    w.TimerTick();
    EXPECT_EQ(Part<QLabel>(w, "labElapsedTime")->text(), "Elapsed time: 00:00:30");
    EXPECT_TRUE(Part<QLabel>(w, "labTimeLeft")->text().isEmpty());
    w.StepProgress(); // more steps than the maximum do not overflow the bar
    EXPECT_EQ(Part<QProgressBar>(w, "agProgress")->text(), "0%");
}

TEST_F(WaitWindowTest, ClockUsesTwoDigitHoursAndExtrapolatesTheRest) {
    TfmWait w(&main);
    w.StartProgress(4);
    w.StepProgress(); // 25 %
    // 7205 seconds for 25 % means 28820 for the whole, which leaves 21615 seconds, or 06:00:15.
    w.SetStartTime(QDateTime::currentDateTime().addSecs(-(2 * 3600 + 5)));
    w.TimerTick();
    EXPECT_EQ(Part<QLabel>(w, "labElapsedTime")->text(), "Elapsed time: 02:00:05");
    EXPECT_EQ(Part<QLabel>(w, "labTimeLeft")->text(), "Time left: 06:00:15");
    w.FinishProgress(true);
    EXPECT_TRUE(Part<QLabel>(w, "labTimeLeft")->text().isEmpty());
}

TEST_F(WaitWindowTest, CancelAndEscapeEndTheSessionCloseEndsOnlyThePhase) {
    TfmWait w(&main);
    w.SessionActive = true;
    w.StartProgress(10);
    Part<QPushButton>(w, "btnStop")->click();
    EXPECT_FALSE(w.Running);
    EXPECT_FALSE(w.SessionActive);
    EXPECT_FALSE(w.isVisible());

    // The next phase of a scan starts again; the session flag tells the scan to stop.
    w.StartProgress(10);
    EXPECT_TRUE(w.Running);
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_FALSE(w.Running);

    // Stop cleared the flag earlier, so it is set again to show that close() leaves it alone while
    // still ending the phase.
    w.SessionActive = true;
    w.StartProgress(10);
    w.close();
    EXPECT_FALSE(w.Running);
    EXPECT_TRUE(w.SessionActive);
}

TEST_F(WaitWindowTest, BackgroundAcrossPhasesThenBackAtTheEnd) {
    TfmWait w(&main);
    w.SessionActive = true;
    w.StartProgress(3);
    Part<QPushButton>(w, "btnBackground")->click();
    EXPECT_TRUE(w.Background);
    EXPECT_FALSE(w.isVisible());
    // Whether a tray exists depends on the desktop running the test, so either way of hiding is
    // accepted.
    const bool tray = QSystemTrayIcon::isSystemTrayAvailable();
    if (tray)
        EXPECT_TRUE(w.TrayShown());
    else
        EXPECT_TRUE(main.isMinimized()); // no notification area: minimised instead

    // Phase after phase of the session stays hidden.
    w.FinishProgress(false);
    EXPECT_TRUE(w.Background);
    w.StartProgress(5);
    EXPECT_FALSE(w.isVisible());
    w.FinishProgress(false);

    // The session ends: one phase of 1 that leaves background mode.
    w.Background = false;
    w.StartProgress(1);
    w.FinishProgress(true);
    EXPECT_FALSE(w.Background);
    EXPECT_FALSE(w.TrayShown());
    EXPECT_FALSE(main.isMinimized());
    EXPECT_TRUE(main.isVisible());
}
