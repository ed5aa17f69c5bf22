// Full screen, the control strip, the inactivity watch (with a clock the test moves), the
// subtitle layout and the picture's place.
#include "ViewRules.h"

#include <gtest/gtest.h>

TEST(FullScreen, EscapeClearsTheFlagSoOneToggleEntersAgain) {
    TFullScreenState s;
    EXPECT_FALSE(s.Escape()); // outside full screen: nothing
    EXPECT_TRUE(s.Toggle(true));
    EXPECT_TRUE(s.IsFullScreen());
    EXPECT_TRUE(s.Escape());
    EXPECT_FALSE(s.IsFullScreen());
    EXPECT_TRUE(s.Toggle(true)); // one double-click, not two
    EXPECT_TRUE(s.IsFullScreen());
    EXPECT_FALSE(s.Enter());
}

TEST(FullScreen, ToggleDoesNothingWhileTheMainWindowIsHidden) {
    TFullScreenState s;
    EXPECT_FALSE(s.Toggle(false));
    EXPECT_FALSE(s.IsFullScreen());
    EXPECT_TRUE(s.Enter()); // the button works in any mode
    EXPECT_FALSE(s.Toggle(false));
    EXPECT_TRUE(s.IsFullScreen());
}

TEST(FullScreen, StripShowsOnlyInTheBottomSixtyPixelsWithTheCursorShown) {
    struct Case {
        int y;
        bool hidden, shown;
    } cases[] = {{1019, false, false}, {1020, false, true}, {1079, false, true},
                 {1079, true, false},  {0, false, false}};
    for (const Case& c : cases)
        EXPECT_EQ(StripShownAt(c.y, 1080, c.hidden), c.shown) << c.y << " " << c.hidden;
}

TEST(AwayWatch, SleepsAfterThreeQuietSecondsAndWakesAtInput) {
    int64_t now = 1000;
    TAwayWatch w([&] { return now; });
    now += 10000;
    EXPECT_EQ(w.Poll(), TAwayWatch::TChange::None); // inactive outside full screen
    w.SetActive(true);
    now += 2999;
    EXPECT_EQ(w.Poll(), TAwayWatch::TChange::None);
    EXPECT_EQ(w.Input(), TAwayWatch::TChange::None); // input restarts the count
    now += 2999;
    EXPECT_EQ(w.Poll(), TAwayWatch::TChange::None);
    now += 1;
    EXPECT_EQ(w.Poll(), TAwayWatch::TChange::Slept);
    EXPECT_EQ(w.Poll(), TAwayWatch::TChange::None); // reported once
    EXPECT_TRUE(w.IsAsleep());
    EXPECT_EQ(w.Input(), TAwayWatch::TChange::Woke);
    now += 3000;
    EXPECT_EQ(w.Poll(), TAwayWatch::TChange::Slept);
    w.SetActive(false);
    EXPECT_FALSE(w.IsAsleep());
    EXPECT_EQ(w.Input(), TAwayWatch::TChange::None);
}

TEST(SubtitleLayout, FontGrowsWithTheWidthAndTheBlockSitsAboveTheStrip) {
    struct Case {
        int width, points;
    } cases[] = {{400, 10}, {800, 25}, {1920, 67}, {200, 2} /* -7.5 to even */, {440, 12} /* 1.5 to even */,
                 {520, 14} /* 4.5 to even */};
    for (const Case& c : cases) EXPECT_EQ(SubtitleFontPoints(c.width), c.points) << c.width;
    EXPECT_EQ(SubtitleTop(170, 40, false, 50), 120);
    EXPECT_EQ(SubtitleTop(1080, 40, true, 50), 1080 - 40 - 10 - 60);
}

TEST(PictureRect, LetterboxKeepsTheShapeAndStretchFillsTheArea) {
    EXPECT_EQ(PictureRect({400, 170}, {1280, 720}, true), QRect(49, 0, 302, 170));
    EXPECT_EQ(PictureRect({400, 400}, {1280, 720}, true), QRect(0, 87, 400, 225));
    EXPECT_EQ(PictureRect({400, 170}, {1280, 720}, false), QRect(0, 0, 400, 170));
    // A DVD's 720 x 480 with wide pixels is 16:9 on screen.
    EXPECT_EQ(PictureRect({1600, 900}, {720, 480}, true, 32.0 / 27.0), QRect(0, 0, 1600, 900));
    EXPECT_TRUE(PictureRect({400, 170}, {0, 0}, true).isEmpty());
    EXPECT_TRUE(PictureRect({0, 170}, {1280, 720}, true).isEmpty());
}
