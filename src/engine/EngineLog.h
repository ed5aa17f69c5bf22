#pragma once
// The engine's log (internal): one line per message, handed to the caller's log procedure
// or, without one, to standard error. Used where an error code alone would drop the
// library's own reason.

#if defined(__GNUC__)
#define ORV_PRINTF(f, a) __attribute__((format(printf, f, a)))
#else
#define ORV_PRINTF(f, a)
#endif

void LogLine(const char* format, ...) ORV_PRINTF(1, 2);
