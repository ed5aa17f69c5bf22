// The equalizer heard through a private PulseAudio server: pink noise with one band raised
// gets louder around that band's centre and not far from it; the pre-amp and the reverb
// change the recording too.
#include "AddonLoader.h"
#include "CommonProc.h"
#include "EngineEqEffects.h"
#include "Equalizer.h"
#include "LevelBar.h"
#include "IniFile.h"
#include "MainWindowHarness.h"
#include "PulseTestServer.h"
#include "RunEvents.h"
#include "TMain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QSlider>
#include <QTemporaryDir>
#include <QThread>
#include <cmath>
#include <gtest/gtest.h>

namespace {
// RMS of the recording after a band-pass from lo to hi Hz, in dB; mix "-" is the mono mix,
// "1,2v-1" the difference of the channels.
double bandLevelDb(const std::string& wav, int lo, int hi, const char* mix = "-") {
    const std::string band = std::to_string(lo) + "-" + std::to_string(hi);
    const char* argv[] = {"sox", wav.c_str(), "-n",   "remix",      mix,    "trim",
                          "0.2", "1.0",       "sinc", band.c_str(), "stat", nullptr};
    std::string out;
    if (RunProgram(argv, &out) != 0) return -999;
    const auto at = out.find("RMS     amplitude:");
    if (at == std::string::npos) return -999;
    const double rms = std::stod(out.substr(at + 18));
    return 20 * std::log10(std::max(rms, 1e-9));
}

std::string record(TPulseTestServer& pa, const QTemporaryDir& dir, const char* name) {
    runEventsFor(400); // what was decoded ahead before the change has been heard by now
    const std::string file = dir.filePath(name).toStdString();
    EXPECT_TRUE(pa.StartRecording(file));
    runEventsFor(1400);
    pa.StopRecording();
    return file;
}
} // namespace

TEST(EqSound, BandPreampAndReverbChangeWhatIsHeard) {
    TPulseTestServer pa;
    ASSERT_TRUE(pa.Start()) << pa.Error();
    QTemporaryDir dir;
    // A steady level makes the comparison fair: no auto-gain.
    TMainWindowHarness player(dir.path(), 1,
                              [](TIniFile& ini) { ini.WriteBool("EQGen", "AutoGain", false); });
    ASSERT_TRUE(player.EngineStarted());
    TEq* Eq = &player.AttachEq();
    Eq->show(); // its meters move only while they can be seen

    const std::string pink = dir.filePath("pink.wav").toStdString();
    const char* make[] = {"sox",   "-n", "-r",        "44100", "-c",   "2",    pink.c_str(),
                          "synth", "30", "pinknoise", "vol",   "0.25", nullptr};
    ASSERT_EQ(RunProgram(make), 0);
    TPlaylistItem e;
    e.SetFilename(QString::fromStdString(pink));
    e.SetExtension(".wav");
    e.fSongLenght = 30;
    e.fHaveTag = true;
    player.Main->RenderMyItem(&e);
    ASSERT_NE(player.Transport->Channel(), 0u);

    const std::string flat = record(pa, dir, "flat.wav");
    Eq->Trackbar(6)->setValue(-15); // the 1 kHz band to its top: a boost
    const std::string boosted = record(pa, dir, "boosted.wav");
    const double nearGain = bandLevelDb(boosted, 900, 1100) - bandLevelDb(flat, 900, 1100);
    const double farGain = bandLevelDb(boosted, 14000, 16000) - bandLevelDb(flat, 14000, 16000);
    const double lowGain = bandLevelDb(boosted, 30, 90) - bandLevelDb(flat, 30, 90);
    std::printf("1 kHz band +15: %.2f dB at 1 kHz, %.2f dB at 15 kHz, %.2f dB at 30-90 Hz\n",
                nearGain, farGain, lowGain);
    EXPECT_GT(nearGain, 3.0);
    EXPECT_LT(std::abs(farGain), 1.0);
    // The low band is printed, not checked: a second of pink noise holds too few of its
    // cycles for a steady figure.
    // The meters follow the level while it plays.
    EXPECT_GT(Eq->LevelLeftBar()->Level(), 0);

    Eq->Trackbar(6)->setValue(0);
    Eq->GainTrack()->setValue(-15); // pre-amp up
    const std::string louder = record(pa, dir, "preamp.wav");
    EXPECT_GT(bandLevelDb(louder, 20, 20000), bandLevelDb(flat, 20, 20000) + 2.0);
    Eq->GainTrack()->setValue(0);

    Eq->ReverbTrack()->setValue(Eq->ReverbTrack()->maximum());
    const std::string wet = record(pa, dir, "reverb.wav");
    // The noise is the same in both channels; the reverb's two channels differ, so the
    // channels' difference rises against their sum.
    const auto width = [](const std::string& f) {
        return bandLevelDb(f, 20, 20000, "1,2") - bandLevelDb(f, 20, 20000, "1,2v-1");
    };
    std::printf("sum over difference: dry %.2f dB, reverb %.2f dB\n", width(flat), width(wet));
    EXPECT_LT(width(wet), width(flat) - 10.0);
}
