#pragma once
// Memory and processor figures of our own process, for the debug window.

#include <cstdint>
#include <functional>

struct TProcessTimes {
    int64_t kernel100ns = 0; // system time in 100-nanosecond units
    int64_t user100ns = 0;
};

// Reads /proc/self/stat; false when it cannot.
bool ReadProcessTimes(TProcessTimes* times);
// The process's private memory in bytes (anonymous and private file pages), -1 when unknown.
int64_t ProcessPrivateBytes();
// The allocator's own view (glibc mallinfo2): the chunks it tracks and the bytes in use.
struct TAllocatorStats {
    int64_t blocks = 0;
    int64_t bytes = 0;
};
TAllocatorStats AllocatorStats();

// Smoothed processor use of the process in percent of one processor. A reading less than
// 250 ms after the last sample returns the last value; otherwise the value moves 30 % of the
// way to the new measurement.
class TProcessCpuMeter {
public:
    using TClock = std::function<int64_t()>; // milliseconds
    using TTimesSource = std::function<bool(TProcessTimes*)>;
    explicit TProcessCpuMeter(TClock clock = {}, TTimesSource source = {});
    bool Valid() const { return valid_; }
    float Value();

private:
    TClock clock_;
    TTimesSource source_;
    bool valid_ = false;
    int64_t lastTick_ = 0;
    float usage_ = 0;
    TProcessTimes last_;
};
