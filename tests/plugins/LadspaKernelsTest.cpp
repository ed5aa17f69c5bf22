// The DSP host's vector passes at every level this processor runs: exact copies, every
// non-finite sample found wherever it sits (the last, partial vector included), nothing read
// or written outside the samples asked for, whatever the count and the alignment.

#include "LadspaKernels.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace {

std::vector<const TLadspaKernels*> Levels() {
    std::vector<const TLadspaKernels*> out;
    for (TLadspaIsa isa : {TLadspaIsa::Plain, TLadspaIsa::Sse2, TLadspaIsa::Avx2, TLadspaIsa::Avx512})
        if (const TLadspaKernels* k = LadspaKernelsOf(isa)) out.push_back(k);
    return out;
}

// Counts around every vector width and the wide loops' steps.
const uint32_t kCounts[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 47, 63, 64, 65, 100, 221, 1024};

const float kInf = std::numeric_limits<float>::infinity();
const float kNan = std::numeric_limits<float>::quiet_NaN();

// Distinct finite values, the awkward ones among them.
float Value(uint32_t i) {
    switch (i % 7) {
    case 0: return -0.f;
    case 1: return std::numeric_limits<float>::max();
    case 2: return -std::numeric_limits<float>::max();
    case 3: return std::numeric_limits<float>::denorm_min();
    default: return 0.001f * float(i) - 0.5f;
    }
}

bool Same(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0; // -0 and 0 told apart
}

TEST(LadspaKernels, TheWidestLevelIsOneThisProcessorRuns) {
    const TLadspaKernels& best = LadspaKernels();
    EXPECT_EQ(LadspaKernelsOf(best.isa), &best);
    for (const TLadspaKernels* k : Levels())
        EXPECT_LE(int(k->isa), int(best.isa)) << k->name;
}

TEST(LadspaKernels, FindsEachNonFiniteSampleWhereverItIsAndNothingOutsideTheCount) {
    for (const TLadspaKernels* k : Levels())
        for (uint32_t n : kCounts)
            for (uint32_t offset : {0u, 1u, 3u}) { // start off the vectors' alignment
                SCOPED_TRACE(std::string(k->name) + ", " + std::to_string(n) + " samples at +" +
                             std::to_string(offset));
                // Non-numbers on both sides of the samples: a pass that reads past either
                // end reports them.
                std::vector<float> store(n + offset + 64, kNan);
                float* p = store.data() + 32 + offset;
                for (uint32_t i = 0; i < n; ++i)
                    p[i] = Value(i);
                EXPECT_FALSE(k->anyNonFinite(p, n));
                // Every position in the small counts; every seventh and the last in the others.
                std::vector<uint32_t> positions;
                for (uint32_t at = 0; at < n; at += n > 70 ? 7 : 1)
                    positions.push_back(at);
                if (n > 0) positions.push_back(n - 1);
                for (uint32_t at : positions)
                    for (float bad : {kNan, kInf, -kInf}) {
                        p[at] = bad;
                        EXPECT_TRUE(k->anyNonFinite(p, n)) << "at " << at << " " << bad;
                        p[at] = Value(at);
                    }
            }
}

TEST(LadspaKernels, SplitAndJoinCopyEveryFrameExactlyAndStayInTheirBuffers) {
    for (const TLadspaKernels* k : Levels())
        for (uint32_t n : kCounts)
            for (uint32_t offset : {0u, 2u, 5u}) {
                SCOPED_TRACE(std::string(k->name) + ", " + std::to_string(n) + " frames at +" +
                             std::to_string(offset));
                const float guard = 12345.f;
                std::vector<float> pairs(2 * n + 2 * offset + 32, guard);
                std::vector<float> l(n + offset + 32, guard), r(n + offset + 32, guard);
                float* const pp = pairs.data() + 16 + 2 * offset; // frames need not be aligned
                float* const pl = l.data() + 16 + offset;
                float* const pr = r.data() + 16 + offset;
                for (uint32_t i = 0; i < n; ++i) {
                    pp[2 * i] = Value(i);
                    pp[2 * i + 1] = Value(i + 3) * -0.5f;
                }
                const std::vector<float> original = pairs;
                k->split(pp, pl, pr, n);
                EXPECT_EQ(pairs, original) << "split wrote into its source";
                int wrong = 0;
                for (uint32_t i = 0; i < n; ++i)
                    wrong += !Same(pl[i], pp[2 * i]) + !Same(pr[i], pp[2 * i + 1]);
                EXPECT_EQ(wrong, 0);
                for (size_t i = 0; i < l.size(); ++i) {
                    const bool outside = i < 16 + offset || i >= 16 + offset + n;
                    ASSERT_TRUE(!outside || (l[i] == guard && r[i] == guard))
                        << "split wrote outside, at " << i;
                }

                // Back into a cleared block: the same frames, and no non-finite sample seen.
                for (uint32_t i = 0; i < 2 * n; ++i)
                    pp[i] = 0.f;
                EXPECT_FALSE(k->join(pl, pr, pp, n));
                EXPECT_EQ(pairs, original);

                // One non-finite sample in either lane, first, in the middle or last: copied as
                // it is and reported.
                if (n == 0) continue;
                for (uint32_t at : {0u, n / 2, n - 1})
                    for (float* lane : {pl, pr})
                        for (float bad : {kNan, kInf, -kInf}) {
                            const float keep = lane[at];
                            lane[at] = bad;
                            EXPECT_TRUE(k->join(pl, pr, pp, n))
                                << "at " << at << (lane == pl ? " left " : " right ") << bad;
                            const float copied = pp[2 * at + (lane == pl ? 0 : 1)];
                            EXPECT_TRUE(std::isnan(bad) ? std::isnan(copied) : copied == bad);
                            lane[at] = keep;
                        }
            }
}

TEST(LadspaKernels, ZeroingTouchesOnlyWhatIsNotFinite) {
    std::vector<float> v{1.f, kNan, -kInf, -0.f, kInf, std::numeric_limits<float>::max(), 0.25f};
    LadspaZeroNonFinite(v.data(), uint32_t(v.size()));
    const std::vector<float> want{1.f, 0.f, 0.f, -0.f, 0.f, std::numeric_limits<float>::max(), 0.25f};
    for (size_t i = 0; i < v.size(); ++i)
        EXPECT_TRUE(Same(v[i], want[i])) << i;
}

} // namespace
