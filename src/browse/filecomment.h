#pragma once

#include "readers/shellobject.h"
#include "store/statement.h"

#include <QString>

class TCatalogue;
class TDisks;
class TMySQLite;

// The newest history entry of a disk as the comment pane shows it: the statement and the text
// made from its first row (empty when there is none).
TSqlStatement DiskHistoryQuery(int driveCode);
QString DiskHistoryText(TMySQLite& q, const QString& root);
// The comment pane text for a file row: disk history, then when the row was last written.
QString FileCommentText(TCatalogue& catalogue, const TDisks& disks, const TShellObjectData& row,
                        bool useWinterTime);
