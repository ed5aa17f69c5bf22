#include "AddonLog.h"

#include "Engine.h"

#include <string>

void AddonLogReason(const char* addon, const char* reason) {
    if (!reason || !*reason) return;
    // Through the engine's log, so the reason lands where the program shows engine messages
    // (the debug window, or standard error when nobody listens).
    const std::string line = std::string("orv_") + (addon ? addon : "?") + ": " + reason;
    OrvLogMessage(line.c_str());
}
