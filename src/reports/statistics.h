#pragma once

// The statistics of the catalogue: how the files on available disks spread over one column
// (artists, albums, years, genres, bitrates, sampling frequencies), largest group first.

#include "store/statement.h"

#include <QList>
#include <QString>
#include <optional>

class TMySQLite;

// The modes of the statistics window, in the order of its list (codes 1 to 6).
inline constexpr int StatisticModeCount = 6;
// "Artists", "Albums", "Years", "Genres", "Bitrates", "Freq"; empty for other codes.
QString StatisticModeText(int mode);
// The command line's names: "artist", "album", "year", "genre", "bitrate", "freq".
std::optional<int> StatisticModeNamed(const QString& name);

// The statement of a mode: one row per group, "name" and "amount", largest amount first. With
// showEmpty the files without the value form a group of their own (counted 0, as count()
// skips missing values). Years group as the collection tree does ("1986-07-12" is 1986).
TSqlStatement StatisticQuery(int mode, bool showEmpty);

struct TStatisticRow {
    QString Name;
    qint64 Amount = 0;
    bool operator==(const TStatisticRow&) const = default;
};

struct TStatisticResult {
    QList<TStatisticRow> Rows;
    bool Failed = false;
    QString Error;
};

TStatisticResult LoadStatistic(TMySQLite& q, int mode, bool showEmpty);
