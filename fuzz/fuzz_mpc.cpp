/*
 * Runs the shared APE-family body with TMPCTag on an ".mpc" file.
 */
#include "fuzz_apefamily.h"
#include "readers/mpc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return FuzzApeFamilyMember<TMPCTag>(data, size, ".mpc");
}
