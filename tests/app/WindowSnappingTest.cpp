// Snapping geometry: where a dragged window rests, which windows are docked, and re-alignment.
#include "TSkinnedForm.h"
#include "WindowSnapper.h"
#include "WindowSnapping.h"

#include <QApplication>
#include <QMouseEvent>
#include <gtest/gtest.h>

namespace {
const QRect Screen(0, 0, 1600, 1000);
const QRect Main(400, 300, 400, 170); // right edge at 800, bottom at 470

struct TSnapCase {
    const char* what;
    QRect wanted;
    QVector<QRect> others;
    QPoint expected;
};
} // namespace

TEST(WindowSnapping, DraggedWindowRestsOnTheNearestEdgeInReach) {
    const QSize eq(400, 200);
    const TSnapCase cases[] = {
        {"nothing in reach", {QPoint(900, 100), eq}, {Main}, {900, 100}},
        {"8 px right of the main window docks beside it", {QPoint(808, 320), eq}, {Main}, {800, 320}},
        {"overlapping the main window by 6 px docks beside it", {QPoint(794, 320), eq}, {Main}, {800, 320}},
        {"11 px away stays", {QPoint(811, 320), eq}, {Main}, {811, 320}},
        {"10 px past the screen's left edge still snaps", {QPoint(-10, 620), eq}, {Main}, {0, 620}},
        {"beside but far above: no side-by-side docking", {QPoint(805, 40), eq}, {Main}, {805, 40}},
        {"below and 6 px to the left: docks under it with the left edges in line",
         {QPoint(394, 477), eq}, {Main}, {400, 470}},
        {"below, right edges 4 px apart: the right edges line up",
         {QRect(504, 475, 300, 200)}, {Main}, {500, 470}},
        {"left screen edge", {QPoint(7, 600), eq}, {}, {0, 600}},
        {"bottom-right screen corner", {QPoint(1195, 795), eq}, {}, {1200, 800}},
        {"the nearer of a window edge (7 px) and a screen edge (3 px) wins",
         {QPoint(1197, 600), eq}, {QRect(790, 500, 400, 300)}, {1200, 600}},
        {"a screen far away pulls nothing", {QPoint(20, 20), eq}, {}, {20, 20}},
    };
    for (const TSnapCase& c : cases)
        EXPECT_EQ(SnapWindow(c.wanted, c.others, {Screen}), c.expected) << c.what;
    // A second monitor to the left: its edges count as well, at negative coordinates.
    EXPECT_EQ(SnapWindow({QPoint(-1605, 8), eq}, {}, {Screen, QRect(-1600, 0, 1600, 1000)}),
              QPoint(-1600, 0));
    // No screens at all (nothing known about them): windows still snap to each other.
    EXPECT_EQ(SnapWindow({QPoint(805, 300), eq}, {Main}, {}), QPoint(800, 300));
}

TEST(WindowSnapping, DockedWindowsFormTheGroupThatMovesWithTheLeader) {
    const QVector<QRect> windows{
        Main,                          // 0: the leader
        QRect(800, 300, 300, 400),     // 1: right of the main window
        QRect(400, 470, 400, 200),     // 2: under the main window
        QRect(1100, 600, 200, 200),    // 3: right of window 1 (docked through it)
        QRect(200, 100, 200, 200),     // 4: touches the main window's top-left corner only
        QRect(1300, 100, 100, 100),    // 5: alone
        QRect(400, 300, 0, 0),         // 6: empty
    };
    EXPECT_EQ(DockedGroup(0, windows), (QVector<int>{1, 2, 3}));
    // From a window of the group the same cluster is reached, leader included.
    EXPECT_EQ(DockedGroup(3, windows), (QVector<int>{0, 1, 2}));
    EXPECT_TRUE(DockedGroup(5, windows).isEmpty());
    EXPECT_TRUE(DockedGroup(9, windows).isEmpty());

    EXPECT_TRUE(AreDocked(Main, QRect(800, 460, 10, 10)));  // shares 10 px of the edge
    EXPECT_FALSE(AreDocked(Main, QRect(800, 470, 10, 10))); // only the corner
    EXPECT_FALSE(AreDocked(Main, QRect(801, 300, 10, 10))); // a pixel apart
}

