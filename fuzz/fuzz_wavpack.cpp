/*
 * Runs the shared APE-family body with TWavPack on a ".wv" file.
 */
#include "fuzz_apefamily.h"
#include "readers/wavpack.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return FuzzApeFamilyMember<TWavPack>(data, size, ".wv");
}
