#pragma once

#include "platform/backgroundjob.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

// Runs the event loop until the job's last run handed its answer back; false on timeout.
inline bool WaitForJob(const TBackgroundJob& job, int timeoutMs = 30000) {
    QDeadlineTimer deadline(timeoutMs);
    while (job.Running() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    return !job.Running();
}
