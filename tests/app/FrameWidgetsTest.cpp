#include "CommonProc.h"
#include "Engine.h"
#include "IniFile.h"
#include "Skins.h"
#include "TDebug.h"
#include "TSkinnedForm.h"
#include "WindowPlacement.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <thread>

namespace {
class FrameTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "frame_tests";
        static char* argv[] = {name, nullptr};
        if (!QApplication::instance()) new QApplication(argc, argv);
    }
};
} // namespace

TEST_F(FrameTest, DebugWindowKeepsTheLast1000Lines) {
    TDebug debug;
    for (int i = 1; i <= 1005; ++i)
        LogDebug(QString("line %1").arg(i));
    const QStringList lines = debug.Lines();
    ASSERT_EQ(lines.size(), 1000);
    EXPECT_TRUE(lines.first().endsWith("]: line 6"));
    EXPECT_TRUE(lines.last().endsWith("]: line 1005"));
    EXPECT_TRUE(lines.last().startsWith("["));
    debug.btnClear->click();
    EXPECT_TRUE(debug.Lines().isEmpty());
}

// The engine logs from its own threads: the line reaches the window through the window's event
// queue (never touched from the engine thread) and standard error; without the window, the
// engine's own default writes standard error.
TEST_F(FrameTest, EngineLogReachesTheDebugWindowFromAnyThread) {
    {
        TDebug debug;
        testing::internal::CaptureStderr();
        std::thread([] { OrvLogMessage("sound server: Connection refused"); }).join();
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "Orvessa: sound server: Connection refused\n");
        EXPECT_TRUE(debug.Lines().isEmpty()); // handed over, not yet delivered
        QCoreApplication::processEvents();
        ASSERT_EQ(debug.Lines().size(), 1);
        EXPECT_TRUE(debug.Lines().first().endsWith("]: sound server: Connection refused"));
    }
    testing::internal::CaptureStderr();
    OrvLogMessage("after the window");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Orvessa: after the window\n");
}

TEST_F(FrameTest, DebugWindowFiguresAndEngineGauge) {
    TDebug debug;
    debug.RamOptimizationTimerTimer();
    EXPECT_TRUE(debug.lblMemUsage->text().endsWith(" Mb"));
    EXPECT_EQ(debug.progressBassCPU->format(), "0.00%"); // no engine yet
    TDebug::SetEngineCpuSource([] { return 12.345; });
    debug.RamOptimizationTimerTimer();
    EXPECT_EQ(debug.progressBassCPU->value(), 12);
    EXPECT_EQ(debug.progressBassCPU->format(), "12.35%");
    TDebug::SetEngineCpuSource(nullptr);
    EXPECT_TRUE(debug.HasBeenShown);
    debug.show();
    debug.hide();
    EXPECT_FALSE(debug.HasBeenShown);
    EXPECT_FALSE(debug.RamOptimizationTimer->isActive());
}

