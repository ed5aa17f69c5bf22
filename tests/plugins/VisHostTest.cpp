// The visualisation host with a fake plug-in of our own ABI: start stops what ran before and
// waits for it, stop joins the rendering, no plug-in while video plays, kind 0 is the
// oscilloscope; resize and clicks reach the plug-in, and it hears the channel it follows.

#include "AddonLoader.h"
#include "AudioFixtures.h"
#include "Engine.h"
#include "PulseTestServer.h"
#include "VisCatalog.h"
#include "VisDriver.h"
#include "VisHost.h"
#include "WaitUntil.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QWidget>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <thread>

namespace {

using namespace std::chrono_literals;

struct FakeVisStats {
    int alive, overlaps, created, destroyed, renders, sawSound, sawFft;
    int lastWidth, lastHeight, lastX, lastY, configured, clicks, configuredModule;
};

// The mouse events a widget was given, by type.
struct TMouseLog : QObject {
    std::vector<QEvent::Type> seen;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick)
            seen.push_back(e->type());
        return false;
    }
};

void SendMouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button) {
    QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), button, button, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

const QString kFake = FAKE_VIS_PLUGIN;

class VisHost : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "plugins_vis_tests";
        static char* argv[] = {name, nullptr};
        if (!QApplication::instance()) new QApplication(argc, argv);
    }
    void SetUp() override {
        // Our own handle keeps the fake's counters alive between the host's loads.
        fLib = dlopen(FAKE_VIS_PLUGIN, RTLD_NOW);
        ASSERT_NE(fLib, nullptr);
        auto stats = reinterpret_cast<FakeVisStats* (*)()>(dlsym(fLib, "fake_vis_stats"));
        ASSERT_NE(stats, nullptr);
        fStats = stats();
        *fStats = {};
        fPorts.showView = [this](QWidget* view) { fShown.push_back(view); };
        fPorts.videoPlaying = [this] { return fVideo; };
    }
    void TearDown() override { dlclose(fLib); }
    static QRgb Pixel(TVisHost& host) {
        const QImage f = host.View() ? host.View()->Frame() : QImage();
        return f.isNull() ? 0 : f.pixel(0, 0);
    }
    void* fLib = nullptr;
    FakeVisStats* fStats = nullptr;
    TVisPorts fPorts;
    std::vector<QWidget*> fShown;
    bool fVideo = false;
};

TEST_F(VisHost, StartStopsTheOldPluginFirstAndStopJoinsTheRendering) {
    TVisHost host(fPorts);
    ASSERT_TRUE(host.StartPlugin(kVisKindOwn, kFake, 0));
    ASSERT_EQ(fShown.size(), 1u);
    EXPECT_EQ(fShown[0], host.View());
    EXPECT_TRUE(WaitUntil([&] { return Pixel(host) == 0xFFFF0000u; }, 3s));

    // Another module: the first instance is destroyed before the second is created.
    ASSERT_TRUE(host.StartPlugin(kVisKindOwn, kFake, 1));
    EXPECT_TRUE(WaitUntil([&] { return Pixel(host) == 0xFF00FF00u; }, 3s));
    EXPECT_EQ(fStats->created, 2);
    EXPECT_EQ(fStats->destroyed, 1);
    EXPECT_EQ(fStats->overlaps, 0);
    ASSERT_EQ(fShown.size(), 3u); // view, back to the oscilloscope, new view
    EXPECT_EQ(fShown[1], nullptr);

    host.StopPlugin();
    EXPECT_FALSE(host.Running());
    EXPECT_EQ(fStats->alive, 0); // destroyed before stop returned
    EXPECT_EQ(fShown.back(), nullptr);
    const int renders = fStats->renders;
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(fStats->renders, renders);
    host.StopPlugin(); // a second stop is harmless
    EXPECT_EQ(fStats->destroyed, 2);
}

