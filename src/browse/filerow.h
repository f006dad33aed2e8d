#pragma once

#include "readers/shellobject.h"

#include <QString>

// StateIcon of a row whose state has not been judged yet.
inline constexpr int StateUnknown = -2;

// The number of a stored bitrate: a variable one is stored as "VBR " and the number. Text that
// is not a number reads as 0.
int BitrateNumber(const QString& stored, bool vbr);

enum class TFileState { Present, Changed, Absent };
// The state icon of a format in a state; -1 for a format without icons.
int FormatStateIcon(const QString& ext, int fileType, TFileState state);
// Judges a catalogued file against the disk: present, changed (size or time differ, with an
// hour's tolerance for daylight saving) or absent (volume not mounted or file gone).
TFileState FileStateOf(const TShellObjectData& row, bool volumeMounted);

// The cell text of a grid column (filecolumns.h); empty for a number out of range.
QString FileCellText(const TShellObjectData& row, int column);
// Orders two rows by a column's sort key: <0, 0, >0.
int CompareFileRows(const TShellObjectData& a, const TShellObjectData& b, int column);
// Case-insensitive comparison folding ASCII letters only.
int CompareTextAscii(const QString& a, const QString& b);
