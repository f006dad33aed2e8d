/*
 * Runs the shared APE-family body with TAPE on an ".ape" file.
 */
#include "fuzz_apefamily.h"
#include "readers/ape.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return FuzzApeFamilyMember<TAPE>(data, size, ".ape");
}