TEST_F(VisHost, NoPluginWhileVideoPlaysKindZeroAndRefusalsLeaveNothingRunning) {
    TVisHost host(fPorts);
    ASSERT_TRUE(host.StartPlugin(kVisKindOwn, kFake, 0));
    // Kind 0 stops the plug-in and the visualizer shows its oscilloscope.
    EXPECT_FALSE(host.StartPlugin(0, kFake, 0));
    EXPECT_FALSE(host.Running());
    EXPECT_EQ(fStats->alive, 0);
    EXPECT_EQ(fShown.back(), nullptr);

    fVideo = true;
    EXPECT_FALSE(host.StartPlugin(kVisKindOwn, kFake, 0));
    EXPECT_EQ(fStats->created, 1);
    fVideo = false;

    const struct {
        QString path;
        int module;
    } refused[] = {{kFake, 2}, {kFake, -1}, {"/usr/lib/ladspa/amp.so", 0}, {"/nonexistent.so", 0}};
    for (const auto& r : refused) {
        EXPECT_FALSE(host.StartPlugin(kVisKindOwn, r.path, r.module)) << r.path.toStdString();
        EXPECT_FALSE(host.Running());
        EXPECT_EQ(host.View(), nullptr);
    }
    EXPECT_EQ(fStats->alive, 0);

    const TVisPluginInfo info = InspectVisPlugin(kFake);
    EXPECT_EQ(info.name, "Fake colours");
    EXPECT_EQ(info.modules, QStringList({"Red", "Green"}));
    EXPECT_TRUE(InspectVisPlugin("/usr/lib/ladspa/amp.so").name.isEmpty());
}

TEST_F(VisHost, ResizeClickAndConfigureReachThePluginAndItHearsItsChannel) {
    ASSERT_TRUE(OrvInit(0, 44100, 0, nullptr));
    const std::string dir = MakeTempFolder("orv-vis-");
    ASSERT_TRUE(MakeSine(dir + "/tone.wav", 1000, 5.0, 0.5));
    const HORVCHANNEL ch = OrvStreamCreateFile(false, (dir + "/tone.wav").c_str(), 0, 0, 0);
    ASSERT_TRUE(OrvChannelPlay(ch, false));

    TVisHost host(fPorts);
    host.RenderChannel(ch);
    ASSERT_TRUE(host.StartPlugin(kVisKindOwn, kFake, 0));
    host.Resize(200, 100);
    host.Click(5, 6);
    host.Configure();
    EXPECT_TRUE(WaitUntil([&] { return fStats->lastX == 5 && fStats->configured == 1; }, 3s));
    EXPECT_EQ(fStats->lastWidth, 200);
    EXPECT_EQ(fStats->lastHeight, 100);
    EXPECT_TRUE(WaitUntil([&] { return host.View()->Frame().width() == 200; }, 3s));
    EXPECT_TRUE(WaitUntil([&] { return fStats->sawSound && fStats->sawFft; }, 3s));
    host.StopPlugin();
    OrvStreamFree(ch);
    OrvFree();
    RemoveTree(dir);
}

TEST_F(VisHost, AClickInTheViewReachesThePluginInItsPixelsAndTheAreaStillSeesIt) {
    QWidget area;
    area.resize(400, 170);
    TMouseLog log;
    area.installEventFilter(&log);
    fPorts.showView = [&](QWidget* view) {
        if (!view) return;
        view->setParent(&area);
        view->setGeometry(area.rect());
    };
    TVisHost host(fPorts);
    host.SetMaxRenderSize(200, 85); // the picture is half the area's size, shown scaled up
    ASSERT_TRUE(host.StartPlugin(kVisKindOwn, kFake, 0));
    ASSERT_TRUE(WaitUntil([&] { return host.View()->Frame().size() == QSize(200, 85); }, 3s));

    SendMouse(host.View(), QEvent::MouseButtonPress, {300, 100}, Qt::LeftButton);
    EXPECT_TRUE(WaitUntil([&] { return fStats->clicks == 1; }, 3s));
    EXPECT_EQ(fStats->lastX, 150);
    EXPECT_EQ(fStats->lastY, 50);
    // The right button is the area's menu; a double click is the visualizer's full screen.
    SendMouse(host.View(), QEvent::MouseButtonPress, {10, 10}, Qt::RightButton);
    SendMouse(host.View(), QEvent::MouseButtonDblClick, {10, 10}, Qt::LeftButton);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(fStats->clicks, 1);
    EXPECT_EQ(log.seen, (std::vector<QEvent::Type>{QEvent::MouseButtonPress, QEvent::MouseButtonPress,
                                                   QEvent::MouseButtonDblClick}));
    host.StopPlugin();
}

