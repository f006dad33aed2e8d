#pragma once

// Tables behind TCodePage; see scripts/gen-codepages.py.
namespace codepages {

struct TPageEntry {
    int number;                // 1252 for Windows-1252
    const char16_t* upperHalf; // characters of bytes 0x80..0xFF
};

extern const TPageEntry kPages[];
extern const int kPageCount;

} // namespace codepages
