#pragma once

#include "cataloguing/progress.h"

#include <QElapsedTimer>
#include <QString>
#include <cstdio>

// Progress on a terminal for corvalis-cli: one line on stderr with a bar, the count, the rate and
// the time left, redrawn at most a few times a second. Ctrl-C cancels like the dialog's button.
class TTerminalProgress : public TProgress {
public:
    explicit TTerminalProgress(FILE* out = stderr, int width = 30);
    ~TTerminalProgress() override;

    void StartProgress(int maximum) override;
    void StepProgress() override;
    void FinishProgress(bool endBackground) override;

    // Routes SIGINT to the cancel flag while this object lives.
    void CatchInterrupt();

    // The line as it would be drawn now (tests).
    QString Line() const;

    int Position() const { return position_; }
    int Maximum() const { return maximum_; }

private:
    void draw(bool force, bool final = false);
    void pollInterrupt();

    FILE* out_;
    int width_;
    int maximum_ = 0;
    int position_ = 0;
    QElapsedTimer clock_;
    qint64 lastDraw_ = -1;
    bool drawn_ = false;
    bool catching_ = false;
    bool tty_ = false;
};

// Text fit for a terminal: control characters (C0, DEL and C1) become \n, \t, \r or \xHH and
// a backslash becomes \\, so a name or tag never sends escape sequences to the terminal and one
// name never spans two lines.
QString TerminalSafe(const QString& text);