TEST_F(VisHost, ConfigureWithNoneRunningLoadsTheChosenPluginForItsDialogAlone) {
    TVisHost host(fPorts);
    host.SetChoice({kVisKindOwn, kFake, 1});
    host.Configure();
    EXPECT_EQ(fStats->configured, 1);
    EXPECT_EQ(fStats->configuredModule, 1);
    EXPECT_EQ(fStats->created, 1);
    EXPECT_EQ(fStats->alive, 0); // its instance destroyed before Configure returned
    EXPECT_EQ(fStats->renders, 0);
    EXPECT_FALSE(host.Running());
    EXPECT_TRUE(fShown.empty()); // nothing came over the oscilloscope

    // Nothing to configure: no dialog, no instance, and the reason kept where there is one.
    const struct {
        int kind;
        QString path;
        int module;
        bool error;
    } nothing[] = {{kVisKindNone, kFake, 0, false},
                   {kVisKindOwn, kFake, 2, false},
                   {kVisKindOwn, "/usr/lib/ladspa/amp.so", 0, true},
                   {kVisKindOwn, "/nonexistent.so", 0, true}};
    for (const auto& c : nothing) {
        host.SetChoice({c.kind, c.path, c.module});
        host.Configure();
        EXPECT_EQ(fStats->created, 1) << c.path.toStdString();
        EXPECT_EQ(host.LastError().isEmpty(), !c.error) << c.path.toStdString();
    }

    // While it runs, the running instance is the one configured.
    host.SetChoice({kVisKindOwn, kFake, 0});
    ASSERT_TRUE(host.Start());
    host.Configure();
    EXPECT_TRUE(WaitUntil([&] { return fStats->configured == 2; }, 3s));
    EXPECT_EQ(fStats->configuredModule, 0);
    EXPECT_EQ(fStats->created, 2);
    host.StopPlugin();
}

TEST_F(VisHost, TheRenderCapScalesTheArea) {
    TVisHost host(fPorts);
    host.SetMaxRenderSize(320, 240);
    ASSERT_TRUE(host.StartPlugin(kVisKindOwn, kFake, 0));
    EXPECT_EQ(fStats->lastWidth, 320); // the 400x170 start is wider than the cap
    EXPECT_EQ(fStats->lastHeight, 170);
    host.View()->show();
    host.View()->resize(1024, 768); // full screen: rendered at the cap, shown scaled
    EXPECT_TRUE(WaitUntil([&] { return host.View()->Frame().size() == QSize(320, 240); }, 3s));
    host.SetMaxRenderSize(0, 0); // no cap: the area's own size
    EXPECT_TRUE(WaitUntil([&] { return host.View()->Frame().size() == QSize(1024, 768); }, 3s));
    EXPECT_EQ(fStats->overlaps, 0);
}

TEST_F(VisHost, AStoredKindOutOfRangeIsTheOscilloscope) {
    TVisHost host(fPorts);
    for (int kind : {-1, int(kVisKindCount), 99}) {
        host.SetChoice({kind, kFake, 0});
        EXPECT_EQ(host.Choice().kind, kVisKindNone) << kind;
        EXPECT_FALSE(host.Start()) << kind;
    }
    EXPECT_EQ(fStats->created, 0);
}

