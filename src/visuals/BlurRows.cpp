#include "BlurRows.h"

#include <QImage>
#include <algorithm>
#include <cstdint>

namespace {
// Four pixels averaged per byte: even and odd bytes in 16-bit lanes, so the sums of four
// bytes (at most 1020) never carry into a neighbour. No state between pixels, so the loop
// vectorises.
inline uint32_t Average4(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    constexpr uint32_t m = 0x00FF00FFu;
    const uint32_t even = (a & m) + (b & m) + (c & m) + (d & m);
    const uint32_t odd = ((a >> 8) & m) + ((b >> 8) & m) + ((c >> 8) & m) + ((d >> 8) & m);
    return ((even >> 2) & m) | (((odd >> 2) & m) << 8);
}
} // namespace

void BlurRows(QImage& image) {
    BlurRows(image, 0, image.height() - 2);
}

// The blur is most of a frame's drawing: where the processor has AVX2 it averages eight
// pixels at a time instead of four (the copy is picked once, at load).
#if defined(__GNUC__) && defined(__x86_64__) && defined(__linux__)
#define ORV_BLUR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define ORV_BLUR_CLONES
#endif

namespace {
// Row r reads row r + 1 before that row is itself blurred, so going down in place is safe.
inline void BlurSpan(uint32_t* __restrict row, const uint32_t* __restrict below, int left, int right) {
    for (int x = left; x < right; ++x) {
        const uint32_t own = row[x];
        const uint32_t avg = Average4(own, below[x - 1], below[x], below[x + 1]);
        row[x] = (own & 0xFF000000u) | (avg & 0x00FFFFFFu);
    }
}
} // namespace

ORV_BLUR_CLONES void BlurRows(QImage& image, int firstRow, int lastRow) {
    if (image.depth() != 32) return;
    const int w = image.width(), h = image.height();
    if (h < 2 || w < 3) return;
    firstRow = std::max(firstRow, 0);
    lastRow = std::min(lastRow, h - 2);
    uchar* bits = image.bits();
    const qsizetype bpl = image.bytesPerLine();
    for (int r = firstRow; r <= lastRow; ++r)
        BlurSpan(reinterpret_cast<uint32_t*>(bits + r * bpl), reinterpret_cast<const uint32_t*>(bits + (r + 1) * bpl),
                 1, w - 1);
}

ORV_BLUR_CLONES void BlurRowSpan(uint32_t* row, const uint32_t* below, int width, int left, int right) {
    left = std::max(left, 1);
    right = std::min(right, width - 1);
    if (left < right) BlurSpan(row, below, left, right);
}
