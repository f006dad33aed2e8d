#pragma once

// The INFO list of a RIFF file (WAV, AVI): title, artist, album, date, genre, comment and track,
// as recording programs and editors write them beside (or instead of) an ID3v2 chunk.

#include "readers/tagmodel.h"
#include "readers/textcodec.h"

#include <QString>

class TMediaFile;

namespace riff {

// Fills the fields of the first INFO list among the file's top-level chunks; false when the
// file is no RIFF file or has no such list. Texts are UTF-8 when they are valid UTF-8, else
// 8-bit text in codePage.
bool ReadInfo(const QString& path, const TCodePage& codePage, TTagFields* out);
bool ReadInfo(const TMediaFile& file, const TCodePage& codePage, TTagFields* out);

} // namespace riff