// The driver starts the chosen plug-in only while something plays in sight and no video
// holds the picture, and stops it as soon as one of these ends.
TEST_F(VisHost, TheDriverRunsThePluginOnlyWhilePlayingInSight) {
    TVisHost host(fPorts);
    host.SetChoice({kVisKindOwn, kFake, 1});
    bool shown = true, minimized = false;
    uint32_t channel = 7;
    QStringList log;
    TVisDriverPorts ports;
    ports.visualizerShown = [&] { return shown; };
    ports.mainMinimized = [&] { return minimized; };
    ports.videoPlaying = [&] { return fVideo; };
    ports.channel = [&] { return channel; };
    ports.log = [&](const QString& line) { log << line; };
    TVisDriver driver(host, ports);

    driver.Update();
    EXPECT_FALSE(host.Running()); // nothing plays yet
    driver.PlaybackStarted();
    ASSERT_TRUE(host.Running());
    EXPECT_EQ(host.Channel(), 7u);
    channel = 9; // the next stream: followed without a restart
    driver.PlaybackStarted();
    EXPECT_EQ(host.Channel(), 9u);
    EXPECT_EQ(fStats->created, 1);

    const struct {
        const char* what;
        bool shown, minimized, video;
    } away[] = {{"hidden", false, false, false},
                {"minimised", true, true, false},
                {"video", true, false, true}};
    for (const auto& a : away) {
        shown = a.shown, minimized = a.minimized, fVideo = a.video;
        driver.Update();
        EXPECT_FALSE(host.Running()) << a.what;
        EXPECT_EQ(fStats->alive, 0) << a.what;
        shown = true, minimized = false, fVideo = false; // restored
        driver.Update();
        EXPECT_TRUE(host.Running()) << a.what;
    }
    driver.PlaybackStopped();
    EXPECT_FALSE(host.Running());
    EXPECT_EQ(fStats->overlaps, 0);

    // A plug-in that cannot start: the oscilloscope, and one line saying why.
    driver.PlaybackStarted();
    host.SetChoice({kVisKindOwn, "/nonexistent.so", 0});
    driver.ChoiceChanged();
    driver.PlaybackStarted();
    EXPECT_FALSE(host.Running());
    EXPECT_EQ(fShown.back(), nullptr);
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].contains("nonexistent.so")) << log[0].toStdString();
}

// Show, hide and minimise reach the driver through its watch on the windows.
TEST_F(VisHost, TheDriverFollowsTheWindowsEvents) {
    TVisHost host(fPorts);
    host.SetChoice({kVisKindOwn, kFake, 0});
    QWidget visualizer, main;
    TVisDriverPorts ports;
    ports.visualizerShown = [&] { return visualizer.isVisible(); };
    ports.mainMinimized = [&] { return main.isMinimized(); };
    TVisDriver driver(host, ports);
    driver.Watch(&visualizer, &main);
    main.show();
    driver.PlaybackStarted();
    EXPECT_FALSE(host.Running()); // the visualizer is hidden
    visualizer.show();
    EXPECT_TRUE(WaitUntil([&] { return host.Running(); }, 3s));
    visualizer.hide();
    EXPECT_TRUE(WaitUntil([&] { return !host.Running(); }, 3s));
    visualizer.show();
    EXPECT_TRUE(WaitUntil([&] { return host.Running(); }, 3s));
    main.setWindowState(Qt::WindowMinimized);
    EXPECT_TRUE(WaitUntil([&] { return !host.Running(); }, 3s));
    main.setWindowState(Qt::WindowNoState);
    EXPECT_TRUE(WaitUntil([&] { return host.Running(); }, 3s));
}

