#pragma once
// The stereo level meter's hold-and-fall rule: a reading shows at once when it is higher,
// otherwise the shown level falls by 2000 per tick (a full-scale fall takes about half a
// second at 33 ms per tick).

#include <cstdint>

class TLevelMeter {
public:
    static constexpr int FallPerTick = 2000;
    static constexpr uint32_t LevelError = 0xFFFFFFFFu;

    // One tick with an engine level word (left low 16 bits, right high 16 bits). The error
    // value counts as silence, so a failed query lets the meters fall instead of jumping to
    // full scale.
    void Tick(uint32_t level) {
        if (level == LevelError) level = 0;
        Step(LevelLeft, int(level & 0xFFFF));
        Step(LevelRight, int(level >> 16));
    }
    void Reset() { LevelLeft = LevelRight = 0; }

    int LevelLeft = 0;
    int LevelRight = 0;

private:
    static void Step(int& held, int reading) {
        held = held - FallPerTick > 0 ? held - FallPerTick : 0;
        if (reading > held) held = reading;
    }
};
