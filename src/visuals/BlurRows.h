#pragma once
// The smoke blur of the scopes and the about page: every pixel (except the outer columns and
// the last row) becomes the average of itself and the three pixels below it. Applied every
// frame, the picture drifts upward by one row, widens and fades.

#include <cstdint>

class QImage;

// 32-bit images only; the alpha byte is kept. Does nothing below 2 rows or 3 columns.
void BlurRows(QImage& image);
// The same for rows firstRow to lastRow only (clamped to the image). On a picture that is
// one flat colour outside rows a to b, blurring rows a - 1 to b gives exactly the full result.
void BlurRows(QImage& image, int firstRow, int lastRow);
// One row of a 32-bit picture of that width, given with the row below it: pixel columns
// [left, right) only (clamped to the blurred columns). On a picture that is one flat colour
// around the drawn pixels, the columns one beside the drawn ones (in this row and the row
// below) are all that can change.
void BlurRowSpan(uint32_t* row, const uint32_t* below, int width, int left, int right);
