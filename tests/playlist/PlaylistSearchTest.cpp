/*
 * Tests playlist search over a 20-row model, plus the texts for row times, row labels and the
 * counter. The fixture makes each row's artist and path distinct and changes rows 3, 7 and 15 to
 * create matching edge cases; Hits reads the search sub-list's model rows in order.
 * BuildSearchResults is checked for case-insensitive matching, including accented letters, and for
 * matching the 1-based row number. SearchBoxChange, Next and Previous are checked for the current
 * hit, wrapping, selection and the view they return.
 */
#include "PlaylistSearch.h"
#include "PlaylistModel.h"
#include "PlaylistTexts.h"
#include "TestEntries.h"

#include <gtest/gtest.h>

namespace {

class PlaylistSearchTest : public ::testing::Test {
protected:
    TPlaylistModel Model;
    TPlaylistSearch Search;
    void SetUp() override {
        // 20 rows; "12" also occurs in row 3's title and in the paths of rows 12 and 15.
        for (int i = 0; i < 20; ++i) {
            // Artists run "Artist A" to "Artist T", so row 2 is "Artist C"; paths are "/m/f0.mp3"
            // to "/m/f19.mp3".
            TPlaylistItem e = MakeEntry(QString("Artist %1").arg(QChar('A' + i)), "Song",
                                        QString("/m/f%1.mp3").arg(i));
            if (i == 3) e.SetTitle(u"Opus 12");
            if (i == 15) e.SetFilename(u"/m/Disc 12/x.mp3");
            // Matched by "édith", so the case folding covers non-ASCII letters.
            if (i == 7) e.SetArtist("ÉDITH");
            Model.AddItemToListBox(e);
        }
    }
    std::vector<int> Hits() const {
        std::vector<int> rows;
        // The sub-list holds model row indices, not positions within the hits.
        for (int i = 0; i < Search.SearchSubList().Count(); ++i)
            rows.push_back(Search.SearchSubList().GetItem(i));
        return rows;
    }
};

} // namespace

TEST_F(PlaylistSearchTest, HitsByTextAndByRowNumber) {
    struct Case {
        const char* text;
        std::vector<int> hits;
    } cases[] = {
        {"12", {3, 11, 12, 15}}, // title, the twelfth row itself, paths
        {"$12", {}},             // never by number
        {"artist c", {2}},
        {"ARTIST C", {2}},
        {"édith", {7}},
        {"/m/f1", {1, 10, 11, 12, 13, 14, 16, 17, 18, 19}},
        {"0", {0, 10}}, // "f0", "f10"; there is no row 0
        {"21", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        Search.BuildSearchResults(c.text, Model);
        EXPECT_EQ(Hits(), c.hits) << c.text;
    }
}

TEST_F(PlaylistSearchTest, CurrentHitFollowsTheSelectionAndWraps) {
    // Row 13 is selected; of the hits 3, 11, 12 and 15, the first at or after it is 15, the
    // fourth.
    Model.SetItemIndex(13);
    TSearchView v = Search.SearchBoxChange("12", Model);
    EXPECT_EQ(v.CounterText, "4/4") << "first hit at or after the selected row (15)";
    EXPECT_EQ(v.TopRow, 15);
    EXPECT_TRUE(v.ButtonsEnabled);
    EXPECT_EQ(Model.SelectedRows(), std::vector<int>{15});
    EXPECT_EQ(Model.ItemIndex(), 15);
    v = Search.Next(Model);
    EXPECT_EQ(v.CounterText, "1/4") << "next on the last hit goes to the first";
    EXPECT_EQ(Model.SelectedRows(), std::vector<int>{3});
    v = Search.Previous(Model);
    EXPECT_EQ(v.CounterText, "4/4") << "previous on the first goes to the last";
    // The user moved the selection away: Next continues from there.
    Model.SetItemIndex(5);
    // From row 5 the next hit is row 11, the second of four.
    v = Search.Next(Model);
    EXPECT_EQ(v.TopRow, 11);
    EXPECT_EQ(v.CounterText, "2/4");

    // Empty text clears the hits and the selection, and TopRow -1 means no row to scroll to.
    v = Search.SearchBoxChange("", Model);
    EXPECT_EQ(v.CounterText, "0/0");
    EXPECT_FALSE(v.ButtonsEnabled);
    EXPECT_EQ(v.TopRow, -1);
    EXPECT_TRUE(Model.SelectedRows().empty());
    v = Search.SearchBoxChange("nothing like it", Model);
    EXPECT_EQ(v.CounterText, "0/0");
    EXPECT_FALSE(v.ButtonsEnabled);
}

TEST(PlaylistTexts, RowTimes) {
    // Below an hour the time is mm:ss; from 3600 seconds it is hh:mm:ss, and hours are not capped
    // at two digits (360000 gives 100).
    EXPECT_EQ(RowTimeText(0), "[00:00]");
    EXPECT_EQ(RowTimeText(65), "[01:05]");
    EXPECT_EQ(RowTimeText(3725), "[01:02:05]");
    EXPECT_EQ(RowTimeText(3599), "[59:59]");
    EXPECT_EQ(RowTimeText(360000), "[100:00:00]");
}

TEST(PlaylistTexts, RowTextsByFormat) {
    const TPlaylistItem e = MakeEntry(" Art ", " Song ", "/music/dir/a - b.mp3");
    // Artist and title are trimmed, and the counter flag prefixes index + 1, here "5.".
    EXPECT_EQ(RowText(e, 4, true, dfArtistTitle), "5. Art - Song");
    EXPECT_EQ(RowText(e, 4, false, dfFileName), "a - b.mp3");
    EXPECT_EQ(RowText(e, 0, false, dfFullPath), "/music/dir/a - b.mp3");
    // An optional shortener replaces the full path with its result.
    EXPECT_EQ(RowText(e, 0, false, dfFullPath, [](const QString&) { return QString("short"); }),
              "short");
    EXPECT_EQ(RowText(e, 0, false, 9), "Art - Song") << "any other value: artist and title";
}

TEST(PlaylistTexts, CounterInBothModes) {
    // The position is index + 1, zero-padded to five digits; index -1 shows 0, and wider numbers
    // are not cut.
    EXPECT_EQ(CounterText(cmPosition, 2, 120, 0), "00003 of 00120");
    EXPECT_EQ(CounterText(cmPosition, -1, 0, 0), "00000 of 00000");
    EXPECT_EQ(CounterText(cmPosition, -1, 7, 0), "00000 of 00007");
    EXPECT_EQ(CounterText(cmPosition, 123455, 200000, 0), "123456 of 200000");
    EXPECT_EQ(CounterText(cmTotalTime, 0, 0, 3723), "Time [01:02:03]");
    // From 86400 seconds the total shows a day count before hh:mm:ss.
    EXPECT_EQ(CounterText(cmTotalTime, 0, 0, 86400 + 3661), "Time [01 day(s) 01:01:01]");
    EXPECT_EQ(CounterText(cmTotalTime, 0, 0, 2 * 86400 + 3 * 3600 + 4 * 60 + 5),
              "Time [02 day(s) 03:04:05]");
    EXPECT_EQ(CounterText(cmTotalTime, 0, 0, 0), "Time [00:00:00]");
}
