// The record button over a scripted engine: its pictures, the marquee texts and messages, the
// input list locked while recording, and the return to idle when the encoder ends by itself.
// Runs inside main_window_tests (that program owns the application).
#include "MainWindowHarness.h" // EnsureApplication
#include "RecordButton.h"
#include "WaitUntil.h"

#include <QToolButton>
#include <QWidget>
#include <gtest/gtest.h>
#include <set>

namespace {
class TScriptedRecording : public TRecordingEngine {
public:
    bool EncoderAvailable() override { return true; }
    uint32_t StartPaused() override { return ++last; }
    uint32_t StartWav(uint32_t channel, const QString&, TPcmFormat) override {
        return encoderFails ? 0 : channel;
    }
    uint32_t StartProgram(uint32_t channel, const QStringList&) override {
        return encoderFails ? 0 : channel;
    }
    bool ChannelActive(uint32_t channel) override { return channel && !freed.count(channel); }
    bool EncoderActive(uint32_t channel) override { return !dead.count(channel); }
    void Play(uint32_t) override {}
    void StopAndFree(uint32_t channel) override { freed.insert(channel); }

    uint32_t last = 0;
    bool encoderFails = false;
    std::set<uint32_t> dead, freed;
};

struct TSeen {
    QStringList marquee, messages;
    std::vector<bool> inputEnabled;
};
} // namespace

TEST(RecordButton, PicturesTextsAndTheInputListFollowTheRecording) {
    EnsureApplication();
    QWidget parent;
    auto engine = std::make_unique<TScriptedRecording>();
    TScriptedRecording* script = engine.get();
    TRecordButton button(&parent, std::move(engine));
    TSeen seen;
    bool answer = true;
    TRecordPorts ports;
    ports.SetInputEnabled = [&](bool on) { seen.inputEnabled.push_back(on); };
    ports.Marquee = [&](const QString& t) { seen.marquee << t; };
    ports.Message = [&](const QString& t) { seen.messages << t; };
    ports.AskFile = [&](QString* file, TRecordFormat* format) {
        *file = "/tmp/rec001.mp3";
        *format = TRecordFormat::Mp3;
        return answer;
    };
    button.SetPorts(ports);
    ASSERT_EQ(button.Picture(), 0);

    // Start and stop by the button.
    button.Button()->click();
    EXPECT_EQ(button.Picture(), 1);
    EXPECT_EQ(button.Button()->property("ImageName").toString(), "StopRec");
    button.Button()->click();
    EXPECT_EQ(button.Picture(), 0);
    EXPECT_EQ(seen.marquee, QStringList({"Recording...", "Stopped Recording"}));
    EXPECT_EQ(seen.inputEnabled, std::vector<bool>({false, true}));
    EXPECT_EQ(script->freed.size(), 1u);

    // The encoder ends by itself: the button goes back to idle and says why.
    button.Toggle();
    ASSERT_EQ(button.Picture(), 1);
    script->dead.insert(script->last);
    EXPECT_TRUE(WaitUntil([&] { return button.Picture() == 0; }, std::chrono::seconds(3)));
    EXPECT_EQ(seen.messages, QStringList{"The recording stopped: the encoder ended."});
    EXPECT_EQ(seen.inputEnabled.back(), true);

    // A cancelled dialog starts nothing; an encoder that cannot start says so.
    answer = false;
    button.Toggle();
    EXPECT_EQ(button.Picture(), 0);
    answer = true;
    script->encoderFails = true;
    button.Toggle();
    EXPECT_EQ(button.Picture(), 0);
    EXPECT_EQ(seen.messages.back(), "Couldn't start encoding");
    EXPECT_EQ(seen.inputEnabled.back(), true) << "the input list is never left locked";
}
