#pragma once

#include "readers/shellobject.h"

#include <memory>

class TFileRows;
class TMySQLite;
class TRootMap;
struct TFormatFilter;

struct TRowReadOptions {
    bool UseWinterTime = false; // "Use winter time": old text dates are one hour ahead
    bool CheckState = true;     // false: leave StateIcon at StateUnknown, to be judged later
};

// Reads the current row of the file-row query into row (which is reset first).
void ReadFileRow(TMySQLite& q, const TRootMap& roots, const TRowReadOptions& options,
                 TShellObjectData& row);

// Reads the rows of the file-row query (FileRowQuery) from the current row of a query
// component, looking its columns up once. A row goes into the packed rows straight from the
// statement's UTF-8 without a TShellObjectData, with the same result as ReadFileRow; local
// times are converted through a table of the zone's offset per hour.
class TFileRowReader {
public:
    TFileRowReader(TMySQLite& q, const TRootMap& roots, const TRowReadOptions& options);
    ~TFileRowReader();
    TFileRowReader(const TFileRowReader&) = delete;
    TFileRowReader& operator=(const TFileRowReader&) = delete;

    // Decodes the current row.
    void Load();
    qint32 Code() const;
    // Whether the file is there now, as CatalogueFileExists.
    bool FileExists() const;
    bool Shown(const TFormatFilter& filter) const;
    // As ReadFileRow.
    void Read(TShellObjectData& row) const;
    // Appends the row (its group code set when not 0) to rows.
    void AppendTo(TFileRows& rows, qint32 groupCode);

private:
    struct TState;
    std::unique_ptr<TState> d_;
};
