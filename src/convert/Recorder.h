#pragma once
// Recording the sound card's input into a file: the record button's state machine. The
// engine and the encoder add-on are reached through TRecordingEngine, so the rules (what
// is freed when, which failure gives which answer) are testable without a sound server.

#include "Lang.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>

// The save dialog's filters, by index from 1.
enum class TRecordFormat { Pcm = 1, Riff = 2, Mp3 = 3, Ogg = 4 };
// The PCM chooser's formats.
enum class TPcmFormat { Int16, Int24, Float32 };

class TRecordingEngine {
public:
    virtual ~TRecordingEngine() = default;
    virtual bool EncoderAvailable() = 0;
    // 44100 Hz stereo, paused; 0 on failure.
    virtual uint32_t StartPaused() = 0;
    // A WAV file written by the engine; 0 on failure.
    virtual uint32_t StartWav(uint32_t channel, const QString& file, TPcmFormat format) = 0;
    // A program fed the recording on its standard input (argv[0] the program); 0 on failure.
    virtual uint32_t StartProgram(uint32_t channel, const QStringList& argv) = 0;
    // Whether the channel is recording (playing or paused) and an encoder still takes data.
    virtual bool ChannelActive(uint32_t channel) = 0;
    virtual bool EncoderActive(uint32_t channel) = 0;
    virtual void Play(uint32_t channel) = 0;
    // Stops the encoders and frees the channel.
    virtual void StopAndFree(uint32_t channel) = 0;
};

// The real engine: OrvRecordStart with a callback that goes on while an encoder is active.
std::unique_ptr<TRecordingEngine> MakeEngineRecording();

enum class TRecordStart {
    Started,
    Unavailable,        // no encoder add-on: nothing happens
    Canceled,           // the PCM chooser was cancelled: nothing recorded, nothing left
    CantStartRecording, // SCantStartRecording
    CantStartEncoding,  // SCantStartEncoding
};

class TRecorder {
public:
    explicit TRecorder(std::unique_ptr<TRecordingEngine> engine);
    ~TRecorder(); // a recording still going is stopped

    // The PCM step: the format for the file, or nothing when the user cancels.
    std::function<bool(TPcmFormat* format)> ChoosePcmFormat;

    bool Available() const { return engine_->EncoderAvailable(); }
    // `file` as the save dialog gave it; made absolute here.
    TRecordStart Start(const QString& file, TRecordFormat format);
    void Stop();
    // The button's state: true while a recording runs.
    bool IsRecording() const { return channel_ != 0; }
    // Called while recording (a timer): true when the recording has just ended by itself (the
    // encoder program exited or a write failed); the channel is freed then.
    bool CheckEnded();
    uint32_t Channel() const { return channel_; }
    QString File() const { return file_; }
    // The program's arguments for MP3 and OGG (the program itself first).
    static QStringList ProgramArguments(TRecordFormat format, const QString& program,
                                        const QString& file);

private:
    std::unique_ptr<TRecordingEngine> engine_;
    uint32_t channel_ = 0;
    QString file_;
};

// The marquee and message texts.
ORV_LANG(SCantStartRecording, "Couldn't start recording");
ORV_LANG(SCantStartEncoding, "Couldn't start encoding");
ORV_LANG(SRecording, "Recording...");
ORV_LANG(SStopRecording, "Stopped Recording");
ORV_LANG(SRecordingEnded, "The recording stopped: the encoder ended.");
ORV_LANG(SSaveRecorded, "Save Recorded");
