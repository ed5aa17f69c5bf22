// The record button's recorder on the real engine: a private PulseAudio server plays a tone
// into its null sink, the recorder records the sink's monitor to each of the four formats
// (playback changing track meanwhile), and the files are decoded and checked for the tone
// and its length. Then an encoder that dies mid-way: the recorder notices, frees the
// channel, and the next recording starts.

#include "AddonLoader.h"
#include "AudioFixtures.h"
#include "Engine.h"
#include "PulseTestServer.h"
#include "Recorder.h"
#include "WaitUntil.h"

#include <QCoreApplication>
#include <QFile>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class RecordSound : public ::testing::Test {
protected:
    void SetUp() override {
        static int argc = 1;
        static char name[] = ORVESSA_BIN_DIR "/convert_record_tests";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
        LoadAddons();
        ASSERT_TRUE(EncAvailable);
        ASSERT_TRUE(pa.Start()) << pa.Error();
        dir = MakeTempFolder("orv-record-");
        ASSERT_TRUE(MakeSine(dir + "/a.wav", 1000, 30, 0.5));
        int monitor = -1;
        TOrvDeviceInfo info{};
        for (uint32_t d = 0; OrvRecordGetDeviceInfo(d, &info); ++d)
            if (std::string(info.driver) == std::string(TPulseTestServer::SinkName()) + ".monitor")
                monitor = int(d);
        ASSERT_GE(monitor, 0);
        ASSERT_TRUE(OrvRecordInit(monitor));
        ASSERT_TRUE(OrvInit(1, 44100, 0, nullptr)) << OrvErrorGetCode();
        play = OrvStreamCreateFile(false, (dir + "/a.wav").c_str(), 0, 0, 0);
        ASSERT_NE(play, 0u);
        ASSERT_TRUE(OrvChannelPlay(play, false));
        usleep(1000000); // the null sink wakes from suspension before its monitor delivers
    }
    void TearDown() override {
        if (play) OrvStreamFree(play);
        OrvRecordFree();
        OrvFree();
        RemoveTree(dir);
    }
    // Another "track": the playing channel is replaced while the recording goes on.
    void ChangeTrack() {
        OrvStreamFree(play);
        play = OrvStreamCreateFile(false, (dir + "/a.wav").c_str(), 0, 0, 0);
        OrvChannelPlay(play, false);
    }
    TPulseTestServer pa;
    std::string dir;
    HORVCHANNEL play = 0;
};

TEST_F(RecordSound, EachFormatRecordsTheToneAcrossATrackChange) {
    TRecorder rec(MakeEngineRecording());
    TPcmFormat pcm = TPcmFormat::Float32;
    rec.ChoosePcmFormat = [&pcm](TPcmFormat* f) {
        *f = pcm;
        return true;
    };
    const struct {
        const char* name;
        TRecordFormat format;
        TPcmFormat pcm;
        const char* soxiBits; // for the WAV files
    } rows[] = {
        {"pcm32f.wav", TRecordFormat::Pcm, TPcmFormat::Float32, "32"},
        {"pcm24.wav", TRecordFormat::Pcm, TPcmFormat::Int24, "24"},
        {"riff.wav", TRecordFormat::Riff, TPcmFormat::Int16, "16"},
        {"rec.mp3", TRecordFormat::Mp3, TPcmFormat::Int16, nullptr},
        {"rec.ogg", TRecordFormat::Ogg, TPcmFormat::Int16, nullptr},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        pcm = r.pcm;
        const std::string file = dir + "/" + r.name;
        ASSERT_EQ(rec.Start(QString::fromStdString(file), r.format), TRecordStart::Started);
        // A loaded machine may start the capture late: record long enough either side.
        usleep(1500000);
        ChangeTrack();
        usleep(1500000);
        EXPECT_FALSE(rec.CheckEnded());
        rec.Stop();
        EXPECT_FALSE(rec.IsRecording());
        if (r.soxiBits) {
            const char* soxi[] = {"soxi", "-b", file.c_str(), nullptr};
            std::string bits;
            RunProgram(soxi, &bits);
            EXPECT_EQ(std::atoi(bits.c_str()), std::atoi(r.soxiBits)) << bits;
        }
        const std::string back = dir + "/back.wav";
        const char* ff[] = {"ffmpeg", "-v", "error", "-y", "-i", file.c_str(), "-c:a", "pcm_s16le",
                            back.c_str(), nullptr};
        ASSERT_EQ(RunProgram(ff), 0);
        const TSoxStats s = AnalyseWav(back, 1, 0.2, 1.0);
        ASSERT_TRUE(s.ok);
        EXPECT_NEAR(s.roughFrequency, 1000, 40);
        EXPECT_GT(s.rmsAmplitude, 0.2);
        EXPECT_GT(AnalyseWav(back, 0, 0, 0).length, 1.5);
    }
}

TEST_F(RecordSound, EncoderDiesThenTheNextRecordingStarts) {
    // A "lame" that reads a little and exits, found on PATH (the program folder has none).
    const std::string bin = dir + "/bin";
    ASSERT_EQ(mkdir(bin.c_str(), 0755), 0);
    std::ofstream(bin + "/lame") << "#!/bin/sh\nhead -c 20000 >/dev/null\nexit 1\n";
    chmod((bin + "/lame").c_str(), 0755);
    const std::string oldPath = std::getenv("PATH");
    setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
    TRecorder rec(MakeEngineRecording());
    ASSERT_EQ(rec.Start(QString::fromStdString(dir + "/dies.mp3"), TRecordFormat::Mp3),
              TRecordStart::Started);
    setenv("PATH", oldPath.c_str(), 1);
    EXPECT_TRUE(WaitUntil([&] { return rec.CheckEnded(); }, std::chrono::seconds(5)));
    EXPECT_FALSE(rec.IsRecording());
    // The input is free again: a new recording starts and records.
    const std::string file = dir + "/after.wav";
    ASSERT_EQ(rec.Start(QString::fromStdString(file), TRecordFormat::Riff), TRecordStart::Started);
    usleep(1500000);
    rec.Stop();
    EXPECT_NEAR(AnalyseWav(file, 1, 0.2, 1.0).roughFrequency, 1000, 40);
    // Without any encoder program, MP3 cannot start and nothing stays recording.
    setenv("PATH", "/nonexistent", 1);
    EXPECT_EQ(rec.Start(QString::fromStdString(dir + "/none.mp3"), TRecordFormat::Mp3),
              TRecordStart::CantStartEncoding);
    setenv("PATH", oldPath.c_str(), 1);
    EXPECT_FALSE(rec.IsRecording());
    EXPECT_EQ(rec.Start(QString::fromStdString(dir + "/again.wav"), TRecordFormat::Riff),
              TRecordStart::Started);
    rec.Stop();
}

} // namespace
