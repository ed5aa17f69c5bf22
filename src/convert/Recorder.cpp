/*
 * Drives one recording at a time. TEngineRecording maps TRecordingEngine onto the engine's
 * recording and channel calls and onto the encoder entries of the loaded add-on. TRecorder::Start
 * opens a paused 44100 Hz stereo channel, attaches a WAV writer or an external program to it, and
 * only then lets it play; any failure on the way frees the channel again. A non-zero channel_ is
 * the whole recording state: Stop and CheckEnded free it and set it back to 0.
 */
#include "Recorder.h"
#include "AddonLoader.h"
#include "ConvertRun.h" // FindEncoderProgram
#include "Engine.h"
#include "FileNames.h"

#include <QDir>
#include <QFileInfo>
#include <vector>

namespace {
constexpr uint32_t kEncodePcm = 0x40;
constexpr uint32_t kEncodeAutoFree = 0x40000;
constexpr uint32_t kEncodeUnicode = 0x80000000;
constexpr uint32_t kEncodeFloat = 0x10;
constexpr uint32_t kRecordPause = 0x8000;

class TEngineRecording : public TRecordingEngine {
public:
    // Only Encode_Start is required here; StartProgram checks Encode_StartArgs itself, so MP3 and
    // OGG can fail with CantStartEncoding while WAV still works.
    bool EncoderAvailable() override { return EncAvailable && Addon.Encode_Start; }
    uint32_t StartPaused() override {
        return OrvRecordStart(44100, 2, kRecordPause, &TEngineRecording::RecordProc, nullptr);
    }
    uint32_t StartWav(uint32_t channel, const QString& file, TPcmFormat format) override {
        // Float32 is whatever is neither Int16 nor Int24, and only it gets kEncodeFloat.
        const uint32_t width = format == TPcmFormat::Int16 ? 4
                               : format == TPcmFormat::Int24 ? 6
                                                             : 8 | kEncodeFloat;
        const QByteArray name = FileNameBytes(file);
        return Addon.Encode_Start(channel, name.constData(),
                                  kEncodePcm | kEncodeAutoFree | kEncodeUnicode | width, nullptr,
                                  nullptr);
    }
    uint32_t StartProgram(uint32_t channel, const QStringList& argv) override {
        if (!Addon.Encode_StartArgs || argv.isEmpty() || argv[0].isEmpty()) return 0;
        // The converted arguments live in bytes until the call returns, so the pointers in list
        // stay valid; the list ends with a null entry, as the argument-list signature requires.
        std::vector<QByteArray> bytes;
        for (const QString& a : argv)
            bytes.push_back(FileNameBytes(a));
        std::vector<const char*> list;
        for (const QByteArray& b : bytes)
            list.push_back(b.constData());
        list.push_back(nullptr);
        return Addon.Encode_StartArgs(channel, list.data(), kEncodeAutoFree | kEncodeUnicode,
                                      nullptr, nullptr);
    }
    bool ChannelActive(uint32_t channel) override {
        const uint32_t s = OrvChannelIsActive(channel);
        return s == ORV_ACTIVE_PLAYING || s == ORV_ACTIVE_PAUSED;
    }
    bool EncoderActive(uint32_t channel) override {
        return Addon.Encode_IsActive && Addon.Encode_IsActive(channel) != ORV_ACTIVE_STOPPED;
    }
    void Play(uint32_t channel) override { OrvChannelPlay(channel, false); }
    // The encoder is stopped before the channel it reads from is stopped and freed; without
    // Encode_Stop, only the channel is.
    void StopAndFree(uint32_t channel) override {
        if (Addon.Encode_Stop) Addon.Encode_Stop(channel);
        OrvChannelStop(channel);
        OrvStreamFree(channel);
    }

private:
    // The engine's recording thread: recording goes on while an encoder takes the data.
    static bool RecordProc(HORVCHANNEL handle, const void*, uint32_t, void*) {
        // The recording goes on only while the add-on reports an encoder on this handle that is
        // not stopped.
        return Addon.Encode_IsActive && Addon.Encode_IsActive(handle) != ORV_ACTIVE_STOPPED;
    }
};
} // namespace

std::unique_ptr<TRecordingEngine> MakeEngineRecording() {
    return std::make_unique<TEngineRecording>();
}

TRecorder::TRecorder(std::unique_ptr<TRecordingEngine> engine) : engine_(std::move(engine)) {}

TRecorder::~TRecorder() {
    Stop();
}

QStringList TRecorder::ProgramArguments(TRecordFormat format, const QString& program,
                                        const QString& file) {
    // "-" makes the encoder read the recording from standard input; any other format gives an
    // empty list, which StartProgram refuses.
    if (format == TRecordFormat::Mp3) return {program, "--alt-preset", "standard", "-", file};
    if (format == TRecordFormat::Ogg) return {program, "-o", file, "-"};
    return {};
}

TRecordStart TRecorder::Start(const QString& fileIn, TRecordFormat format) {
    if (!engine_->EncoderAvailable()) return TRecordStart::Unavailable;
    // A recording whose encoder ended by itself leaves its channel behind; it would keep the
    // input busy and every later start would fail.
    if (channel_) {
        engine_->StopAndFree(channel_);
        channel_ = 0;
    }
    // Our dialogs never change the current folder: the name is made absolute here.
    const QString file = QFileInfo(fileIn).absoluteFilePath();
    const uint32_t channel = engine_->StartPaused();
    if (!channel) return TRecordStart::CantStartRecording;
    uint32_t encoder = 0;
    switch (format) {
    case TRecordFormat::Pcm: {
        TPcmFormat pcm = TPcmFormat::Int16;
        // An unset chooser counts as cancelled; either way the paused channel is freed, so nothing
        // is left behind.
        if (!ChoosePcmFormat || !ChoosePcmFormat(&pcm)) {
            engine_->StopAndFree(channel);
            return TRecordStart::Canceled;
        }
        encoder = engine_->StartWav(channel, file, pcm);
        break;
    }
    case TRecordFormat::Riff:
        encoder = engine_->StartWav(channel, file, TPcmFormat::Int16);
        break;
    case TRecordFormat::Mp3:
    case TRecordFormat::Ogg: {
        // When no program is found, encoder stays 0, which becomes CantStartEncoding below.
        const QString program = FindEncoderProgram(format == TRecordFormat::Mp3 ? "lame" : "oggenc");
        if (!program.isEmpty())
            encoder = engine_->StartProgram(channel, ProgramArguments(format, program, file));
        break;
    }
    }
    if (!encoder) {
        engine_->StopAndFree(channel);
        return TRecordStart::CantStartEncoding;
    }
    // Stored only on success, so channel_ never names a channel without an encoder; Play comes
    // after the encoder is attached.
    channel_ = channel;
    file_ = file;
    engine_->Play(channel_);
    return TRecordStart::Started;
}

void TRecorder::Stop() {
    if (!channel_) return;
    engine_->StopAndFree(channel_);
    channel_ = 0;
}

bool TRecorder::CheckEnded() {
    if (!channel_) return false;
    // Returns true once per ended recording: the channel is freed and channel_ cleared, so the
    // next call returns false.
    if (engine_->ChannelActive(channel_) && engine_->EncoderActive(channel_)) return false;
    engine_->StopAndFree(channel_);
    channel_ = 0;
    return true;
}
