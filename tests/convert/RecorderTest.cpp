// The record button's state machine on a stand-in engine: which channel is freed when, what
// each failure answers, and that a recording whose encoder ended never blocks the next one.

#include "Recorder.h"

#include <QDir>
#include <gtest/gtest.h>
#include <set>

namespace {

struct TFakeEngine : TRecordingEngine {
    bool available = true;
    bool recordFails = false, encoderFails = false;
    std::set<uint32_t> open;    // channels started and not freed
    std::set<uint32_t> playing; // channels that were played
    std::set<uint32_t> encoderDead;
    uint32_t next = 100;
    QString lastFile;
    QStringList lastArgs;
    TPcmFormat lastPcm{};

    bool EncoderAvailable() override { return available; }
    uint32_t StartPaused() override {
        if (recordFails) return 0;
        // The input is held by a channel not freed: a second one cannot start.
        if (!open.empty()) return 0;
        open.insert(++next);
        return next;
    }
    uint32_t StartWav(uint32_t, const QString& file, TPcmFormat f) override {
        lastFile = file;
        lastPcm = f;
        return encoderFails ? 0 : 1;
    }
    uint32_t StartProgram(uint32_t, const QStringList& argv) override {
        lastArgs = argv;
        lastFile = argv.value(argv.size() - 1);
        return encoderFails ? 0 : 1;
    }
    bool ChannelActive(uint32_t ch) override { return open.count(ch) && !encoderDead.count(ch); }
    bool EncoderActive(uint32_t ch) override { return !encoderDead.count(ch); }
    void Play(uint32_t ch) override { playing.insert(ch); }
    void StopAndFree(uint32_t ch) override { open.erase(ch); }
};

struct Recorder : ::testing::Test {
    Recorder() {
        auto e = std::make_unique<TFakeEngine>();
        engine = e.get();
        rec = std::make_unique<TRecorder>(std::move(e));
        rec->ChoosePcmFormat = [this](TPcmFormat* f) {
            if (pcmCanceled) return false;
            *f = TPcmFormat::Float32;
            return true;
        };
    }
    TFakeEngine* engine;
    std::unique_ptr<TRecorder> rec;
    bool pcmCanceled = false;
};

TEST_F(Recorder, StartEncoderDiesStartAgain) {
    ASSERT_EQ(rec->Start("/tmp/a.wav", TRecordFormat::Riff), TRecordStart::Started);
    const uint32_t first = rec->Channel();
    EXPECT_TRUE(engine->playing.count(first)); // started paused, then played
    EXPECT_FALSE(rec->CheckEnded());
    EXPECT_TRUE(rec->IsRecording());
    // The encoder dies: the watch sees it once, frees the channel, the button goes idle.
    engine->encoderDead.insert(first);
    EXPECT_TRUE(rec->CheckEnded());
    EXPECT_FALSE(rec->IsRecording());
    EXPECT_FALSE(rec->CheckEnded());
    EXPECT_TRUE(engine->open.empty());
    // The next start is not blocked by the old channel.
    ASSERT_EQ(rec->Start("/tmp/b.wav", TRecordFormat::Riff), TRecordStart::Started);
    EXPECT_NE(rec->Channel(), first);
    rec->Stop();
    EXPECT_TRUE(engine->open.empty());
    EXPECT_FALSE(rec->IsRecording());
}

// A channel left behind while nobody watched (the encoder ended between two clicks) is freed
// by the next start instead of making it fail.
TEST_F(Recorder, StaleChannelIsFreedBeforeTheNextStart) {
    ASSERT_EQ(rec->Start("/tmp/a.wav", TRecordFormat::Riff), TRecordStart::Started);
    engine->encoderDead.insert(rec->Channel());
    EXPECT_EQ(rec->Start("/tmp/b.wav", TRecordFormat::Riff), TRecordStart::Started);
    EXPECT_EQ(engine->open.size(), 1u);
}

TEST_F(Recorder, FailuresLeaveNothingRecording) {
    engine->available = false;
    EXPECT_EQ(rec->Start("/tmp/a.wav", TRecordFormat::Riff), TRecordStart::Unavailable);
    engine->available = true;
    engine->recordFails = true;
    EXPECT_EQ(rec->Start("/tmp/a.wav", TRecordFormat::Riff), TRecordStart::CantStartRecording);
    engine->recordFails = false;
    for (TRecordFormat f : {TRecordFormat::Pcm, TRecordFormat::Riff, TRecordFormat::Mp3,
                            TRecordFormat::Ogg}) {
        engine->encoderFails = true;
        EXPECT_EQ(rec->Start("/tmp/a.x", f), TRecordStart::CantStartEncoding) << int(f);
        EXPECT_TRUE(engine->open.empty()) << int(f);
        EXPECT_FALSE(rec->IsRecording());
    }
    engine->encoderFails = false;
    pcmCanceled = true;
    engine->lastFile.clear();
    EXPECT_EQ(rec->Start("/tmp/a.wav", TRecordFormat::Pcm), TRecordStart::Canceled);
    EXPECT_TRUE(engine->open.empty());
    EXPECT_TRUE(engine->lastFile.isEmpty()); // no file was started
}

TEST_F(Recorder, FormatsAndAbsoluteNames) {
    ASSERT_EQ(rec->Start("rec001.wav", TRecordFormat::Pcm), TRecordStart::Started);
    EXPECT_EQ(engine->lastFile, QDir::current().absoluteFilePath("rec001.wav"));
    EXPECT_EQ(engine->lastPcm, TPcmFormat::Float32);
    rec->Stop();
    EXPECT_EQ(TRecorder::ProgramArguments(TRecordFormat::Mp3, "/p/lame", "/m/a \"b\".mp3"),
              QStringList({"/p/lame", "--alt-preset", "standard", "-", "/m/a \"b\".mp3"}));
    EXPECT_EQ(TRecorder::ProgramArguments(TRecordFormat::Ogg, "/p/oggenc", "/m/x.ogg"),
              QStringList({"/p/oggenc", "-o", "/m/x.ogg", "-"}));
}

} // namespace
