/*
 * A progress object that shows nothing and only records its calls, so a test can check them or
 * pretend that a scan is running.
 */
#pragma once

#include "cataloguing/progress.h"

// Counts phases and steps; cancels after a number of steps when asked.
class TCountingProgress : public TProgress {
public:
    void StartProgress(int maximum) override {
        Running = true;
        Maximum = maximum;
        ++Starts;
    }
    void StepProgress() override {
        ++Steps;
        // Clears Running once Steps reaches CancelAfter; 0 means no cancelling.
        if (CancelAfter > 0 && Steps >= CancelAfter)
            Running = false;
    }
    void FinishProgress(bool endBackground) override {
        Running = false;
        EndedBackground = endBackground;
        ++Finishes;
    }
    int Maximum = -1, Starts = 0, Steps = 0, Finishes = 0, CancelAfter = 0;
    bool EndedBackground = false;
};
