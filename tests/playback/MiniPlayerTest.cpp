// The mini player's rules without widgets: the mode switch's plan, the volume bar popup.
#include "MiniPlayer.h"

#include <gtest/gtest.h>

namespace {
using V = TWindowVisibility;
// Compares the four window flags one by one, because the cases below need the whole visibility
// record to match.
bool same(const V& a, const V& b) {
    return a.Eq == b.Eq && a.Playlist == b.Playlist && a.Visualizer == b.Visualizer &&
           a.MediaLibrary == b.MediaLibrary;
}
} // namespace

// Each case gives PlanMiniMode the requested mode (true is mini), whether this is startup, whether
// mini mode was already on, and the current and saved visibility. It expects whether the current
// visibility is written and which secondary windows are shown. For example, going from standard to
// mini with the equalizer and playlist open writes that pair as the record and shows none.
TEST(MiniModePlan, RecordsOnlyTheStandardModesWindowsAndShowsThemBack) {
    const V none{false, false, false, false};
    const V eqAndList{true, true, false, false};
    const V library{false, false, false, true};
    struct TCase {
        const char* what;
        bool value, startup, wasMini;
        V current, saved;
        bool writes;
        V shown;
    } cases[] = {
        {"standard to mini records what is shown", true, false, false, eqAndList, library, true, none},
        {"mini to standard shows the record", false, false, true, none, eqAndList, false, eqAndList},
        {"start in mini mode records nothing", true, true, true, none, library, false, none},
        {"start in standard mode shows the record", false, true, false, none, library, false, library},
        {"mini again while in mini mode keeps the record", true, false, true, none, eqAndList, false, none},
        {"standard again while in standard mode shows the record", false, false, false, library,
         eqAndList, false, eqAndList},
    };
    for (const TCase& c : cases) {
        const TMiniModePlan p = PlanMiniMode(c.value, c.startup, c.wasMini, c.current, c.saved);
        EXPECT_EQ(p.WriteVisibility, c.writes) << c.what;
        // Saved is checked only when the plan writes it; otherwise the cases set no expectation
        // for it.
        if (p.WriteVisibility) {
            EXPECT_TRUE(same(p.Saved, c.current)) << c.what;
        }
        EXPECT_TRUE(same(p.Secondary, c.shown)) << c.what;
        // The main and mini windows are always opposite: a value of true shows only the mini
        // window.
        EXPECT_EQ(p.MainVisible, !c.value) << c.what;
        EXPECT_EQ(p.MiniVisible, c.value) << c.what;
    }
}

TEST(MiniVolumePopup, ShowsHidesAndTimesOutAsTheMouseMoves) {
    TMiniVolumePopup p;
    // All three flags false means the mouse has truly left, but with no bar shown there is nothing
    // to hide.
    p.MouseLeft(false, false, false); // nothing shown: leaving starts nothing
    EXPECT_FALSE(p.TimerRunning());
    p.Toggle();
    EXPECT_TRUE(p.Shown());
    // Moving from the button onto the bar is not leaving; a drag holding the mouse is not either.
    p.MouseLeft(false, true, false);
    p.MouseLeft(false, false, true);
    EXPECT_FALSE(p.TimerRunning());
    // With the bar shown and all three flags false, the hide timer starts.
    p.MouseLeft(false, false, false);
    EXPECT_TRUE(p.TimerRunning());
    // Re-entering cancels the pending hide and leaves the bar shown.
    p.MouseEntered();
    EXPECT_FALSE(p.TimerRunning());
    EXPECT_TRUE(p.Shown());
    p.MouseLeft(false, false, false);
    // When the timer fires, the bar hides and no timer is left running.
    p.TimerFired();
    EXPECT_FALSE(p.Shown());
    EXPECT_FALSE(p.TimerRunning());
    // The button hides a shown bar and stops its timer.
    p.Toggle();
    p.MouseLeft(false, false, false);
    p.Toggle();
    EXPECT_FALSE(p.Shown());
    EXPECT_FALSE(p.TimerRunning());
    p.Toggle();
    // Dismiss hides the bar directly, without the mouse or the timer.
    p.Dismiss();
    EXPECT_FALSE(p.Shown());
}
