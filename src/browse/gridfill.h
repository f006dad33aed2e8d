#pragma once

#include "browse/cataloguelisting.h"
#include "browse/filerows.h"
#include "browse/search.h"

#include <QString>
#include <atomic>

class TCatalogue;
class TDisks;

// A fill of the file grid that runs on a worker thread: everything it needs is copied in on the
// window's thread (where the disks are now included), so the worker touches nothing shared.
struct TGridFill {
    enum class TKind { Listing, Search, Duplicates };
    TKind Kind = TKind::Listing;
    QString CataloguePath;
    TRootMap Roots;
    // A listing (ListingQuery) and how its rows are read.
    TSqlStatement Listing;
    TFillOptions Fill;
    // A search or a duplicate search.
    TSearchCriteria Search;
    TDuplicateCriteria Duplicates;
    TSearchOptions SearchOptions;
};

struct TGridFillResult {
    TFileRows Rows;
    int Found = 0;          // rows of the statement (duplicates: rows marked)
    bool Cancelled = false; // stopped early: Rows holds what was read so far
    bool Failed = false;    // the engine refused the statement or stopped part way
    QString Error;
};

// The fill with the catalogue as it is open now and the disks' current roots; call on the
// window's thread.
TGridFill GridFillFor(TCatalogue& catalogue, TDisks& disks, TGridFill::TKind kind);

// Runs a fill on the calling thread over a connection of its own to the catalogue, closed before
// it returns. Once cancelled is set the statement and the row loop stop soon, and the result
// says Cancelled, not Failed.
TGridFillResult RunGridFill(const TGridFill& fill, const std::atomic<bool>& cancelled);