TEST(WindowSnapping, ReAlignPullsLaterWindowsOntoEarlierOnesAndLeavesOthers) {
    const QVector<QRect> before{Main, QRect(804, 302, 300, 400), QRect(1000, 800, 100, 100),
                                QRect(1200, 40, 100, 100)};
    const QVector<QRect> after = ReAlignWindows(before, {Screen});
    EXPECT_EQ(after[0], Main); // the first window is the anchor: it does not go to the others
    EXPECT_EQ(after[1], QRect(800, 300, 300, 400)); // beside, top edges in line
    EXPECT_EQ(after[2], QRect(1000, 800, 100, 100));
    EXPECT_EQ(after[3], QRect(1200, 40, 100, 100));
    // Already aligned windows stay where they are.
    EXPECT_EQ(ReAlignWindows(after, {Screen}), after);
}

namespace {
void ensureApplication() {
    static int argc = 1;
    static char name[] = "snapping_tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
}

void drag(QWidget* panel, QPoint from, QPoint to) {
    auto send = [panel](QEvent::Type type, QPoint global, Qt::MouseButtons buttons) {
        const QPointF local = panel->mapFromGlobal(QPointF(global));
        QMouseEvent e(type, local, QPointF(global), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(panel, &e);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::NoButton);
}

TSkinnedForm::TOptions form(const char* name, QSize size) {
    return {name, name, size, size, {}, false, false};
}
} // namespace

// Windows dragged by their title panels: the main window takes its docked windows along, a
// secondary window snaps to the main window and leaves its own neighbours, and a hidden or
// non-snapping window plays no part.
TEST(WindowSnapping, DraggingByTheTitleSnapsAndCarriesDockedWindows) {
    ensureApplication();
    if (!WindowSnap::Supported()) GTEST_SKIP() << "no snapping on this platform";
    TSkinnedForm main(form("Main", {400, 170})), list(form("Playlist", {300, 300})),
        hidden(form("Hidden", {100, 100})), plain(form("Options", {200, 100}));
    for (TSkinnedForm* f : {&main, &list, &hidden})
        WindowSnap::SetSnapping(f, true);
    WindowSnap::SetLeader(&main, true);
    main.move(100, 100);
    list.move(100, 270); // docked under the main window
    plain.move(100, 440); // touching the list, but it does not snap
    hidden.move(500, 100);
    for (QWidget* w : {static_cast<QWidget*>(&main), static_cast<QWidget*>(&list),
                       static_cast<QWidget*>(&plain)})
        w->show();
    QApplication::processEvents();
    ASSERT_EQ(list.frameGeometry().top(), main.frameGeometry().bottom() + 1);

    // The main window moves by (37, 21): the list comes along, the others stay.
    const QPoint grip = main.TopPanel()->mapToGlobal(QPoint(30, 10));
    drag(main.TopPanel(), grip, grip + QPoint(37, 21));
    EXPECT_EQ(main.pos(), QPoint(137, 121));
    EXPECT_EQ(list.pos(), QPoint(137, 291));
    EXPECT_EQ(plain.pos(), QPoint(100, 440));
    EXPECT_EQ(hidden.pos(), QPoint(500, 100));

    // The list dragged to 6 px right of the main window's right edge docks beside it, top
    // edges in line; the main window does not follow a secondary window.
    const QPoint listGrip = list.TopPanel()->mapToGlobal(QPoint(30, 10));
    const QPoint target(main.frameGeometry().right() + 1 + 6, main.frameGeometry().top() + 4);
    drag(list.TopPanel(), listGrip, listGrip + (target - list.frameGeometry().topLeft()));
    EXPECT_EQ(list.frameGeometry().topLeft(),
              QPoint(main.frameGeometry().right() + 1, main.frameGeometry().top()));
    EXPECT_EQ(main.pos(), QPoint(137, 121));

    // Snapping off: the window goes exactly where it is dragged.
    WindowSnap::SetSnapping(&list, false);
    const QPoint before = list.pos();
    const QPoint g = list.TopPanel()->mapToGlobal(QPoint(30, 10));
    drag(list.TopPanel(), g, g + QPoint(3, 0));
    EXPECT_EQ(list.pos(), before + QPoint(3, 0));
}