// The page's lists: packs under VisPlugins/ first, then the system's (its own presets too),
// a folder without presets left out; our libraries for the other kind; nothing for kind 0.
TEST(VisCatalog, ListsPacksAndLibrariesAndReadsEachOnce) {
    const QString root = QString::fromStdString(MakeTempFolder("orv-vis-cat-"));
    const QString app = root + "/app", sys = root + "/system";
    for (const QString& dir : {app + "/VisPlugins/Mine/Deep", app + "/VisPlugins/Empty",
                               app + "/VisPlugins/Libs", sys + "/packA", sys + "/packB"})
        QDir().mkpath(dir);
    const auto touch = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write("[preset00]\n") > 0;
    };
    for (const QString& f : {app + "/VisPlugins/Mine/a.milk", app + "/VisPlugins/Mine/Deep/b.prjm",
                             sys + "/top.milk", sys + "/packA/x.milk", sys + "/packB/y.milk",
                             app + "/VisPlugins/Empty/readme.txt"})
        ASSERT_TRUE(touch(f)) << f.toStdString();
    ASSERT_TRUE(QFile::copy(kFake, app + "/VisPlugins/Libs/fake.so"));
    ASSERT_TRUE(QFile::link(app + "/VisPlugins", app + "/VisPlugins/Mine/loop"));

    const struct {
        int kind;
        QStringList names, keys;
    } cases[] = {
        {kVisKindNone, {}, {}},
        {kVisKindProjectM,
         {"Mine", "Deep", "system", "packA", "packB"},
         {"Mine", "Mine/Deep", sys, sys + "/packA", sys + "/packB"}},
        {kVisKindOwn, {"fake.so"}, {"Libs/fake.so"}},
    };
    for (const auto& c : cases) {
        QStringList names;
        const QList<TPluginFile> files = VisPluginFiles(c.kind, app, sys);
        for (const TPluginFile& f : files)
            names << f.name;
        EXPECT_EQ(names, c.names) << c.kind;
        EXPECT_EQ(KeysOf(files), c.keys) << c.kind;
    }

    const QString lib = app + "/VisPlugins/Libs/fake.so";
    const int reads = VisEntryReads();
    const TVisEntryInfo info = VisEntryInfo(kVisKindOwn, lib);
    EXPECT_TRUE(info.usable);
    EXPECT_EQ(info.description, "Fake colours");
    EXPECT_EQ(info.modules, QStringList({"Red", "Green"}));
    VisEntryInfo(kVisKindOwn, lib); // the page shown again: from the cache
    EXPECT_EQ(VisEntryReads(), reads + 1);
    QFile::remove(lib); // replaced by something else: read again
    ASSERT_TRUE(touch(lib));
    EXPECT_FALSE(VisEntryInfo(kVisKindOwn, lib).usable);
    EXPECT_EQ(VisEntryReads(), reads + 2);
    RemoveTree(root.toStdString());
}

// Without a GL context (the offscreen platform) projectM cannot draw: the host says so and
// the oscilloscope stays.
TEST_F(VisHost, WithoutOpenGlAProjectMPackFallsBackToTheOscilloscope) {
    LoadAddonsFrom(ORVESSA_BIN_DIR);
    ASSERT_TRUE(VisAvailable);
    const TVisEntryInfo info = VisEntryInfo(kVisKindProjectM, "/usr/share/projectM/presets/presets_yin");
    EXPECT_TRUE(info.usable);
    EXPECT_TRUE(info.description.startsWith("presets_yin (")) << info.description.toStdString();
    EXPECT_FALSE(info.modules.isEmpty());
    QOpenGLContext probe;
    if (probe.create()) {
        UnloadAddons();
        GTEST_SKIP() << "this platform has OpenGL: projectm_tests covers the drawing";
    }
    TVisHost host(fPorts);
    EXPECT_FALSE(host.StartPlugin(kVisKindProjectM, "/usr/share/projectM/presets/presets_yin", 0));
    EXPECT_FALSE(host.Running());
    EXPECT_TRUE(host.LastError().contains("OpenGL")) << host.LastError().toStdString();
    EXPECT_TRUE(fShown.empty() || fShown.back() == nullptr);
    UnloadAddons();
}

} // namespace
