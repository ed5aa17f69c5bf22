/*
 * Checks the pure helpers behind the now-playing display: the song and time labels, the bar hints,
 * the marquee motion, the sample-rate slider range, the fade-out level, list wrap-around,
 * action-code parsing and stream-title parsing. Each helper is called with fixed inputs and its
 * result is compared, so no engine or widget is needed. The marquee checks carry one
 * TMarqueeMotion from one Tick to the next, so their order matters.
 */
#include "NowPlaying.h"

#include <gtest/gtest.h>

TEST(NowPlayingTexts, SongLabelAndTime) {
    // 3725 s is 1 h, 2 min and 5 s, shown as hh:mm:ss.
    EXPECT_EQ(SongLabelText("Artist", "Title", 3725), "Artist - Title [ 01:02:05 ]");
    // An empty artist still leaves the leading "- " in front of the title.
    EXPECT_EQ(SongLabelText("", "Title", 0), "- Title [ 00:00:00 ]");
    const QString artist(30, 'a'), title(27, 't'); // 60 characters with " - "
    // A joined text longer than 50 characters is cut to its first 50, and "..." is added before
    // the time.
    EXPECT_EQ(SongLabelText(artist, title, 61),
              (artist + " - " + title).left(50) + "... [ 00:01:01 ]");
    EXPECT_EQ(TimeLabelHtml(65, 200, false, true), "<p align=\"right\">00:01:05 of 00:03:20</p>");
    // With the third flag set, the same value is shown with a leading "- ".
    EXPECT_EQ(TimeLabelHtml(135, 200, true, true), "<p align=\"right\">- 00:02:15 of 00:03:20</p>");
    // The dark blink phase: blanks as wide as the format plus six; the length stays.
    EXPECT_EQ(TimeLabelHtml(65, 200, false, false),
              "<p align=\"right\">" + QString(14, ' ') + " of 00:03:20</p>");
    EXPECT_EQ(TimeLabelHtml(65, 200, true, false),
              "<p align=\"right\">" + QString(16, ' ') + " of 00:03:20</p>");
    // Only the opening of the idle text is checked.
    EXPECT_TRUE(IdleMarqueeText().startsWith("--- Orvessa Player by: "));
}

TEST(NowPlayingTexts, BarTexts) {
    // The centre and both ends (0, -100 and 100) get words; anything in between shows its
    // percentage and side with the sign dropped.
    const std::pair<int, const char*> balance[] = {{0, "Balance: center"},
                                                   {-100, "Balance: left"},
                                                   {100, "Balance: right"},
                                                   {-35, "Balance: 35% left"},
                                                   {60, "Balance: 60% right"}};
    for (const auto& [pos, text] : balance)
        EXPECT_EQ(BalanceText(pos), text);
    // Tempo drops the sign (-12 shows as 12%), while pitch inverts it (5 shows as -5%).
    EXPECT_EQ(TempoText(-12), "Tempo: 12%");
    EXPECT_EQ(PitchText(5), "Pitch: -5%");
    // The rate is shown in kHz with one decimal: 44100 gives 44.1 and 8000 gives 8.0.
    EXPECT_EQ(SampleRateText(44100), "Sample: 44.1KHz");
    EXPECT_EQ(SampleRateText(8000), "Sample: 8.0KHz");
    EXPECT_EQ(VolumeHintText(82), "Volume : 82%");
}

TEST(Marquee, ModesMoveWrapBounceAndCentre) {
    // A default motion steps by 2, as the first tick from 190 to 192 shows.
    TMarqueeMotion m;
    m.x = 190;
    m.Tick(0, 194, 13, 100, 11); // right: 192
    EXPECT_EQ(m.x, 192);
    m.Tick(0, 194, 13, 100, 11); // 194, not past the box yet
    m.Tick(0, 194, 13, 100, 11); // 196 > 194: wraps to -text width
    EXPECT_EQ(m.x, -100);
    m.Tick(1, 194, 13, 100, 11); // left: -102 < -100: wraps to the box width
    EXPECT_EQ(m.x, 194);
    // Mode 1 leaves dx at -2 for the leftward motion.
    EXPECT_EQ(m.dx, -2);

    // Bounce with a text wider than the box: reverses at |dx| - text width.
    TMarqueeMotion b;
    b.x = -298;
    b.dx = -2;
    b.Tick(2, 194, 13, 300, 11); // -298 < 2 - 300? no: moves to -300
    EXPECT_EQ(b.x, -300);
    b.Tick(2, 194, 13, 300, 11); // -300 < -298: reverses
    EXPECT_EQ(b.dx, 2);
    EXPECT_EQ(b.x, -298);

    TMarqueeMotion still;
    still.x = 50;
    still.Tick(3, 194, 13, 100, 11);
    // Mode 3 puts x at 0 and keeps it there on the next tick.
    EXPECT_EQ(still.x, 0);
    // Integer division gives 6 - 5 = 1, which centres the text vertically in the box.
    EXPECT_EQ(still.y, 13 / 2 - 11 / 2);
    still.Tick(3, 194, 13, 100, 11);
    EXPECT_EQ(still.x, 0);
}

