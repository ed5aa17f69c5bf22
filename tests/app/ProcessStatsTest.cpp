#include "ProcessStats.h"

#include <gtest/gtest.h>

TEST(ProcessCpuMeter, ChangesAtMostEvery250msAndMoves30Percent) {
    int64_t now = 0;
    TProcessTimes times;
    TProcessCpuMeter meter([&] { return now; },
                           [&](TProcessTimes* t) {
                               *t = times;
                               return true;
                           });
    ASSERT_TRUE(meter.Valid());
    // 500 ms of wall time with 250 ms of CPU (2.5e6 x 100 ns) is 50 %.
    now = 500;
    times.user100ns = 2'000'000;
    times.kernel100ns = 500'000;
    EXPECT_FLOAT_EQ(meter.Value(), 15.0f); // 30 % of the way from 0 to 50
    // Within 250 ms: unchanged, even though more CPU was used.
    now = 700;
    times.user100ns += 2'000'000;
    EXPECT_FLOAT_EQ(meter.Value(), 15.0f);
    // 300 ms later with 200 ms used in all since the last sample: 66.7 %.
    now = 800;
    EXPECT_NEAR(meter.Value(), 66.6667f * 0.3f + 15.0f * 0.7f, 1e-3);
}

TEST(ProcessCpuMeter, RealProcessFiguresAreSane) {
    TProcessTimes t;
    ASSERT_TRUE(ReadProcessTimes(&t));
    EXPECT_GE(t.user100ns + t.kernel100ns, 0);
    EXPECT_GT(ProcessPrivateBytes(), 0);
    const TAllocatorStats a = AllocatorStats();
    EXPECT_GT(a.bytes, 0);
}
