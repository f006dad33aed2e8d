/*
 * Prepares a grid fill and runs it apart from the window. GridFillFor copies the catalogue path
 * and disk roots; its caller adds the statement or criteria for the chosen kind. RunGridFill opens
 * its own connection, runs the listing or one of the searches, and brings the outcome into one
 * result. The cancel flag is watched by both the connection and the progress object.
 */
#include "browse/gridfill.h"

#include "browse/browsing.h"
#include "cataloguing/progress.h"
#include "store/catalogue.h"
#include "store/mysqlite.h"

TGridFill GridFillFor(TCatalogue& catalogue, TDisks& disks, TGridFill::TKind kind) {
    TGridFill fill;
    fill.Kind = kind;
    // An unusable catalogue points at no file: the worker must not open (and create) one.
    if (catalogue.Usable)
        fill.CataloguePath = catalogue.DatabasePath;
    fill.Roots = CurrentRoots(catalogue, disks);
    return fill;
}

namespace {
// Nothing is shown from a worker; Running follows the owner's cancel flag at every step.
class TCancelFlagProgress : public TProgress {
public:
    explicit TCancelFlagProgress(const std::atomic<bool>& cancelled) : cancelled_(cancelled) {
        // Read at once, so a flag set before the start counts before the first step.
        Running = !cancelled_;
    }
    void StartProgress(int) override { Running = !cancelled_; }
    // The search loops step every tenth row, so they may read a few more rows after a cancel.
    void StepProgress() override { Running = !cancelled_; }
    void FinishProgress(bool) override {}
    void KeepResponsive() override { Running = !cancelled_; }

private:
    // Held by reference: the flag must outlive this object.
    const std::atomic<bool>& cancelled_;
};

void listing(const TGridFill& fill, TMySQLite& q, TProgress& progress, TGridFillResult& out) {
    TListingCursor cursor(q);
    if (!cursor.Open(fill.Listing)) {
        out.Failed = true;
        out.Error = cursor.Error();
        return;
    }
    // A negative return from FillFileList means it was stopped.
    if (cursor.Fetched() > 0)
        out.Cancelled = FillFileList(cursor, q, fill.Roots, fill.Fill, &progress, out.Rows) < 0;
    out.Found = cursor.Fetched();
    // Opening can succeed and a later fetch fail; the rows read until then stay in out.Rows.
    if (cursor.Failed()) {
        out.Failed = true;
        out.Error = cursor.Error();
    }
}
} // namespace

TGridFillResult RunGridFill(const TGridFill& fill, const std::atomic<bool>& cancelled) {
    TGridFillResult out;
    // No catalogue gives an empty result, neither Failed nor Cancelled.
    if (fill.CataloguePath.isEmpty())
        return out;
    TMySQLite q;
    // Set before any statement runs, so even the first can be interrupted.
    q.SetCancelFlag(&cancelled);
    q.SetBaseName(fill.CataloguePath);
    TCancelFlagProgress progress(cancelled);
    switch (fill.Kind) {
    case TGridFill::TKind::Listing:
        listing(fill, q, progress, out);
        break;
    case TGridFill::TKind::Search:
    case TGridFill::TKind::Duplicates: {
        const TSearchResult r =
            fill.Kind == TGridFill::TKind::Search
                ? RunSearch(q, fill.Roots, fill.Search, fill.SearchOptions, &progress, out.Rows)
                : RunDuplicateSearch(q, fill.Roots, fill.Duplicates, fill.SearchOptions, &progress,
                                     out.Rows);
        out.Found = r.Found;
        out.Cancelled = r.Cancelled;
        out.Failed = r.Failed;
        out.Error = r.Error;
        break;
    }
    }
    // An interrupted statement reports an engine failure; it is the cancel that ended it.
    if (cancelled) {
        // Tested last, so a cancel arriving after the final row is also reported as Cancelled.
        out.Cancelled = true;
        out.Failed = false;
        out.Error.clear();
    }
    return out;
}
