/*
 * Tests the playlist row painter by painting one row onto a 14-pixel-high image pre-filled with
 * magenta and checking which colours land where. Paint runs PaintRow over the whole image,
 * ColumnsWith turns the result into the list of x columns holding a given colour, and PlainPainter
 * sets a non-antialiased font so glyph pixels carry the exact palette colours. The cases cover the
 * colours for each row state, where the text and time sit in both reading directions, how long
 * texts yield to the time, and how full paths are shortened.
 */
#include "PlaylistRowPainter.h"
#include "TestEntries.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

struct TPainted {
    QImage Image;
    // Columns holding any pixel of colour c.
    std::vector<int> ColumnsWith(QColor c) const {
        std::vector<int> cols;
        for (int x = 0; x < Image.width(); ++x)
            for (int y = 0; y < Image.height(); ++y)
                if (Image.pixelColor(x, y) == c) {
                    cols.push_back(x);
                    // Stopping at the first match lists each column once, in ascending order, so
                    // front() and back() are the leftmost and rightmost inked columns.
                    break;
                }
        return cols;
    }
};

TPainted Paint(const TPlaylistRowPainter& painter, const TPlaylistItem& e, const TRowState& s,
               int width = 400) {
    TPainted out{QImage(width, 14, QImage::Format_RGB32)};
    // The magenta fill marks every pixel that PaintRow leaves untouched.
    out.Image.fill(Qt::magenta);
    QPainter p(&out.Image);
    // Row index 0 is passed, which DisplayText renders with the "1." prefix seen in the long-text
    // test.
    painter.PaintRow(p, QRect(0, 0, width, 14), e, 0, s);
    return out;
}

TPlaylistRowPainter PlainPainter() {
    TPlaylistRowPainter painter;
    painter.Font = QFont("DejaVu Sans", 8);
    painter.Font.setStyleStrategy(QFont::NoAntialias); // pure colours, testable pixels
    // Matches Paint's default image width of 400.
    painter.ListWidth = 400;
    return painter;
}

} // namespace

TEST(PlaylistRowPainter, ColoursOfPlainSelectedAndCurrentRows) {
    const TPlaylistRowPainter painter = PlainPainter();
    const TPlaylistItem e = MakeEntry("Artist", "Title", "/m/a.mp3", 65);
    // Each case pairs the three TRowState flags with the fill and text colour expected for them;
    // the last case sets all three flags.
    struct Case {
        TRowState state;
        QColor background, text;
    } cases[] = {
        {{false, false, false}, painter.Colors.Background, painter.Colors.Font},
        {{true, false, false}, painter.Colors.Highlight, painter.Colors.ActiveEditFont},
        {{false, true, false}, painter.Colors.HighlightActive, painter.Colors.HighlightFont},
        {{true, true, true}, painter.Colors.HighlightActive, painter.Colors.HighlightFontFocused},
    };
    for (const Case& c : cases) {
        const TPainted out = Paint(painter, e, c.state);
        // The corners (0, 0) and (399, 13) of the 400x14 image show the fill covers the whole
        // rect.
        EXPECT_EQ(out.Image.pixelColor(0, 0), c.background) << "the whole row is filled";
        EXPECT_EQ(out.Image.pixelColor(399, 13), c.background);
        const auto textCols = out.ColumnsWith(c.text);
        ASSERT_FALSE(textCols.empty());
        // Text columns must stay within 2 ... 397, a 2-pixel margin on each side.
        EXPECT_GE(textCols.front(), 2) << "2 pixels of margin";
        EXPECT_LE(textCols.back(), 397);
    }
}

