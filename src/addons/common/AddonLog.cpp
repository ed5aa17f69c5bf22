#include "AddonLog.h"

#include <cstdio>

void AddonLogReason(const char* addon, const char* reason) {
    if (!reason || !*reason) return;
    // One call, so lines from decoders on different threads do not interleave.
    std::fprintf(stderr, "orv_%s: %s\n", addon ? addon : "?", reason);
}
