#pragma once
// Memory and processor figures of our own process, for the debug window.

#include "ProcessInfo.h"

#include <cstdint>
#include <functional>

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
