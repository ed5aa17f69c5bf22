#pragma once
// The reason a library gave when an add-on call fails. The engine's error code says what
// kind of failure it was; this line says why, through the engine's log.

// Logs "orv_<addon>: <reason>" as one line; `addon` is the short name ("flac", "wma").
// Nothing when reason is null or empty.
void AddonLogReason(const char* addon, const char* reason);
