// The DSP add-on over LADSPA, through the program's host: what the page inspects, and what a
// started module does to a channel's samples.

#include "AddonLoader.h"
#include "AudioFixtures.h"
#include "DspHost.h"
#include "Engine.h"
#include "PulseTestServer.h"

#include <QFile>
#include <cmath>
#include <gtest/gtest.h>

namespace {

const QString kAmp = "/usr/lib/ladspa/amp.so";
const QString kFixture = TEST_LADSPA_FIXTURE;

// Decodes the channel until GetData reports an error or no more bytes, and returns the RMS of all
// 16-bit samples scaled to full scale 32768. The request and the result are in bytes, so each
// count is halved into samples. A channel that decodes nothing gives 0. The channel is read to its
// end, so a channel can be measured only once. A full-length sine of amplitude 0.5 gives about
// 0.354, which clears the 0.3 check below.
double Rms(HORVCHANNEL h) {
    std::vector<int16_t> buf(8192);
    double sum = 0;
    size_t n = 0;
    for (;;) {
        const uint32_t got = OrvChannelGetData(h, buf.data(), uint32_t(buf.size() * 2));
        if (got == ORV_DATA_ERROR || got == 0) break;
        for (size_t i = 0; i < got / 2; ++i)
            sum += double(buf[i]) * buf[i];
        n += got / 2;
    }
    return n ? std::sqrt(sum / double(n)) / 32768 : 0;
}

class WadspHost : public ::testing::Test {
protected:
    // One tone is made for the whole suite. sox then downmixes it with "-c 1", so the stereo and
    // mono cases hear the same signal, and the suite needs a working sox.
    static void SetUpTestSuite() {
        fDir = MakeTempFolder("orv-wadsp-");
        ASSERT_TRUE(MakeSine(fDir + "/stereo.wav", 440, 1.0, 0.5));
        const std::string in = fDir + "/stereo.wav", out = fDir + "/mono.wav";
        const char* argv[] = {"sox", in.c_str(), "-c", "1", out.c_str(), nullptr};
        ASSERT_EQ(RunProgram(argv), 0);
    }
    static void TearDownTestSuite() { RemoveTree(fDir); }
    void SetUp() override {
        LoadAddonsFrom(ORVESSA_BIN_DIR);
        ASSERT_TRUE(TDspHost::Available());
    }
    // Clear runs before UnloadAddons, so the host lets go of its module while the add-on is still
    // loaded.
    void TearDown() override {
        fHost.Clear();
        UnloadAddons();
    }
    // Channels open with the decode flag, so Rms pulls samples through GetData rather than playing
    // them.
    static HORVCHANNEL Open(const char* name) {
        const std::string p = fDir + "/" + name;
        return OrvStreamCreateFile(false, p.c_str(), 0, 0, ORV_STREAM_DECODE);
    }
    static inline std::string fDir;
    TDspHost fHost;
};

// The fixture's flags follow its descriptors. The in-place-broken module is still usable. The
// one-in, two-out module and the portless module are not. The NaN module is usable. Every case,
// even a refused one, reports version "0.0.0".
TEST_F(WadspHost, InspectionListsModulesAndRefusesWhatIsNoPlugin) {
    const std::string notPlugin = fDir + "/readme.so";
    {
        QFile f(QString::fromStdString(notPlugin));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a library");
    }
    const struct {
        QString path;
        bool accepted;
        QStringList modules;
        QList<bool> usable;
    } cases[] = {
        {kAmp, true, {"Mono Amplifier", "Stereo Amplifier"}, {true, true}},
        {kFixture, true, {"Half (needs its own output)", "Odd ports", "No ports", "Not a number"},
         {true, false, false, true}},
        {QString::fromStdString(notPlugin), false, {}, {}},
        {"/usr/lib/x86_64-linux-gnu/libz.so.1", false, {}, {}}, // a library, not a plug-in
        {QString::fromStdString(fDir + "/missing.so"), false, {}, {}},
    };
    for (const auto& c : cases) {
        const TDspInfo info = TDspHost::Inspect(c.path);
        EXPECT_EQ(info.accepted, c.accepted) << c.path.toStdString();
        EXPECT_EQ(info.modules, c.modules) << c.path.toStdString();
        EXPECT_EQ(info.usable, c.usable) << c.path.toStdString();
        EXPECT_EQ(info.version, "0.0.0");
    }
}

TEST_F(WadspHost, StartedModulesChangeTheSamplesAndClearingRestoresThem) {
    // Each dry level is taken on a fresh channel, because Rms drains whatever it reads.
    const double dryStereo = Rms(Open("stereo.wav")), dryMono = Rms(Open("mono.wav"));
    ASSERT_GT(dryStereo, 0.3);
    // amp's gain starts at 1 and is set to 0.5; the fixture starts at its middle, 0.5, and
    // would give silence if run in place.
    const struct {
        QString path;
        int module;
        const char* file;
        bool setGain;
    } cases[] = {
        {kAmp, 0, "stereo.wav", true}, // mono module: one instance per channel
        {kAmp, 1, "stereo.wav", true}, // stereo module on a stereo channel
        {kAmp, 1, "mono.wav", true},   // stereo module on a mono channel
        {kAmp, 0, "mono.wav", true},
        {kFixture, 0, "stereo.wav", false},
    };
    // The fixture case keeps its default gain of 0.5. For amp, its one control is checked to be
    // "Gain", with default 1 and the log flag, and is then set to 0.5. Either way the wet RMS
    // should come out at half the dry level, within 0.02.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString() + " " + std::to_string(c.module) + " " + c.file);
        const HORVCHANNEL h = Open(c.file);
        ASSERT_TRUE(fHost.Apply(c.path, c.module, h));
        EXPECT_EQ(fHost.Channel(), h);
        if (c.setGain) {
            const auto controls = fHost.Controls();
            ASSERT_EQ(controls.size(), 1u);
            EXPECT_STREQ(controls[0].name, "Gain");
            EXPECT_EQ(controls[0].def, 1.f);
            EXPECT_TRUE(controls[0].flags & ORV_DSP_CONTROL_LOG);
            ASSERT_TRUE(fHost.SetControl(0, 0.5f));
        }
        const double dry = std::string(c.file) == "mono.wav" ? dryMono : dryStereo;
        EXPECT_NEAR(Rms(h) / dry, 0.5, 0.02);
        OrvStreamFree(h);
        fHost.Clear();
        EXPECT_FALSE(fHost.Loaded());
    }
    // Nothing left on a new channel after clearing.
    EXPECT_NEAR(Rms(Open("stereo.wav")) / dryStereo, 1.0, 0.01);
}

