// Recording the private server's null sink monitor while the engine plays a sine there:
// encoded to WAV, MP3 and OGG by the encoder add-on, and seen by sample data, FFT and levels.
// The kinds of inputs the recording devices report, from the mapping and from the server.

#include "AddonApi.h"
#include "AudioFixtures.h"
#include "PulseTestServer.h"
#include "RecordingInputKind.h"
#include "WaitUntil.h"

#include <pulse/def.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <vector>

namespace {

TOrvEncodeStartProc gStart;
TOrvEncodeStopProc gStop;
TOrvEncodeIsActiveProc gIsActive;
std::atomic<int> gBlocks{0};

bool RecordProc(HORVCHANNEL handle, const void*, uint32_t, void*) {
    ++gBlocks;
    return gIsActive(handle) != 0; // goes on while an encoder runs on the channel
}

TEST(Recording, MonitorOfThePlayingSinkToWavMp3Ogg) {
    void* lib = dlopen(ORVESSA_BIN_DIR "/orv_enc.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_TRUE(lib);
    gStart = reinterpret_cast<TOrvEncodeStartProc>(dlsym(lib, "OrvEncode_Start"));
    gStop = reinterpret_cast<TOrvEncodeStopProc>(dlsym(lib, "OrvEncode_Stop"));
    gIsActive = reinterpret_cast<TOrvEncodeIsActiveProc>(dlsym(lib, "OrvEncode_IsActive"));
    TPulseTestServer pa;
    ASSERT_TRUE(pa.Start()) << pa.Error();
    const std::string dir = MakeTempFolder("orv-rec-test-");
    ASSERT_TRUE(MakeSine(dir + "/sine.wav", 1000, 30, 0.5));

    // The monitor is listed as a loopback device.
    int monitor = -1;
    TOrvDeviceInfo info{};
    for (uint32_t d = 0; OrvRecordGetDeviceInfo(d, &info); ++d) {
        EXPECT_TRUE(info.flags & ORV_DEVICE_ENABLED);
        if (std::string(info.driver) == std::string(TPulseTestServer::SinkName()) + ".monitor") {
            EXPECT_TRUE(info.flags & ORV_DEVICE_LOOPBACK);
            monitor = int(d);
        }
    }
    ASSERT_GE(monitor, 0);
    ASSERT_TRUE(OrvRecordInit(monitor));
    ASSERT_TRUE(OrvInit(1, 44100, 0, nullptr)) << OrvErrorGetCode();
    const HORVCHANNEL play = OrvStreamCreateFile(false, (dir + "/sine.wav").c_str(), 0, 0, 0);
    ASSERT_NE(play, 0u);
    ASSERT_TRUE(OrvChannelPlay(play, false));
    usleep(1000000); // the null sink wakes from suspension before its monitor delivers

    const struct {
        const char* ext;
        std::string cmd;
        uint32_t flags;
    } formats[] = {
        {"wav", dir + "/rec.wav", 0x40 | 0x40000},
        {"mp3", "lame --alt-preset standard - \"" + dir + "/rec.mp3\"", 0x40000},
        {"ogg", "oggenc -o \"" + dir + "/rec.ogg\" -", 0x40000},
    };
    for (const auto& f : formats) {
        SCOPED_TRACE(f.ext);
        gBlocks = 0;
        const HORVCHANNEL rec = OrvRecordStart(44100, 2, ORV_RECORD_PAUSE, RecordProc, nullptr);
        ASSERT_NE(rec, 0u) << OrvErrorGetCode();
        EXPECT_EQ(OrvChannelIsActive(rec), ORV_ACTIVE_PAUSED);
        usleep(300000);
        EXPECT_EQ(gBlocks, 0); // nothing is delivered while paused
        const uint32_t enc = gStart(rec, f.cmd.c_str(), f.flags, nullptr, nullptr);
        ASSERT_NE(enc, 0u);
        ASSERT_TRUE(OrvChannelPlay(rec, false));
        // Two seconds of sound: what the encoded file is checked against below.
        usleep(2000000);
        EXPECT_EQ(OrvChannelIsActive(rec), ORV_ACTIVE_PLAYING);
        EXPECT_GT(gBlocks, 50);
        // Stopping the encoder ends the recording through the callback's answer.
        EXPECT_TRUE(gStop(enc));
        EXPECT_TRUE(WaitUntil([&] { return OrvChannelIsActive(rec) == ORV_ACTIVE_STOPPED; },
                              std::chrono::seconds(1)));
        EXPECT_TRUE(OrvStreamFree(rec));

        const std::string out = dir + "/rec." + f.ext, back = dir + "/back-" + f.ext + ".wav";
        const char* ff[] = {"ffmpeg", "-v",        "error",      "-y",
                            "-i",     out.c_str(), back.c_str(), nullptr};
        ASSERT_EQ(RunProgram(ff), 0);
        const TSoxStats s = AnalyseWav(back, 1, 0.3, 1.2);
        ASSERT_TRUE(s.ok);
        EXPECT_NEAR(s.roughFrequency, 1000, 40);
        EXPECT_GT(s.rmsAmplitude, 0.2);
        EXPECT_GT(AnalyseWav(back, 0, 0, 0).length, 1.0); // of 2 s: the server holds back a little
    }
    OrvStreamFree(play);
    EXPECT_TRUE(OrvRecordFree());
    OrvFree();
    RemoveTree(dir);
}

TEST(Recording, StartNeedsInit) {
    EXPECT_EQ(OrvRecordStart(44100, 2, 0, nullptr, nullptr), 0u);
    EXPECT_EQ(OrvErrorGetCode(), ORV_ERROR_INIT);
}

TEST(RecordingInputKind, PortTypeThenFormFactorThenPortNameThenBus) {
    const struct {
        int port;
        const char *portName, *formFactor, *bus;
        uint32_t type;
    } cases[] = {
        // The active port's type decides when it says what the input is.
        {PA_DEVICE_PORT_TYPE_MIC, "analog-input-linein", "headset", "usb",
         ORV_DEVICE_TYPE_MICROPHONE},
        {PA_DEVICE_PORT_TYPE_LINE, "", "", "", ORV_DEVICE_TYPE_LINE},
        {PA_DEVICE_PORT_TYPE_AUX, "", "", "", ORV_DEVICE_TYPE_LINE},
        {PA_DEVICE_PORT_TYPE_SPEAKER, "", "", "", ORV_DEVICE_TYPE_SPEAKERS},
        {PA_DEVICE_PORT_TYPE_HEADSET, "", "", "", ORV_DEVICE_TYPE_HEADSET},
        {PA_DEVICE_PORT_TYPE_HANDSFREE, "", "", "", ORV_DEVICE_TYPE_HEADSET},
        {PA_DEVICE_PORT_TYPE_HANDSET, "", "", "", ORV_DEVICE_TYPE_HANDSET},
        {PA_DEVICE_PORT_TYPE_PHONE, "", "", "", ORV_DEVICE_TYPE_HANDSET},
        {PA_DEVICE_PORT_TYPE_HDMI, "", "", "", ORV_DEVICE_TYPE_DIGITAL},
        {PA_DEVICE_PORT_TYPE_SPDIF, "", "", "", ORV_DEVICE_TYPE_SPDIF},
        // Types that name a transport, not an input, fall through to the hints.
        {PA_DEVICE_PORT_TYPE_USB, "", "webcam", "usb", ORV_DEVICE_TYPE_MICROPHONE},
        {PA_DEVICE_PORT_TYPE_BLUETOOTH, "", "", "bluetooth", ORV_DEVICE_TYPE_HEADSET},
        {PA_DEVICE_PORT_TYPE_ANALOG, "analog-input-linein", "", "pci", ORV_DEVICE_TYPE_LINE},
        // Unknown port type: the form factor, then the port's name, then the bus.
        {PA_DEVICE_PORT_TYPE_UNKNOWN, "", "microphone", "", ORV_DEVICE_TYPE_MICROPHONE},
        {PA_DEVICE_PORT_TYPE_UNKNOWN, "analog-input-linein", "handset", "",
         ORV_DEVICE_TYPE_HANDSET},
        {PA_DEVICE_PORT_TYPE_UNKNOWN, "analog-input-internal-mic", "internal", "pci",
         ORV_DEVICE_TYPE_MICROPHONE},
        {PA_DEVICE_PORT_TYPE_UNKNOWN, "analog-input-headset-mic", "", "", ORV_DEVICE_TYPE_HEADSET},
        {PA_DEVICE_PORT_TYPE_UNKNOWN, "iec958-stereo-input", "", "", ORV_DEVICE_TYPE_SPDIF},
        {PA_DEVICE_PORT_TYPE_UNKNOWN, "hdmi-input-0", "", "", ORV_DEVICE_TYPE_DIGITAL},
        {PA_DEVICE_PORT_TYPE_UNKNOWN, "", "", "bluetooth", ORV_DEVICE_TYPE_HEADSET},
        // Nothing that tells: undefined.
        {PA_DEVICE_PORT_TYPE_UNKNOWN, "", "", "", 0},
        {PA_DEVICE_PORT_TYPE_HEADPHONES, "", "", "", 0},
        {PA_DEVICE_PORT_TYPE_UNKNOWN, "analog-input", "internal", "pci", 0},
        {PA_DEVICE_PORT_TYPE_NETWORK, "", "computer", "usb", 0},
        {99, "", "", "", 0}, // a port type newer than this build
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.port << " " << c.portName << " " << c.formFactor << " " << c.bus);
        const uint32_t t = RecordingInputType({c.port, c.portName, c.formFactor, c.bus});
        EXPECT_EQ(t, c.type);
        EXPECT_EQ(t & ~ORV_DEVICE_TYPE_MASK, 0u); // never touches the other flags
    }
}

// The device whose sound-server name is `name`, -1 when not listed.
int FindRecordDevice(const std::string& name, TOrvDeviceInfo* found) {
    TOrvDeviceInfo info{};
    for (uint32_t d = 0; OrvRecordGetDeviceInfo(d, &info); ++d)
        if (name == info.driver) {
            *found = info;
            return int(d);
        }
    return -1;
}

bool Pactl(std::vector<std::string> args) {
    args.insert(args.begin(), "pactl");
    std::vector<const char*> argv;
    for (const auto& a : args)
        argv.push_back(a.c_str());
    argv.push_back(nullptr);
    return RunProgram(argv.data()) == 0;
}

TEST(Recording, DeviceFlagsFromTheServer) {
    TPulseTestServer pa;
    ASSERT_TRUE(pa.Start()) << pa.Error();
    // A null source has no port and no hints; sources remapped from it carry the properties
    // a sound card's driver would set.
    ASSERT_TRUE(Pactl({"load-module", "module-null-source", "source_name=orvplain"}));
    ASSERT_TRUE(Pactl({"load-module", "module-remap-source", "master=orvplain",
                       "source_name=orvmic", "source_properties=device.form_factor=microphone"}));
    ASSERT_TRUE(Pactl({"load-module", "module-remap-source", "master=orvplain", "source_name=orvbt",
                       "source_properties=device.bus=bluetooth"}));
    ASSERT_TRUE(Pactl({"set-default-source", "orvplain"}));

    const std::string monitorName = std::string(TPulseTestServer::SinkName()) + ".monitor";
    const struct {
        std::string name;
        uint32_t flags;
    } cases[] = {
        {monitorName, ORV_DEVICE_ENABLED | ORV_DEVICE_LOOPBACK},
        {"orvmic", ORV_DEVICE_TYPE_MICROPHONE | ORV_DEVICE_ENABLED},
        {"orvbt", ORV_DEVICE_TYPE_HEADSET | ORV_DEVICE_ENABLED},
        {"orvplain", ORV_DEVICE_ENABLED | ORV_DEVICE_DEFAULT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TOrvDeviceInfo info{};
        ASSERT_GE(FindRecordDevice(c.name, &info), 0);
        EXPECT_EQ(info.flags, c.flags);
        EXPECT_STRNE(info.name, "");
    }

    // Device 0 lists again: the default moves with the server's.
    ASSERT_TRUE(Pactl({"set-default-source", "orvmic"}));
    TOrvDeviceInfo info{};
    ASSERT_GE(FindRecordDevice("orvmic", &info), 0);
    EXPECT_EQ(info.flags, ORV_DEVICE_TYPE_MICROPHONE | ORV_DEVICE_ENABLED | ORV_DEVICE_DEFAULT);
    ASSERT_GE(FindRecordDevice("orvplain", &info), 0);
    EXPECT_EQ(info.flags, ORV_DEVICE_ENABLED);
}

std::atomic<uint64_t> gProcBytes{0}, gTapBytes{0};

bool CountingProc(HORVCHANNEL, const void*, uint32_t length, void*) {
    gProcBytes += length;
    return true;
}
void CountingTap(HORVCHANNEL, const void*, uint32_t length, void*) {
    gTapBytes += length;
}

int PeakBin(const float* fft) {
    int best = 1;
    for (int k = 1; k < 1024; ++k)
        if (fft[k] > fft[best]) best = k;
    return best;
}

// Sample data, FFT and levels of the recording show what was recorded last, without taking
// anything from the callback or the encoder.
TEST(Recording, DataAndLevelOfWhatWasRecordedLast) {
    TPulseTestServer pa;
    ASSERT_TRUE(pa.Start()) << pa.Error();
    const std::string dir = MakeTempFolder("orv-rec-data-");
    ASSERT_TRUE(MakeSine(dir + "/sine.wav", 1000, 30, 0.5));
    TOrvDeviceInfo info{};
    const int monitor =
        FindRecordDevice(std::string(TPulseTestServer::SinkName()) + ".monitor", &info);
    ASSERT_GE(monitor, 0);
    ASSERT_TRUE(OrvRecordInit(monitor));
    ASSERT_TRUE(OrvInit(1, 44100, 0, nullptr)) << OrvErrorGetCode();
    const HORVCHANNEL play = OrvStreamCreateFile(false, (dir + "/sine.wav").c_str(), 0, 0, 0);
    ASSERT_NE(play, 0u);
    ASSERT_TRUE(OrvChannelPlay(play, false));
    usleep(1000000); // the null sink wakes from suspension before its monitor delivers

    gProcBytes = gTapBytes = 0;
    const HORVCHANNEL rec = OrvRecordStart(44100, 2, ORV_RECORD_PAUSE, CountingProc, nullptr);
    ASSERT_NE(rec, 0u) << OrvErrorGetCode();
    ASSERT_NE(OrvChannelAddTap(rec, CountingTap, nullptr), 0u);
    std::vector<float> fft(1024);
    // Nothing recorded yet: an empty history, a silent spectrum, no level while paused.
    EXPECT_EQ(OrvChannelGetData(rec, nullptr, ORV_DATA_AVAILABLE), 0u);
    EXPECT_EQ(OrvChannelGetData(rec, fft.data(), ORV_DATA_FFT2048), 1024 * sizeof(float));
    EXPECT_EQ(fft[PeakBin(fft.data())], 0.f);
    EXPECT_EQ(OrvChannelGetLevel(rec), ORV_LEVEL_ERROR);

    ASSERT_TRUE(OrvChannelPlay(rec, false));
    const int sineBin = int(std::lround(1000 * 2048 / 44100.0));
    // A second recorded, the sine in the spectrum and loud in both channels.
    EXPECT_TRUE(WaitUntil(
        [&] {
            const uint32_t level = OrvChannelGetLevel(rec);
            return gProcBytes.load() > 44100u * 4 &&
                   OrvChannelGetData(rec, fft.data(),
                                     ORV_DATA_FFT2048 | ORV_DATA_FFT_REMOVEDC) ==
                       1024 * sizeof(float) &&
                   std::abs(PeakBin(fft.data()) - sineBin) <= 1 && level != ORV_LEVEL_ERROR &&
                   (level & 0xFFFF) > 10000 && (level >> 16) > 10000;
        },
        std::chrono::seconds(5)));
    for (int i = 0; i < 10; ++i) { // a display asks many times: nothing runs out
        ASSERT_EQ(OrvChannelGetData(rec, fft.data(), ORV_DATA_FFT2048 | ORV_DATA_FFT_REMOVEDC),
                  1024 * sizeof(float));
        EXPECT_NEAR(PeakBin(fft.data()), sineBin, 1);
        EXPECT_GT(fft[PeakBin(fft.data())], 0.1f);
        const uint32_t level = OrvChannelGetLevel(rec);
        ASSERT_NE(level, ORV_LEVEL_ERROR);
        EXPECT_GT(level & 0xFFFF, 10000u); // 0.5 of full scale is 16384
        EXPECT_GT(level >> 16, 10000u);
        usleep(20000);
    }
    const uint32_t available = OrvChannelGetData(rec, nullptr, ORV_DATA_AVAILABLE);
    EXPECT_GE(available, 4096u * 4);
    EXPECT_EQ(available % 4, 0u);
    std::vector<int16_t> samples(4096 * 2);
    ASSERT_EQ(OrvChannelGetData(rec, samples.data(), uint32_t(samples.size() * 2)),
              uint32_t(samples.size() * 2));
    int peak = 0;
    for (int16_t v : samples)
        peak = std::max(peak, std::abs(int(v)));
    EXPECT_GT(peak, 10000);

    // The sine stops: what is recorded now is silence.
    ASSERT_TRUE(OrvChannelStop(play));
    EXPECT_TRUE(WaitUntil(
        [&] {
            const uint32_t level = OrvChannelGetLevel(rec);
            return OrvChannelGetData(rec, fft.data(), ORV_DATA_FFT2048) == 1024 * sizeof(float) &&
                   fft[PeakBin(fft.data())] < 0.001f && level != ORV_LEVEL_ERROR &&
                   (level & 0xFFFF) < 30 && (level >> 16) < 30;
        },
        std::chrono::seconds(5)));
    ASSERT_EQ(OrvChannelGetData(rec, fft.data(), ORV_DATA_FFT2048), 1024 * sizeof(float));
    EXPECT_LT(fft[PeakBin(fft.data())], 0.001f);
    const uint32_t quiet = OrvChannelGetLevel(rec);
    ASSERT_NE(quiet, ORV_LEVEL_ERROR);
    EXPECT_LT(quiet & 0xFFFF, 30u);
    EXPECT_LT(quiet >> 16, 30u);
    EXPECT_LE(OrvChannelGetData(rec, nullptr, ORV_DATA_AVAILABLE), 44100u * 4); // one second kept

    EXPECT_TRUE(OrvChannelPause(rec));
    EXPECT_EQ(OrvChannelGetLevel(rec), ORV_LEVEL_ERROR);
    EXPECT_TRUE(OrvChannelStop(rec));
    // The callback and the taps got every block: the data requests took nothing away.
    EXPECT_GT(gProcBytes.load(), 44100u * 4);
    EXPECT_EQ(gTapBytes.load(), gProcBytes.load());
    EXPECT_TRUE(OrvStreamFree(rec));
    EXPECT_EQ(OrvChannelGetData(rec, fft.data(), ORV_DATA_FFT2048), ORV_DATA_ERROR);
    OrvStreamFree(play);
    EXPECT_TRUE(OrvRecordFree());
    OrvFree();
    RemoveTree(dir);
}

} // namespace
