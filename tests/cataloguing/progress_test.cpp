/*
 * Checks the percentage, time-left and elapsed-time helpers on edge values, then drives a
 * TTerminalProgress through its phases. PhaseText is set before StartProgress, steps follow, and
 * FinishProgress closes the phase; the result is read from Line() or from a temporary file once
 * the object has been destroyed. One test raises SIGINT to follow an interrupt from the signal to
 * the Running and SessionActive flags. The last one covers the escaping of control characters in
 * text meant for a terminal.
 */
#include "cataloguing/progress.h"
#include "cataloguing/progress_terminal.h"

#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>

TEST(ProgressTimes, PercentAndTimeLeft) {
    EXPECT_EQ(ProgressPercent(0, 0), 0); // an empty phase never divides by zero
    EXPECT_EQ(ProgressPercent(5, 0), 0);
    EXPECT_EQ(ProgressPercent(1, 3), 33);
    EXPECT_EQ(ProgressPercent(7, 7), 100);
    // More steps than announced are held at 100 instead of giving 9 * 100 / 7 = 128.
    EXPECT_EQ(ProgressPercent(9, 7), 100);
    // At 0 percent there is no rate to project from, hence -1. Below, 25 percent took 30 seconds,
    // so the other 75 take 30 * 75 / 25 = 90.
    EXPECT_EQ(ProgressSecondsLeft(30, 0), -1);
    EXPECT_EQ(ProgressSecondsLeft(30, 25), 90);
    EXPECT_EQ(ProgressSecondsLeft(30, 100), 0);
}

TEST(ProgressTimes, TwoDigitHoursWhateverTheLength) {
    EXPECT_EQ(FormatElapsed(0), "00:00:00");
    EXPECT_EQ(FormatElapsed(59), "00:00:59");
    EXPECT_EQ(FormatElapsed(3661), "01:01:01");
    EXPECT_EQ(FormatElapsed(100 * 3600 + 5), "100:00:05");
    EXPECT_EQ(FormatElapsed(-4), "00:00:00");
}

TEST(TerminalProgress, DrawsCountAndBarAndEndsItsLine) {
    FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    {
        TTerminalProgress p(out, 10);
        p.PhaseText = "Adding files from /music";
        p.StartProgress(4);
        EXPECT_TRUE(p.Running);
        p.StepProgress();
        p.StepProgress();
        // Two of four steps fill 2 * 10 / 4 = 5 cells. The comparison covers the start of the line
        // and leaves open what follows the count.
        EXPECT_TRUE(p.Line().startsWith("Adding files from /music [#####     ] 2/4"));
        p.FinishProgress(true);
        EXPECT_FALSE(p.Running);
        // Finishing after two steps of four still moves the position to the maximum, which is why
        // the file shows a full bar.
        EXPECT_EQ(p.Position(), 4);
    }
    std::rewind(out);
    char buf[256] = {};
    const size_t n = std::fread(buf, 1, sizeof(buf) - 1, out);
    std::fclose(out);
    const QString text = QString::fromLocal8Bit(buf, static_cast<qsizetype>(n));
    // Written to a file, not a terminal: one final line per phase, no redraws.
    EXPECT_TRUE(text.startsWith("Adding files from /music [##########] 4/4")) << qPrintable(text);
    EXPECT_EQ(text.count('\n'), 1) << qPrintable(text);
    EXPECT_FALSE(text.contains('\r'));
}

TEST(TerminalProgress, InterruptCancelsLikeTheDialogsButton) {
    TTerminalProgress p(nullptr);
    p.CatchInterrupt();
    p.SessionActive = true;
    p.StartProgress(100);
    p.StepProgress();
    EXPECT_TRUE(p.Running);
    // raise returns after the handler has run; the StepProgress that follows has to turn the
    // interrupt into a cancelled phase.
    std::raise(SIGINT);
    p.StepProgress();
    EXPECT_FALSE(p.Running);
    EXPECT_FALSE(p.SessionActive);
    // A new phase runs again; the session flag stays down for the working code to see.
    p.StartProgress(1);
    EXPECT_TRUE(p.Running);
    EXPECT_FALSE(p.SessionActive);
}

TEST(TerminalProgress, AnEmptyPhaseWritesItsLineOnce) {
    FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    {
        TTerminalProgress p(out, 4);
        p.PhaseText = "Adding files from /empty";
        p.StartProgress(0);
        p.FinishProgress(true);
    }
    std::rewind(out);
    char buf[256] = {};
    const size_t n = std::fread(buf, 1, sizeof(buf) - 1, out);
    std::fclose(out);
    // The whole text is compared, so a second line from FinishProgress or the destructor would
    // show up here.
    EXPECT_EQ(QString::fromLocal8Bit(buf, qsizetype(n)), "Adding files from /empty [    ] 0/0\n");
}

TEST(TerminalProgress, EmptyPhaseShowsNoTimeLeft) {
    TTerminalProgress p(nullptr);
    p.StartProgress(0);
    EXPECT_EQ(p.Line(), "[                              ] 0/0");
}

TEST(TerminalSafe, EscapesEveryControlCharacterAndTheBackslash) {
    struct {
        QString in;
        QString shown;
    } cases[] = {
        {QStringLiteral("plain é 日本 name.mp3"), QStringLiteral("plain é 日本 name.mp3")},
        {QStringLiteral("two\nlines"), QStringLiteral("two\\nlines")},
        {QStringLiteral("a\tb\rc"), QStringLiteral("a\\tb\\rc")},
        {QStringLiteral("\x1b[31mred\x1b[0m"), QStringLiteral("\\x1b[31mred\\x1b[0m")},
        {QString(QChar(0)) + QStringLiteral("nul"), QStringLiteral("\\x00nul")},
        {QStringLiteral("bell\a del\x7f"), QStringLiteral("bell\\x07 del\\x7f")},
        // C1: U+009B is a one-character CSI on terminals that honour 8-bit controls.
        {QString(QChar(0x9b)) + QStringLiteral("2J") + QChar(0x85), QStringLiteral("\\x9b2J\\x85")},
        // The backslash is doubled so that an escape read back is never ambiguous.
        {QStringLiteral("a\\nb"), QStringLiteral("a\\\\nb")},
        {QStringLiteral("nbsp\u00a0ok"), QStringLiteral("nbsp\u00a0ok")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TerminalSafe(c.in), c.shown) << c.in.toStdString();
}
