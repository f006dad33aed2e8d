/*
 * Runs the shared APE-family body with TAAC on an ".aac" file.
 */
#include "fuzz_apefamily.h"
#include "readers/aac.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return FuzzApeFamilyMember<TAAC>(data, size, ".aac");
}
