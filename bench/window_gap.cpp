// The longest stretch the window's thread is busy while the file grid is filled for a search or
// a listing, as a zero-interval timer on that thread sees it, from the click until the rows are
// in the grid and painted.
//   worker: the fill runs on the grid's job, as the window runs it;
//   inline: the same core call on the window's thread, the event loop run at every progress step
//           (every 10 rows), as the progress dialog kept the window alive before the job.
//
//   window_gap [N | PATH]    a catalogue of N files (default 100000) or an existing one
#include "benchcatalogue.h"
#include "browse/browsing.h"
#include "browse/collection.h"
#include "browse/filelist_model.h"
#include "browse/gridfill.h"
#include "cataloguing/disks.h"
#include "cataloguing/progress.h"
#include "platform/backgroundjob.h"
#include "store/catalogue.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <cstdio>
#include <memory>

namespace {

// Keeps the window alive the way the progress dialog did.
class TEventLoopProgress : public TProgress {
public:
    TEventLoopProgress() { Running = true; }
    void StartProgress(int) override { QCoreApplication::processEvents(); }
    void StepProgress() override { QCoreApplication::processEvents(); }
    void FinishProgress(bool) override {}
    void KeepResponsive() override { QCoreApplication::processEvents(); }
};

// The longest gap between two ticks of a zero-interval timer.
class TGapProbe {
public:
    TGapProbe() {
        timer_.setInterval(0);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.nsecsElapsed();
            longest_ = std::max(longest_, now - last_);
            last_ = now;
        });
        clock_.start();
        last_ = 0;
        timer_.start();
    }
    double LongestMs() const { return double(longest_) / 1e6; }
    double ElapsedMs() const { return double(clock_.nsecsElapsed()) / 1e6; }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0, longest_ = 0;
};

// Lets the view lay out and paint what it was given.
void settle() {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 100)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

struct TCase {
    const char* name;
    TGridFill::TKind kind;
    TSearchCriteria search;
};

TGridFill fillOf(const TCase& c, TCatalogue& cat, TDisks& disks) {
    TGridFill fill = GridFillFor(cat, disks, c.kind);
    fill.Search = c.search;
    fill.SearchOptions.Filter = TFormatFilter::AllDown();
    fill.SearchOptions.Read.CheckState = false;
    fill.SearchOptions.ProgressText = QStringLiteral("...");
    TTreeNodeData all;
    all.Code = nkCatalogue;
    all.Level = -1;
    all.DriveCode = 1;
    all.FilePath = QStringLiteral("/");
    fill.Listing = ListingQuery(all, TFormatFilter::AllDown());
    fill.Fill.Filter = TFormatFilter::AllDown();
    fill.Fill.Read.CheckState = false;
    fill.Fill.ProgressText = QStringLiteral("...");
    return fill;
}

struct TFigures {
    double longestMs = 0, totalMs = 0;
    int rows = 0;
};

TFigures runInline(const TGridFill& fill, TCatalogue& cat, TDisks& disks, TFileListModel& model) {
    TGapProbe probe;
    QCoreApplication::processEvents();
    model.Clear();
    TEventLoopProgress progress;
    TFileRows rows;
    if (fill.Kind == TGridFill::TKind::Listing) {
        ListCatalogueFiles(cat, disks, fill.Listing, fill.Fill, &progress, rows);
    } else {
        TSearchOptions o = fill.SearchOptions;
        SearchCatalogue(cat, disks, fill.Search, o, &progress, rows);
    }
    model.SetRows(std::move(rows));
    settle();
    return {probe.LongestMs(), probe.ElapsedMs(), model.rowCount()};
}

TFigures runWorker(const TGridFill& fill, TBackgroundJob& job, TFileListModel& model) {
    TGapProbe probe;
    QCoreApplication::processEvents();
    model.Clear();
    auto result = std::make_shared<TGridFillResult>();
    job.Start([fill, result](const std::atomic<bool>& c) { *result = RunGridFill(fill, c); },
              [&model, result](bool) { model.SetRows(std::move(result->Rows)); });
    while (job.Running())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    settle();
    return {probe.LongestMs(), probe.ElapsedMs(), model.rowCount()};
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList args = app.arguments();
    if (args.size() < 2)
        args << QStringLiteral("100000");
    QTemporaryDir dir;
    const QString path = BenchCatalogueFromArguments(args, dir.path(), QStringLiteral("gap.qvr"));

    TCatalogue cat;
    if (cat.OpenCatalogue(path) != TCatalogueResult::Ok) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(path));
        return 1;
    }
    TDisks disks(cat);
    TFileListModel model;
    QTreeView view;
    view.setModel(&model);
    view.setUniformRowHeights(true);
    view.resize(1000, 700);
    view.show();
    TBackgroundJob job;

    TSearchCriteria title;
    title.Title = QStringLiteral("title 12345");
    const TCase cases[] = {{"search title", TGridFill::TKind::Search, title},
                           {"search all", TGridFill::TKind::Search, {}},
                           {"listing disk", TGridFill::TKind::Listing, {}}};
    std::printf("%-14s %-7s %12s %10s %9s\n", "case", "mode", "longest ms", "total ms", "rows");
    for (const TCase& c : cases) {
        const TGridFill fill = fillOf(c, cat, disks);
        const TFigures before = runInline(fill, cat, disks, model);
        std::printf("%-14s %-7s %12.1f %10.0f %9d\n", c.name, "inline", before.longestMs,
                    before.totalMs, before.rows);
        const TFigures after = runWorker(fill, job, model);
        std::printf("%-14s %-7s %12.1f %10.0f %9d\n", c.name, "worker", after.longestMs,
                    after.totalMs, after.rows);
        std::fflush(stdout);
    }
    return 0;
}
