#pragma once
// Memory and processor figures of our own process, as the operating system keeps them.

#include <cstdint>

struct TProcessTimes {
    int64_t kernel100ns = 0; // system time in 100-nanosecond units
    int64_t user100ns = 0;
};

// False when the system does not tell.
bool ReadProcessTimes(TProcessTimes* times);
// The process's private memory in bytes (anonymous and private file pages), -1 when unknown.
int64_t ProcessPrivateBytes();
// The allocator's own view: the chunks it tracks and the bytes in use.
struct TAllocatorStats {
    int64_t blocks = 0;
    int64_t bytes = 0;
};
TAllocatorStats AllocatorStats();
// True when the program runs with administrator rights.
bool IsElevatedUser();