TEST(PlaylistRowPainter, TextStartsAtTheReadingSideAndTheTimeAtTheOther) {
    TPlaylistRowPainter painter = PlainPainter();
    const TPlaylistItem e = MakeEntry("A", "B", "/m/a.mp3", 65);
    const QFontMetrics fm(painter.Font);
    // Measured with the painter's own font so the empty middle can be computed: the text is
    // expected in about 2 ... 2 + textWidth and the time in about 398 - timeWidth ... 398.
    const int textWidth = fm.horizontalAdvance(painter.DisplayText(e, 0));
    const int timeWidth = fm.horizontalAdvance("[01:05]");
    auto inked = Paint(painter, e, {}).ColumnsWith(painter.Colors.Font);
    ASSERT_FALSE(inked.empty());
    EXPECT_LT(inked.front(), 2 + 4) << "text at the left";
    EXPECT_GT(inked.back(), 398 - 4) << "time at the right";
    // Nothing in the middle: the short text and the time sit at their own ends.
    EXPECT_TRUE(std::none_of(inked.begin(), inked.end(), [&](int x) {
        // A slack of 2 pixels on each side of the computed gap allows for glyph overhang.
        return x > 2 + textWidth + 2 && x < 398 - timeWidth - 2;
    }));

    // With RightToLeft the two ranges swap ends, so the same check uses the widths the other way
    // round.
    painter.RightToLeft = true;
    inked = Paint(painter, e, {}).ColumnsWith(painter.Colors.Font);
    EXPECT_TRUE(std::none_of(inked.begin(), inked.end(), [&](int x) {
        return x > 2 + timeWidth + 2 && x < 398 - textWidth - 2;
    })) << "mirrored: text at the right, time at the left";
    EXPECT_GT(inked.back(), 398 - 4);
}

TEST(PlaylistRowPainter, LongTextsGiveWayToTheTime) {
    const TPlaylistRowPainter painter = PlainPainter();
    // 200 'W's cannot fit in 400 pixels; 3725 seconds shows as "[01:02:05]".
    const TPlaylistItem e = MakeEntry(QString(200, 'W'), "T", "/m/a.mp3", 3725);
    const QString text = painter.DisplayText(e, 0);
    EXPECT_TRUE(text.startsWith("1. WWW"));
    const TPainted out = Paint(painter, e, {});
    // Between the elided text and the time there is a gap of plain background.
    const auto inked = out.ColumnsWith(painter.Colors.Font);
    const int timeStart = 398 - QFontMetrics(painter.Font).horizontalAdvance("[01:02:05]");
    // The 3 columns timeStart - 4 ... timeStart - 2 must carry no text colour, so the elided text
    // stops short of the time.
    EXPECT_TRUE(std::none_of(inked.begin(), inked.end(),
                             [&](int x) { return x >= timeStart - 4 && x < timeStart - 1; }));
}

TEST(PlaylistRowPainter, FullPathsKeepTheirHeadAndFileName) {
    const QFont font("DejaVu Sans", 8);
    const QFontMetrics fm(font);
    const QString path = "/home/user/Music/Some Artist/Some Long Album Name/07 - The Song.mp3";
    // A width of 10000 leaves the path unchanged.
    EXPECT_EQ(TPlaylistRowPainter::ShortenPath(path, fm, 10000), path);
    for (int width : {320, 250, 180, 120}) {
        const QString s = TPlaylistRowPainter::ShortenPath(path, fm, width);
        EXPECT_LE(fm.horizontalAdvance(s), width) << s.toStdString();
        // Each shortened form keeps either the "/home/" head or starts with the ellipsis U+2026,
        // always keeps the file name, and contains an ellipsis.
        EXPECT_TRUE(s.startsWith("/home/") || s.startsWith(QChar(0x2026))) << s.toStdString();
        EXPECT_TRUE(s.endsWith("/07 - The Song.mp3")) << s.toStdString();
        EXPECT_TRUE(s.contains(QChar(0x2026)));
    }
    // At 40 pixels only the width limit is checked, since the file name alone may not fit.
    const QString tiny = TPlaylistRowPainter::ShortenPath(path, fm, 40);
    EXPECT_LE(fm.horizontalAdvance(tiny), 40);

    TPlaylistRowPainter painter = PlainPainter();
    painter.DisplayFormat = dfFullPath;
    painter.Counter = false;
    painter.ListWidth = 300;
    // With ListWidth 300 and the counter off, the full-path text must measure no more than 190
    // pixels.
    const QString shown = painter.DisplayText(MakeEntry("", "", path), 0);
    EXPECT_LE(QFontMetrics(painter.Font).horizontalAdvance(shown), 190);
}
