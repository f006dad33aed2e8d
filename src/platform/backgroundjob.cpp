/*
 * Keeps one current run and, beside it, dropped runs whose threads have not been reaped. The
 * worker posts its end to the owner's event loop, where finished reaps the thread and calls done
 * if the run is still current. The run lists have no lock, so Start, Stop and Drop belong on the
 * owner's thread.
 */
#include "platform/backgroundjob.h"

#include "platform/logging.h"

#include <QThread>
#include <algorithm>

TBackgroundJob::TBackgroundJob(QObject* parent) : QObject(parent) {}

TBackgroundJob::~TBackgroundJob() {
    // All flags are set before the first wait, so the workers wind down side by side.
    for (const auto& run : live_)
        run->Cancel = true;
    for (const auto& run : live_) {
        run->Thread->wait();
        delete run->Thread;
    }
}

void TBackgroundJob::Start(TWork work, TDone done) {
    // Read before Drop clears current_: replacing a run must not announce the start a second time.
    const bool wasRunning = Running();
    Drop();
    auto run = std::make_shared<TRun>();
    // The worker holds its run, not the job: the job outlives every worker (see the destructor),
    // and a dropped run's answer is discarded on arrival.
    run->Thread = QThread::create(
        [this, run, work = std::move(work), hook = BeforeWork, done = std::move(done)]() mutable {
            if (hook)
                hook();
            work(run->Cancel);
            QMetaObject::invokeMethod(
                this, [this, run, done = std::move(done)] { finished(run, done); },
                Qt::QueuedConnection);
        });
    live_.push_back(run);
    current_ = run;
    run->Thread->start();
    if (!wasRunning)
        Q_EMIT RunningChanged(true);
}

void TBackgroundJob::Stop() {
    if (!current_)
        return;
    current_->Stopped = true;
    current_->Cancel = true;
}

void TBackgroundJob::Drop() {
    if (!current_)
        return;
    qCDebug(lcUi) << "background run dropped";
    current_->Cancel = true;
    current_.reset();
}

void TBackgroundJob::finished(const std::shared_ptr<TRun>& run, const TDone& done) {
    // The answer is posted from inside the thread function, so the thread may still be ending; a
    // QThread must not be deleted while it runs.
    run->Thread->wait();
    delete run->Thread;
    run->Thread = nullptr;
    live_.erase(std::find(live_.begin(), live_.end(), run));
    if (run != current_)
        return;
    // Cleared before done, which may call Start; current_ is then set again and no end is
    // announced below.
    current_.reset();
    if (done)
        done(run->Stopped);
    if (!current_)
        Q_EMIT RunningChanged(false);
}
