#pragma once

#include <QObject>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class QThread;

// Runs one piece of work at a time on a thread of its own while the owner's thread goes on with
// its events. The work polls the flag it is given and returns soon once it is set; what it
// produced is handed back on the owner's thread.
class TBackgroundJob : public QObject {
    Q_OBJECT
public:
    using TWork = std::function<void(const std::atomic<bool>& cancelled)>;
    using TDone = std::function<void(bool cancelled)>;

    explicit TBackgroundJob(QObject* parent = nullptr);
    // Cancels what still runs and waits for it: no worker outlives the job.
    ~TBackgroundJob() override;

    // Starts work on a new thread. A run still going is cancelled and dropped: its done is never
    // called. done runs on the owner's thread after work returned, told whether Stop came first.
    void Start(TWork work, TDone done);
    // Asks the run to end early; its done is still called (with what it had so far).
    void Stop();
    // Stops the run and drops it, as a new Start would.
    void Drop();
    bool Running() const { return current_ != nullptr; }
    // Threads not yet ended and reaped, dropped runs included.
    int Live() const { return int(live_.size()); }

    // Called on the worker thread before each run's work (tests hold a run here).
    std::function<void()> BeforeWork;

Q_SIGNALS:
    void RunningChanged(bool running);

private:
    struct TRun {
        std::atomic<bool> Cancel{false};
        bool Stopped = false; // owner's thread only
        QThread* Thread = nullptr;
    };
    void finished(const std::shared_ptr<TRun>& run, const TDone& done);

    std::shared_ptr<TRun> current_;
    std::vector<std::shared_ptr<TRun>> live_;
};