TEST(WindowPlacement, KeepsTheWindowOnItsMonitor) {
    const QVector<QRect> monitors{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
    const QRect work(0, 0, 1920, 1040);
    struct Case {
        QRect in, out;
    } cases[] = {
        {{100, 100, 400, 170}, {100, 100, 400, 170}},   // inside: unchanged
        {{-50, 100, 400, 170}, {0, 100, 400, 170}},     // off the left edge
        {{1800, 100, 400, 170}, {1520, 100, 400, 170}}, // past the right edge of monitor 1
        {{3000, 900, 400, 170}, {2800, 854, 400, 170}}, // on monitor 2, past its corner
        {{100, 100, 4000, 3000}, {0, 0, 1920, 1080}},   // larger than the monitor: cut
        {{-900, -900, 400, 170}, {0, 0, 400, 170}},     // on no monitor: the work area
    };
    for (const auto& c : cases)
        EXPECT_EQ(KeepRectOnMonitor(c.in, monitors, work), c.out) << c.in.x() << "," << c.in.y();
}

TEST(WindowPlacement, LayoutFromADoubleScaleRunIsBroughtBackAndTheMainWindowToTheFront) {
    const QVector<QRect> monitors{QRect(0, 0, 1280, 1024)};
    const QRect work(0, 0, 1280, 1024);
    // Places saved at twice the scale: half the screen, stacked, one partly off screen.
    const TLayoutCheck stacked = CheckWindowLayout(
        {{200, 300, 480, 200}, {150, 250, 800, 400}, {1200, 900, 400, 170}}, monitors, work);
    EXPECT_TRUE(stacked.MainCovered);
    EXPECT_EQ(stacked.Windows,
              (QVector<QRect>{{200, 300, 480, 200}, {150, 250, 800, 400}, {880, 854, 400, 170}}));

    // Side by side: nothing moves and the main window stays where the stacking puts it.
    const TLayoutCheck apart = CheckWindowLayout(
        {{0, 0, 480, 200}, {0, 200, 800, 400}, {480, 0, 400, 170}}, monitors, work);
    EXPECT_FALSE(apart.MainCovered);
    EXPECT_EQ(apart.Windows,
              (QVector<QRect>{{0, 0, 480, 200}, {0, 200, 800, 400}, {480, 0, 400, 170}}));

    // A window brought back onto the screen may come to lie over the main window.
    EXPECT_TRUE(
        CheckWindowLayout({{800, 800, 480, 200}, {1500, 1500, 400, 170}}, monitors, work)
            .MainCovered);
    EXPECT_FALSE(CheckWindowLayout({{0, 0, 480, 200}}, monitors, work).MainCovered);
    EXPECT_TRUE(CheckWindowLayout({}, monitors, work).Windows.isEmpty());
}

TEST(WindowPlacement, MenusOpenWhollyOnTheScreen) {
    const QRect screen(0, 0, 1280, 1000);
    const QRect button(100, 900, 40, 20); // near the bottom of the screen
    const struct {
        QPoint Wanted;
        QSize Menu;
        QRect Anchor;
        QPoint Got;
    } cases[] = {
        {{100, 500}, {150, 300}, button, {100, 500}},      // fits: as designed
        {{100, 880}, {150, 300}, button, {100, 600}},      // off the bottom: above the button
        {{100, 880}, {150, 300}, {100, 100, 40, 20}, {100, 700}}, // no room above: pushed up
        {{1200, 500}, {150, 300}, button, {1130, 500}},    // off the right edge
        {{-40, 500}, {150, 300}, button, {0, 500}},        // off the left edge
        {{100, -20}, {150, 300}, button, {100, 0}},        // above the top
        {{100, 300}, {150, 1400}, button, {100, 0}},       // taller than the screen
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlaceMenuOnScreen(c.Wanted, c.Menu, c.Anchor, screen), c.Got)
            << c.Wanted.x() << "," << c.Wanted.y();
    // On a second monitor the same rules hold in its own area.
    EXPECT_EQ(PlaceMenuOnScreen({1300, 690}, {150, 300}, {1300, 700, 40, 20},
                                QRect(1280, 0, 1024, 768)),
              QPoint(1300, 400));
}

TEST(Skins, MenuItemsHaveAHoverColour) {
    for (const QString& name : BuiltInSkinNames()) {
        TSkin skin;
        ASSERT_TRUE(FindSkin(name, QString(), &skin));
        const QString sheet = SkinStyleSheet(skin);
        EXPECT_TRUE(sheet.contains("QMenu::item:selected { background-color: " +
                                   skin.highlightFocused.name()))
            << name.toStdString();
    }
}

TEST(Skins, IconTintFollowsTheFontColour) {
    // A dark skin (light text) gets pale icons; a light skin (dark text) darker, greyer ones.
    TSkin darkSkin;
    ASSERT_TRUE(FindSkin("graphite (internal)", "/nonexistent", &darkSkin)); // light text
    darkSkin.highlightUnfocused = QColor(0, 0, 255);
    darkSkin.highlightFocused = QColor::fromHsl(200, 200, 100);
    EXPECT_EQ(SkinIconColor(darkSkin), QColor(190, 190, 254)); // 3 parts white, 1 part blue
    TSkin lightSkin;
    ASSERT_TRUE(FindSkin("WMP11 (internal)", "/nonexistent", &lightSkin)); // dark text
    lightSkin.highlightFocused = QColor::fromHsl(200, 200, 100);
    lightSkin.highlightUnfocused = QColor(0, 0, 255);
    const QColor c = SkinIconColor(lightSkin);
    EXPECT_EQ(c.hslHue(), 200);
    EXPECT_NEAR(c.hslSaturation(), 90, 1);
    EXPECT_NEAR(c.lightness(), 80, 1);
    EXPECT_LT(c.lightness(), SkinIconColor(darkSkin).lightness());
    TSkin unknown;
    EXPECT_FALSE(FindSkin("No such skin", "/nonexistent", &unknown));
    EXPECT_EQ(BuiltInSkinNames().value(1), "graphite (internal)");
}

TEST_F(FrameTest, SkinnedFormKeepsItsPlacementInItsSection) {
    QTemporaryDir dir;
    AppDir = dir.path() + "/";
    {
        TSkinnedForm form({"Eq", "Equalizer", {400, 170}, {400, 170}, {}, true, true, false});
        form.LoadPlacement(
            "EQGen", {400, 170}, [](QSize, QSize) { return 11; },
            [](QSize, QSize w) { return w.width() + 1; });
        EXPECT_EQ(form.pos(), QPoint(401, 11));
        form.resize(500, 300);
        form.move(30, 40);
        form.SavePlacement("EQGen");
    }
    const TIniFile ini = ConfigIni();
    EXPECT_EQ(ini.ReadInteger("EQGen", "Width", 0), 500);
    EXPECT_EQ(ini.ReadInteger("EQGen", "Top", 0), 40);
    TSkinnedForm again({"Eq", "Equalizer", {400, 170}, {400, 170}, {}, true, true, false});
    again.LoadPlacement(
        "EQGen", {400, 170}, [](QSize, QSize) { return 0; }, [](QSize, QSize) { return 0; });
    EXPECT_EQ(again.geometry(), QRect(30, 40, 500, 300));
}
