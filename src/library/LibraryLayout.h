#pragma once
// Where the library page's bottom row has room: the menu buttons stand left of the counter
// and a button that would run into the counter (and the size grip) is hidden, from the last.

struct TBottomRowGeometry {
    int WindowWidth = 0;
    int CounterWidth = 0;
    int GripWidth = 0;
    int ButtonsLeft = 0; // the first button's left edge in the window
    int ButtonWidth = 0;
};

// How many of the buttons (at most total) are shown: button k (1-based) shows while
// window width - counter width - grip width - 8 >= buttons' left + k * (button width + 2).
int VisibleBottomButtons(const TBottomRowGeometry& g, int total);

// The expanded height of a band of buttons or panels (online services, saved playlists,
// devices): a 38-pixel step per item and room for the band's head and edges.
constexpr int ButtonBandHeight(int items) {
    return items * 38 + 70;
}
// A CD drive's band shows only its head: it never expands.
constexpr int CdDriveBandHeight = 28;