TEST(SampleRate, RangeFollowsTheRate) {
    // For 44100 the range is 70% to 130% of the rate (30870 to 57330), with ticks of 1% (441), and
    // the slider sits at the rate itself.
    const TSampleRateRange r = SampleRateRange(44100);
    EXPECT_TRUE(r.enabled);
    EXPECT_EQ(r.minimum, 30870);
    EXPECT_EQ(r.maximum, 57330);
    EXPECT_EQ(r.tick, 441);
    EXPECT_EQ(r.position, 44100);
    EXPECT_FALSE(SampleRateRange(0).enabled);
    const TSampleRateRange tiny = SampleRateRange(1);
    // For a rate of 1 the maximum is 2 and the tick is 1.
    EXPECT_EQ(tiny.maximum, 2);
    EXPECT_EQ(tiny.tick, 1);
}

TEST(Transport, FadeOutWrapAndActions) {
    // 200 s track, fade 5000 ms, volume 100: at 197.5 s the level is about 50.
    const auto level = FadeOutLevel(200000, 197500, 5000, false, 100);
    ASSERT_TRUE(level);
    // Dividing by the volume gives the fraction: 2.5 s before the end of a 5 s fade gives half.
    EXPECT_NEAR(*level / 100, 0.50, 0.001);
    EXPECT_FALSE(FadeOutLevel(200000, 100000, 5000, false, 100)); // not in the zone
    EXPECT_FALSE(FadeOutLevel(200000, 197500, 5000, true, 100));  // muted
    EXPECT_FALSE(FadeOutLevel(200000, 197500, 0, false, 100));    // fading off
    EXPECT_FALSE(FadeOutLevel(0, 0, 5000, false, 100));           // no length
    // The level scales with the volume: half of 50 is 25.
    EXPECT_NEAR(*FadeOutLevel(200000, 197500, 5000, false, 50), 25, 0.01);
    // Past the end the level is 0, not an empty result.
    EXPECT_DOUBLE_EQ(*FadeOutLevel(200000, 210000, 5000, false, 100), 0); // past the end

    // The last row wraps to 0 and row 0 wraps back to the last; a one-entry list stays at 0.
    EXPECT_EQ(NextIndex(4, 5), 0);
    EXPECT_EQ(NextIndex(1, 5), 2);
    EXPECT_EQ(PreviousIndex(0, 5), 4);
    EXPECT_EQ(NextIndex(0, 1), 0);
    EXPECT_EQ(PreviousIndex(0, 1), 0);

    // 103 needs two more digits for the volume; 101 and 107 accept trailing text.
    EXPECT_EQ(ParseAction("10345")->volume, 45);
    EXPECT_EQ(ParseAction("101")->code, 101);
    EXPECT_EQ(ParseAction("107xyz")->code, 107);
    for (const char* bad : {"12", "999", "abc", "103", "103x", ""})
        EXPECT_FALSE(ParseAction(bad)) << bad;
}

// The split is at the first dash, so "Jay-Z - Song" gives "Jay" and "Z - Song". Quotes inside the
// title survive, and a missing end quote takes the rest of the string.
TEST(StreamTitles, ParsedAtTheFirstDash) {
    struct Case {
        const char* meta;
        const char* artist;
        const char* title;
    } cases[] = {
        {"StreamTitle='Artist - Song';", "Artist", "Song"},
        {"StreamTitle='Just a title';StreamUrl='';", "", "Just a title"},
        {"StreamTitle='Jay-Z - Song';", "Jay", "Z - Song"},
        {"StreamTitle='No end quote - here", "No end quote", "here"},
        {"StreamTitle='';", "", ""},
        {"StreamTitle='Title';x='a-b'", "", "Title"}, // a dash after the end does not count
        {"StreamTitle='Don't Stop - Rock 'n' Roll';", "Don't Stop", "Rock 'n' Roll"},
        {"StreamTitle='It's Me'", "", "It's Me"},
    };
    for (const auto& c : cases) {
        const auto t = ParseStreamTitle(c.meta);
        ASSERT_TRUE(t) << c.meta;
        EXPECT_EQ(t->artist, c.artist) << c.meta;
        EXPECT_EQ(t->title, c.title) << c.meta;
    }
    EXPECT_FALSE(ParseStreamTitle("icy-name=Radio"));
}