// Modules 1 and 2 have port layouts the host refuses. Module 4 is past the fixture's four
// descriptors, and -1 is negative. Each must fail and leave nothing loaded.
TEST_F(WadspHost, ModulesItCannotRunLeaveNothingLoaded) {
    const HORVCHANNEL h = Open("stereo.wav");
    for (int module : {1, 2, 4, -1}) {
        EXPECT_FALSE(fHost.Apply(kFixture, module, h)) << module;
        EXPECT_FALSE(fHost.Loaded());
    }
    EXPECT_FALSE(fHost.Apply(QString::fromStdString(fDir + "/missing.so"), 0, h));
    OrvStreamFree(h);
}

// The control is set to 0.25 on the first channel, which is then freed. After AttachTo the second
// channel must be cut to a quarter of the dry level, with no new Apply.
TEST_F(WadspHost, PluginFollowsNewChannelsAndKeepsItsSettings) {
    const double dry = Rms(Open("stereo.wav"));
    HORVCHANNEL first = Open("stereo.wav");
    ASSERT_TRUE(fHost.Apply(kAmp, 1, first));
    ASSERT_TRUE(fHost.SetControl(0, 0.25f));
    EXPECT_EQ(fHost.ControlText(), "0.25");
    OrvStreamFree(first);
    const HORVCHANNEL second = Open("stereo.wav");
    fHost.AttachTo(second);
    EXPECT_EQ(fHost.Channel(), second);
    EXPECT_NEAR(Rms(second) / dry, 0.25, 0.02);
    OrvStreamFree(second);

    // Stored values come back; ones that do not parse are skipped.
    TDspHost other;
    // The plug-in is applied with channel 0, so its controls can be set and read with no stream
    // attached.
    ASSERT_TRUE(other.Apply(kAmp, 0, 0));
    other.ApplyControlText("0.75");
    EXPECT_EQ(other.ControlText(), "0.75");
    other.ApplyControlText("junk");
    EXPECT_EQ(other.ControlText(), "0.75");
    other.Clear();
}

} // namespace
