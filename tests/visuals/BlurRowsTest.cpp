#include "BlurRows.h"
#include "PixelHelpers.h"

#include <gtest/gtest.h>

namespace {
QImage Rows(int w, const std::vector<QRgb>& rowColours) {
    QImage img(w, int(rowColours.size()), QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, rowColours[size_t(y)]);
    return img;
}
} // namespace

// Each row is averaged with the unblurred row below it: going top-down in place must not
// feed an already blurred row into the one above.
TEST(BlurRows, AveragesWithTheRowBelowBeforeThatRowChanges) {
    QImage img = Rows(4, {0x40000000, 0x40000064, 0x400000C8});
    BlurRows(img);
    for (int x = 1; x <= 2; ++x) {
        EXPECT_EQ(Blue(img, x, 0), (0 + 3 * 100) / 4) << x;
        EXPECT_EQ(Blue(img, x, 1), (100 + 3 * 200) / 4) << x;
        EXPECT_EQ(qAlpha(img.pixel(x, 0)), 0x40); // alpha kept
    }
    // Outer columns and the last row stay.
    EXPECT_EQ(Blue(img, 0, 0), 0);
    EXPECT_EQ(Blue(img, 3, 1), 100);
    EXPECT_EQ(Blue(img, 1, 2), 200);
}

TEST(BlurRows, ChannelsStayApartAndFullScaleStaysFull) {
    QImage img = Rows(3, {0xFFFF0102, 0xFFFF0306});
    BlurRows(img);
    EXPECT_EQ(img.pixel(1, 0), 0xFFFF0205u); // red (255*4)/4, green (1+9)/4, blue (2+18)/4
}

TEST(BlurRows, UsesTheThreeNeighboursBelow) {
    QImage img(5, 2, QImage::Format_RGB32);
    img.fill(0xFF000000);
    img.setPixel(2, 1, 0xFF0000FF); // one blue pixel in the last row
    BlurRows(img);
    EXPECT_EQ(Blue(img, 1, 0), 63);
    EXPECT_EQ(Blue(img, 2, 0), 63);
    EXPECT_EQ(Blue(img, 3, 0), 63);
    EXPECT_EQ(Blue(img, 0, 0), 0);
    EXPECT_EQ(Blue(img, 4, 0), 0);
}

TEST(BlurRows, TooSmallImagesAreLeftAlone) {
    for (auto [w, h] : {std::pair{2, 5}, {5, 1}, {0, 0}}) {
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(0xFF123456);
        const QImage before = img.copy();
        BlurRows(img);
        EXPECT_EQ(img, before) << w << "x" << h;
    }
}

// Outside the drawn rows the picture is one flat colour, so blurring only the drawn rows and
// the one above them must give exactly the full result.
TEST(BlurRows, ARowRangeOnAFlatPictureMatchesTheFullBlur) {
    QImage img(40, 30, QImage::Format_RGB32);
    img.fill(0xFF102030);
    uint32_t seed = 12345;
    for (int y = 10; y <= 17; ++y)
        for (int x = 0; x < 40; ++x) {
            seed = seed * 1103515245u + 12345u;
            img.setPixel(x, y, 0xFF000000u | (seed >> 8));
        }
    QImage full = img.copy();
    BlurRows(full);
    BlurRows(img, 9, 17);
    EXPECT_EQ(img, full);
}
