// The visualizer window: full screen and its strip with a clock the test moves, the
// oscilloscope and a plug-in's view, subtitles drawn over a playing video, its settings.
#include "DualOscilloscope.h"
#include "IniFile.h"
#include "SeekBar.h"
#include "TVisualizer.h"
#include "VideoFixtures.h"
#include "VideoPlayer.h"
#include "WaitUntil.h"

#include <QFile>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <cmath>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {
void MoveMouse(QWidget* w, QPoint at) {
    QMouseEvent e(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}
void DoubleClick(QWidget* w) {
    const QPoint at(10, 5);
    QMouseEvent e(QEvent::MouseButtonDblClick, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}
} // namespace

TEST(VisualizerWindow, EscapeLeavesFullScreenAndOneDoubleClickEntersAgain) {
    TVisualizer vis;
    bool mainShown = true;
    TVisualizerLinks links;
    links.MainWindowVisible = [&] { return mainShown; };
    vis.SetLinks(links);
    vis.show();
    DoubleClick(vis.TopPanel());
    EXPECT_TRUE(vis.FFullScreen());
    EXPECT_FALSE(vis.TopPanel()->isVisible());
    QTest::keyClick(&vis, Qt::Key_Escape);
    EXPECT_FALSE(vis.FFullScreen());
    EXPECT_TRUE(vis.TopPanel()->isVisible());
    DoubleClick(vis.VideoWindow());
    EXPECT_TRUE(vis.FFullScreen());
    QTest::keyClick(&vis, Qt::Key_Escape);
    // Mini mode: the double-click does nothing; Escape outside full screen neither.
    mainShown = false;
    DoubleClick(vis.VideoWindow());
    EXPECT_FALSE(vis.FFullScreen());
    QTest::keyClick(&vis, Qt::Key_Escape);
    EXPECT_FALSE(vis.FFullScreen());
}

TEST(VisualizerWindow, StripFollowsTheMouseAndGoesWithTheCursorAfterThreeQuietSeconds) {
    TVisualizer vis;
    int64_t now = 0;
    vis.SetClock([&] { return now; });
    vis.show();
    vis.MakeFullScreen(true);
    QWidget* area = vis.VideoWindow();
    ASSERT_TRUE(WaitUntil([&] { return area->height() > 100; }, 2s));
    const int h = vis.height();
    MoveMouse(area, QPoint(50, area->mapFrom(&vis, QPoint(0, h - 70)).y()));
    EXPECT_FALSE(vis.Controllers->isVisible());
    MoveMouse(area, QPoint(50, area->mapFrom(&vis, QPoint(0, h - 30)).y()));
    EXPECT_TRUE(vis.Controllers->isVisible());
    if (const QString shots = qEnvironmentVariable("ORVESSA_SHOTS"); !shots.isEmpty())
        vis.grab().save(shots + "/video2-strip.png");
    // The buttons carry the skin's icons, not characters a font may lack; no two alike.
    QList<QImage> symbols;
    for (const char* name : {"btnPrev", "btnStop", "btnPlay", "btnPause", "btnNext"}) {
        auto* b = vis.Controllers->findChild<QToolButton*>(name);
        ASSERT_TRUE(b) << name;
        EXPECT_TRUE(b->text().isEmpty()) << name;
        const QImage icon = b->icon().pixmap(16, 16).toImage();
        int inked = 0;
        for (int y = 0; y < icon.height(); ++y)
            for (int x = 0; x < icon.width(); ++x)
                inked += qAlpha(icon.pixel(x, y)) > 128;
        EXPECT_GT(inked, 20) << name;
        EXPECT_FALSE(symbols.contains(icon)) << name;
        symbols << icon;
    }

    now += 2900;
    QTest::qWait(250); // the away timer polls
    EXPECT_TRUE(vis.Controllers->isVisible());
    now += 100;
    ASSERT_TRUE(WaitUntil([&] { return !vis.Controllers->isVisible(); }, 1s));
    EXPECT_EQ(area->cursor().shape(), Qt::BlankCursor);
    // The first move wakes the cursor; the strip follows the position again.
    MoveMouse(area, QPoint(50, area->mapFrom(&vis, QPoint(0, h - 30)).y()));
    EXPECT_NE(area->cursor().shape(), Qt::BlankCursor);
    MoveMouse(area, QPoint(51, area->mapFrom(&vis, QPoint(0, h - 30)).y()));
    EXPECT_TRUE(vis.Controllers->isVisible());
    vis.MakeFullScreen(false);
    EXPECT_FALSE(vis.Controllers->isVisible());
}

TEST(VisualizerWindow, OscilloscopeRunsWhileStartedAndGivesWayToAPluginView) {
    TVisualizer vis;
    bool playing = true;
    TVisualizerLinks links;
    links.Samples = [&](TWaveData& w) {
        for (int i = 0; i < 2048; ++i) {
            const auto s = uint16_t(int16_t(20000 * std::sin(i / 8.0)));
            w[i] = s | (uint32_t(s) << 16);
        }
        return playing;
    };
    vis.SetLinks(links);
    vis.show();
    vis.StartPlugin();
    EXPECT_TRUE(vis.ScopeRunning());
    // The trace is drawn: the picture is no longer one colour.
    QTest::qWait(100);
    const QImage shot = vis.VideoWindow()->grab().toImage();
    int differing = 0;
    for (int x = 0; x < shot.width(); x += 3) differing += shot.pixel(x, shot.height() / 4) != shot.pixel(0, 0);
    EXPECT_GT(differing, 5);
    if (const QString shots = qEnvironmentVariable("ORVESSA_SHOTS"); !shots.isEmpty())
        shot.save(shots + "/scope-default-size.png");

    QWidget plugin;
    vis.SetPluginView(&plugin);
    EXPECT_FALSE(vis.ScopeRunning());
    EXPECT_EQ(plugin.parentWidget(), vis.VideoWindow());
    EXPECT_TRUE(plugin.isVisible());
    vis.SetPluginView(nullptr);
    EXPECT_FALSE(plugin.isVisible());
    EXPECT_TRUE(vis.ScopeRunning());
    // Nothing plays: one flat frame, then the timer rests.
    playing = false;
    ASSERT_TRUE(WaitUntil([&] { return !vis.ScopeRunning(); }, 1s));
    vis.StopPlugin();
    vis.hide();
    vis.StartPlugin();
    EXPECT_FALSE(vis.ScopeRunning()); // hidden: nothing to draw on
}

TEST(VisualizerWindow, SubtitlesBesideTheVideoAreDrawnAtTheirTimes) {
    QString why;
    if (!TVideoPlayer::Available(&why)) GTEST_SKIP() << why.toStdString();
    QTemporaryDir dir;
    const QString clip = MakeTestClip(dir.path(), "movie.mp4", 3, 440);
    if (clip.isEmpty()) GTEST_SKIP() << "ffmpeg could not make the clip";
    QFile srt(dir.filePath("MOVIE.Srt"));
    ASSERT_TRUE(srt.open(QIODevice::WriteOnly));
    srt.write("\xef\xbb\xbf" "1\r\n00:00:00,000 --> 00:00:00,900\r\nFirst words\r\n\r\n"
              "2\r\n00:00:01,300 --> 00:00:01,700\r\nShort one\r\n");
    srt.close();

    TVideoPlayer video;
    video.SetAudioOutput(QString(), true);
    TVisualizer vis;
    vis.SetVideoPlayer(&video);
    vis.resize(800, 400);
    vis.show();
    QSignalSpy firstPicture(&vis, &TVisualizer::FirstPictureShown);
    ASSERT_TRUE(video.Open(clip, TVideoKind::File).Ok);
    vis.VideoOpened(clip);
    EXPECT_TRUE(vis.IsVideoPlaying());
    EXPECT_EQ(vis.GetSubtitleText(1500), QStringList({"Short one"}));
    video.Play();
    ASSERT_TRUE(WaitUntil([&] { return vis.CurrentSubtitle() == "First words"; }, 2s));
    // White text near the bottom of the picture, over the test pattern.
    const QImage shot = vis.VideoWindow()->grab().toImage();
    int white = 0;
    for (int y = shot.height() - 60; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) white += shot.pixel(x, y) == qRgb(255, 255, 255);
    EXPECT_GT(white, 50);
    ASSERT_TRUE(WaitUntil([&] { return vis.CurrentSubtitle() == "Short one"; }, 3s));
    EXPECT_GE(video.PositionMs(), 1300);
    // Told once per opened video, however many pictures follow.
    EXPECT_EQ(firstPicture.count(), 1);
    ASSERT_TRUE(WaitUntil([&] { return vis.CurrentSubtitle().isEmpty(); }, 2s));
    EXPECT_GE(video.PositionMs(), 1700);
    // "Show subtitles" off stops them.
    video.SeekMs(1400);
    QAction* show = vis.FullScreenMenu->findChild<QAction*>("CtxSubtitleShow");
    ASSERT_TRUE(show);
    show->trigger();
    QTest::qWait(400);
    EXPECT_TRUE(vis.CurrentSubtitle().isEmpty());
    video.Close();
    vis.VideoClosed();
    EXPECT_FALSE(vis.IsVideoPlaying());
}

TEST(VisualizerWindow, AspectAndSubtitleChoicesAreKeptInTheSettings) {
    {
        TVisualizer vis;
        EXPECT_TRUE(vis.KeepAspectRatio());
        EXPECT_TRUE(vis.SubtitlesShown());
        vis.FullScreenMenu->findChild<QAction*>("CtxAspectStretched")->trigger();
        vis.FullScreenMenu->findChild<QAction*>("CtxSubtitleShow")->trigger();
        EXPECT_FALSE(vis.KeepAspectRatio());
        vis.FormCloseQuery();
    }
    const TIniFile ini = ConfigIni();
    EXPECT_FALSE(ini.ReadBool("VisGen", "AspectRatio", true));
    EXPECT_FALSE(ini.ReadBool("VisGen", "ShowSubtitles", true));
    TVisualizer again;
    EXPECT_FALSE(again.KeepAspectRatio());
    EXPECT_FALSE(again.SubtitlesShown());
    EXPECT_TRUE(again.FullScreenMenu->findChild<QAction*>("CtxAspectStretched")->isChecked());
}

// The main window minimised: a windowed visualizer stops what it draws and starts again on
// the way back; a full-screen one keeps its full screen (and its drawing) meanwhile.
TEST(VisualizerWindow, MainWindowMinimisedStopsTheScopeUnlessFullScreen) {
    TVisualizer vis;
    TVisualizerLinks links;
    links.Samples = [](TWaveData&) { return true; };
    vis.SetLinks(links);
    vis.show();
    vis.StartPlugin();
    ASSERT_TRUE(vis.ScopeRunning());
    vis.MainWindowMinimized(true);
    EXPECT_FALSE(vis.ScopeRunning());
    EXPECT_FALSE(vis.FFullScreen());
    vis.MainWindowMinimized(false);
    EXPECT_TRUE(vis.ScopeRunning());

    vis.MakeFullScreen(true);
    vis.MainWindowMinimized(true);
    EXPECT_TRUE(vis.FFullScreen());
    EXPECT_TRUE(vis.isVisible());
    EXPECT_TRUE(vis.windowState() & Qt::WindowFullScreen);
    EXPECT_FALSE(vis.windowState() & Qt::WindowMinimized);
    EXPECT_FALSE(vis.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(vis.ScopeRunning());
    vis.MainWindowMinimized(false);
    EXPECT_TRUE(vis.FFullScreen());
    EXPECT_TRUE(vis.ScopeRunning());

    // Hidden: coming back does not start anything.
    vis.MakeFullScreen(false);
    vis.hide();
    vis.MainWindowMinimized(false);
    EXPECT_FALSE(vis.ScopeRunning());
}

// The options' colours reach the video area: the ground around a letterboxed picture and
// under the oscilloscope, and the oscilloscope's pen.
TEST(VisualizerWindow, BackgroundAndPenFollowTheOptions) {
    TVisualizer vis;
    vis.resize(500, 200);
    vis.show();
    const TColor ground = MakeColor(20, 40, 90), pen = MakeColor(250, 200, 0);
    vis.SetBackColor(ground);
    vis.SetScopeLook(pen, 0);
    EXPECT_EQ(vis.BackColor(), QColor(20, 40, 90));
    const QImage shot = vis.VideoWindow()->grab().toImage();
    EXPECT_EQ(shot.pixel(3, shot.height() / 8), qRgb(20, 40, 90));
    // The flat trace of silence is drawn with the pen (blurred over two rows).
    const int quarter = shot.height() / 4;
    bool penSeen = false;
    for (int y = quarter - 2; y <= quarter + 2; ++y) {
        const QColor c = QColor::fromRgb(shot.pixel(shot.width() / 3, y));
        penSeen = penSeen || (c.red() > 150 && c.green() > 120 && c.blue() < 80);
    }
    EXPECT_TRUE(penSeen);
}

// A window larger than the scope's cap (a full screen at more than 1920 x 1080): the picture
// sent to the window holds the trace where the samples put it, centred, and the trace of the
// frame before is gone (only the changed parts are copied, so a missed part would stay).
TEST(VisualizerWindow, LargeFramesShowTheTraceWhereTheSamplesPutIt) {
    TVisualizer vis;
    int level = 16000;
    TVisualizerLinks links;
    links.Samples = [&](TWaveData& w) {
        const uint32_t left = uint16_t(int16_t(level)), right = uint16_t(int16_t(-level));
        std::fill(w, w + 2049, left | right << 16);
        return true;
    };
    vis.SetLinks(links);
    vis.show();
    vis.resize(2000, 1300);
    QWidget* area = vis.VideoWindow();
    ASSERT_TRUE(WaitUntil([&] { return area->width() > 1920 && area->height() > 1080; }, 2s));
    vis.SetBackColor(clBlack);
    vis.SetScopeLook(clWhite, 0);
    vis.StartPlugin();
    auto shot = [&] {
        QTest::qWait(200); // a few frames drawn and painted
        const QPoint at = area->mapTo(&vis, QPoint(0, 0));
        return vis.screen()->grabWindow(vis.winId()).toImage().copy(QRect(at, area->size()));
    };
    // A 1920 x 1080 picture centred. Zero lines at 270 and 810 of the picture, a level of
    // 16000 moves a trace by 16000 / 65535 x 270 = 65 rows.
    const int x = area->width() / 2 - 960 + 960, y0 = area->height() / 2 - 540;
    auto lit = [](const QImage& img, int px, int py) { return qGray(img.pixel(px, py)) > 60; };
    const QImage down = shot();
    EXPECT_TRUE(lit(down, x, y0 + 270 + 65 - 1)) << "left trace below its zero line";
    EXPECT_TRUE(lit(down, x, y0 + 810 - 65 - 1)) << "right trace above its zero line";
    EXPECT_FALSE(lit(down, x, y0 + 270 - 65 - 1));
    EXPECT_FALSE(lit(down, 20, y0 + 270 + 65 - 1)) << "the bar beside the picture";

    level = -16000;
    const QImage up = shot();
    EXPECT_TRUE(lit(up, x, y0 + 270 - 65 - 1));
    EXPECT_TRUE(lit(up, x, y0 + 810 + 65 - 1));
    for (int dx : {-700, -100, 0, 300, 900})
        for (int y : {y0 + 270 + 65 - 1, y0 + 270 + 65, y0 + 810 - 65 - 1})
            EXPECT_FALSE(lit(up, x + dx, y)) << "old trace left at " << x + dx << "," << y;
    if (const QString shots = qEnvironmentVariable("ORVESSA_SHOTS"); !shots.isEmpty())
        up.save(shots + "/scope-large-window.png");
}

// Only the parts a frame changed are copied to the window, rectangle by rectangle: after a
// run of moving frames the window must hold exactly the last frame as a whole render of it
// gives, with nothing left of the traces before (a missed or misplaced rectangle would leave
// some). Two sizes, one of them wider than the scope's cap.
TEST(VisualizerWindow, WindowHoldsTheLastFrameExactlyAsDrawnWhole) {
    for (const QSize size : {QSize(900, 420), QSize(2000, 1200)}) {
        SCOPED_TRACE(size.width());
        TVisualizer vis;
        int frame = 0;
        const int frames = 14;
        TWaveData last{};
        TVisualizerLinks links;
        links.Samples = [&](TWaveData& w) {
            ++frame;
            // Amplitude and phase change every frame, so every frame moves the traces.
            const double amp = 6000 + 2500 * (frame % 5);
            for (int i = 0; i < 2049; ++i) {
                const auto l = uint16_t(int16_t(amp * std::sin(i / 23.0 + frame)));
                const auto r = uint16_t(int16_t(-amp * std::cos(i / 31.0 + 2 * frame)));
                w[i] = l | uint32_t(r) << 16;
            }
            std::copy(std::begin(w), std::end(w), std::begin(last));
            if (frame == frames) vis.StopPlugin(); // this frame is the last one drawn
            return true;
        };
        vis.SetLinks(links);
        vis.show();
        vis.resize(size);
        QWidget* area = vis.VideoWindow();
        ASSERT_TRUE(WaitUntil([&] { return area->width() >= size.width() - 40; }, 2s));
        const TColor ground = MakeColor(10, 30, 50), pen = MakeColor(240, 220, 90);
        vis.SetBackColor(ground);
        vis.SetScopeLook(pen, 0);
        vis.StartPlugin();
        ASSERT_TRUE(WaitUntil([&] { return frame >= frames; }, 3s));
        QTest::qWait(150); // the last frame painted
        ASSERT_FALSE(vis.ScopeRunning());

        TDualOscilloscope whole(area->width(), area->height());
        whole.SetResize(area->width(), area->height());
        whole.DrawRes = 2;
        whole.SetBackColor(ground);
        whole.PenColor = pen;
        whole.DrawType = 0;
        whole.Draw(nullptr, last);
        QImage expected(area->size(), QImage::Format_RGB32);
        expected.fill(QColor::fromRgb(ToPixel(ground)));
        {
            QPainter p(&expected);
            p.drawImage(whole.TargetOrigin(), whole.Buffer());
        }
        const QPoint at = area->mapTo(&vis, QPoint(0, 0));
        const QImage shown = vis.screen()->grabWindow(vis.winId()).toImage().copy(QRect(at, area->size()))
                                 .convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(shown.size(), expected.size());
        int wrong = 0;
        QPoint first(-1, -1);
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                if (shown.pixel(x, y) != expected.pixel(x, y) && !wrong++) first = QPoint(x, y);
        EXPECT_EQ(wrong, 0) << "first wrong pixel at " << first.x() << "," << first.y();
        if (const QString shots = qEnvironmentVariable("ORVESSA_SHOTS"); !shots.isEmpty())
            shown.save(shots + QString("/scope-last-frame-%1.png").arg(size.width()));
    }
}

// The strip's gauge is the main window's seek gauge: a press, a drag and a release go to the
// main window's handlers, and the gauge shows the main window's time text.
TEST(VisualizerWindow, StripGaugeSeeksThroughTheMainWindow) {
    TVisualizer vis;
    std::vector<std::string> calls;
    TVisualizerLinks links;
    links.SeekPress = [&] { calls.push_back("press"); };
    links.SeekDrag = [&](int64_t p) { calls.push_back("drag " + std::to_string(p)); };
    links.SeekRelease = [&] { calls.push_back("release"); };
    links.TimeText = [] { return QString("00:01:05 of 00:03:20"); };
    vis.SetLinks(links);
    vis.resize(600, 300);
    vis.show();
    vis.Controllers->show();
    ASSERT_TRUE(WaitUntil([&] { return vis.ProgressBar1->width() > 100; }, 2s));
    vis.ProgressBar1->SetRange64(0, 1000000);
    vis.ProgressBar1->setEnabled(true);
    vis.UpdateGauge(250000);
    EXPECT_EQ(vis.ProgressBar1->text(), "00:01:05 of 00:03:20");
    EXPECT_EQ(vis.ProgressBar1->value(), 250);

    QWidget* gauge = vis.ProgressBar1;
    const int w = gauge->width(), y = gauge->height() / 2;
    auto send = [&](QEvent::Type type, int x, Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPoint(x, y), gauge->mapToGlobal(QPoint(x, y)),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(gauge, &e);
    };
    send(QEvent::MouseButtonPress, w / 2, Qt::LeftButton);
    send(QEvent::MouseMove, w, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, w, Qt::NoButton);
    const std::string half = std::to_string(std::llround((w / 2) * 1e6 / w));
    EXPECT_EQ(calls, (std::vector<std::string>{"press", "drag " + half, "drag 1000000", "release"}));
    EXPECT_EQ(vis.ProgressBar1->Position64(), 1000000); // it follows the mouse itself
    vis.UpdateGauge(400000);
    if (const QString shots = qEnvironmentVariable("ORVESSA_SHOTS"); !shots.isEmpty())
        vis.grab().save(shots + "/scope-strip-gauge.png");

    // Nothing plays: the gauge is disabled and the mouse does nothing.
    calls.clear();
    vis.ProgressBar1->setEnabled(false);
    send(QEvent::MouseButtonPress, w / 4, Qt::LeftButton);
    EXPECT_TRUE(calls.empty());
}
