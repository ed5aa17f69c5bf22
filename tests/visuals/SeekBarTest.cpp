// The seek gauge: where a mouse x lands, and press, drag and release handed on.
#include "SeekBar.h"

#include <QApplication>
#include <QMouseEvent>
#include <gtest/gtest.h>

namespace {
// Sends one mouse event at height / 2. The event's own button is Left for a press or release and
// none for a move, while buttons is the set held down during it.
void Mouse(QWidget* w, QEvent::Type type, int x, Qt::MouseButtons buttons) {
    const QPoint at(x, w->height() / 2);
    QMouseEvent e(type, at, w->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}
} // namespace

TEST(SeekBar, MouseXMapsToThePosition) {
    struct Case {
        int x, width;
        int64_t minimum, maximum;
        std::optional<int64_t> position;
    };
    // Any x outside 0..width, or a zero width, gives no position; otherwise the x fraction is
    // mapped onto the range, so 100 of 200 over 0..999 lands at 500.
    const Case cases[] = {
        {100, 200, 0, 999, 500},   {0, 200, 0, 999, 0},        {200, 200, 0, 999, 999},
        {-1, 200, 0, 999, {}},     {201, 200, 0, 999, {}},     {10, 0, 0, 999, {}},
        {0, 200, 100, 999, 100},   // below the range's start: clamped to it
        {150, 300, 0, int64_t(1) << 40, int64_t(1) << 39}, // byte lengths past 32 bits
    };
    for (const Case& c : cases)
        EXPECT_EQ(SeekPositionFromX(c.x, c.width, c.minimum, c.maximum), c.position)
            << c.x << " of " << c.width;
}

TEST(SeekBar, PressDragAndReleaseAreHandedOnOnlyWhileEnabled) {
    TSeekBar bar(nullptr);
    bar.setMaximumHeight(20);
    bar.resize(400, 12);
    bar.SetRange64(0, 8000);
    std::vector<std::string> calls;
    bar.OnPress = [&] { calls.push_back("press"); };
    bar.OnDrag = [&](int64_t p) { calls.push_back("drag " + std::to_string(p)); };
    bar.OnRelease = [&] { calls.push_back("release"); };

    // The press itself reports a drag at 100 / 400 of 8000 = 2000, and the move to 500 lies past
    // the 400-pixel width, so it reports nothing.
    Mouse(&bar, QEvent::MouseButtonPress, 100, Qt::LeftButton);
    Mouse(&bar, QEvent::MouseMove, 300, Qt::LeftButton);
    Mouse(&bar, QEvent::MouseMove, 500, Qt::LeftButton); // past the end: no position
    Mouse(&bar, QEvent::MouseButtonRelease, 300, Qt::NoButton);
    EXPECT_EQ(calls, (std::vector<std::string>{"press", "drag 2000", "drag 6000", "release"}));

    calls.clear();
    bar.setEnabled(false);
    Mouse(&bar, QEvent::MouseButtonPress, 100, Qt::LeftButton);
    Mouse(&bar, QEvent::MouseMove, 300, Qt::LeftButton);
    Mouse(&bar, QEvent::MouseButtonRelease, 300, Qt::NoButton);
    EXPECT_TRUE(calls.empty());

    // The bar shows the fraction; positions past 32 bits keep theirs.
    bar.SetRange64(0, int64_t(1) << 40);
    bar.SetPosition64(int64_t(1) << 38);
    // 2^38 is a quarter of 2^40, so the bar's plain value shows 250 while Position64 keeps the
    // full 64-bit position.
    EXPECT_EQ(bar.value(), 250);
    EXPECT_EQ(bar.Position64(), int64_t(1) << 38);
}
