/*
 * Plays generated sine tones through the player panel on a BASS output and checks the slider, the
 * label and the drag state that follow. Each test writes its files with ffmpeg, passes them to
 * Play as rows outside the catalogue, then runs the event loop by hand so that the panel's timer
 * can move the thumb. BASS is opened before the panel is built and freed after it is gone.
 */
#include "editing/audio.h"
#include "mainwindow/player_panel.h"
#include "store/mysqlite.h"
#include "testenv.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QProcess>
#include <QSlider>
#include <gtest/gtest.h>

// The built-in player on a real output (the test command gives it a null sink).
namespace {

// ffmpeg picks the format from the file's ending, so one sine source gives both FLAC and MP3. The
// base name stays "tone", which the label check relies on.
QString tone(const QString& ending, int seconds) {
    const QString file = NewTempDir() + QStringLiteral("/tone.") + ending;
    QProcess::execute(QStringLiteral("ffmpeg"),
                      {"-loglevel", "error", "-y", "-f", "lavfi", "-i",
                       QStringLiteral("sine=frequency=440:duration=%1").arg(seconds), "-ac", "2",
                       "-ar", "44100", file});
    return file;
}

TShellObjectData row(const QString& path) {
    TShellObjectData r;
    r.Code = -1; // listed live: nothing to count in the catalogue
    r.FileType = path.endsWith(QLatin1String(".flac")) ? 15 : 1;
    r.FilePath = path;
    r.FileName = path.section(QLatin1Char('/'), -1);
    return r;
}

// Runs events for the whole time instead of sleeping, because Qt timers fire only from a running
// event loop.
void spin(int ms) {
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

class PlayerPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Device 1 is the first real output in BASS. A skip here leaves the test body out, but
        // TearDown still runs, with the panel pointer null.
        if (!BASS_Init(1, 44100, 0, nullptr, nullptr))
            GTEST_SKIP() << "no audio output on this machine";
        panel = std::make_unique<TPlayerPanel>(query, &bar, nullptr, &info);
        panel->SetChoice(3, QString(), QString());
        panel->Say = [this](const QString& text, bool) { said << text; };
    }
    void TearDown() override {
        panel.reset();
        BASS_Free();
    }

    // The panel holds on to these objects, so they are declared before it and outlive it.
    TMySQLite query;
    QSlider bar{Qt::Horizontal};
    QLabel info;
    std::unique_ptr<TPlayerPanel> panel;
    QStringList said;
};

} // namespace

TEST_F(PlayerPanelTest, PlayingMovesTheBarAndStopStops) {
    for (const QString& ending : {QStringLiteral("flac"), QStringLiteral("mp3")}) {
        SCOPED_TRACE(ending.toStdString());
        QList<TShellObjectData> rows{row(tone(ending, 8))};
        panel->Play(rows);
        EXPECT_TRUE(said.isEmpty()) << said.join(QLatin1Char('\n')).toStdString();
        ASSERT_TRUE(panel->Internal.Active());
        // Output starts with some latency; the one-second timer then moves the thumb.
        QDeadlineTimer deadline(6000);
        // Ends at the first whole second shown, or after six seconds, so that a silent output
        // fails the test instead of hanging it.
        while (bar.value() < 1 && !deadline.hasExpired())
            spin(50);
        EXPECT_EQ(bar.maximum(), 8);
        EXPECT_GE(bar.value(), 1);
        // What plays and its time, also as the bar's tooltip.
        const QString time = PlayTimeText(bar.value(), 8);
        EXPECT_EQ(info.text(), "tone." + ending + "  " + time);
        EXPECT_EQ(bar.toolTip(), time);
        panel->Stop();
        spin(100);
        EXPECT_FALSE(panel->Internal.Active());
        EXPECT_EQ(bar.value(), 0);
        EXPECT_EQ(info.text(), "");
    }
}

TEST_F(PlayerPanelTest, DraggingHoldsTheBarAndTheReleaseSeeks) {
    QList<TShellObjectData> rows{row(tone(QStringLiteral("flac"), 8))};
    panel->Play(rows);
    ASSERT_TRUE(panel->Internal.Active());
    bar.setSliderDown(true);
    bar.setSliderPosition(6);
    EXPECT_EQ(panel->DragPosition, 6);
    // 1200 ms is longer than the timer's one second, so at least one tick falls inside the wait.
    spin(1200); // the timer leaves the thumb where the user holds it
    EXPECT_EQ(bar.sliderPosition(), 6);
    bar.setSliderDown(false); // the release
    EXPECT_EQ(panel->DragPosition, -1);
    spin(1200);
    EXPECT_GE(panel->Internal.PositionSeconds(), 6);
    EXPECT_GE(bar.value(), 6);
}

TEST_F(PlayerPanelTest, NextAndPreviousWalkTheLastSelection) {
    const TShellObjectData a = row(tone(QStringLiteral("mp3"), 3));
    const TShellObjectData b = row(tone(QStringLiteral("flac"), 5));
    // The lengths tell the rows apart: a maximum of 3 means a is loaded, 5 means b.
    QList<TShellObjectData> rows{a, b};
    panel->Play(rows);
    // The last playable row is the one heard.
    EXPECT_EQ(bar.maximum(), 5);
    EXPECT_FALSE(panel->CanGoNext());
    ASSERT_TRUE(panel->CanGoPrevious());
    panel->Previous();
    EXPECT_EQ(bar.maximum(), 3);
    EXPECT_TRUE(panel->CanGoNext());
    EXPECT_FALSE(panel->CanGoPrevious());
    panel->Next();
    EXPECT_EQ(bar.maximum(), 5);

    // Without sound the user hears why when pressing Play.
    bool told = false;
    QObject::connect(panel.get(), &TPlayerPanel::NoSound, [&] { told = true; });
    panel->SetSoundAvailable(false);
    panel->Play(rows);
    EXPECT_TRUE(told);
}
