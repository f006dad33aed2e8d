#pragma once

#include <QString>

// Progress of a long operation on the user-interface thread. The working code sets PhaseText,
// calls StartProgress, StepProgress once per item and FinishProgress at the end, and stops its
// loop as soon as Running is false (the user cancelled). Multi-disk sessions also stop when
// SessionActive goes false.
class TProgress {
public:
    virtual ~TProgress();

    bool Running = false;
    bool SessionActive = false;
    bool Background = false;
    QString PhaseText;

    virtual void StartProgress(int maximum) = 0;
    virtual void StepProgress() = 0;
    // endBackground: the session is over, the program returns from background mode.
    virtual void FinishProgress(bool endBackground) = 0;
    // The tray hint while working in background (the scan engine sets it to the phase text).
    virtual void SetHint(const QString& hint);
    // Called between pieces of work that make no step (each folder searched while collecting),
    // so that a window can redraw and see Cancel; nothing by default.
    virtual void KeepResponsive();
};

// Whole percent done, 0 for an empty phase.
int ProgressPercent(qint64 position, qint64 maximum);
// Seconds left, extrapolated from the time spent for the percentage done; -1 at 0 percent.
qint64 ProgressSecondsLeft(qint64 elapsedSeconds, int percent);
// "hh:mm:ss" with two-digit hours whatever the user's time format (hours go on past 99).
QString FormatElapsed(qint64 seconds);
