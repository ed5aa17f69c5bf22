#include "LibraryColumns.h"
#include "Formatting.h"

#include <QDateTime>
#include <QLocale>
#include <QMap>
#include <gtest/gtest.h>

namespace {
TPlaylistItem Entry() {
    TPlaylistItem e;
    e.SetArtist("  Artist ");
    e.SetTitle("Title\t");
    e.SetAlbum(" Album");
    e.SetGenre("Rock ");
    e.SetYear(" 1999");
    e.SetTrack("07 ");
    e.SetFilename("/music/some.band/01 - song.name.flac");
    e.SetExtension(".flac");
    e.fSongLenght = 3 * 60 + 5;
    e.fSize = 2048;
    e.fDate = PackDateTime(QDateTime(QDate(2021, 3, 4), QTime(10, 20, 30)));
    return e;
}
} // namespace

TEST(LibraryColumns, CellTextsOfEveryColumn) {
    const TPlaylistItem e = Entry();
    EXPECT_EQ(LibColumnText(e, 41, lcIndex), "42");
    EXPECT_EQ(LibColumnText(e, 0, lcArtist), "Artist");
    EXPECT_EQ(LibColumnText(e, 0, lcTitle), "Title");
    EXPECT_EQ(LibColumnText(e, 0, lcAlbum), "Album");
    EXPECT_EQ(LibColumnText(e, 0, lcGenre), "Rock");
    EXPECT_EQ(LibColumnText(e, 0, lcYear), "1999");
    EXPECT_EQ(LibColumnText(e, 0, lcTrack), "07");
    // Only the last extension goes; dots in folders and the name stay.
    EXPECT_EQ(LibColumnText(e, 0, lcFileName), "01 - song.name");
    EXPECT_EQ(LibColumnText(e, 0, lcFileExt), ".flac");
    EXPECT_EQ(LibColumnText(e, 0, lcLength), "[03:05]");
    EXPECT_EQ(LibColumnText(e, 0, lcFileSize), FormatSize(int64_t(2048)));
    EXPECT_EQ(LibColumnText(e, 0, lcFileDate),
              QLocale().toString(QDate(2021, 3, 4), QLocale::ShortFormat));
    EXPECT_EQ(LibColumnText(e, 0, lcFilePath), e.Filename());
    EXPECT_EQ(LibColumnText(e, 0, 13), "");
    EXPECT_EQ(LibColumnText(e, 0, -1), "");
}

TEST(LibraryColumns, LengthAndDateEdges) {
    const struct {
        int32_t seconds;
        const char* text;
    } lengths[] = {{0, "[00:00]"},       {59, "[00:59]"},        {3599, "[59:59]"},
                   {3600, "[01:00:00]"}, {4500, "[01:15:00]"},   {-5, "[00:00]"},
                   {360000, "[100:00:00]"}};
    for (const auto& c : lengths) EXPECT_EQ(LibLengthText(c.seconds), c.text) << c.seconds;

    TPlaylistItem e = Entry();
    for (int32_t d : {0, -1}) {
        e.fDate = d;
        EXPECT_EQ(LibColumnText(e, 0, lcFileDate), "Unknown") << d;
    }
    // A damaged stamp (month 0) is no date either.
    e.fDate = int32_t(uint32_t((41 << 9) | (0 << 5) | 4) << 16);
    EXPECT_EQ(LibColumnText(e, 0, lcFileDate), "Unknown");
    // A size above 2 GiB is stored as its low 32 bits, shown unsigned.
    e.fSize = int32_t(0xC0000000u);
    EXPECT_EQ(LibColumnText(e, 0, lcFileSize), FormatSize(int64_t(0xC0000000u)));
}

namespace {
std::function<std::optional<int>(int)> Widths(QMap<int, int> m) {
    return [m](int i) -> std::optional<int> {
        if (m.contains(i)) return m[i];
        return std::nullopt;
    };
}
} // namespace

TEST(LibraryColumns, LayoutTable) {
    const TLibColumnLayout designed = TLibColumnLayout::Designed();
    // Missing key: designed order, default widths (Index, Artist, Title, Album, Length).
    {
        const TLibColumnLayout l = ParseLibColumnLayout(std::nullopt, Widths({}));
        EXPECT_EQ(l.Position, designed.Position);
        for (int i = 0; i < LibColumnCount; ++i)
            EXPECT_EQ(l.Width[i], (i <= 3 || i == lcLength) ? 70 : -1) << i;
    }
    // Short value: everything as designed, ColWidth keys ignored.
    {
        const TLibColumnLayout l = ParseLibColumnLayout(QString("0,2,1"), Widths({{1, 300}}));
        EXPECT_EQ(l.Position, designed.Position);
        EXPECT_EQ(l.Width, designed.Width);
    }
    // A swap of Artist and Title, widths from the keys, one column hidden.
    {
        const TLibColumnLayout l = ParseLibColumnLayout(
            QString("0,2,1,3,4,5,6,7,8,9,10,11,12"), Widths({{1, 120}, {3, -1}, {12, 200}}));
        const std::array<int, 13> order = {0, 2, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
        EXPECT_EQ(l.VisualOrder(), order);
        EXPECT_EQ(l.Width[1], 120);
        EXPECT_EQ(l.Width[3], -1);
        EXPECT_EQ(l.Width[12], 200);
        EXPECT_EQ(l.Width[2], 70);
        EXPECT_EQ(l.Width[5], -1);
        // Saving gives back the value read.
        EXPECT_EQ(FormatLibColumnOrder(l), "0,2,1,3,4,5,6,7,8,9,10,11,12");
    }
    // Bad values: 13 and more, negatives, "$", words and duplicates leave the column in
    // place; nothing may take the Index column's first place.
    const struct {
        const char* value;
        std::array<int, 13> order;
    } bad[] = {
        {"0,13,99,3,4,5,6,7,8,9,10,11,12", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {"0,-1,$2,x,4,5,6,7,8,9,10,11,12", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {"5,0,2,3,4,5,6,7,8,9,10,11,12", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {"0,12,12,12,4,5,6,7,8,9,10,11,1", {0, 12, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 1}},
        {"0,2,1,3,4,5,6,7,8,9,10,11,12,0,0", {0, 2, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
    };
    for (const auto& c : bad) {
        const TLibColumnLayout l = ParseLibColumnLayout(QString(c.value), Widths({}));
        EXPECT_EQ(l.VisualOrder(), c.order) << c.value;
        EXPECT_EQ(l.VisualOrder()[0], 0) << c.value;
        // Every column still has one distinct place.
        std::array<int, 13> pos = l.Position;
        std::sort(pos.begin(), pos.end());
        for (int i = 0; i < 13; ++i) EXPECT_EQ(pos[i], i) << c.value;
    }
    // The Index column cannot be hidden.
    EXPECT_EQ(ParseLibColumnLayout(QString("0,1,2,3,4,5,6,7,8,9,10,11,12"), Widths({{0, -1}}))
                  .Width[0],
              70);
}
