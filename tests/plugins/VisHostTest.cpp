// The visualisation host with a fake plug-in of our own ABI: start stops what ran before and
// waits for it, stop joins the rendering, no plug-in while video plays, kind 0 is the
// oscilloscope; resize and clicks reach the plug-in, and it hears the channel it follows.

#include "AudioFixtures.h"
#include "Engine.h"
#include "PulseTestServer.h"
#include "VisHost.h"
#include "WaitUntil.h"

#include <QApplication>
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

struct FakeVisStats {
    int alive, overlaps, created, destroyed, renders, sawSound, sawFft;
    int lastWidth, lastHeight, lastX, lastY, configured;
};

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
    ASSERT_TRUE(host.StartPlugin(1, kFake, 0));
    ASSERT_EQ(fShown.size(), 1u);
    EXPECT_EQ(fShown[0], host.View());
    EXPECT_TRUE(WaitUntil([&] { return Pixel(host) == 0xFFFF0000u; }, 3s));

    // Another module: the first instance is destroyed before the second is created.
    ASSERT_TRUE(host.StartPlugin(1, kFake, 1));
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
    ASSERT_TRUE(host.StartPlugin(1, kFake, 0));
    // Kind 0 stops the plug-in and the visualizer shows its oscilloscope.
    EXPECT_FALSE(host.StartPlugin(0, kFake, 0));
    EXPECT_FALSE(host.Running());
    EXPECT_EQ(fStats->alive, 0);
    EXPECT_EQ(fShown.back(), nullptr);

    fVideo = true;
    EXPECT_FALSE(host.StartPlugin(1, kFake, 0));
    EXPECT_EQ(fStats->created, 1);
    fVideo = false;

    const struct {
        QString path;
        int module;
    } refused[] = {{kFake, 2}, {kFake, -1}, {"/usr/lib/ladspa/amp.so", 0}, {"/nonexistent.so", 0}};
    for (const auto& r : refused) {
        EXPECT_FALSE(host.StartPlugin(1, r.path, r.module)) << r.path.toStdString();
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
    ASSERT_TRUE(host.StartPlugin(1, kFake, 0));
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

} // namespace
